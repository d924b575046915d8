// The table of import sources, in-process: each source's mapping of a book of its own file, and
// the table's completeness (every source recognised by its own files, none by a header that
// lacks one of the columns it is known by).

#include "import/ImportEngine.h"
#include "import/RtfText.h"
#include "import/SourceEntries.h"
#include "import/Sources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace shelvex;
using tool::Source;

Q_DECLARE_METATYPE(tool::Source)

class SourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void everySourceKnowsItsOwnFiles_data();
    void everySourceKnowsItsOwnFiles();
    void aHeaderShortOfItsMarksIsNotTaken_data();
    void aHeaderShortOfItsMarksIsNotTaken();
    void jsonIsKnownByItsKeys_data();
    void jsonIsKnownByItsKeys();
    void xmlWithAByteOrderMarkIsRead();
    void aSpreadsheetsCopyReadsAsTheFile_data();
    void aSpreadsheetsCopyReadsAsTheFile();
    void aFileOfNoKnownKindIsNamed_data();
    void aFileOfNoKnownKindIsNamed();
    void xmlTakesNoEntityFromOutside();
    void aSeriesWithoutANumberIsTheVolume_data();
    void aSeriesWithoutANumberIsTheVolume();
    void aJsonBookThatIsNoObjectKeepsItsPlace_data();
    void aJsonBookThatIsNoObjectKeepsItsPlace();
    void booksByIdPastTheRoomAreRefused();
    void rtfAsText_data();
    void rtfAsText();
    void whatAMappingLeavesOutIsSaid_data();
    void whatAMappingLeavesOutIsSaid();
    void xmlPastItsBoundsIsRefusedByItsLine_data();
    void xmlPastItsBoundsIsRefusedByItsLine();
    void xmlInUtf16IsCountedByItsCharacters();
    void jsonPastItsBoundsIsRefused_data();
    void jsonPastItsBoundsIsRefused();
    void aFileIsReadNoFurtherThanTheRoom_data();
    void aFileIsReadNoFurtherThanTheRoom();
};

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(SOURCE_DIR "/sources/") + name;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

tool::SourceFile readAs(const QByteArray &bytes, Source source = Source::Auto)
{
    tool::ReadOptions options;
    options.source = source;
    return tool::readSource(bytes, options);
}

// A delimited file of this header and one row of as many empty cells.
QByteArray headerOnly(const QStringList &header)
{
    return header.join(u',').toUtf8() + "\n" + QByteArray(header.size() - 1, ',') + "\n";
}

QStringList fields(std::initializer_list<const char *> values)
{
    QStringList f;
    for (const char *v : values)
        f << QString::fromUtf8(v);
    while (f.size() < 10)
        f << QString();
    return f;
}

} // namespace

