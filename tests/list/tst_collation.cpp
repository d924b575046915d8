#include "collection/list/Collation.h"
#include "collection/list/ItemList.h"
#include "runtime/FixedText.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCollator>
#include <QRandomGenerator>

using namespace shelvex;

class CollationTest : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheCollator_data();
    void agreesWithTheCollator();
    void languageOrder_data();
    void languageOrder();
    void listOrder_data();
    void listOrder();
    void addItemKeepsTheSameOrder();
    void systemLocaleFollowsTheCollationCategory();
};

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

void CollationTest::agreesWithTheCollator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C (English stands in)") << QLocale::c();
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("Swedish") << QLocale(QLocale::Swedish, QLocale::Sweden);
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France);
    QTest::newRow("Spanish") << QLocale(QLocale::Spanish, QLocale::Spain);
}

// On texts of any characters a record holds, the weight tables order as the language's own
// collator does with capitals ignored, also where only an accent or an ignored character
// tells two texts apart.
void CollationTest::agreesWithTheCollator()
{
    QFETCH(QLocale, locale);
    const Collation collation(locale);
    QCollator collator(collation.locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Every character a record can hold but the three-letter ones (¼ ½ ¾ as 1/4 ..., … as
    // ...), which the tables rank as one, and the middle dot, which the collator joins with
    // an l before it. The letters it writes out as two (Æ as AE, ß as ss, ™ as TM, þ as th
    // in Swedish) come more often, beside the letters they stand for.
    const QString threeLetters = QStringLiteral("¼½¾…\u00b7");
    QString alphabet = QStringLiteral("ÆæŒœßÞþ™aeosthm");
    for (char16_t c : rt::cp1252Characters())
        if (!threeLetters.contains(QChar(c)))
            alphabet += QChar(c);
    QRandomGenerator random(1234);
    QStringList disagreements;
    for (int i = 0; i < 50000 && disagreements.size() < 10; ++i) {
        QString a, b;
        const int length = 1 + random.bounded(5);
        for (int k = 0; k < length; ++k)
            a += alphabet[random.bounded(alphabet.size())];
        // Half the time a near neighbour: one character changed, so that ties are tested.
        b = a;
        if (random.bounded(2) == 0)
            b[random.bounded(b.size())] = alphabet[random.bounded(alphabet.size())];
        else
            for (int k = 0, n = 1 + random.bounded(5); k < n; ++k)
                b += alphabet[random.bounded(alphabet.size())];
        const int want = sign(collator.compare(a, b));
        const int got = sign(collation.compare(a, b));
        if (want != got)
            disagreements
                << QStringLiteral("'%1' vs '%2': collator %3, ours %4").arg(a, b).arg(want).arg(got);
    }
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(QLatin1Char('\n'))));
}

void CollationTest::languageOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("C: English, not character codes")
        << QLocale::c() << QStringList{"ábel", "apple", "Eagle", "eagle", "Émile", "Zola"};
    QTest::newRow("German: Ö is an O")
        << QLocale(QLocale::German) << QStringList{"Adams", "Öberg", "Olsen", "Zola"};
    QTest::newRow("Swedish: Ö after Z")
        << QLocale(QLocale::Swedish) << QStringList{"Adams", "Olsen", "Zola", "Öberg"};
    QTest::newRow("English: Æ as AE")
        << QLocale::c() << QStringList{"Aerial", "Aero", "Ærø", "Aeroplane", "Azure"};
    QTest::newRow("German: ß as ss") << QLocale(QLocale::German)
                                     << QStringList{"Masse", "Maße", "Massen", "Mast"};
}

// The language's order, capitals ignored, equal texts in their given order.
void CollationTest::languageOrder()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, sorted);
    QStringList given = sorted;
    std::reverse(given.begin(), given.end());
    // Texts equal but for capitals keep their given order, so give those in sorted order.
    for (int i = 0; i + 1 < given.size(); ++i)
        if (QString::compare(given[i], given[i + 1], Qt::CaseInsensitive) == 0)
            std::swap(given[i], given[i + 1]);
    std::vector<QStringView> texts(given.begin(), given.end());
    QStringList got;
    for (int i : Collation(locale).order(texts))
        got << given[i];
    QCOMPARE(got, sorted);
}

