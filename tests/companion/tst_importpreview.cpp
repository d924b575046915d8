// The import window's model of a plan, driven without a window: which books are shown as they
// will be stored and how each changed cell is marked, the rows left out with their reason, and
// the report grouped by kind, never a line a book.

#include "companion/ImportPreview.h"
#include "import/ImportEngine.h"

#include <QTest>

using namespace shelvex;
using namespace shelvex::tool;
using companion::ImportPreview;

namespace {

// The window's choices as it opens, and books twice in the file shown, not left out.
ImportChoices windowChoices()
{
    ImportChoices c;
    c.options = {true, Unstorable::Transliterate, QLatin1String(ProposedCategory),
                 QLatin1String(ProposedAuthor)};
    c.skipDuplicates = true;
    c.skipRepeats = false;
    c.keepRefused = true;
    return c;
}

ImportPreview previewOf(const QByteArray &csv, const std::vector<BookRecord> &collection = {},
                        const ImportChoices &choices = windowChoices())
{
    ImportRead read = readImport(csv, choices);
    if (!read.file.errors.empty())
        qFatal("the fixture does not read: %s", qPrintable(read.file.errors.front().text));
    return ImportPreview(planImport(std::move(read), collection, choices));
}

BookRecord book(const QString &title, const QString &author)
{
    BookRecord b;
    b.Title = title;
    b.Author = author;
    b.Category = QStringLiteral("Fiction");
    return b;
}

} // namespace

class ImportPreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void theReportGroupsEveryKindOnALine();
    void booksTwiceInTheFileAreShownAndTheCollectionsLeftOut();
    void eachChangedCellIsMarkedWithTheFilesText_data();
    void eachChangedCellIsMarkedWithTheFilesText();
    void aNameFromTheFilesLatinFormIsMarkedWithItsColumn();
    void theFilesLineNotesAreToldTogether_data();
    void theFilesLineNotesAreToldTogether();
    void aRowLeftOutCountsOnlyAsLeftOut();
    void theImportButtonSaysWhatIsLeftOut_data();
    void theImportButtonSaysWhatIsLeftOut();
};

// 500 rows, most of them changed or refused: a line a kind, its count, its fields, a few lines.
void ImportPreviewTest::theReportGroupsEveryKindOnALine()
{
    QByteArray csv = "Title,Author,Category,Comments\n";
    for (int i = 0; i < 500; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 5) {
        case 0: // fine
            csv += "Book " + n + ",Author " + n + ",Fiction,\n";
            break;
        case 1: // no category: Other
            csv += "Book " + n + ",Author " + n + ",,\n";
            break;
        case 2: // a title too long, cut at a word
            csv += "Book " + n + QByteArray(" word").repeated(20) + ",Author " + n + ",Fiction,\n";
            break;
        case 3: // respelt
            csv += "Kniha " + n +
                   ",\xc4\x8c"
                   "apek " +
                   n + ",Fiction,\n";
            break;
        case 4: // no title: left out
            csv += ",Author " + n + ",Fiction,\n";
            break;
        }
    }
    const ImportPreview preview = previewOf(csv);
    QCOMPARE(preview.books(), 400);
    QCOMPARE(preview.refused().size(), size_t(100));
    QCOMPARE(
        preview.report(),
        (QStringList{
            QStringLiteral(
                "Left out, as a field that must be filled is empty: 100 books (Title 100; lines 6, "
                "11, 16, 21, 26, 31, 36, 41, ...)"),
            QStringLiteral("Category empty, filled in as \"Other\": 100 books (Category 100; lines 3, 8, 13, "
                           "18, 23, 28, 33, 38, ...)"),
            QStringLiteral(
                "Shortened at a word to fit: 100 books (Title 100; lines 4, 9, 14, 19, 24, 29, 34, "
                "39, ...)"),
            QStringLiteral("Spelt in letters Shelvex can store: 100 books (Author 100; lines 5, 10, 15, 20, "
                           "25, 30, 35, 40, ...)"),
        }));
    QCOMPARE(preview.refused().front().line, 6);
    QCOMPARE(preview.refused().front().author, QStringLiteral("Author 4"));
    QCOMPARE(preview.refused().front().reason, QStringLiteral("Title is empty"));
}

// "Leave out books already in the collection": only those; a book the file holds twice comes
// in twice, and the report says so.
void ImportPreviewTest::booksTwiceInTheFileAreShownAndTheCollectionsLeftOut()
{
    const QByteArray csv = "Title,Author,Category\n"
                           "Dune,Frank Herbert,SF\n"
                           "Emma,Jane Austen,Classics\n"
                           "Emma,Jane Austen,Classics\n";
    const ImportPreview preview =
        previewOf(csv, {book(QStringLiteral("Dune"), QStringLiteral("Frank Herbert"))});
    QCOMPARE(preview.books(), 2);
    QCOMPARE(preview.lineOf(0), 3);
    QCOMPARE(preview.lineOf(1), 4);
    QCOMPARE(preview.field(1, field::Title), QStringLiteral("Emma"));
    QCOMPARE(preview.report(),
             (QStringList{QStringLiteral("Already in the collection, left out: 1 book (line 2)"),
                          QStringLiteral("Twice in the file, imported each time: 1 book (line 4)")}));
}

void ImportPreviewTest::eachChangedCellIsMarkedWithTheFilesText_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("tip"); // empty: not marked
    QTest::newRow("as in the file") << QByteArray("Dune,Frank Herbert,SF") << int(field::Title) << "Dune"
                                    << QString();
    QTest::newRow("respelt") << QByteArray("Dune,Frank Herb\xc4\x97rt,SF") << int(field::Author)
                             << "Frank Herbert"
                             << "Spelt in letters Shelvex can store.\nIn the file: Frank Herbėrt";
    QTest::newRow("filled in") << QByteArray("Dune,,SF") << int(field::Author) << "Unknown"
                               << "Filled in, as the file has nothing here";
    QTest::newRow("cut") << QByteArray("Dune" + QByteArray(" sand").repeated(12) + ",Frank Herbert,SF")
                         << int(field::Title) << "Dune" + QString(" sand").repeated(9)
                         << "Shortened at a word to fit.\nIn the file: Dune" + QString(" sand").repeated(12);
}