// The ten fields a source's mapping makes of the first book of its file, before the import
// checks them (so letters Windows-1252 lacks are still there, and line breaks are LF), and how
// many of the file's records are books.
void SourcesTest::mapping_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<int>("books");

    QTest::newRow("Goodreads") << "goodreads.csv" << Source::Goodreads
                               << fields({"Dune", "Frank Herbert", "Science Fiction", "", "", "2005", "688",
                                          "9780441013593", "Ace Books",
                                          "A classic.\n\nSpice, sand & worms.\nLent to Sam"})
                               << 5;
    // Each line in one cell, a title and a review cut at the spreadsheet's semicolon.
    QTest::newRow("Goodreads saved again by a spreadsheet")
        << "goodreads-resaved.csv" << Source::Goodreads
        << fields({"Energy and Civilization: A History", "Vaclav Smil", "History", "", "", "2017", "568",
                   "9780262035774", "MIT Press", "Dense, and rewarding.\nWorth the weight."})
        << 3;
    QTest::newRow("StoryGraph") << "storygraph.csv" << Source::StoryGraph
                                << fields({"Piranesi", "Susanna Clarke", "Fantasy", "", "", "", "",
                                           "9781635575637", "", "Strange and lovely.\nRead it twice."})
                                << 3;
    QTest::newRow("LibraryThing") << "librarything.tsv" << Source::LibraryThing
                                  << fields({"The Name of the Rose", "Eco, Umberto", "Mystery", "", "1st",
                                             "1980", "512", "9780151446476", "Harcourt", "Dense.\nWorth it."})
                                  << 3;
    QTest::newRow("calibre CSV") << "calibre.csv" << Source::Calibre
                                 << fields({"The Long Earth", "Terry Pratchett & Stephen Baxter",
                                            "Science Fiction", "The Long Earth 1", "", "2012", "",
                                            "9780062067777", "Harper",
                                            "First of five.\n\nStepping & wondering."})
                                 << 2;
    QTest::newRow("calibre JSON") << "calibre.json" << Source::Calibre
                                  << fields({"The Long Earth", "Terry Pratchett & Stephen Baxter",
                                             "Science Fiction", "The Long Earth 1", "", "2012", "",
                                             "9780062067777", "Harper",
                                             "First of five.\n\nStepping & wondering."})
                                  << 2;
    // Its filter leaves the movie out.
    QTest::newRow("Libib") << "libib.csv" << Source::Libib
                           << fields({"Sapiens", "Yuval Noah Harari", "History", "", "", "2015", "443",
                                      "9780062316097", "Harper", "Signed copy"})
                           << 2;
    // Its CSV titles renamed to the XML names its mapping knows.
    const QStringList foundation =
        fields({"Foundation", "Isaac Asimov", "Science Fiction", "Foundation 1", "First", "1951", "255",
                "0553293354", "Gnome Press", "Bought used.\nGood shape."});
    QTest::newRow("Tellico CSV") << "tellico.csv" << Source::Tellico << foundation << 2;
    QTest::newRow("Tellico .tc") << "tellico.tc" << Source::Tellico << foundation << 2;
    QTest::newRow("GCstar") << "gcstar.gcs" << Source::Gcstar
                            << fields({"Le Petit Prince", "Antoine de Saint-Exupéry", "Conte", "", "Folio",
                                       "1943", "96", "9782070408504", "Gallimard",
                                       "Cadeau de Marie.\nLu deux fois."})
                            << 3;
    QTest::newRow("LibraryThing JSON")
        << "librarything.json" << Source::LibraryThing
        << fields({"The Master and Margarita", "Bulgakov, Mikhail", "Russian Shelf", "", "Deluxe", "1967",
                   "432", "9780143108276", "Penguin Classics", "Woland comes to Moscow."})
        << 2;
    // One author and genre each, as the oldest files name them.
    QTest::newRow("Bookcase (.bc, XML)")
        << "bookcase.bc" << Source::Bookcase
        << fields({"The Left Hand of Darkness", "Ursula K. Le Guin", "Science Fiction", "Hainish Cycle 4",
                   "Reissue", "1969", "304", "0441478123", "Ace Books", "Winter, and Genly Ai."})
        << 2;
    QTest::newRow("Bookcase (.bc, zip)")
        << "bookcase-archive.bc" << Source::Bookcase
        << fields({"Ficciones", "Jorge Luis Borges", "Short Stories", "", "", "1944", "174", "9780802130303",
                   "Grove Press", "Read in Spanish first."})
        << 1;
    // A series without a number stands alone in Volume.
    const QStringList hobbit =
        fields({"The Hobbit", "J.R.R. Tolkien", "Fantasy", "Middle-earth", "First Edition", "1937", "310",
                "9780261102217", "Allen & Unwin", "There and back again."});
    QTest::newRow("Data Crow") << "datacrow.xml" << Source::DataCrow << hobbit << 2;
    QTest::newRow("Data Crow 5") << "datacrow-5.xml" << Source::DataCrow << hobbit << 1;
    // The full title, the ISBN-13 of upc, the description's RTF as its text.
    QTest::newRow("Delicious Library")
        << "delicious.xml" << Source::DeliciousLibrary
        << fields({"Gödel, Escher, Bach: An Eternal Golden Braid", "Douglas R. Hofstadter", "Mathematics",
                   "Twentieth Anniversary 20", "", "1999", "777", "9780465026562", "Basic Books",
                   "A fugue of minds and machines.\nCafé reading, twice."})
        << 2;
    // The author, not the illustrator; the notes, the plot said as left out.
    QTest::newRow("Collectorz") << "collectorz.xml" << Source::Collectorz
                                << fields({"The Snail and the Whale: A Picture Book", "Julia Donaldson",
                                           "Picture Books", "Donaldson and Scheffler", "", "2003", "32",
                                           "9780333982235", "Macmillan", "Bedtime favourite."})
                                << 2;
    QTest::newRow("Shelvex") << "shelvex.csv" << Source::Shelvex
                             << fields({"Dune", "Frank Herbert", "Science Fiction", "Vol. 1", "1st", "1965",
                                        "412", "0441013597", "Chilton", "Signed\r\nby him"})
                             << 1;
}

void SourcesTest::mapping()
{
    QFETCH(QString, file);
    QFETCH(Source, source);
    QFETCH(QStringList, first);
    QFETCH(int, books);
    const tool::SourceFile read = readAs(bytesOf(fixture(file)));
    QVERIFY2(read.errors.empty(), read.errors.empty() ? "" : qPrintable(read.errors.front().text));
    QCOMPARE(read.source, source);
    QCOMPARE(int(read.rows.size()), books);
    QCOMPARE(read.rows.front().fields, first);
    QVERIFY2(read.rows.front().refused.isEmpty(), qPrintable(read.rows.front().refused));
}

// Every source of the table has files of its own among the fixtures (named after it), and each
// is taken for it: a source added without a fixture, or whose marks its own file lacks, fails.
void SourcesTest::everySourceKnowsItsOwnFiles_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("file");
    for (const tool::SourceEntry &e : tool::sourceTable()) {
        const QStringList files =
            QDir(fixture(QString())).entryList({QLatin1String(e.name) + u'*'}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            QTest::newRow(e.name) << e.source << QString(); // fails: no fixture
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << e.source << f;
    }
}

void SourcesTest::everySourceKnowsItsOwnFiles()
{
    QFETCH(Source, source);
    QFETCH(QString, file);
    QVERIFY2(!file.isEmpty(), "no fixture in tests/tool/sources/ named after the source");
    const tool::SourceFile read = readAs(bytesOf(fixture(file)));
    QCOMPARE(read.source, source);
    QVERIFY(read.errors.empty());
    QVERIFY(!read.rows.empty());
}

