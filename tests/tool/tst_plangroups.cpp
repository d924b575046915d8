// An import's plan told together, before any wording: which item falls in which group, the
// books and the items of each field it counts, the first of its lines, and the order of the
// kinds, as shelvex-tool and the import window both read them.

#include "FileFormats.h"
#include "ImportEngine.h"
#include "PlanGroups.h"

#include <QTest>

using namespace shelvex;
using namespace shelvex::tool;
using Kind = PlanGroup::Kind;

namespace {

using Books = QList<QStringList>;

// A CSV of the ten columns (the first fields of each book given, the rest empty): its rows
// start on line 2.
QByteArray csvOf(const Books &books)
{
    QByteArray file = csvRow(columnNames());
    for (QStringList book : books) {
        while (book.size() < BookRecord::FieldCount)
            book << QString();
        file += csvRow(book);
    }
    return file;
}

std::vector<PlanGroup> groupsOfFile(const QByteArray &file, const ImportChoices &choices,
                                    const std::vector<BookRecord> &collection = {})
{
    ImportRead read = readImport(file, choices);
    if (!read.file.errors.empty())
        qFatal("the fixture does not read: %s", qPrintable(read.file.errors.front().text));
    return groupsOf(planImport(std::move(read), collection, choices));
}

QList<int> kindsOf(const std::vector<PlanGroup> &groups)
{
    QList<int> kinds;
    for (const PlanGroup &g : groups)
        kinds << int(g.kind);
    return kinds;
}

const PlanGroup &groupOf(const std::vector<PlanGroup> &groups, Kind kind)
{
    for (const PlanGroup &g : groups)
        if (g.kind == kind)
            return g;
    qFatal("no group of kind %d", int(kind));
}

QList<int> linesOf(const GroupLines &lines)
{
    return QList<int>(lines.first.begin(), lines.first.end());
}

} // namespace

class PlanGroupsTest : public QObject
{
    Q_OBJECT

private slots:
    void eachKindCountsItsBooksFieldsAndFirstLines();
    void aLineSeveralBooksShareIsNamedOnce();
};

// Ten books lacking a Category (one its Author too), a refused row that lacks one as well, a
// book twice in the file and one already in the collection, a title too long and two that
// cannot be stored.
void PlanGroupsTest::eachKindCountsItsBooksFieldsAndFirstLines()
{
    Books books;
    for (int i = 0; i < 10; ++i) // lines 2 to 11
        books << QStringList{QStringLiteral("Book %1").arg(i),
                             i == 3 ? QString() : QStringLiteral("A %1").arg(i)};
    books << QStringList{QString(), QStringLiteral("No Title")}                                 // line 12
          << QStringList{QStringLiteral("Book 0"), QStringLiteral("A 0"), QStringLiteral("SF")} // line 13
          << QStringList{QStringLiteral("Emma"), QStringLiteral("Jane Austen"), QStringLiteral("Novel")}
          << QStringList{QString(60, u'x'), QStringLiteral("Long"), QStringLiteral("SF")} // line 15
          << QStringList{QStringLiteral("Живаго"), QStringLiteral("Pasternak"), QStringLiteral("Novel")}
          << QStringList{QStringLiteral("Ελένη"), QStringLiteral("Euripides"), QStringLiteral("Play")};
    ImportChoices choices;
    choices.options.defaultCategory = QStringLiteral("Other");
    choices.options.defaultAuthor = QStringLiteral("Unknown");
    BookRecord emma;
    emma.Title = QStringLiteral("Emma");
    emma.Author = QStringLiteral("Jane Austen");
    emma.Category = QStringLiteral("Novel");
    const std::vector<PlanGroup> groups = groupsOfFile(csvOf(books), choices, {emma});

    // In the order of their kinds, each that holds something once.
    QCOMPARE(kindsOf(groups), (QList<int>{int(Kind::Defaulted), int(Kind::InCollection), int(Kind::InFile),
                                          int(Kind::Missing), int(Kind::NotStorable), int(Kind::TooLong)}));

    // A book counted once for all its fields; the fields in record order, whatever came first;
    // the refused row's default not counted, as that book does not come in.
    const PlanGroup &filled = groupOf(groups, Kind::Defaulted);
    QCOMPARE(filled.lines.books, qsizetype(10));
    QCOMPARE(filled.parts.size(), size_t(2));
    QCOMPARE(filled.parts[0].field, int(field::Author));
    QCOMPARE(filled.parts[0].count, 1);
    QCOMPARE(filled.parts[0].what, QStringLiteral("Unknown"));
    QCOMPARE(linesOf(filled.parts[0].lines), QList<int>{5});
    QCOMPARE(filled.parts[1].field, int(field::Category));
    QCOMPARE(filled.parts[1].count, 10);
    QCOMPARE(filled.parts[1].what, QStringLiteral("Other"));
    // The first lines kept, and that more follow; the Category's part was met first.
    QCOMPARE(linesOf(filled.lines), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    QVERIFY(filled.lines.more);
    QVERIFY(filled.parts[1].lines.firstItem < filled.parts[0].lines.firstItem);

    const PlanGroup &known = groupOf(groups, Kind::InCollection);
    QCOMPARE(known.lines.books, qsizetype(1));
    QCOMPARE(linesOf(known.lines), QList<int>{14});
    QVERIFY(!known.leftOut);
    const PlanGroup &twice = groupOf(groups, Kind::InFile);
    QCOMPARE(linesOf(twice.lines), QList<int>{13});
    QCOMPARE(twice.parts.size(), size_t(1));
    QVERIFY(!twice.parts[0].byIsbn);

    const PlanGroup &missing = groupOf(groups, Kind::Missing);
    QCOMPARE(missing.lines.books, qsizetype(1));
    QCOMPARE(linesOf(missing.lines), QList<int>{12});
    QCOMPARE(missing.parts.size(), size_t(1));
    QCOMPARE(missing.parts[0].field, int(field::Title));
    QVERIFY(missing.refuses());

    // Two books that cannot be stored: the first problem is the first book's first letter.
    const PlanGroup &unstorable = groupOf(groups, Kind::NotStorable);
    QCOMPARE(unstorable.lines.books, qsizetype(2));
    QCOMPARE(unstorable.parts[0].count, 2);
    QCOMPARE(unstorable.first.codePoint, char32_t(0x416)); // Ж
    QCOMPARE(linesOf(unstorable.lines), (QList<int>{16, 17}));
    QVERIFY(!unstorable.lines.more);

    QCOMPARE(groupOf(groups, Kind::TooLong).first.length, qsizetype(60));
}

// A JSON file on one line: every book on line 1, which is named once and never as "more".
void PlanGroupsTest::aLineSeveralBooksShareIsNamedOnce()
{
    QByteArray json = "[";
    for (int i = 0; i < 12; ++i)
        json += (i ? "," : "") + QByteArray(R"({"Title":"T)") + QByteArray::number(i) +
                R"(","Author":"A","Category":""})";
    json += "]";
    ImportChoices choices;
    choices.read.source = Source::Shelvex;
    choices.read.json = true;
    choices.options.defaultCategory = QStringLiteral("Other");
    const std::vector<PlanGroup> groups = groupsOfFile(json, choices);
    const PlanGroup &filled = groupOf(groups, Kind::Defaulted);
    QCOMPARE(filled.lines.books, qsizetype(12));
    QCOMPARE(linesOf(filled.lines), QList<int>{1});
    QVERIFY(!filled.lines.more);
}

QTEST_GUILESS_MAIN(PlanGroupsTest)
#include "tst_plangroups.moc"