void ImportPreviewTest::eachChangedCellIsMarkedWithTheFilesText()
{
    QFETCH(QByteArray, row);
    QFETCH(int, field);
    QFETCH(QString, stored);
    QFETCH(QString, tip);
    const ImportPreview preview = previewOf("Title,Author,Category\n" + row + "\n");
    QCOMPARE(preview.books(), 1);
    QCOMPARE(preview.field(0, field), stored);
    const companion::CellChange *change = preview.change(0, field);
    QCOMPARE(change ? change->tip() : QString(), tip);
}

// calibre's author_sort spells 村上春樹: the cell and the report name the column it came from.
void ImportPreviewTest::aNameFromTheFilesLatinFormIsMarkedWithItsColumn()
{
    const ImportPreview preview = previewOf("author_sort,authors,tags,title\n"
                                            "\"Murakami, Haruki\",村上春樹,Fiction,Kafka on the Shore\n");
    QCOMPARE(preview.field(0, field::Author), QStringLiteral("Haruki Murakami"));
    const companion::CellChange *change = preview.change(0, field::Author);
    QVERIFY(change);
    QCOMPARE(change->tip(),
             QStringLiteral("Spelt as the file's author_sort gives it.\nIn the file: 村上春樹"));
    QVERIFY2(preview.report().contains(
                 QStringLiteral("Spelt as the file's author_sort gives it: 1 book (Author 1; line 2)")),
             qPrintable(preview.report().join(u'\n')));
}

void ImportPreviewTest::theFilesLineNotesAreToldTogether_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("line"); // the report's line for the notes
    // Libib's header, and its rows of four cells and the rest empty.
    const QByteArray libib =
        "id,item_type,title,creators,first_name,last_name,collection,ean_isbn13,upc_isbn10,description,"
        "publisher,publish_date,group,tags,notes,price,length,number_of_discs,number_of_players,age_group,"
        "ensemble,aspect_ratio,esrb,rating,review,review_date,status,began,completed,added,copies\n";
    const QByteArray rest = QByteArray(",").repeated(27) + "\n";
    QTest::newRow("rows that are not books")
        << libib + "1,book,Sapiens,Yuval Noah Harari" + rest + "2,movie,Arrival,Denis Villeneuve" + rest +
               "3,music,Blue,Joni Mitchell" + rest + "4,movie,Heat,Michael Mann" + rest
        << int(Encoding::Auto) << "Left out, as they are not books: 3 rows (movie 2, music 1; lines 3, 4, 5)";
    QTest::newRow("bytes read as Windows-1252")
        << QByteArray("Title,Author,Category\nCaf\xe9 \xe9t\xe9,Jean,Food\nNa\xefve,Ann,Misc\n")
        << int(Encoding::Mixed) << "Not UTF-8, read as Windows-1252: 4 bytes (lines 2, 3)";
    QTest::newRow("bytes where no field takes them")
        << QByteArray("Title,Author,Category,Shelf\nA,B,C,x\xe9\xe9\nD,E,F,\xfc\n") << int(Encoding::Auto)
        << "Not UTF-8, in a column Shelvex does not import: 3 bytes (lines 2, 3)";
}

// A note a byte or a row, told as one line of the report as the other groups are, never a
// line each.
void ImportPreviewTest::theFilesLineNotesAreToldTogether()
{
    QFETCH(QByteArray, file);
    QFETCH(int, encoding);
    QFETCH(QString, line);
    ImportChoices choices = windowChoices();
    choices.read.encoding = Encoding(encoding);
    choices.read.ignoreUnknown = true;
    const ImportPreview preview = previewOf(file, {}, choices);
    QVERIFY2(preview.report().contains(line), qPrintable(preview.report().join(u'\n')));
    for (const QString &said : preview.report())
        QVERIFY2(!said.startsWith(QLatin1String("line ")), qPrintable(said));
}

// A row refused for its Title that also lacks its Category: it is said as left out, and not as
// filled in, for it does not come in.
void ImportPreviewTest::aRowLeftOutCountsOnlyAsLeftOut()
{
    const ImportPreview preview = previewOf("Title,Author,Category\n"
                                            "Dune,Frank Herbert,\n"
                                            ",Jane Austen,\n");
    QCOMPARE(preview.books(), 1);
    QCOMPARE(
        preview.report(),
        (QStringList{
            QStringLiteral("Left out, as a field that must be filled is empty: 1 book (Title 1; line 3)"),
            QStringLiteral("Category empty, filled in as \"Other\": 1 book (Category 1; line 2)")}));
}

void ImportPreviewTest::theImportButtonSaysWhatIsLeftOut_data()
{
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("caption");
    QTest::newRow("all") << 122 << 0 << "&Import";
    QTest::newRow("some left out") << 120 << 2 << "&Import 120 Books, Leave Out 2";
    QTest::newRow("one") << 1 << 1 << "&Import 1 Book, Leave Out 1";
}

void ImportPreviewTest::theImportButtonSaysWhatIsLeftOut()
{
    QFETCH(int, imported);
    QFETCH(int, refused);
    QFETCH(QString, caption);
    QCOMPARE(companion::importCaption(imported, refused), caption);
}

QTEST_GUILESS_MAIN(ImportPreviewTest)
#include "tst_importpreview.moc"