// Each set of columns by which a source's header is known, whole and with one column left out:
// whole it is taken for the source, short of one column it is not (another source may take it,
// or none).
void SourcesTest::aHeaderShortOfItsMarksIsNotTaken_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<bool>("taken");
    int forged = 0;
    for (const tool::SourceEntry &e : tool::sourceTable()) {
        for (const tool::Names &marks : e.reads.header) {
            QStringList all{QStringLiteral("Title")};
            for (const char *m : marks) {
                if (m)
                    all << QLatin1String(m);
            }
            if (all.size() == 1)
                continue;
            QTest::addRow("%s: %s", e.name, qPrintable(all.join(u'+'))) << e.source << all << true;
            for (qsizetype left = 1; left < all.size(); ++left) {
                QStringList shorter = all;
                shorter.removeAt(left);
                QTest::addRow("%s: %s without %s", e.name, qPrintable(all.join(u'+')), qPrintable(all[left]))
                    << e.source << shorter << false;
                ++forged;
            }
        }
    }
    QVERIFY(forged > 0);
}

void SourcesTest::aHeaderShortOfItsMarksIsNotTaken()
{
    QFETCH(Source, source);
    QFETCH(QStringList, header);
    QFETCH(bool, taken);
    const tool::SourceFile read = readAs(headerOnly(header));
    QCOMPARE(read.source == source, taken);
    QCOMPARE(tool::markedAs(tool::entryOf(source), header), taken);
}

// A JSON list of books (or an object of them by their ids) is a program's export where its
// first book holds one of the keys that program is known by; a list otherwise is read by the
// tool's column names.
void SourcesTest::jsonIsKnownByItsKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Source>("source");
    for (const tool::SourceEntry &e : tool::sourceTable()) {
        const bool byId = e.reads.jsonBooks == tool::JsonBooks::ById;
        for (const char *key : e.reads.jsonKeys) {
            if (!key)
                continue;
            const QByteArray book = QByteArray("{\"title\": \"Dune\", \"") + key + "\": \"x\"}";
            QTest::addRow("%s: %s", e.name, key)
                << (byId ? "{\"12\": " + book + "}" : "[" + book + "]") << e.source;
        }
    }
    QTest::newRow("none of them") << QByteArray("[{\"title\": \"Dune\", \"uid\": \"x\"}]") << Source::Shelvex;
}

void SourcesTest::jsonIsKnownByItsKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(Source, source);
    QCOMPARE(readAs(json).source, source);
}

// An XML file that starts with a byte order mark, as editors on Windows save it, is read as XML
// whether named or recognised; it was taken for a CSV file and refused.
void SourcesTest::xmlWithAByteOrderMarkIsRead()
{
    const QByteArray xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tellico syntaxVersion=\"11\"><collection title=\"Books\" type=\"2\">\n"
        "<entry id=\"1\"><title>Dune</title><authors><author>Frank Herbert</author></authors>"
        "<genres><genre>Science Fiction</genre></genres></entry>\n"
        "</collection></tellico>\n";
    for (Source named : {Source::Auto, Source::Tellico}) {
        const tool::SourceFile file = readAs(xml, named);
        QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : qPrintable(file.errors.front().text));
        QCOMPARE(file.source, Source::Tellico);
        QCOMPARE(file.rows.size(), size_t(1));
        QCOMPARE(file.rows.front().fields, fields({"Dune", "Frank Herbert", "Science Fiction"}));
    }
}

// A file a spreadsheet opened with a separator of its own and saved again, each line in one
// cell: read as the file was, whatever the spreadsheet quoted, a line cut at its separator
// joined again, on the lines the file has them.
void SourcesTest::aSpreadsheetsCopyReadsAsTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QStringList>>("rows"); // Title, Author, Category
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<char>("delimiter");
    const QList<QStringList> two = {{"Dune", "Herbert, Frank", "SF"}, {"Emma", "Jane Austen", "Classics"}};
    QTest::newRow("semicolons") << QByteArray(
                                       "Title,Author,Category;\r\n\"Dune,\"\"Herbert, Frank\"\",SF\";\r\n"
                                       "\"Emma,Jane Austen,\"\"Classics\"\"\";\r\n")
                                << two << QList<int>{2, 3} << ',';
    QTest::newRow("commas, the file's own separator a semicolon")
        << QByteArray(
               "Title;Author;Category,\n\"Dune;\"\"Herbert\",\" Frank\"\";SF\"\nEmma;Jane Austen;Classics,\n")
        << two << QList<int>{2, 3} << ';';
    QTest::newRow("tabs")
        << QByteArray(
               "Title,Author,Category\t\n\"Dune,\"\"Herbert, Frank\"\",SF\"\t\nEmma,Jane Austen,Classics\t\n")
        << two << QList<int>{2, 3} << ',';
    QTest::newRow("a title cut at the separator, in quotes")
        << QByteArray("Title,Author,Category;\n\"\"\"Energy\";\" Civilization\"\",Vaclav Smil,History\"\n")
        << QList<QStringList>{{"Energy; Civilization", "Vaclav Smil", "History"}} << QList<int>{2} << ',';
    QTest::newRow("a title cut at the separator, a row without quotes")
        << QByteArray("Title,Author,Category;;\nEnergy; Civilization; Again,Vaclav Smil,History\nEmma,Jane "
                      "Austen,Classics;;\n")
        << QList<QStringList>{{"Energy; Civilization; Again", "Vaclav Smil", "History"},
                              {"Emma", "Jane Austen", "Classics"}}
        << QList<int>{2, 3} << ',';
    QTest::newRow("a review over two lines, each a row of the spreadsheet")
        << QByteArray("Title,Author,Category,Comments;\n\"Dune,Frank Herbert,SF,\"\"A classic.\";\n\"Loved "
                      "it.\"\"\";\nEmma,Jane Austen,Classics,;\n")
        << QList<QStringList>{{"Dune", "Frank Herbert", "SF", "", "", "", "", "", "",
                               "A classic.\nLoved it."},
                              {"Emma", "Jane Austen", "Classics"}}
        << QList<int>{2, 4} << ',';
    QTest::newRow("the header wrapped too, no separator after")
        << QByteArray(
               "\"Title;Author;Category\"\r\n\"Dune;Herbert, Frank;SF\"\r\nEmma;Jane Austen;Classics\r\n")
        << two << QList<int>{2, 3} << ';';
    QTest::newRow("blank lines kept as the file's")
        << QByteArray("Title,Author,Category;\n\n\"Dune,\"\"Herbert, Frank\"\",SF\";\n;\nEmma,Jane "
                      "Austen,Classics;\n")
        << two << QList<int>{3, 5} << ',';
    // Not a spreadsheet's copy: a header in quotes cell by cell, or one ending in an empty column.
    QTest::newRow("a header quoted cell by cell")
        << QByteArray("\"Title\";\"Author\";\"Category\"\nDune;\"Herbert, Frank\";SF\n")
        << QList<QStringList>{{"Dune", "Herbert, Frank", "SF"}} << QList<int>{2} << ';';
}

