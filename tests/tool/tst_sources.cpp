// The table of import sources, in-process: each source's mapping of a book of its own file, and
// the table's completeness (every source recognised by its own files, none by a header that
// lacks one of the columns it is known by).

#include "SourceEntries.h"
#include "Sources.h"

#include <QDir>
#include <QFile>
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

// A JSON list of books is a program's export where its first book holds one of the keys that
// program is known by; otherwise it is read by the tool's column names.
void SourcesTest::jsonIsKnownByItsKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Source>("source");
    for (const tool::SourceEntry &e : tool::sourceTable()) {
        for (const char *key : e.reads.jsonKeys) {
            if (key)
                QTest::addRow("%s: %s", e.name, key)
                    << QByteArray("[{\"title\": \"Dune\", \"") + key + "\": \"x\"}]" << e.source;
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

QTEST_GUILESS_MAIN(SourcesTest)
#include "tst_sources.moc"