void CollationTest::listOrder_data()
{
    QTest::addColumn<QStringList>("given"); // in file order
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("accents and capitals as the language sorts")
        << QStringList{"Zola", "Émile", "eagle", "apple", "Eagle", "ábel"}
        << QStringList{"ábel", "apple", "eagle", "Eagle", "Émile", "Zola"};
    QTest::newRow("a title before a longer one it begins")
        << QStringList{"Dune Messiah", "dune        ", "Dune        ", "Dunes       "}
        << QStringList{"dune        ", "Dune        ", "Dune Messiah", "Dunes       "};
    QTest::newRow("a soft hyphen counts for nothing")
        << QStringList{"Gardens", "Gar\u00adden", "Garden", "Garde"}
        << QStringList{"Garde", "Gar\u00adden", "Garden", "Gardens"};
    QTest::newRow("space, punctuation, digits, letters")
        << QStringList{"Obrien", "O'Brien", "1984", "O Brien"}
        << QStringList{"1984", "O Brien", "O'Brien", "Obrien"};
    QTest::newRow("the accent decides only among equal letters")
        << QStringList{"éa", "eb", "eá", "ea"} << QStringList{"ea", "eá", "éa", "eb"};
}

// The list's lines in the order the user's language gives, ties in file order, each line
// keeping its record number.
void CollationTest::listOrder()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, sorted);
    std::vector<ItemList::Line> lines;
    for (int i = 0; i < given.size(); ++i)
        lines.push_back({given[i], qint32(i + 1)});
    ItemList list;
    list.setLines(lines);
    QStringList got;
    for (int i = 0; i < list.ListCount(); ++i) {
        got << list.List(i);
        QCOMPARE(given[list.ItemData(i) - 1], list.List(i));
    }
    QCOMPARE(got, sorted);
}

// AddItem puts each line where setLines would: behind the lines it equals.
void CollationTest::addItemKeepsTheSameOrder()
{
    const QStringList given{"Zola",  "eagle", "Émile", "Eagle",        "ábel",
                            "EAGLE", "apple", "Émile", "Gar\u00adden", "Garden"};
    std::vector<ItemList::Line> lines;
    ItemList added;
    for (int i = 0; i < given.size(); ++i) {
        lines.push_back({given[i], qint32(i + 1)});
        const int row = added.addItem(given[i], qint32(i + 1));
        QCOMPARE(added.ItemData(row), qint32(i + 1));
    }
    ItemList set;
    set.setLines(lines);
    QCOMPARE(added.ListCount(), set.ListCount());
    for (int i = 0; i < set.ListCount(); ++i)
        QCOMPARE(added.ItemData(i), set.ItemData(i));
}

// LC_ALL, else LC_COLLATE, else the system locale: a Swedish collation under English messages
// sorts as Swedish.
void CollationTest::systemLocaleFollowsTheCollationCategory()
{
    const QByteArray all = qgetenv("LC_ALL"), collate = qgetenv("LC_COLLATE");
    qunsetenv("LC_ALL");
    qputenv("LC_COLLATE", "sv_SE.UTF-8");
    const QString collateOnly = Collation::systemLocale().name();
    qputenv("LC_ALL", "de_DE.UTF-8");
    const QString allBeatsIt = Collation::systemLocale().name();
    qunsetenv("LC_ALL");
    qunsetenv("LC_COLLATE");
    const QString neither = Collation::systemLocale().name();
    all.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", all);
    collate.isNull() ? qunsetenv("LC_COLLATE") : qputenv("LC_COLLATE", collate);
    QCOMPARE(collateOnly, QStringLiteral("sv_SE"));
    QCOMPARE(allBeatsIt, QStringLiteral("de_DE"));
    QCOMPARE(neither, QLocale::system().name());
}

RT_TEST_MAIN(CollationTest)
#include "tst_collation.moc"