void SourcesTest::aSpreadsheetsCopyReadsAsTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<int>, lines);
    QFETCH(char, delimiter);
    const tool::SourceFile read = readAs(file);
    QVERIFY2(read.errors.empty(), read.errors.empty() ? "" : qPrintable(read.errors.front().text));
    QCOMPARE(read.source, Source::Shelvex);
    QCOMPARE(read.delimiter, delimiter);
    QCOMPARE(read.rows.size(), size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QVERIFY2(read.rows[size_t(r)].refused.isEmpty(), qPrintable(read.rows[size_t(r)].refused));
        QStringList expected = rows[r];
        while (expected.size() < 10)
            expected << QString();
        QCOMPARE(read.rows[size_t(r)].fields, expected);
        QCOMPARE(read.rows[size_t(r)].line, lines[r]);
    }
}

// A file no source reads is named as what it is, never as a fault of the CSV it is not.
void SourcesTest::aFileOfNoKnownKindIsNamed_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Source>("named");
    QTest::addColumn<QString>("said");
    QTest::newRow("a property list")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\"><array/></plist>\n")
        << Source::Auto << "line 1: an XML file whose root is <plist>, which no source reads";
    QTest::newRow("XML named as another program's CSV")
        << bytesOf(fixture(QStringLiteral("gcstar.gcs"))) << Source::Goodreads
        << "line 1: an XML file whose root is <collection>, not a Goodreads export";
    QTest::newRow("a JSON object of no program's")
        << QByteArray("{\"books\": [{\"Title\": \"Dune\"}]}") << Source::Auto
        << "line 1: a JSON object, not a list of books";
    QTest::newRow("a PDF document") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") << Source::Auto
                                    << "a PDF document, which no source reads";
    QTest::newRow("an SQLite database") << QByteArray("SQLite format 3\0\x10\0", 19) << Source::Auto
                                        << "an SQLite database, which no source reads";
    QTest::newRow("a zip archive of something else")
        << QByteArray::fromHex(
               "504b03041400000000006689235e86a610360500000005000000090000006e6f7465732e7478746865"
               "6c6c6f504b010214031400000000006689235e86a6103605000000050000000900000000000000000000"
               "008001000000006e6f7465732e747874504b05060000000001000100370000002c0000000000")
        << Source::Auto << "a zip archive holding no tellico.xml or bookcase.xml, which no source reads";
    QTest::newRow("a spreadsheet's own file")
        << QByteArray::fromHex("504b03041400000000006689235e856c398a2e0000002e000000080000006d696d65747970656"
                               "170706c69636174696f6e"
                               "2f766e642e6f617369732e6f70656e646f63756d656e742e7370726561647368656574504b030"
                               "41400000000006689235e"
                               "2b84261204000000040000000b000000636f6e74656e742e786d6c3c782f3e504b01021403140"
                               "0000000006689235e856c"
                               "398a2e0000002e0000000800000000000000000000008001000000006d696d6574797065504b0"
                               "1021403140000000000668"
                               "9235e2b84261204000000040000000b0000000000000000000000800154000000636f6e74656e"
                               "742e786d6c504b0506000"
                               "00000020002006f000000810000000000")
        << Source::Auto
        << "a spreadsheet or document archive (.ods, .xlsx), which no source reads; save it as CSV";
}

void SourcesTest::aFileOfNoKnownKindIsNamed()
{
    QFETCH(QByteArray, file);
    QFETCH(Source, named);
    QFETCH(QString, said);
    const tool::SourceFile read = readAs(file, named);
    QCOMPARE(read.errors.size(), size_t(1));
    QVERIFY2(read.errors.front().text.contains(said), qPrintable(read.errors.front().text));
    QVERIFY2(!read.errors.front().text.contains(QLatin1String("CSV:")), qPrintable(read.errors.front().text));
    QVERIFY(read.rows.empty());
}

// An XML file may name a DTD and entities outside it: none is fetched or read, and entities
// that expand without end stop the reading rather than fill the memory.
void SourcesTest::xmlTakesNoEntityFromOutside()
{
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("SECRET-TEXT") > 0);
    secret.close();
    const QByteArray outside =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE bookcase SYSTEM \"file://" +
        QFile::encodeName(dir.filePath(QStringLiteral("bookcase.dtd"))) +
        "\" [\n<!ENTITY secret SYSTEM \"file://" + QFile::encodeName(secret.fileName()) +
        "\">\n]>\n<bookcase version=\"4\"><collection><book><title>Dune &secret;</title>"
        "<author>Frank Herbert</author><genre>SF</genre></book></collection></bookcase>\n";
    const tool::SourceFile read = readAs(outside);
    QCOMPARE(read.source, Source::Bookcase);
    for (const tool::Row &row : read.rows)
        QVERIFY(!row.fields.join(u' ').contains(QLatin1String("SECRET")));
    for (const tool::LineProblem &p : read.errors)
        QVERIFY(!p.text.contains(QLatin1String("SECRET")));

    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE bookcase [\n<!ENTITY a0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level)
        laughs += "<!ENTITY a" + QByteArray::number(level) + " \"" +
                  QByteArray("&a" + QByteArray::number(level - 1) + ";").repeated(10) + "\">\n";
    laughs += "]>\n<bookcase version=\"4\"><collection><book><title>&a9;</title><author>A</author>"
              "<genre>G</genre></book></collection></bookcase>\n";
    const tool::SourceFile bomb = readAs(laughs);
    qsizetype longest = 0;
    for (const tool::Row &row : bomb.rows)
        longest = std::max(longest, row.fields.join(QString()).size());
    QVERIFY2(longest < 1000000, "the entities were expanded without a bound");
}

// A series without a number is the Volume alone, where the source has no number for it; with
// one, the two ("Discworld 5").
void SourcesTest::aSeriesWithoutANumberIsTheVolume_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QStringList>("volumes"); // of the rows, in order
    QTest::newRow("calibre") << QByteArray("author_sort,authors,title,series,series_index,tags\n"
                                           "\"Pratchett, T\",T Pratchett,Mort,Discworld,4.0,x\n"
                                           "\"Pratchett, T\",T Pratchett,Eric,Discworld,,x\n"
                                           "\"Le Guin, U\",U Le Guin,Lathe,,1.0,x\n")
                             << Source::Calibre << QStringList{"Discworld 4", "Discworld", ""};
    QTest::newRow("Tellico CSV") << QByteArray("Title,Author,Genre,Series,Series Number,ISBN#\n"
                                               "Mort,T Pratchett,x,Discworld,4,\n"
                                               "Eric,T Pratchett,x,Discworld,,\n")
                                 << Source::Tellico << QStringList{"Discworld 4", "Discworld"};
    QTest::newRow("GCstar") << QByteArray(
                                   "<?xml version=\"1.0\"?>\n<collection type=\"GCbooks\">\n"
                                   "<item title=\"Mort\" serie=\"Discworld\" rank=\"4\"/>\n"
                                   "<item title=\"Eric\" serie=\"Discworld\" rank=\"\"/>\n</collection>\n")
                            << Source::Gcstar << QStringList{"Discworld 4", "Discworld"};
}

void SourcesTest::aSeriesWithoutANumberIsTheVolume()
{
    QFETCH(QByteArray, file);
    QFETCH(Source, source);
    QFETCH(QStringList, volumes);
    const tool::SourceFile read = readAs(file);
    QVERIFY2(read.errors.empty(), read.errors.empty() ? "" : qPrintable(read.errors.front().text));
    QCOMPARE(read.source, source);
    QStringList got;
    for (const tool::Row &row : read.rows)
        got << row.fields[tool::field::Volume];
    QCOMPARE(got, volumes);
}

// A book of a program's JSON export that is no object is refused at its place among the others,
// so that the rows and the lines they are said on stay in the file's order.
void SourcesTest::aJsonBookThatIsNoObjectKeepsItsPlace_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Source>("source");
    QTest::newRow("calibre's list") << QByteArray(
                                           "[\n{\"title\": \"A\", \"authors\": \"X\", \"uuid\": \"1\"},\n"
                                           "42,\n{\"title\": \"C\", \"authors\": \"Z\"}\n]\n")
                                    << Source::Calibre;
    QTest::newRow("LibraryThing's books by id")
        << QByteArray("{\n\"7\": {\"title\": \"A\", \"primaryauthor\": \"X\"},\n\"3\": \"not a book\",\n"
                      "\"5\": {\"title\": \"C\", \"primaryauthor\": \"Z\"}\n}\n")
        << Source::LibraryThing;
}

void SourcesTest::aJsonBookThatIsNoObjectKeepsItsPlace()
{
    QFETCH(QByteArray, json);
    QFETCH(Source, source);
    const tool::SourceFile read = readAs(json);
    QVERIFY2(read.errors.empty(), read.errors.empty() ? "" : qPrintable(read.errors.front().text));
    QCOMPARE(read.source, source);
    QCOMPARE(read.rows.size(), size_t(3));
    QCOMPARE(read.rows[0].fields[tool::field::Title], QStringLiteral("A"));
    QVERIFY(!read.rows[1].refused.isEmpty());
    QCOMPARE(read.rows[1].line, 3);
    QCOMPARE(read.rows[2].fields[tool::field::Title], QStringLiteral("C"));
    QCOMPARE(read.rows[2].line, 4);
}

// LibraryThing's books by their ids are counted against the collection's room as they are read,
// each book once, however many keys it has.
void SourcesTest::booksByIdPastTheRoomAreRefused()
{
    tool::ReadOptions options;
    options.room = 1;
    const tool::SourceFile read =
        tool::readSource(bytesOf(fixture(QStringLiteral("librarything.json"))), options);
    QVERIFY(read.pastRoom);
    QVERIFY(read.rows.empty());
    QCOMPARE(read.errors.size(), size_t(1));
    QCOMPARE(read.errors.front().line, 22); // where the second book starts
    // The room for both: a book's many keys are no books.
    options.room = 2;
    const tool::SourceFile both =
        tool::readSource(bytesOf(fixture(QStringLiteral("librarything.json"))), options);
    QVERIFY2(both.errors.empty(), both.errors.empty() ? "" : qPrintable(both.errors.front().text));
    QCOMPARE(both.rows.size(), size_t(2));
}

// Delicious Library's descriptions are RTF: what a reader sees of it, paragraphs as lines.
void SourcesTest::rtfAsText_data()
{
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("not RTF, as it is") << "Plain <b>text</b>"
                                       << "Plain <b>text</b>";
    QTest::newRow("tables and pictures left out")
        << "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red0\\green0\\blue0;}"
           "{\\*\\expandedcolortbl;;}{\\pict\\pngblip 89504e47}\\f0 Hello}"
        << "Hello";
    QTest::newRow("paragraphs and lines") << "{\\rtf1 One\\par Two\\line Three\\par\\par\\par Four}"
                                          << "One\nTwo\nThree\n\nFour";
    QTest::newRow("code page bytes") << "{\\rtf1\\ansi\\ansicpg1252 Caf\\'e9 \\'80}"
                                     << "Café €";
    QTest::newRow("Unicode, its stand-in skipped")
        << "{\\rtf1 \\u321?\\'f3d\\uc2\\u378 xy\\uc1 \\u-10179?\\u-8704?}"
        << "Łód\u017A\U0001F600";
    QTest::newRow("escaped braces and backslash, a space after a word") << "{\\rtf1 \\b a\\{b\\}\\\\c\\b0  d}"
                                                                        << "a{b}\\c d";
    QTest::newRow("unbalanced, no more than it holds") << "{\\rtf1 {{{ deep} text"
                                                       << "deep text";
}

void SourcesTest::rtfAsText()
{
    QFETCH(QString, rtf);
    QFETCH(QString, text);
    QCOMPARE(tool::textOfRtf(rtf), text);
}

// What a source holds for a field and its mapping does not store is kept with why, for the
// import to say: an ASIN or a source's own id where the ISBN goes, a description behind the
// notes, the authors past "et al.", a series with no room beside its number.
void SourcesTest::whatAMappingLeavesOutIsSaid_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("why");
    using tool::NotStored;
    const QByteArray storyGraph = "Title,Authors,ISBN/UID,Read Status,Moods\n"
                                  "Dune,Frank Herbert,9780441013593,read,\n";
    QTest::newRow("StoryGraph: an ASIN")
        << storyGraph + "Emma,Jane Austen,B07G2XKL5Q,read,\n"
        << 1 << int(tool::field::Isbn) << "B07G2XKL5Q" << int(NotStored::Asin);
    QTest::newRow("StoryGraph: its own id")
        << storyGraph + "Emma,Jane Austen,sg-4f1e2a,read,\n"
        << 1 << int(tool::field::Isbn) << "sg-4f1e2a" << int(NotStored::NotAnIsbn);
    QTest::newRow("Delicious Library: an ASIN")
        << bytesOf(fixture(QStringLiteral("delicious.xml"))) << 1 << int(tool::field::Isbn) << "B00EXAMPLE"
        << int(NotStored::Asin);
    QTest::newRow("Collectorz: the plot behind the notes")
        << bytesOf(fixture(QStringLiteral("collectorz.xml"))) << 0 << int(tool::field::Comments)
        << "A tiny snail rides a humpback whale." << int(NotStored::Another);
    QTest::newRow("the authors past et al.")
        << QByteArray("Title,Authors,ISBN/UID,Read Status\n\"The Long Cosmos\",\"Terry Pratchett, Stephen "
                      "Baxter, A Third Writer Of Length\",,read\n")
        << 0 << int(tool::field::Author) << "Stephen Baxter & A Third Writer Of Length"
        << int(NotStored::MoreAuthors);
    QTest::newRow("calibre: a series with no room beside its number")
        << QByteArray("author_sort,authors,title,series,series_index,tags\n\"Doe, J\",J Doe,T,"
                      "A Series Whose Name Is Long,12.0,x\n")
        << 0 << int(tool::field::Volume) << "A Series Whose Name Is Long" << int(NotStored::NoRoom);
}

void SourcesTest::whatAMappingLeavesOutIsSaid()
{
    QFETCH(QByteArray, file);
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(int, why);
    const tool::SourceFile read = readAs(file);
    QVERIFY2(read.errors.empty(), read.errors.empty() ? "" : qPrintable(read.errors.front().text));
    QVERIFY(size_t(row) < read.rows.size());
    const std::vector<tool::NotStored> &left = read.rows[size_t(row)].notStored;
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left.front().field, field);
    QCOMPARE(left.front().value, value);
    QCOMPARE(int(left.front().why), why);
    // The other rows leave nothing out.
    for (size_t r = 0; r < read.rows.size(); ++r) {
        if (r != size_t(row))
            QVERIFY(read.rows[r].notStored.empty());
    }
}

namespace {

// A file of an XML source's form: its marker, its root (with `rootAttributes`), one book (with
// `attributes`) holding `inside`, and `between` after it, on lines 1 to 4.
QByteArray xmlOf(const tool::XmlForm &form, const QByteArray &inside, const QByteArray &attributes = {},
                 const QByteArray &rootAttributes = {}, const QByteArray &between = {})
{
    const QByteArray root(form.root), book(form.book);
    return "<?xml version=\"1.0\"?><!-- " + QByteArray(form.marker) + " -->\n<" + root + rootAttributes +
           ">\n<" + book + attributes + "><title>Dune</title>" + inside + "</" + book + ">" + between +
           "\n</" + root + ">\n";
}

QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
}

QByteArray attributes(int n)
{
    QByteArray all;
    for (int i = 0; i < n; ++i)
        all += " a" + QByteArray::number(i) + "=\"1\"";
    return all;
}

} // namespace

// Every XML source's reader refuses, naming the line, a file nested deeper than real ones are
// (100,000 deep overflowed the stack) or an element of more attributes than real ones give
// (300,000 took minutes in Qt's check that none is given twice), whether the source is named,
// recognised, or read again to name the file's kind after a wrong --from; a file within the
// bounds reads as before.
void SourcesTest::xmlPastItsBoundsIsRefusedByItsLine_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("refusal"); // empty: read
    const QString deep = QStringLiteral("line 3: an element nests deeper than 64 elements");
    const QString crowded = QStringLiteral("line %1: an element has more than 256 attributes");
    for (const tool::SourceEntry &e : tool::sourceTable()) {
        if (!e.reads.has(tool::Reader::Xml))
            continue;
        const tool::XmlForm &f = e.reads.xmlForm;
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", e.name, name) << e.source;
        };
        // The root is 1 deep, the book 2.
        row("nested 100,000 deep in a book") << xmlOf(f, nested(100000)) << deep;
        row("nested 100,000 deep after a book") << xmlOf(f, {}, {}, {}, nested(100000)) << deep;
        row("nested to the bound") << xmlOf(f, nested(62)) << QString();
        row("nested one past the bound") << xmlOf(f, nested(63)) << deep;
        row("300,000 attributes of a book") << xmlOf(f, {}, attributes(300000)) << crowded.arg(3);
        row("300,000 attributes of the root") << xmlOf(f, {}, {}, attributes(300000)) << crowded.arg(2);
        row("300,000 attributes inside a book")
            << xmlOf(f, "<x" + attributes(300000) + "/>") << crowded.arg(3);
        row("256 attributes") << xmlOf(f, {}, attributes(256)) << QString();
        row("257 attributes") << xmlOf(f, {}, attributes(257)) << crowded.arg(3);
        const QByteArray equals = QByteArray("=").repeated(300);
        row("equals signs in a value, a comment and character data")
            << xmlOf(f, "<!-- " + equals + " --><note><![CDATA[" + equals + "]]></note>",
                     " note=\"" + equals + "\" other='" + equals + "'")
            << QString();
    }
}

void SourcesTest::xmlPastItsBoundsIsRefusedByItsLine()
{
    QFETCH(Source, source);
    QFETCH(QByteArray, xml);
    QFETCH(QString, refusal);
    for (Source named : {Source::Auto, source}) {
        const tool::SourceFile file = readAs(xml, named);
        if (refusal.isEmpty()) {
            QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : qPrintable(file.errors.front().text));
            QCOMPARE(file.source, source);
            QCOMPARE(file.rows.size(), size_t(1));
        } else {
            QCOMPARE(file.errors.size(), size_t(1));
            QCOMPARE(file.errors.front().text, refusal);
            QVERIFY(file.rows.empty());
        }
    }
    // Named as a delimited export, it is read again as its own kind to say what it is.
    tool::ImportChoices wrong;
    wrong.read.source = Source::Goodreads;
    const tool::ImportRead read = tool::readImport(xml, wrong);
    QVERIFY(!read.file.errors.empty());
    QCOMPARE(read.readsAs.isEmpty(), !refusal.isEmpty());
}

// A Tellico archive's XML goes to the reader as it is, in UTF-16 too, where a letter's byte can
// read as a quote, a '<' or a '=' (Т, м and н are 0x22, 0x3C and 0x3D beside 0x04): its
// attributes are counted by its characters, so that a value in Russian is no crowded tag.
void SourcesTest::xmlInUtf16IsCountedByItsCharacters()
{
    const tool::XmlForm &form = tool::entryOf(Source::Gcstar).reads.xmlForm;
    QByteArray many = " note=\"Т" + QByteArray("н").repeated(300) + "\"";
    for (int i = 0; i < 200; ++i)
        many += " a" + QByteArray::number(i) + "=\"Тихий Дон, том " + QByteArray::number(i) + "\"";
    for (const auto &[attributes, refusal] :
         {std::pair{many, QString()},
          std::pair{::attributes(300000),
                    QStringLiteral("line 3: an element has more than 256 attributes")}}) {
        const QString text = QString::fromUtf8(xmlOf(form, "<note>мнТ=мнТ=</note>", attributes));
        QByteArray utf16("\xFF\xFE");
        for (QChar c : text)
            utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        std::vector<tool::Entry> entries;
        const std::optional<QString> refused = tool::readXmlEntries(utf16, form, 10, entries);
        QCOMPARE(refused.value_or(QString()), refusal);
        QCOMPARE(entries.size(), size_t(refusal.isEmpty() ? 1 : 0));
        if (refusal.isEmpty())
            QCOMPARE(entries.front().lists.value(QStringLiteral("a7")),
                     QStringList{QStringLiteral("Тихий Дон, том 7")});
    }
}

// QJsonDocument refuses a document nested past its own bound (1,024 deep) as it parses, and the
// scan that finds each book's line follows no nesting down; a book that gives a key twice among
// 200,000 is found in the time a look-up takes, not 200,000 times 200,000 comparisons.
void SourcesTest::jsonPastItsBoundsIsRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("refusal"); // of the file; empty: of the book
    const QByteArray deep = QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000);
    QTest::newRow("arrays 100,000 deep") << deep << QStringLiteral("line 1: not valid JSON: ");
    QTest::newRow("a book's value 100,000 deep")
        << "[{\"Title\": " + deep + "}]" << QStringLiteral("line 1: not valid JSON: ");
    QTest::newRow("objects 100,000 deep")
        << QByteArray("{\"a\":").repeated(100000) + "1" + QByteArray("}").repeated(100000)
        << QStringLiteral("line 1: not valid JSON: ");
    QByteArray keys = "[{\"Title\": \"Dune\"";
    for (int k = 0; k < 200000; ++k)
        keys += ", \"k" + QByteArray::number(k) + "\": \"\"";
    QTest::newRow("a key twice among 200,000") << keys + ", \"k0\": \"\"}]" << QString();
}

void SourcesTest::jsonPastItsBoundsIsRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, refusal);
    const tool::SourceFile file = readAs(json);
    if (!refusal.isEmpty()) {
        QCOMPARE(file.errors.size(), size_t(1));
        QVERIFY2(file.errors.front().text.startsWith(refusal), qPrintable(file.errors.front().text));
        return;
    }
    QVERIFY(file.errors.empty());
    QCOMPARE(file.rows.size(), size_t(1));
    QVERIFY2(file.rows.front().refused.contains(QLatin1String("key \"k0\" appears twice")),
             qPrintable(file.rows.front().refused));
}

// A reader stops at the first row past the room (of 3 here): it is refused as the file is
// read, on that row's line, whatever follows it (a fault past the room is never reached); a file
// that fills the room exactly reads whole. A large file parsed in parts, a part a core, counts
// its rows as a whole.
void SourcesTest::aFileIsReadNoFurtherThanTheRoom_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("room");
    QTest::addColumn<int>("pastAt"); // the line of the first row past the room; 0: read whole
    const QByteArray header = "Title,Author,Category\n";
    const QByteArray row = "Dune,Frank Herbert,SF\n";
    QTest::newRow("CSV filling the room") << header + row.repeated(3) << qsizetype(3) << 0;
    QTest::newRow("CSV one row past") << header + row.repeated(4) << qsizetype(3) << 5;
    QTest::newRow("CSV past, a fault after") << header + row.repeated(4) + "\"open,A,C\n"
                                             << qsizetype(3) << 5;
    QTest::newRow("CSV with a row of a cell alone past") << header + row.repeated(3) + "a\n"
                                                         << qsizetype(3) << 5;
    QTest::newRow("CSV into no room") << header + row << qsizetype(0) << 2;
    QTest::newRow("a spreadsheet's copy one row past")
        << "\"Title,Author,Category\";\n" + QByteArray("\"Dune,Frank Herbert,SF\";\n").repeated(4)
        << qsizetype(3) << 5;
    const QByteArray large = header + row.repeated(100000);
    QTest::newRow("CSV in parts filling the room") << large << qsizetype(100000) << 0;
    QTest::newRow("CSV in parts one row past") << large << qsizetype(99999) << 100001;
    const QByteArray book = "{\"Title\": \"Dune\", \"Author\": \"A\", \"Category\": \"C\"}";
    QTest::newRow("JSON filling the room")
        << "[" + (book + ",\n").repeated(2) + book + "]" << qsizetype(3) << 0;
    QTest::newRow("JSON one book past") << "[" + (book + ",\n").repeated(3) + book + "]" << qsizetype(3) << 4;
    QTest::newRow("the tool's JSON one book past")
        << "{\"Shelvex export\": 1, \"books\": [" + (book + ",\n").repeated(3) + book + "]}" << qsizetype(3)
        << 4;
    QTest::newRow("JSON of empty objects past")
        << "[" + QByteArray("{},").repeated(99) + "{}]" << qsizetype(3) << 1;
    const tool::XmlForm &tellico = tool::entryOf(Source::Tellico).reads.xmlForm;
    QTest::newRow("XML filling the room")
        << xmlOf(tellico, {}, {}, {}, QByteArray("\n<entry/>").repeated(2)) << qsizetype(3) << 0;
    QTest::newRow("XML one book past")
        << xmlOf(tellico, {}, {}, {}, QByteArray("\n<entry/>").repeated(3)) << qsizetype(3) << 6;
}

void SourcesTest::aFileIsReadNoFurtherThanTheRoom()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, room);
    QFETCH(int, pastAt);
    tool::ReadOptions options;
    options.room = room;
    const tool::SourceFile file = tool::readSource(bytes, options);
    QCOMPARE(file.pastRoom, pastAt > 0);
    if (pastAt == 0) {
        QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : qPrintable(file.errors.front().text));
        QCOMPARE(qsizetype(file.rows.size()), room);
        return;
    }
    QCOMPARE(file.errors.size(), size_t(1));
    QCOMPARE(file.errors.front().line, pastAt);
    QVERIFY2(file.errors.front().text.contains(QLatin1String("holds more than the")),
             qPrintable(file.errors.front().text));
    QVERIFY(file.rows.empty());
}

QTEST_GUILESS_MAIN(SourcesTest)
#include "tst_sources.moc"
