// shelvex-tool import from the programs people move from, and export to one of them: each
// source's export in its real shape, the encodings and the characters Windows-1252 lacks,
// what a dry run, --skip-bad, --truncate and the duplicate check do, judged by the stored
// records and by what the user is told.

#include "collection/store/CategoryChoices.h"
#include "collection/store/DataStore.h"
#include "import/BookRows.h"
#include "import/CsvParts.h"
#include "import/Parallel.h"
#include "import/SameBooks.h"
#include "import/SourceEntries.h"
#include "import/TextEncoding.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"
#include "tests/tool/ToolRun.h"
#include "tool/ShelvexTool.h"
#include "tool/Terminal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace shelvex;
using namespace fixture;
using namespace toolrun;
using tool::booksText;

namespace {

using Books = QList<QStringList>;

QByteArray bytesOf(const Books &books)
{
    std::vector<BookRecord> records;
    for (const QStringList &b : books)
        records.push_back(make(b));
    return bytes(records);
}

// SOURCE_DIR has to be a string literal set by the build, since it is joined to "/sources/" by the
// compiler before QStringLiteral sees it. The tests call this after changing to a working folder
// of their own, so the path must not depend on the current folder.
QString sourceFile(const QString &name)
{
    return QStringLiteral(SOURCE_DIR "/sources/") + name;
}

// Writes the byte order mark and then two bytes for each UTF-16 code unit: "€" (U+20AC) becomes AC
// 20 in little endian and 20 AC in big endian. A character beyond U+FFFF is already two QChars, so
// its surrogates come out in the right order without special care.
QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

// Every option a migrating user gives for a file with gaps: the fixtures hold characters
// Windows-1252 lacks and books without a category or an author.
const QStringList Migrating = {"import",   "--unstorable",     "transliterate", "--default-category",
                               "Unsorted", "--default-author", "Unknown"};

// The last line of what a run said.
QString lastLine(const QString &said)
{
    // The trim comes first because what the tool says ends in a line break: without it the last
    // section would be the empty text after that break.
    return said.trimmed().section(u'\n', -1);
}

// A command line as a user pastes it into a shell, in the current folder, shelvex-tool found on
// the PATH.
Run runInShell(const QString &line)
{
    // The tool's folder goes in front of the PATH, so a proposed command that begins with plain
    // "shelvex-tool" starts the tool under test even where another is installed. The path is made
    // absolute because the command runs in the test's working folder. Going through sh -c also
    // puts the tool's quoting to the proof, as the shell has to undo it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(TOOL_PATH)).absolutePath() + u':' +
                                           env.value(QStringLiteral("PATH")));
    return runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line}, env);
}

// Dates the file far in the past, so that a write during the test shows as a changed modification
// time even on a file system with coarse times. ReadWrite opens the file without emptying it, and
// Qt needs it open to set a time. A failed QVERIFY here records the failure but returns from this
// helper alone; the calling test goes on.
void setOld(const QString &file)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC),
                          QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test: it fills the table for the slot of the same name, which then runs once for each
// row. A new test therefore needs its declaration here, and the names of such a pair must match
// exactly. Most tests start the tool in a working folder of their own and judge what is left in
// it.
class ImportTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows this slot by its name and calls it once before the first test, so what it sets
    // in the process is in place for the tests that call tool::run directly instead of starting
    // the tool.
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }

    void sourceImports_data();
    void sourceImports();
    void aWrongSourceSaysWhatTheFileIs_data();
    void aWrongSourceSaysWhatTheFileIs();
    void withoutOptionsEveryGapIsNamed();
    void aRefusalProposesTheCommandThatImports_data();
    void aRefusalProposesTheCommandThatImports();
    void nothingIsProposedWhereNothingCouldBeImported();
    void aSubtitleThatDoesNotFitIsSaid();
    void aCsvOfNoKnownProgramSaysWhatItCouldMap_data();
    void aCsvOfNoKnownProgramSaysWhatItCouldMap();
    void theReportTellsEachKindOnce();
    void reportFileHoldsEveryItem();
    void reportFileIsWrittenSafely_data();
    void reportFileIsWrittenSafely();
    void encodings_data();
    void encodings();
    void unknownColumnsAtOnce_data();
    void unknownColumnsAtOnce();
    void dryRunWritesNothing();
    void skipBadKeepsTheRefusedRows_data();
    void skipBadKeepsTheRefusedRows();
    void skipBadNeverOverwrites();
    void skipBadRowsAreOnTheDiskBeforeTheCollectionChanges_data();
    void skipBadRowsAreOnTheDiskBeforeTheCollectionChanges();
    void truncateCutsAtAWord_data();
    void truncateCutsAtAWord();
    void commentsStoreEveryLineEndAsCrLf_data();
    void commentsStoreEveryLineEndAsCrLf();
    void duplicates();
    void aDuplicateNeedsTheSameKeyNotJustItsHash();
    void theSameNameBeyondAscii_data();
    void theSameNameBeyondAscii();
    void csvPartsCutBetweenRows_data();
    void csvPartsCutBetweenRows();
    void aLargeFileReadsAsItWhole_data();
    void aLargeFileReadsAsItWhole();
    void everyLineEndEndsARow_data();
    void everyLineEndEndsARow();
    void aRowOfEmptyCellsIsRefused_data();
    void aRowOfEmptyCellsIsRefused();
    void aLargeFileIsCheckedAsUtf8Whole_data();
    void aLargeFileIsCheckedAsUtf8Whole();
    void keptCellsOutliveTheirTable();
    void goodreadsExportReadsBack();
    void jsonTakesNumbers();
    void xmlKeepsItsOwnEncoding();
    void archiveIsBounded();
    void onlyARegularFileIsRead_data();
    void onlyARegularFileIsRead();
    void aFileFarPastTheRoomIsRefusedWithinItsMemory_data();
    void aFileFarPastTheRoomIsRefusedWithinItsMemory();
    void aHostileArchiveIsRefusedByItsLine_data();
    void aHostileArchiveIsRefusedByItsLine();
};

// Each row names a fixture, options beyond Migrating, the words the tool must use for the file's
// shape, the records stored and a sample of the messages. The values must follow the order and
// types of the columns, as QFETCH in the test takes them by name and type. A message listed here
// may turn up on the terminal or in the report.
void ImportTest::sourceImports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<Books>("books");
    QTest::addColumn<QStringList>("said");

    // Shared by three rows of the table: the comma-separated export, the same with --from given,
    // and the copy saved as tab-separated text. Neither the delimiter nor naming the source may
    // change a byte of what is stored. Two authors are joined by " & ", and letters Windows-1252
    // has, such as the á in "Válka", stay as they are.
    const Books goodreads = {
        {"Dune", "Frank Herbert", "Science Fiction", "", "", "2005", "688", "9780441013593", "Ace Books",
         "A classic.\r\n\r\nSpice, sand & worms.\r\nLent to Sam"},
        {"Good Omens", "Terry Pratchett & Neil Gaiman", "Fantasy", "", "", "2006", "432", "9780060853976",
         "William Morrow", ""},
        {"Válka s mloky", "Karel Capek", "Classics", "", "", "2004", "240", "8020413958", "Levné knihy", ""},
        {"Iliás", "Homeros", "Unsorted"},
        // ICU reads Han characters in their Chinese reading.
        {"noruu~eino sen", "cun shang chun shu", "Japanese Literature", "", "", "2004", "302",
         "9784062748681", "jiang tan she", "Quiet and sad.\r\nRereading it."},
    };
    const QStringList goodreadsSaid = {
        "line 4: Author \"Karel Čapek\" stored as \"Karel Capek\"",
        "line 5: Category is missing; stored as \"Unsorted\"",
        "line 6: Title \"ノルウェイの森\" stored as \"noruu~eino sen\"",
        "characters Windows-1252 lacks transliterated: 3 books (Title 2, Author 3, Publisher 1; lines 4, 5, "
        "6)\n",
        "missing, filled with the default: 1 book (Category 1; line 5)\n",
        "not imported, as Shelvex's record has no field for them: Book Id, "
        "Author l-f, My Rating, Average Rating, Binding, Date Read, Date Added, "
        "Bookshelves with positions, Read Count, Owned Copies\n",
        "imported 5 books"};
    QTest::newRow("Goodreads") << "goodreads.csv" << QStringList() << "a Goodreads export (comma-separated)"
                               << goodreads << goodreadsSaid;
    // Naming the source must come to the same as letting the tool recognise it, so this row
    // differs from the one before in the options alone.
    QTest::newRow("Goodreads named") << "goodreads.csv" << QStringList{"--from", "goodreads"}
                                     << "a Goodreads export (comma-separated)" << goodreads << goodreadsSaid;
    QTest::newRow("Goodreads re-saved as Unicode text")
        << "goodreads-unicode-text.txt" << QStringList() << "a Goodreads export (tab-separated)" << goodreads
        << goodreadsSaid;
    // Each line in one cell, a title and a review cut at the spreadsheet's semicolon.
    QTest::newRow("Goodreads saved again by a spreadsheet, each line in one cell")
        << "goodreads-resaved.csv" << QStringList()
        << "a Goodreads export (comma-separated), saved again by a spreadsheet with each line in one cell"
        << Books{{"Energy and Civilization: A History", "Vaclav Smil", "History", "", "", "2017", "568",
                  "9780262035774", "MIT Press", "Dense, and rewarding.\r\nWorth the weight."},
                 {"Solaris; a novel", "Stanislaw Lem", "Science Fiction", "", "", "2002", "204",
                  "9780156027601", "Harvest"},
                 {"Stoner", "John Williams", "To Read", "", "", "2006", "288", "", "NYRB Classics"}}
        << QStringList{"line 4: Author \"Stanisław Lem\" stored as \"Stanislaw Lem\"", "imported 3 books"};
    // The é of "Miéville" is stored untouched, as Windows-1252 has it, while the Cyrillic title is
    // transliterated under the option Migrating gives. The third book has no category of its own
    // and gets the default.
    QTest::newRow("StoryGraph")
        << "storygraph.csv" << QStringList() << "a StoryGraph export (comma-separated)"
        << Books{{"Piranesi", "Susanna Clarke", "Fantasy", "", "", "", "", "9781635575637", "",
                  "Strange and lovely.\r\nRead it twice."},
                 {"Kraken", "China Miéville", "To Read"},
                 {"Master i Margarita", "Mikhail Bulgakov", "Unsorted", "", "", "", "", "9785170987231"}}
        << QStringList{"line 4: Title \"Мастер и Маргарита\" stored as \"Master i Margarita\""};
    // The third book lacks both an author and a category, so it needs both defaults of Migrating.
    // Names written "Last, First" are expected in the record just as the file has them; nothing
    // turns them round on the way in.
    QTest::newRow("LibraryThing")
        << "librarything.tsv" << QStringList() << "a LibraryThing export (tab-separated)"
        << Books{{"The Name of the Rose", "Eco, Umberto", "Mystery", "", "1st", "1980", "512",
                  "9780151446476", "Harcourt", "Dense.\r\nWorth it."},
                 {"Pan Tadeusz", "Mickiewicz, Adam", "Poetry", "", "", "1834", "380", "8321805271",
                  "Wydawnictwo Lodzkie", "Gift from Ola"},
                 {"Ficciones", "Unknown", "Unsorted", "", "", "1944", "174", "", "Grove Press"}}
        << QStringList{"line 3: Publisher \"Wydawnictwo Łódzkie\" stored as \"Wydawnictwo Lodzkie\"",
                       "line 4: Author is missing; stored as \"Unknown\""};
    // One expected list for the CSV catalog and the JSON list, so both readers have to agree to
    // the byte: the series and its number together in Volume, the year alone as the date, and the
    // comment with its paragraphs as CR LF lines.
    const Books calibre = {{"The Long Earth", "Terry Pratchett & Stephen Baxter", "Science Fiction",
                            "The Long Earth 1", "", "2012", "", "9780062067777", "Harper",
                            "First of five.\r\n\r\nStepping & wondering."},
                           {"Anábasis", "Xenophon", "Unsorted"}};
    QTest::newRow("calibre catalog") << "calibre.csv" << QStringList() << "a calibre export (comma-separated)"
                                     << calibre
                                     << QStringList{"line 3: Title \"Ἀνάβασις\" stored as \"Anábasis\""};
    QTest::newRow("calibredb list") << "calibre.json" << QStringList() << "a calibre export (JSON)" << calibre
                                    << QStringList{
                                           "line 22 (book 2): Author \"Ξενοφῶν\" stored as \"Xenophon\""};
    QTest::newRow("Libib") << "libib.csv" << QStringList() << "a Libib export (comma-separated)"
                           << Books{{"Sapiens", "Yuval Noah Harari", "History", "", "", "2015", "443",
                                     "9780062316097", "Harper", "Signed copy"},
                                    {"Az erdo", "Unknown", "Library", "", "", "1998", "", "", "Móra",
                                     "Erdei mesék."}}
                           << QStringList{"line 3: left out, a movie and not a book", "imported 2 books"};
    // Shared by Tellico's CSV and its .tc archive. The second book has no category in either, and
    // the archive's row checks that this is told with the line of the XML inside the archive, not
    // of the archive itself.
    const Books tellico = {
        {"Foundation", "Isaac Asimov", "Science Fiction", "Foundation 1", "First", "1951", "255",
         "0553293354", "Gnome Press", "Bought used.\r\nGood shape."},
        {"Solaris", "Stanislaw Lem", "Unsorted", "", "", "1961", "204", "", "Walker", "A living ocean."}};
    QTest::newRow("Tellico CSV") << "tellico.csv" << QStringList() << "a Tellico export (comma-separated)"
                                 << tellico
                                 << QStringList{
                                        "line 3: Author \"Stanisław Lem\" stored as \"Stanislaw Lem\""};
    QTest::newRow("Tellico .tc") << "tellico.tc" << QStringList() << "a Tellico file (.tc)" << tellico
                                 << QStringList{"line 36 (book 2): Category is missing"};
    QTest::newRow("Bookcase (.bc)")
        << "bookcase.bc" << QStringList() << "a Bookcase file (Tellico's older .bc)"
        << Books{{"The Left Hand of Darkness", "Ursula K. Le Guin", "Science Fiction", "Hainish Cycle 4",
                  "Reissue", "1969", "304", "0441478123", "Ace Books", "Winter, and Genly Ai."},
                 {"Kindred: A Novel", "Octavia E. Butler", "Time Travel", "Standalone Classics"}}
        << QStringList{"imported 2 books"};
    QTest::newRow("Bookcase archive (.bc)")
        << "bookcase-archive.bc" << QStringList() << "a Bookcase archive (Tellico's older .bc)"
        << Books{{"Ficciones", "Jorge Luis Borges", "Short Stories", "", "", "1944", "174", "9780802130303",
                  "Grove Press", "Read in Spanish first."}}
        << QStringList{"imported 1 book"};
    // Here the keys without a field are expected in alphabetical order, unlike the CSV exports,
    // where they follow the header. A change to how they are gathered has to keep both orders.
    QTest::newRow("LibraryThing JSON")
        << "librarything.json" << QStringList() << "a LibraryThing export (JSON)"
        << Books{{"The Master and Margarita", "Bulgakov, Mikhail", "Russian Shelf", "", "Deluxe", "1967",
                  "432", "9780143108276", "Penguin Classics", "Woland comes to Moscow."},
                 {"Invisible Cities", "Calvino, Italo", "Italian", "", "", "1978", "165", "9780156453806",
                  "Harcourt"}}
        << QStringList{
               "not imported, as Shelvex's record has no field for them: asin, books_id, ddc, entrydate, "
               "language, primaryauthorrole, summary\n"};
    QTest::newRow("Data Crow") << "datacrow.xml" << QStringList{"--truncate"} << "a Data Crow export (XML)"
                               << Books{{"The Hobbit", "J.R.R. Tolkien", "Fantasy", "Middle-earth",
                                         "First Edit", "1937", "310", "9780261102217", "Allen & Unwin",
                                         "There and back again."},
                                        {"Silent Spring", "Rachel Carson", "Nature", "", "", "1962", "", "",
                                         "Houghton Mifflin"}}
                               << QStringList{"cut to width: 1 book (Edition 1; line 3)"};
    // The second book carries an ASIN where an ISBN is looked for. It is not stored and not a
    // reason to refuse: the book comes in with a blank ISBN, which is why its expected row stops
    // after the category, and the message counts it.
    QTest::newRow("Delicious Library")
        << "delicious.xml" << QStringList() << "a Delicious Library export (XML)"
        << Books{{"Gödel, Escher, Bach: An Eternal Golden Braid", "Douglas R. Hofstadter", "Mathematics",
                  "Twentieth Anniversary 20", "", "1999", "777", "9780465026562", "Basic Books",
                  "A fugue of minds and machines.\r\nCafé reading, twice."},
                 {"Kindle Notes", "Ann Author & Bo Writer", "Essays"}}
        << QStringList{"not stored, an ASIN and not an ISBN: 1 book (ISBN 1; line 9)\n"};
    // A book has one Comments field, and the review or notes come before a description. The first
    // book has both, so "Bedtime favourite." is stored and the description is reported as left out
    // rather than dropped without a word.
    QTest::newRow("Collectorz Book Collector")
        << "collectorz.xml" << QStringList() << "a Collectorz Book Collector export (XML)"
        << Books{{"The Snail and the Whale: A Picture Book", "Julia Donaldson", "Picture Books",
                  "Donaldson and Scheffler", "", "2003", "32", "9780333982235", "Macmillan",
                  "Bedtime favourite."},
                 {"Night Watch", "Terry Pratchett", "Discworld", "", "", "2002"}}
        << QStringList{"a description not stored, as Comments holds the review or notes: 1 book (Comments 1; "
                       "line 7)\n"};
    // Covers several things at once: two notes joined as CR LF lines, ß stored as it is since
    // Windows-1252 has it, a Greek title transliterated, and attributes without a field told in
    // alphabetical order.
    QTest::newRow("GCstar") << "gcstar.gcs" << QStringList() << "a GCstar collection (.gcs)"
                            << Books{{"Le Petit Prince", "Antoine de Saint-Exupéry", "Conte", "", "Folio",
                                      "1943", "96", "9782070408504", "Gallimard",
                                      "Cadeau de Marie.\r\nLu deux fois."},
                                     {"Der Prozeß", "Franz Kafka", "Klassiker", "Werke 3", "", "1925", "412",
                                      "", "Die Schmiede", "Josef K. wird verhaftet."},
                                     {"Iliás", "Homeros", "Unsorted"}}
                            << QStringList{
                                   "line 68 (book 3): Title \"Ἰλιάς\" stored as \"Iliás\"",
                                   "not imported, as Shelvex's record has no field for them: format, id, "
                                   "language, rating, read\n"};
}

// Imports one fixture into an empty folder and compares the resulting data file byte for byte. The
// messages are checked before the records, so when the tool misreads a file the failure shows what
// it took the file for.
void ImportTest::sourceImports()
{
    QFETCH(QString, file);
    QFETCH(QStringList, extra);
    QFETCH(QString, shape);
    QFETCH(Books, books);
    QFETCH(QStringList, said);
    testenv::WorkDir dir;
    // Migrating begins with the command "import", so it has to come first; the extra options
    // follow, and the file goes last.
    const Run r = runReported(Migrating + extra + QStringList{sourceFile(file)});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The message repeats the path just as it was given on the command line, and the line break in
    // the expected text makes sure nothing more follows the shape's name.
    QVERIFY2(r.err.contains(QStringLiteral("reading %1 as %2\n").arg(sourceFile(file), shape)),
             qPrintable(r.err));
    // A line of the file is named in the report, a kind of change on the terminal.
    for (const QString &s : said)
        QVERIFY2(r.err.contains(s) || r.report.contains(s), qPrintable(r.err + r.report));
    QCOMPARE(dataFile(), bytesOf(books));
}

// A source named wrongly: another program's file is refused with what it reads as; a CSV that
// is no program's known export is read as named, with a warning.
void ImportTest::aWrongSourceSaysWhatTheFileIs_data()
{
    // The code column does double duty: 0 also means that a data file must exist afterwards, and 1
    // that none may. The messages are the tool's, without the folder of the file, since that
    // differs between machines.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("XML named as CSV")
        << "gcstar.gcs"
        << "goodreads" << 1
        << QStringList{"line 1: an XML file whose root is <collection>, not a Goodreads export\n",
                       "gcstar.gcs reads as a GCstar collection (.gcs); --from auto "
                       "takes it so\n",
                       "nothing was written"};
    QTest::newRow("another program's CSV")
        << "tellico.csv"
        << "goodreads" << 1
        << QStringList{"line 1: the header holds none of the columns a Goodreads export is known by\n",
                       "tellico.csv reads as a Tellico export (comma-separated); --from auto takes it so\n",
                       "nothing was written"};
    QTest::newRow("another program's TSV")
        << "librarything.tsv"
        << "storygraph" << 1
        << QStringList{
               "line 1: the header holds none of the columns a StoryGraph export is known by\n",
               "librarything.tsv reads as a LibraryThing export (tab-separated); --from auto takes it so\n"};
    // The header "Title,Author,Bookshelves" has none of the columns by which Goodreads is known,
    // but it belongs to no other program either. With nothing better to offer, the named source is
    // believed and the import goes through with a warning.
    QTest::newRow("no program's CSV")
        << "plain.csv"
        << "goodreads" << 0
        << QStringList{"the header holds none of the columns a Goodreads export is "
                       "known by; it is read as one all the same\n",
                       "imported 1 book"};
}

void ImportTest::aWrongSourceSaysWhatTheFileIs()
{
    QFETCH(QString, file);
    QFETCH(QString, from);
    QFETCH(int, code);
    QFETCH(QStringList, said);
    testenv::WorkDir dir;
    // This file is written for each row of the table, though one row alone reads it; the others
    // take their file from the fixtures, which the next line decides by the name.
    testenv::writeFile(QStringLiteral("plain.csv"), "Title,Author,Bookshelves\nDune,Frank Herbert,sf\n");
    const QString path = file == QLatin1String("plain.csv") ? file : sourceFile(file);
    const Run r = runTool({QStringLiteral("import"), QStringLiteral("--from"), from, path});
    QCOMPARE(r.code, code);
    for (const QString &s : said)
        QVERIFY2(r.err.contains(s), qPrintable(r.err));
    // Ties the exit code to the disk: a refused source must leave no data file behind, not even an
    // empty one, and an accepted one must have made it.
    QCOMPARE(dataFileExists(), code == 0);
}

// Runs the fixture that sourceImports imports in full, but with none of the options for gaps, over
// a collection that already holds two books. That collection is what shows "nothing written" in
// earnest: an empty folder would not reveal a file rewritten or cut short.
void ImportTest::withoutOptionsEveryGapIsNamed()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(2));
    writeDataFile(before);
    const Run r = runReported({QStringLiteral("import"), sourceFile(QStringLiteral("goodreads.csv"))});
    QCOMPARE(r.code, 1);
    for (const char *s :
         {"a field missing: 1 book (Category 1; line 5)\n",
          "characters Shelvex cannot store: 3 books (Title 2, Author 3, Publisher 1; lines 4, 5, "
          "6); the first: Author holds \"Č\" (U+010C), which Shelvex cannot store\n",
          "3 of the 5 books in"})
        QVERIFY2(r.err.contains(QString::fromUtf8(s)), qPrintable(r.err));
    // The proposed command must be the very last thing said, ready to copy. It holds the options
    // that would mend these gaps and keeps the report option the user had given, so running it
    // again still writes the report.
    QVERIFY2(
        r.err.endsWith(QStringLiteral("\nshelvex-tool import --unstorable transliterate --default-category "
                                      "Other --report report.txt ") +
                       sourceFile(QStringLiteral("goodreads.csv")) + u'\n'),
        qPrintable(r.err));
    for (const char *s :
         {"line 4: refused, Author holds \"Č\" (U+010C), which Shelvex cannot store (Author \"Karel "
          "Čapek\")\n",
          "line 5: refused, Title holds \"Ἰ\" (U+1F38), which Shelvex cannot store (Title \"Ἰλιάς\"); Author "
          "holds "
          "\"Ὅ\" (U+1F4D), which Shelvex cannot store (Author \"Ὅμηρος\"); Category is missing\n"})
        QVERIFY2(r.report.contains(QString::fromUtf8(s)), qPrintable(r.report));
    // Compared with the bytes from before the run: all five books or none is the rule without
    // --skip-bad, so the two good rows must not have been added either.
    QCOMPARE(dataFile(), before);
}

// For each kind of refusal, the last line is one command that takes the file: its dry run and
// then the command itself import, into the collection the user named, as the user asked.
void ImportTest::aRefusalProposesTheCommandThatImports_data()
{
    // The file is header and rows put together; given goes between "import" and the file. In a
    // literal with bytes such as \xE9 the escape takes in all hex digits after it, so it has to be
    // followed by a character that is none, as the comma is here.
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("proposed"); // the options between "import" and the file
    QTest::addColumn<int>("added");        // books the proposed command adds
    QTest::addColumn<int>("keptOut");      // rows it keeps in --skip-bad's file
    const QStringList none;
    const QByteArray Header = "Title,Author,Category,Comments\n";
    QTest::newRow("characters Windows-1252 lacks")
        << Header << QByteArray("Война и мир,Лев Толстой,Classics,\n") << none << "--unstorable transliterate"
        << 1 << 0;
    // The Title holds 50 characters, so 60 are too many, and --truncate is the one option that
    // takes such a row.
    QTest::newRow("too long") << Header << QByteArray(QByteArray(60, 't') + ",A,C,\n") << none << "--truncate"
                              << 1 << 0;
    QTest::newRow("no category") << Header << QByteArray("T,A,,\n") << none << "--default-category Other" << 1
                                 << 0;
    QTest::newRow("no author") << Header << QByteArray("T,,C,\n") << none << "--default-author Unknown" << 1
                               << 0;
    // Two rows with different troubles still lead to one command. The first lacks an author and a
    // category and has Greek letters, the second has 300 characters of Comments; the options stand
    // in a fixed order, whatever the order in which the rows needed them.
    QTest::newRow("each of them, in the man page's order")
        << Header << QByteArray("Ἰλιάς,,,\nT,A,C," + QByteArray(300, 'c') + "\n") << none
        << "--unstorable transliterate --truncate --default-category Other --default-author Unknown" << 2
        << 0;
    // The user's options come back in the tool's own order, not the one they were typed in:
    // --replace was given first and is proposed last. The data file is handled apart, since --data
    // goes before "import" in the proposed line and its space needs quotes.
    QTest::newRow("the user's options kept, a data file to quote")
        << Header << QByteArray("T,A,,\n")
        << QStringList{"--data", "my books/Shelvex.Dat", "--replace", "--skip-duplicates", "--delimiter", ","}
        << "--delimiter , --default-category Other --skip-duplicates --replace" << 1 << 0;
    // The lone byte E9 is the only one beyond ASCII and is not valid UTF-8. Nothing suggests the
    // file is UTF-8 at all, so the whole of it is proposed to be read as Windows-1252.
    QTest::newRow("a Windows-1252 file")
        << Header << QByteArray("Caf\xE9,A,C,\n") << none << "--encoding windows-1252" << 1 << 0;
    // C3 AB is a proper "ë" in UTF-8 and the E9 after it is not. Reading all of it as Windows-1252
    // would spoil the ë, so the mixed reading is proposed. The empty category is found in the same
    // run, so the user is not sent round twice.
    QTest::newRow("UTF-8 but for a byte, and more to mend")
        << Header << QByteArray("Zo\xC3\xAB \xE9,A,,\n") << none
        << "--encoding mixed --default-category Other" << 1 << 0;
    // No option makes a control character storable, so the command sets that row aside with
    // --skip-bad and brings in the other two. The name of the file for it is made from the
    // import's own: "it's mine.csv" gives "it's mine-refused.csv".
    QTest::newRow("a row no option can take")
        << Header << QByteArray("T,A,,\nBell\x07,A,C,\nU,A,C,\n") << none
        << "--default-category Other --skip-bad 'it'\\''s mine-refused.csv'" << 2 << 1;
    // Without a Category column every row lacks a category, and the second row lacks an author
    // too. With --replace the book already in the collection goes, so two records are expected and
    // not three.
    QTest::newRow("no Category column")
        << QByteArray("Title,Author\n") << QByteArray("T,A\nU,\n") << QStringList{"--replace"}
        << "--default-category Other --default-author Unknown --replace" << 2 << 0;
    // The user's own --skip-bad file is kept in the proposal. Only the encoding is added, as the
    // row with the control character is already provided for and "Café" comes in once its byte can
    // be read.
    QTest::newRow("the user's --skip-bad kept")
        << Header << QByteArray("Caf\xE9,A,C,\nBell\x07,A,C,\n")
        << QStringList{"--skip-bad", "it's mine-refused.csv"}
        << "--encoding windows-1252 --skip-bad 'it'\\''s mine-refused.csv'" << 1 << 1;
}

// Three runs on one file: the import as given, which must fail and leave the collection alone;
// then the proposed line with --dry-run; then the line itself. Both proposed runs go through a
// shell, so the last line has to work exactly as printed.
void ImportTest::aRefusalProposesTheCommandThatImports()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, rows);
    QFETCH(QStringList, given);
    QFETCH(QString, proposed);
    QFETCH(int, added);
    QFETCH(int, keptOut);
    testenv::WorkDir dir;
    const QString data = given.contains(QStringLiteral("--data")) ? QStringLiteral("my books/Shelvex.Dat")
                                                                  : QStringLiteral("Shelvex.Dat");
    // For the plain name the path is ".", which exists already, so this makes a folder for the row
    // with "my books" alone. The folder has to be there before the data file is written into it.
    QVERIFY(QDir().mkpath(QFileInfo(data).path()));
    const QByteArray before = bytes({Hobbit});
    testenv::writeFile(data, before);
    // The apostrophe and the space are there on purpose: a command that quoted neither, or put
    // plain single quotes round the name, would fall apart in the shell. The right form closes the
    // quotes, adds \' and opens them again.
    const QString file = QStringLiteral("it's mine.csv");
    testenv::writeFile(file, header + rows);
    const Run r = runTool(QStringList{"import"} + given + QStringList{file});
    QCOMPARE(r.code, 1);
    QCOMPARE(testenv::readFile(data), before);
    const QString line = lastLine(r.err);
    const QString dataWords =
        data == QLatin1String("Shelvex.Dat") ? QString() : "--data 'my books/Shelvex.Dat' ";
    // Both values go into one call of arg, which replaces %1 and %2 together; with two calls in a
    // row, a percent sign and digit in the first value could be taken for the second's place.
    QCOMPARE(line, QStringLiteral("shelvex-tool %1import %2 'it'\\''s mine.csv'").arg(dataWords, proposed));
    // With rows that no option can take, the tool must say how many are set aside, where, and how
    // many others come in. Without them it says that the books come in, in the singular or as
    // "both".
    if (keptOut > 0)
        QVERIFY2(r.err.contains(QStringLiteral("%1 no option can take, kept in it's mine-refused.csv by this "
                                               "command, which imports the other %2:\n")
                                    .arg(booksText(keptOut), booksText(added))),
                 qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(added == 1 ? QStringLiteral("the book comes in with:\n")
                                           : QStringLiteral("both books come in with:\n")),
                 qPrintable(r.err));

    // When --skip-bad was given from the start, the row it could have kept is announced as "would
    // be kept": the import as a whole was refused, so the file has not been made.
    if (given.contains(QStringLiteral("--skip-bad")))
        QVERIFY2(r.err.contains(QStringLiteral("; refused, would be kept in it's mine-refused.csv\n")),
                 qPrintable(r.err));
    // The option is put after the file name, so the tool has to accept options there too. The dry
    // run must leave no refused-rows file behind, or the real run after it would stop at a file
    // that is already there.
    const Run dry = runInShell(line + QStringLiteral(" --dry-run"));
    QVERIFY2(dry.code == 0, qPrintable(dry.err));
    QCOMPARE(testenv::readFile(data), before);
    const Run done = runInShell(line);
    QVERIFY2(done.code == 0, qPrintable(done.err));
    const QByteArray now = testenv::readFile(data);
    const bool replaced = given.contains(QStringLiteral("--replace"));
    // The book that was there before counts unless --replace removed it. For two books added to
    // the collection that is three records; with --replace it is two.
    QCOMPARE(now.size(), qsizetype((added + (replaced ? 0 : 1)) * RecordLength));
    // New books are added after the old ones, so the old bytes must still open the file. With
    // --replace they must not.
    QCOMPARE(now.startsWith(before), !replaced);
    // One line for each kept row and one for the header above them. Counting line breaks works
    // because no kept row in the table has one inside a cell.
    if (keptOut > 0)
        QCOMPARE(testenv::readFile(QStringLiteral("it's mine-refused.csv")).count('\n'), keptOut + 1);
}

// A subtitle is stored after the title; where both do not fit the Title, the book is refused
// for it and the command proposed cuts the two at a word, rather than the subtitle lost unsaid.
void ImportTest::aSubtitleThatDoesNotFitIsSaid()
{
    // Title and subtitle joined by ": " come to 51 characters, one more than the field holds. The
    // cut goes back to the last space, at 45, which lies in the last fifth of the 50, so "Minds"
    // is dropped whole and the Title ends in "Braid of".
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("tellico.csv"),
                       "Title,Subtitle,Author,Genre,ISBN#\n"
                       "Godel Escher Bach,An Eternal Golden Braid of Minds,Douglas Hofstadter,Maths,\n");
    const Run r = runTool({QStringLiteral("import"), QStringLiteral("tellico.csv")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("longer than the field: 1 book (Title 1; line 2)")),
             qPrintable(r.err));
    const QString line = lastLine(r.err);
    QCOMPARE(line, QStringLiteral("shelvex-tool import --truncate tellico.csv"));
    const Run done = runInShell(line);
    QVERIFY2(done.code == 0, qPrintable(done.err));
    QCOMPARE(dataFile(), bytesOf(Books{{"Godel Escher Bach: An Eternal Golden Braid of", "Douglas Hofstadter",
                                        "Maths"}}));
}

// A CSV whose header no known program wrote, with columns the fields do not name: the import
// says which --map could take (by the other names of the fields), and its last line is the
// command with them and --ignore-unknown for the rest, which imports the books as they are.
void ImportTest::aCsvOfNoKnownProgramSaysWhatItCouldMap_data()
{
    // The proposed text is compared word for word, with its quotes. The expected books are those
    // the proposed command stores, not the first run, which has to fail for each of these files.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("proposed"); // the options between "import" and the file; empty: none
    QTest::addColumn<Books>("books");
    // Four headings are other names of fields and one, "Colour", is not. The mapping is quoted in
    // the command because the column names hold spaces; where they hold none, as in the row with
    // "Name" and "Authors", it is expected bare.
    QTest::newRow("a school's list")
        << QByteArray("Book Title,Writer,Genre,Colour,Year Published\nDune,Frank Herbert,SF,red,1965\n")
        << "--map could take Title from \"Book Title\", Author from \"Writer\", Category from \"Genre\", "
           "Copyright Date from \"Year Published\"; --ignore-unknown leaves the other columns out\n"
        << "--map 'Title=Book Title,Author=Writer,Category=Genre,Copyright Date=Year Published' "
           "--ignore-unknown"
        << Books{{"Dune", "Frank Herbert", "SF", "", "", "1965"}};
    // "title" and "AUTHOR" are taken as the fields' own names whatever their case, so no --map is
    // needed and the one unknown column is all that stood in the way.
    QTest::newRow("the fields' own names, and one more column")
        << QByteArray("title,AUTHOR,Category,Shelf Colour\nDune,Frank Herbert,SF,red\n")
        << "--ignore-unknown leaves the other columns out\n"
        << "--ignore-unknown" << Books{{"Dune", "Frank Herbert", "SF"}};
    // No heading could stand for the Category, which a book must have. The proposal therefore adds
    // a default for it, or the mapped command would fail on the very next run.
    QTest::newRow("no column for the category")
        << QByteArray("Name,Authors,Notes,Colour\nDune,Frank Herbert,Signed,red\n")
        << "--map could take Title from \"Name\", Author from \"Authors\", Comments from \"Notes\"; "
           "--ignore-unknown leaves the other columns out\n"
        << "--map Title=Name,Author=Authors,Comments=Notes --ignore-unknown --default-category Other"
        << Books{{"Dune", "Frank Herbert", "Other", "", "", "", "", "", "", "Signed"}};
    // A book cannot do without a title, and neither column could give one. So there is no command
    // to offer, the empty text stands for that, and no books are expected.
    QTest::newRow("no column a title could come from")
        << QByteArray("Colour,Size\nred,1\n") << "line 1: unknown columns \"Colour\", \"Size\"" << QString()
        << Books();
}

// Runs the import plainly, checks what it says could be mapped, and then runs the last line as it
// stands. The data file must not exist in between, so that what is found at the end comes from the
// proposed command alone.
void ImportTest::aCsvOfNoKnownProgramSaysWhatItCouldMap()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, said);
    QFETCH(QString, proposed);
    QFETCH(Books, books);
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("list.csv"), file);
    const Run r = runTool({QStringLiteral("import"), QStringLiteral("list.csv")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QVERIFY(!dataFileExists());
    // Without a proposal the last line is the plain statement that nothing was written, and there
    // is no command to run.
    if (proposed.isEmpty()) {
        QCOMPARE(lastLine(r.err), QStringLiteral("shelvex-tool: nothing was written"));
        return;
    }
    const QString line = lastLine(r.err);
    QCOMPARE(line, QStringLiteral("shelvex-tool import %1 list.csv").arg(proposed));
    const Run done = runInShell(line);
    QVERIFY2(done.code == 0, qPrintable(done.err));
    QCOMPARE(dataFile(), bytesOf(books));
}

// Nothing is proposed where no book could come in: every row is one no option can take.
void ImportTest::nothingIsProposedWhereNothingCouldBeImported()
{
    // One row has no title, for which there is no default, and the other has a control character.
    // Setting both aside with --skip-bad would import nothing, so the tool must end with the count
    // and not with a command.
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category\n,A,C\nT\x01,A,C\n");
    const Run r = runTool(args({"import", "in.csv"}));
    QCOMPARE(r.code, 1);
    QCOMPARE(lastLine(r.err),
             QStringLiteral(
                 "shelvex-tool: none of the 2 books in in.csv can be imported as they stand; nothing was "
                 "written"));
    QVERIFY(!dataFileExists());
}

// 500 rows with gaps of every kind: a line for each kind, with its count, its fields and the
// first lines; never a line a book.
void ImportTest::theReportTellsEachKindOnce()
{
    // Builds its own expectations while it writes the rows, so the counts need not be worked out
    // by hand. The different divisors spread the troubles over the file and let some fall on the
    // same row.
    testenv::WorkDir dir;
    QByteArray csv = "Title,Author,Category,Comments\n";
    int noCategory = 0, cyrillic = 0, longComments = 0, control = 0;
    QList<int> noCategoryLines, cyrillicLines, longLines, controlLines;
    for (int r = 0; r < 500; ++r) {
        const int line = r + 2;
        const QByteArray n = QByteArray::number(r);
        QByteArray title = "Book " + n, category = "Fiction", comments;
        if (r % 7 == 3) {
            category.clear();
            ++noCategory;
            noCategoryLines << line;
        }
        if (r % 11 == 5) {
            title = "Книга " + n;
            ++cyrillic;
            cyrillicLines << line;
        }
        if (r % 13 == 0) {
            comments = QByteArray(300, 'c');
            ++longComments;
            longLines << line;
        }
        // The control character is added after the title may have been replaced by the Cyrillic
        // one; the other way round it could be lost. It falls on the rows 42, 142, 242, 342 and
        // 442.
        if (r % 100 == 42) {
            title += '\x01';
            ++control;
            controlLines << line;
        }
        csv += title + ",Author " + n + "," + category + "," + comments + "\n";
    }
    testenv::writeFile(QStringLiteral("in.csv"), csv);
    const auto first = [](const QList<int> &lines) {
        return QStringLiteral("lines %1, %2, %3, ...").arg(lines[0]).arg(lines[1]).arg(lines[2]);
    };
    const Run r = runTool(args({"import", "--dry-run", "--unstorable", "transliterate", "--truncate",
                                "--default-category", "Later", "--skip-bad", "bad.csv", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The refused rows are left out of the other kinds' counts: they are never imported.
    const auto notRefused = [&](const QList<int> &lines) {
        // Row 442 has both overlong Comments and a control character, as 442 is 34 times 13. The
        // 39 long rows are therefore reported as 38: a row that is refused is told once, for what
        // refuses it.
        qsizetype n = 0;
        for (int line : lines)
            n += controlLines.contains(line) ? 0 : 1;
        return n;
    };
    for (const QString &s : {
             QStringLiteral("missing, filled with the default: %1 (Category %2; %3)\n")
                 .arg(booksText(notRefused(noCategoryLines)))
                 .arg(notRefused(noCategoryLines))
                 .arg(first(noCategoryLines)),
             QStringLiteral("characters Windows-1252 lacks transliterated: %1 (Title %2; %3)\n")
                 .arg(booksText(notRefused(cyrillicLines)))
                 .arg(notRefused(cyrillicLines))
                 .arg(first(cyrillicLines)),
             QStringLiteral("cut to width: %1 (Comments %2; %3)\n")
                 .arg(booksText(notRefused(longLines)))
                 .arg(notRefused(longLines))
                 .arg(first(longLines)),
             QStringLiteral(
                 "a control character: %1 (Title %2; %3); the first: Title holds a control character "
                 "(U+0001); refused, would be kept in bad.csv\n")
                 .arg(booksText(control))
                 .arg(control)
                 .arg(first(controlLines)),
         })
        QVERIFY2(r.err.contains(s), qPrintable(s + u'\n' + r.err));
    QCOMPARE(r.err.count(u'\n'), 6); // read as, the four kinds and the dry run's last line
    // Guards the generator and not the tool: should someone change the divisors so that a kind
    // hardly occurs, the checks above would prove little. As it stands there are 71, 45, 39 and 5
    // rows of the four kinds.
    QVERIFY(noCategory > 50 && cyrillic > 40 && longComments > 30 && control == 5);
}

// Four rows, one for each sort of item in the report: a default filled in, a text changed and cut,
// a book already there, and a refusal. The last makes the run fail, and the report has to be
// written and complete all the same.
void ImportTest::reportFileHoldsEveryItem()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    // 406 characters, with the only letters to transliterate in the middle. After that change the
    // Comments are cut at the space following "Lodz", at 205, which lies just inside the last
    // fifth of the 255 the field holds.
    const QString comments = QString(200, u'a') + QStringLiteral(" Łódź ") + QString(200, u'b');
    testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category,Comments\n"
                                                 "Zoë,Jane,,\n" +
                                                     QStringLiteral("Long,A,C,%1\n").arg(comments).toUtf8() +
                                                     "The Hobbit,\"Tolkien, J.R.R.\",Fantasy,\n"
                                                     "Bell\x07,A,C,\n");
    const Run r = runTool(args({"import", "--unstorable", "transliterate", "--truncate", "--default-category",
                                "Later", "--report", "report.txt", "in.csv"}));
    QCOMPARE(r.code, 1);
    const QString report = QString::fromUtf8(testenv::readFile(QStringLiteral("report.txt")));
    // Every item, in the file's order; the long Comments around what changed, on each side.
    const QString a24 = QString(24, u'a'), b24 = QString(24, u'b'), a20 = QString(20, u'a');
    // Around a change the report shows 25 characters on each side: 24 letters and the space next
    // to "Łódź". Around the cut it shows the 25 before it, 20 letters a, a space and "Lodz", and
    // then 50 of what was lost, a space and 49 letters b.
    QCOMPARE(report, QStringLiteral(
                         "reading in.csv as a CSV file (comma-separated)\n"
                         "line 2: Category is missing; stored as \"Later\"\n"
                         "line 3: Comments \"…%1 Łódź %2…\" stored as \"…%1 Lodz %2…\"\n"
                         "line 3: Comments cut from \"…%3 Lodz %4…\" to \"…%3 Lodz\"\n"
                         "line 4: \"The Hobbit\" by Tolkien, J.R.R. is already in the collection (book 1); "
                         "imported again (--skip-duplicates leaves it out)\n"
                         "line 5: refused, Title holds a control character (U+0007)\n")
                         .arg(a24, b24, a20, QString(49, u'b')));
}

// The report is written whole, synced and never through a link, before the collection changes;
// a report that cannot be written stops the import with nothing written.
void ImportTest::reportFileIsWrittenSafely_data()
{
    // An empty text in the second column marks the row that must succeed. The other two must fail
    // with the reason given there after the tool's own words.
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("said");
    QTest::newRow("a link at its name") << "link"
                                        << "symbolic link";
    QTest::newRow("the sync fails") << "sync"
                                    << "Input/output error";
    QTest::newRow("an earlier report") << "earlier"
                                       << "";
}

// Calls the tool inside the test process, because the faulty file system can be handed to it there
// and not to a program started apart. The file to import is fit to go in, so the report is the one
// thing that can stop it.
void ImportTest::reportFileIsWrittenSafely()
{
    QFETCH(QString, trouble);
    QFETCH(QString, said);
    testenv::WorkDir dir;
    const QByteArray before = bytes({Hobbit});
    writeDataFile(before);
    testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category\r\nEmma,Jane Austen,Classics\r\n");
    FaultyFileSystem fs;
    // The link points at a file that does not exist. A report written through it would create
    // elsewhere.txt, which is what the check near the end looks for.
    if (trouble == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("elsewhere.txt"), QStringLiteral("report.txt")));
    else if (trouble == QLatin1String("sync"))
        fs.failCall(FaultyFileSystem::Op::Sync, 1, EIO); // the first: the collection is written after
    else
        testenv::writeFile(QStringLiteral("report.txt"),
                           "an older report, longer than the new one will be...");
    // The tool writes to the streams it is given, so temporary files take the place of the
    // terminal. The one for errors has to be rewound before it can be read back.
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    const int code = tool::run(args({"import", "--report", "report.txt", "in.csv"}), fs, out, err);
    std::rewind(err);
    QByteArray told(4096, '\0');
    // Cuts the buffer to the bytes really read, so that endsWith looks at the end of the message
    // and not at the zeros the buffer was filled with.
    told.truncate(qsizetype(std::fread(told.data(), 1, size_t(told.size()), err)));
    std::fclose(out);
    std::fclose(err);
    if (said.isEmpty()) {
        QCOMPARE(code, 0);
        // The book has nothing to remark on, so the report is its first line alone. Comparing the
        // whole file shows that no tail of the longer older report was left behind it.
        QCOMPARE(testenv::readFile(QStringLiteral("report.txt")),
                 QByteArray("reading in.csv as a CSV file (comma-separated)\n"));
        QCOMPARE(dataFile().size(), 2LL * RecordLength);
        return;
    }
    QCOMPARE(code, 1);
    QVERIFY2(told.contains("shelvex-tool: cannot write report.txt: "), told.constData());
    QVERIFY2(told.contains(said.toUtf8()), told.constData());
    QVERIFY2(told.endsWith("; nothing was written\n"), told.constData());
    QCOMPARE(dataFile(), before);
    QVERIFY(!exists(QStringLiteral("elsewhere.txt")));
    // The pattern asks for a dot after the name, so it does not match report.txt itself but finds
    // a file made under a longer name on the way and not removed after the failure.
    QCOMPARE(QDir().entryList({QStringLiteral("report.txt.*")}), QStringList());
}

// An empty title means that the import has to be refused; otherwise it is the Title of the one
// book stored. Author and Category are A and C in each file that imports, so a row need only say
// what becomes of the Title.
void ImportTest::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("title"); // as stored; empty: nothing written
    QTest::addColumn<QString>("said");

    const QString header = QStringLiteral("Title,Author,Category\r\n");
    const QByteArray utf8 = "Title,Author,Category\r\nCafé Œuvre Š,A,C\r\n";
    QTest::newRow("UTF-8") << utf8 << QStringList() << "Café Œuvre Š"
                           << "as a CSV file (comma-separated)";
    QTest::newRow("UTF-8 with a byte order mark") << "\xEF\xBB\xBF" + utf8 << QStringList() << "Café Œuvre Š"
                                                  << "";
    QTest::newRow("UTF-16 LE, tabs") << utf16(QStringLiteral("Title\tAuthor\tCategory\r\nCafé €\tA\tC\r\n"),
                                              true)
                                     << QStringList() << "Café €"
                                     << "(tab-separated)";
    QTest::newRow("UTF-16 BE") << utf16(QStringLiteral("Title,Author,Category\nZoë,A,C\n"), false)
                               << QStringList() << "Zoë"
                               << "";
    // Each line is one quoted cell, so read plainly the file has a single column. The quotes have
    // to come off before the separator can be recognised, and the message must name the semicolon
    // found inside.
    QTest::newRow("every row wrapped in quotes by a spreadsheet")
        << QByteArray("\"Title;Author;Category\"\r\n\"Zoë;A;C\"\r\n") << QStringList() << "Zoë"
        << "(semicolon-separated)";
    // The "|" stands in the heading and in the title, where guessing could take it for the
    // separator. With --delimiter it is plain text, and --map can name the column by its full
    // heading, "Title|x".
    QTest::newRow("a separator named") << QByteArray("Title|x;Author;Category\r\nT|y;A;C\r\n")
                                       << QStringList{"--delimiter", ";", "--map", "Title=Title|x"} << "T|y"
                                       << "";
    QTest::newRow("UTF-16 cut short")
        << utf16(header, true) + "x" << QStringList() << ""
        << "line 2 is not UTF-16, though the file starts with UTF-16's byte order mark";
    QTest::newRow("Windows-1252 unasked")
        << QByteArray("Title,Author,Category\r\nT,A,C\r\nCaf\xE9,A,C\r\n") << QStringList() << ""
        << "line 3 is not UTF-8 (byte 0xE9) in Title; --encoding windows-1252 reads the file as Windows-1252";
    // The same stray byte as in the row before, but the file now has a valid "ë" in UTF-8. That
    // changes the advice from reading the whole file as Windows-1252 to the mixed reading.
    QTest::newRow("a few bytes not UTF-8 in a field")
        << QByteArray("Title,Author,Category\r\nZo\xC3\xAB,A,C\r\nCaf\xE9,A,C\r\n") << QStringList() << ""
        << "line 3 is not UTF-8 (byte 0xE9) in Title; --encoding mixed reads such bytes as Windows-1252 and "
           "the "
           "rest as UTF-8";
    // The bad bytes stand in a column that is ignored, so they cannot spoil a stored field. The
    // import goes on and tells their number instead of refusing the file.
    QTest::newRow("bytes not UTF-8 where no field takes them")
        << QByteArray("Title\tAuthor\tCategory\tSubjects\nZo\xC3\xAB\tA\tC\tCaf\xE9 \xE8\n")
        << QStringList{"--ignore-unknown"} << "Zoë"
        << "bytes not UTF-8 where no field takes them: 2 bytes (line 2)\n";
    // The same file as in the row before; that one looks for the summary on the terminal, this one
    // for a line for each byte in the report. The line break at the start of the expected text
    // makes sure the first of them begins a line.
    QTest::newRow("each of them noted in the report")
        << QByteArray("Title\tAuthor\tCategory\tSubjects\nZo\xC3\xAB\tA\tC\tCaf\xE9 \xE8\n")
        << QStringList{"--ignore-unknown"} << "Zoë"
        << "\nline 2: byte 0xE9, not UTF-8, in a column no field takes\nline 2: byte 0xE8, not UTF-8, in a "
           "column "
           "no field takes\n";
    // In the mixed reading the lone E9 becomes "é" by Windows-1252 while the pair C3 AB stays the
    // "ë" it is in UTF-8, both within one title.
    QTest::newRow("a few bytes not UTF-8, read as Windows-1252")
        << QByteArray("Title\tAuthor\tCategory\nCaf\xE9 Zo\xC3\xAB\tA\tC\n")
        << QStringList{"--encoding", "mixed"} << "Café Zoë"
        << "line 2: byte 0xE9, not UTF-8, read as Windows-1252's \"é\"";
    QTest::newRow("bytes read as Windows-1252, told together")
        << QByteArray("Title\tAuthor\tCategory\nCaf\xE9 Zo\xC3\xAB\tA\tC\n")
        << QStringList{"--encoding", "mixed"} << "Café Zoë"
        << "bytes not UTF-8, read as Windows-1252: 1 byte (line 2)\n";
    // The bytes 80 and 93 are "€" and a curly opening quote in Windows-1252 and control characters
    // in ISO-8859-1, so this row fails if the two encodings are ever taken for the same.
    QTest::newRow("Windows-1252 asked") << QByteArray("Title;Author;Category\r\nCaf\xE9 \x80\x93;A;C\r\n")
                                        << QStringList{"--encoding", "windows-1252"} << "Café €“"
                                        << "(semicolon-separated)";
    // A spreadsheet's copy in its Windows code page is read so only when asked.
    QTest::newRow("a spreadsheet's copy in Windows-1252, unasked")
        << QByteArray("Title,Author,Category;\r\n\"Caf\xE9,\"\"Herbert, F\"\",C\";\r\n") << QStringList()
        << ""
        << "line 2 is not UTF-8 (byte 0xE9)";
    QTest::newRow("a spreadsheet's copy in Windows-1252, asked")
        << QByteArray("Title,Author,Category;\r\n\"Caf\xE9,A,C\";\r\n")
        << QStringList{"--encoding", "windows-1252"} << "Café"
        << "(comma-separated), saved again by a spreadsheet with each line in one cell";
    QTest::newRow("emoji refused by its code point")
        << QByteArray("Title,Author,Category\r\nRocket \xF0\x9F\x9A\x80,A,C\r\n") << QStringList() << ""
        << "line 2: refused, Title holds \"\U0001F680\" (U+1F680), which Shelvex cannot store";
    // The rocket is one character but two units in a QString. It must become one "?" and not two,
    // so the replacement has to go by code points.
    QTest::newRow("emoji replaced by one ?")
        << QByteArray("Title,Author,Category\r\nRocket \xF0\x9F\x9A\x80!,A,C\r\n")
        << QStringList{"--unstorable", "replace"} << "Rocket ?!"
        << "line 2: Title \"Rocket \U0001F680!\" stored as \"Rocket ?!\"";
    QTest::newRow("emoji has no Latin")
        << QByteArray("Title,Author,Category\r\nRocket \xF0\x9F\x9A\x80,A,C\r\n")
        << QStringList{"--unstorable", "transliterate"} << "Rocket ?"
        << "";
    // Snowman, Ł and ź are each replaced, while the ó between them stays because Windows-1252 has
    // it. The book is counted once, however many of its characters were replaced.
    QTest::newRow("replace") << QByteArray("Title,Author,Category\r\nSnow \xE2\x98\x83 Łódź,A,C\r\n")
                             << QStringList{"--unstorable", "replace"} << "Snow ? ?ód?"
                             << "characters Windows-1252 lacks replaced by \"?\": 1 book (Title 1; line 2)";
    // Transliteration works word by word. In "Šťastný" only the ť cannot be stored, but the whole
    // word goes to ASCII, which avoids a word half changed; "Œdipe" and "é" hold nothing that
    // needs it and keep their letters.
    QTest::newRow("Windows-1252's own letters stay, but in a word that needs ASCII")
        << QByteArray("Title,Author,Category\r\nŠťastný Œdipe é,A,C\r\n")
        << QStringList{"--unstorable", "transliterate"} << "Stastny Œdipe é"
        << "line 2: Title \"Šťastný Œdipe é\" stored as \"Stastny Œdipe é\"";
    QTest::newRow("Greek") << QByteArray("Title,Author,Category\r\nἸλιάς,A,C\r\n")
                           << QStringList{"--unstorable", "transliterate"} << "Iliás"
                           << "";
    QTest::newRow("Cyrillic") << QByteArray("Title,Author,Category\r\nВойна и мир,A,C\r\n")
                              << QStringList{"--unstorable", "transliterate"} << "Voyna i mir"
                              << "";
    QTest::newRow("Japanese kana and Han")
        << QByteArray("Title,Author,Category\r\nこころ 東京,A,C\r\n")
        << QStringList{"--unstorable", "transliterate"} << "kokoro dong jing"
        << "";
    // An e followed by U+0301 or U+0308 is joined into é or ë before the check for storable
    // characters. No option is given, so without the joining the title would be refused.
    QTest::newRow("letters with combining marks, as macOS writes them, composed")
        << QByteArray("Title,Author,Category\r\nCafe\xCC\x81 society Zoe\xCC\x88,A,C\r\n") << QStringList()
        << "Café society Zoë"
        << "";
    // No single letter stands for q with an acute accent, so the mark remains on its own and is
    // refused by its code point.
    QTest::newRow("a mark no Windows-1252 letter composes with still refused")
        << QByteArray("Title,Author,Category\r\nq\xCC\x81,A,C\r\n") << QStringList() << ""
        << "line 2: refused, Title holds \"\u0301\" (U+0301), which Shelvex cannot store";
    QTest::newRow("refuse is the default")
        << QByteArray("Title,Author,Category\r\nВойна,A,C\r\n") << QStringList{"--unstorable", "refuse"} << ""
        << "line 2: refused, Title holds \"В\" (U+0412), which Shelvex cannot store";
}

// Runs the tool with a report, since the expected text may be in either place. For rows that
// expect no particular message the text is empty, which any output contains.
void ImportTest::encodings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, extra);
    QFETCH(QString, title);
    QFETCH(QString, said);
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("in.csv"), file);
    const Run r = runReported(QStringList{"import"} + extra + QStringList{"in.csv"});
    QVERIFY2(r.err.contains(said) || r.report.contains(said), qPrintable(r.err + r.report));
    // A refused file must end in code 1, say that nothing was written, and leave no data file; a
    // message alone would not show that the tool stopped in time.
    if (title.isEmpty()) {
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("nothing was written")));
        QVERIFY(!dataFileExists());
        return;
    }
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dataFile(), bytes(make({title, "A", "C"})));
}

// An empty list in the last column marks a refusal. The rows share one file with three columns the
// tool does not know, so what differs between them is how much the options account for.
void ImportTest::unknownColumnsAtOnce_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("stored"); // empty: nothing written
    QTest::newRow("all named in one message")
        << QStringList()
        << "line 1: unknown columns \"Shelf\", \"My Notes\", \"Colour\" (the columns are Title, "
        << QStringList();
    QTest::newRow("mapped, one left") << QStringList{"--map", "Category=Shelf,Comments=My Notes"}
                                      << "line 1: unknown column \"Colour\" (" << QStringList();
    // The field and the column are given in another case than they have, and with a space before
    // the comma; the mapping must still find both. The "Colour" column is then the one left to
    // ignore.
    QTest::newRow("mapped, the rest ignored")
        << QStringList{"--map", "category=shelf , Comments=My Notes", "--ignore-unknown"} << "imported 1 book"
        << QStringList{"Emma", "Jane Austen", "Classic Literature", "", "", "", "", "", "", "Mine"};
    QTest::newRow("a mapped column the file lacks")
        << QStringList{"--map", "Category=Genre", "--ignore-unknown"}
        << "--map names column \"Genre\" for Category, and there is no such column" << QStringList();
    // The cell reads ="9780141439587", the form that keeps a spreadsheet from turning the number
    // into a figure. The digits alone are to be stored in the ISBN.
    QTest::newRow("a spreadsheet's guard comes off")
        << QStringList{"--map", "Category=Shelf,ISBN=Colour", "--ignore-unknown"} << "imported 1 book"
        << QStringList{"Emma", "Jane Austen", "Classic Literature", "", "", "", "", "9780141439587"};
    QTest::newRow("a map that names no field")
        << QStringList{"--map", "Shelf=Category"} << "--map takes FIELD=COLUMN pairs" << QStringList();
}

// The last cell of the file is written as CSV: its outer quotes enclose the text and each doubled
// quote inside stands for one, which leaves the guarded number described in the table.
void ImportTest::unknownColumnsAtOnce()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, said);
    QFETCH(QStringList, stored);
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("in.csv"),
                       "Title;Author;Shelf;My Notes;Colour\r\nEmma;Jane Austen;Classic "
                       "Literature;Mine;\"=\"\"9780141439587\"\"\"\r\n");
    const Run r = runTool(QStringList{"import"} + extra + QStringList{"in.csv"});
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    if (stored.isEmpty()) {
        // Any code but 0 will do here, as the table mixes files that cannot be read as asked with
        // a --map that is wrong on the command line itself.
        QVERIFY(r.code != 0);
        QVERIFY(!dataFileExists());
        return;
    }
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dataFile(), bytes(make(stored)));
}

// Two dry runs over the same four rows: one with --skip-bad, which succeeds and says what it would
// do, and one without, which fails as the real import would. Neither may touch the collection or
// leave a file.
void ImportTest::dryRunWritesNothing()
{
    testenv::WorkDir dir;
    const QByteArray before =
        bytes(std::vector<BookRecord>{make({"Dune", "Frank Herbert", "Science Fiction"})});
    writeDataFile(before);
    // The time is read back only after it has been set to the old date. Were the file left with
    // the time of its making, a rewrite within the same tick of the clock could pass unseen.
    setOld(QStringLiteral("Shelvex.Dat"));
    const QDateTime mtime = QFileInfo(QStringLiteral("Shelvex.Dat")).lastModified();
    testenv::writeFile(QStringLiteral("in.csv"),
                       "Title,Author,Category\r\n"
                       "dune,FRANK HERBERT,SF\r\n"
                       "A title that is far too long for the field it goes in,A,C\r\n"
                       "Ἰλιάς,Ὅμηρος,Epic\r\n"
                       "No category,A,\r\n");
    const Run r = runTool(args({"import", "--dry-run", "--truncate", "--unstorable", "transliterate",
                                "--skip-bad", "bad.csv", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Three of the four rows would come in: the duplicate is imported all the same, the long title
    // is cut and the Greek is transliterated. The row without a category has no default to help it
    // and is the one refused.
    for (const char *s :
         {"already in the collection: 1 book (the same Title and Author 1; line 2), imported all the same",
          "cut to width: 1 book (Title 1; line 3)\n",
          "characters Windows-1252 lacks transliterated: 1 book (Title 1, Author 1; line 4)\n",
          "a field missing: 1 book (Category 1; line 5); refused, would be kept in bad.csv\n",
          "dry run: would import 3 books from in.csv and refuse 1 book; nothing was written"})
        QVERIFY2(r.err.contains(QString::fromUtf8(s)), qPrintable(r.err));
    QCOMPARE(dataFile(), before);
    QCOMPARE(QFileInfo(QStringLiteral("Shelvex.Dat")).lastModified(), mtime);
    // --skip-bad was given, but its file, the temporary file and the lock belong to a run that
    // writes, so a dry run must make none of them.
    QVERIFY(!exists(QStringLiteral("bad.csv")));
    QVERIFY(!exists(TempFileName));
    QVERIFY(!exists(LockFileName));

    // All or nothing, the refused row keeps the rest out; the dry run still shows the rest.
    const Run refused = runTool(args({"import", "--dry-run", "--truncate", "in.csv"}));
    QCOMPARE(refused.code, 1);
    // Without --unstorable the Greek row is refused as well, hence 2 of the 4. The proposed
    // command adds what is missing and keeps --dry-run, as the user asked for a dry run and should
    // not be handed a command that writes.
    for (const char *s :
         {"already in the collection: 1 book", "cut to width: 1 book (Title 1; line 3)\n",
          "characters Shelvex cannot store: 1 book (Title 1, Author 1; line 4); the first: Title holds \"Ἰ\"",
          "a field missing: 1 book (Category 1; line 5)\n",
          "2 of the 4 books in in.csv cannot be imported as they stand; nothing was written\n",
          "all 4 books come in with:\nshelvex-tool import --unstorable transliterate --truncate "
          "--default-category Other --dry-run in.csv\n"})
        QVERIFY2(refused.err.contains(QString::fromUtf8(s)), qPrintable(refused.err));
    QCOMPARE(dataFile(), before);
    QCOMPARE(QFileInfo(QStringLiteral("Shelvex.Dat")).lastModified(), mtime);
}

// The kept file is compared byte for byte, so it shows both how a row is written back and the
// reason put after it.
void ImportTest::skipBadKeepsTheRefusedRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("kept");
    // A delimited file keeps its rows as they were, under its own header.
    QTest::newRow("Goodreads, semicolons")
        << "in.csv"
        << QByteArray("Book Id;Title;Author;Bookshelves;Exclusive Shelf;ISBN13\r\n"
                      "1;Emma;Jane Austen;classics;read;\"=\"\"9780141439587\"\"\"\r\n"
                      "2;\"No; shelf\";Someone;;;\"=\"\"\"\"\"\r\n")
        << QByteArray("Book Id;Title;Author;Bookshelves;Exclusive Shelf;ISBN13;Reason\r\n"
                      "2;\"No; shelf\";Someone;;;\"=\"\"\"\"\";Category is missing\r\n");
    // Other files keep the fields the row gave, as Shelvex CSV.
    QTest::newRow("JSON")
        << "in.json"
        << QByteArray("[{\"Title\": \"Emma\", \"Author\": \"Jane Austen\", \"Category\": \"Classics\"},\n"
                      " {\"Title\": \"Bare\", \"Author\": \"Someone\", \"Pages\": \"12\"}]\n")
        << QByteArray("Title,Author,Category,Volume,Edition,Copyright Date,Pages,ISBN,Publisher,"
                      "Comments,Reason\r\nBare,Someone,,,,,12,,,,Category is missing\r\n");
}

// Imports once with --skip-bad, then imports the kept file itself with a default for what was
// missing. The second step shows that the kept file can be read again without --ignore-unknown, in
// spite of its added column.
void ImportTest::skipBadKeepsTheRefusedRows()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, kept);
    testenv::WorkDir dir;
    testenv::writeFile(name, file);
    const Run r =
        runTool({QStringLiteral("import"), QStringLiteral("--skip-bad"), QStringLiteral("bad.csv"), name});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("1 book refused, written to bad.csv with the reason for each")),
             qPrintable(r.err));
    QCOMPARE(dataFile().size(), qint64(RecordLength));
    QVERIFY(dataFile().startsWith("Emma"));
    QCOMPARE(testenv::readFile(QStringLiteral("bad.csv")), kept);
    // Mended by a default, the kept rows import; their Reason column is left out.
    const Run again = runTool(args({"import", "--default-category", "Later", "bad.csv"}));
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QCOMPARE(dataFile().size(), 2LL * RecordLength);
    // The Category starts at byte 100 of a record, after 50 bytes each of Title and Author, and is
    // 25 bytes wide. Skipping one whole record first gives the second book's, which must hold the
    // default.
    QVERIFY(dataFile().mid(RecordLength + 100, 25).startsWith("Later"));
}

// The refused rows may be the user's only copy of work already half done by hand, so an existing
// file stops the import before the collection is touched. One row of the file is good, which shows
// that it is held back too.
void ImportTest::skipBadNeverOverwrites()
{
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("bad.csv"), "mine");
    testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category\r\nEmma,Jane Austen,\r\nT,A,C\r\n");
    const Run r = runTool(args({"import", "--skip-bad", "bad.csv", "in.csv"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(
        r.err.contains(QStringLiteral("bad.csv is there already, and --skip-bad does not write over it")),
        qPrintable(r.err));
    QCOMPARE(testenv::readFile(QStringLiteral("bad.csv")), QByteArray("mine"));
    QVERIFY(!dataFileExists());
    // Nor through a link planted in its place.
    QVERIFY(QFile::link(QStringLiteral("elsewhere.csv"), QStringLiteral("link.csv")));
    QCOMPARE(runTool(args({"import", "--skip-bad", "link.csv", "in.csv"})).code, 1);
    QVERIFY(!exists(QStringLiteral("elsewhere.csv")));
    QVERIFY(!dataFileExists());
}

// The refused rows are written whole and synced before the collection is touched: a disk that
// fails them, or a file put at their name meanwhile, stops the import with nothing written.
void ImportTest::skipBadRowsAreOnTheDiskBeforeTheCollectionChanges_data()
{
    // The operation is passed as a number and turned back into the enum in the test. The second
    // column is the system's text for the error, which the tool has to repeat.
    QTest::addColumn<int>("op"); // FaultyFileSystem::Op that meets the trouble
    QTest::addColumn<QString>("said");
    QTest::newRow("the sync fails") << int(FaultyFileSystem::Op::Sync) << "Input/output error";
    QTest::newRow("a file takes the name meanwhile") << int(FaultyFileSystem::Op::Link) << "File exists";
}

void ImportTest::skipBadRowsAreOnTheDiskBeforeTheCollectionChanges()
{
    QFETCH(int, op);
    QFETCH(QString, said);
    testenv::WorkDir dir;
    const QByteArray before = bytes({Hobbit});
    writeDataFile(before);
    testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category\r\nEmma,Jane Austen,\r\nT,A,C\r\n");
    FaultyFileSystem fs;
    // The hook runs before each call on the file system. When the tool is about to link its
    // finished file to bad.csv, another file is put there first, which gives the moment between
    // the tool's check and its own file taking the name. The test for an existing file keeps a
    // second call from writing it again.
    if (FaultyFileSystem::Op(op) == FaultyFileSystem::Op::Link)
        fs.beforeCall = [](FaultyFileSystem::Op call, int) {
            if (call == FaultyFileSystem::Op::Link && !QFile::exists(QStringLiteral("bad.csv")))
                testenv::writeFile(QStringLiteral("bad.csv"), "someone else's");
        };
    else
        fs.failCall(FaultyFileSystem::Op::Sync, 1, EIO); // the first: the collection is written after
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    const int code = tool::run(args({"import", "--skip-bad", "bad.csv", "in.csv"}), fs, out, err);
    std::rewind(err);
    QByteArray told(4096, '\0');
    told.truncate(qsizetype(std::fread(told.data(), 1, size_t(told.size()), err)));
    std::fclose(out);
    std::fclose(err);
    QCOMPARE(code, 1);
    QVERIFY2(
        told.contains("shelvex-tool: cannot write bad.csv: " + said.toUtf8() + "; nothing was written\n"),
        told.constData());
    QCOMPARE(dataFile(), before);
    // After a failed sync nothing whose name begins with bad.csv may remain, temporary files
    // included. In the other case one file must remain, the one put there by someone else.
    QCOMPARE(QDir().entryList({QStringLiteral("bad.csv*")}),
             FaultyFileSystem::Op(op) == FaultyFileSystem::Op::Link ? QStringList{QStringLiteral("bad.csv")}
                                                                    : QStringList());
    if (FaultyFileSystem::Op(op) == FaultyFileSystem::Op::Link)
        QCOMPARE(testenv::readFile(QStringLiteral("bad.csv")), QByteArray("someone else's"));
}

// The cuts follow from the widths, 50 for the Title and 255 for the Comments. A boundary counts
// from four fifths of the width on: 40 for the Title and 204 for the Comments.
void ImportTest::truncateCutsAtAWord_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cut");
    const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog again a");
    // The 50 characters that fit end with the space after "again", so the cut goes back to 49 and
    // leaves no space at the end.
    QTest::newRow("at the last word in the last fifth")
        << 0 << words + QStringLiteral("nd again")
        << QStringLiteral("The quick brown fox jumps over the lazy dog again");
    // All 50 letters fit and the next character is the space. The text breaks at the width itself,
    // so nothing of the word may be given up.
    QTest::newRow("a space just past the width")
        << 0 << QString(50, u'x') + QStringLiteral(" more") << QString(50, u'x');
    // The only space is at 5, long before 40. Cutting there would leave "Short" and lose nearly
    // everything, so the text is cut at the width: 6 characters and 44 letters y.
    QTest::newRow("no boundary in the last fifth, a hard cut")
        << 0 << QStringLiteral("Short ") + QString(60, u'y') << QStringLiteral("Short ") + QString(44, u'y');
    // The CR stands at 240, past 204, and counts as a boundary like a space. The break itself goes
    // too, so the Comments do not end in an empty line.
    QTest::newRow("a line break as the boundary")
        << tool::CommentsField << QString(240, u'c') + QStringLiteral("\r\nsecondlinethatgoespasttheendofit")
        << QString(240, u'c');
    // The CR is the 255th character and would just fit, with its LF left outside. The cut has to
    // come before both, which leaves 254.
    QTest::newRow("never half a CR LF")
        << tool::CommentsField << QString(254, u'c') + QStringLiteral("\r\nmore") << QString(254, u'c');
}

// Calls the import of a single row directly, without files or the tool around it. The row has the
// three fields a book needs, so the overlong text is the one thing to deal with.
void ImportTest::truncateCutsAtAWord()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, cut);
    tool::Row row{2, QStringLiteral("line 2"), {"T", "A", "C", "", "", "", "", "", "", ""}, {}, {}, {}};
    row.fields[field] = text;
    // importRow is found without its namespace because its first argument is of a type from tool.
    // The rules here let a text be cut but refuse characters that cannot be stored.
    const tool::ImportedBook book = importRow(row, tool::RowRules{true, tool::Unstorable::Refuse, false});
    QVERIFY(book.problems.isEmpty());
    QCOMPARE(book.cut.size(), size_t(1));
    QCOMPARE(book.cut[0].before, text);
    QCOMPARE(book.cut[0].after, cut);
    // The record pads a field with spaces to its full width, so they are taken off before
    // comparing. This shows that the cut text was stored and not merely reported.
    QCOMPARE(rt::trimSpaces(book.record().field(field)), cut);
}

void ImportTest::commentsStoreEveryLineEndAsCrLf_data()
{
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QString>("stored");
    QTest::newRow("LF") << "one\ntwo"
                        << "one\r\ntwo";
    QTest::newRow("CR alone") << "one\rtwo"
                              << "one\r\ntwo";
    QTest::newRow("CR LF as it is") << "one\r\ntwo"
                                    << "one\r\ntwo";
    // A pair counts as one line end only as CR followed by LF. The other way round they are two,
    // and the result has an empty line between the words.
    QTest::newRow("LF CR is two") << "one\n\rtwo"
                                  << "one\r\n\r\ntwo";
    QTest::newRow("at both ends") << "\none\n"
                                  << "\r\none\r\n";
    // LF, LF and CR LF are three line ends in a row and have to stay three; merging them would
    // lose the blank lines the user wrote.
    QTest::newRow("blank lines") << "one\n\n\r\ntwo"
                                 << "one\r\n\r\n\r\ntwo";
    QTest::newRow("no line end") << "one two"
                                 << "one two";
}

// A file's line ends in Comments, of any kind, are stored as the window stores them.
void ImportTest::commentsStoreEveryLineEndAsCrLf()
{
    // Checks the text prepared for the field and not the finished record, so line ends at the
    // start and at the end are seen before any padding is added.
    QFETCH(QString, comments);
    QFETCH(QString, stored);
    tool::Row row{2, QStringLiteral("line 2"), {"T", "A", "C", "", "", "", "", "", "", ""}, {}, {}, {}};
    row.fields[tool::CommentsField] = comments;
    const tool::ImportedBook book = importRow(row, tool::RowRules{});
    QVERIFY(book.problems.isEmpty());
    QCOMPARE(book.stored[tool::CommentsField].toString(), stored);
}

void ImportTest::duplicates()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(
        std::vector<BookRecord>{make({"Dune", "Frank Herbert", "SF", "", "", "", "", "9780441013593"})});
    testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category,ISBN\r\n"
                                                 "DUNE,Frank  Herbert,SF,\r\n"
                                                 "Dune Messiah,Frank Herbert,SF,978-0441013593\r\n"
                                                 "Emma,Jane Austen,Classics,\r\n"
                                                 "emma,jane austen,Classics,\r\n"
                                                 "Emma (Penguin),J. Austen,Classics,0141439580\r\n"
                                                 "Emma again,Austen,Classics,0-14-143958-0\r\n");
    writeDataFile(before);
    Run r = runReported(args({"import", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (const char *s :
         {"line 2: \"DUNE\" by Frank  Herbert is already in the collection (book 1); imported again "
          "(--skip-duplicates "
          "leaves it out)",
          "line 3: \"Dune Messiah\" by Frank Herbert has the same ISBN as book 1, \"Dune\" by Frank Herbert; "
          "imported again",
          "line 5: \"emma\" by jane austen is also on line 4",
          "line 7: \"Emma again\" by Austen has the same ISBN as \"Emma (Penguin)\" by J. Austen on line 6; "
          "imported again"})
        QVERIFY2(r.report.contains(QString::fromUtf8(s)), qPrintable(r.report));
    QVERIFY(!r.report.contains(QStringLiteral("line 4: \"Emma\"")));
    for (const char *s :
         {"already in the collection: 2 books (the same ISBN 1, the same Title and Author 1; "
          "lines 2, 3), imported all the same (--skip-duplicates leaves them out)\n",
          "twice in in.csv: 2 books (the same ISBN 1, the same Title and Author 1; lines 5, 7), "
          "imported all the same (--skip-duplicates leaves them out)\n",
          "imported 6 books"})
        QVERIFY2(r.err.contains(QString::fromUtf8(s)), qPrintable(r.err));
    // The one book from before and all six rows, as duplicates are imported unless the user asks
    // otherwise.
    QCOMPARE(dataFile().size(), 7LL * RecordLength);

    // Puts the collection back to its one book, so the second run does not find the six just
    // added.
    writeDataFile(before);
    r = runTool(args({"import", "--skip-duplicates", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(
                 QStringLiteral("twice in in.csv: 2 books (the same ISBN 1, the same Title and Author 1; "
                                "lines 5, 7), left out (--skip-duplicates)\n")),
             qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("imported 2 books from in.csv")));
    QCOMPARE(dataFile(),
             before + bytes(std::vector<BookRecord>{
                          make({"Emma", "Jane Austen", "Classics"}),
                          make({"Emma (Penguin)", "J. Austen", "Classics", "", "", "", "", "0141439580"})}));
}

// Only hashes of the keys are kept: two books whose keys merely hash alike are not the same.
void ImportTest::aDuplicateNeedsTheSameKeyNotJustItsHash()
{
    const QByteArray records = bytes(std::vector<BookRecord>{
        make({"Dune", "Frank Herbert", "SF", "", "", "", "", "9780441013593"}),
        make({"Emma", "Jane Austen", "Classics", "", "", "", "", "0141439580"}),
        make({"DUNE", "Frank  Herbert", "SF"}),
        make({"Dune Messiah", "Frank Herbert", "SF", "", "", "", "", "978-0441013593"})});
    // Each pointer leads to one record within the block. SameBooks is given the same block and the
    // record's index, so it can go back to a record's own text when two hashes agree.
    const char *at[] = {records.constData(), records.constData() + RecordLength,
                        records.constData() + 2 * RecordLength, records.constData() + 3 * RecordLength};
    tool::SameBooks seen(records.constData(), 4);
    bool byIsbn = true;
    const tool::SameBooks::Keys dune = tool::SameBooks::keysOf(at[0]);
    QCOMPARE(seen.see(dune, at[0], 0, 1, false, byIsbn), 0);
    // Gives Emma's record the hashes of Dune, a clash that could not be produced at will with real
    // texts. see must compare the records behind the hashes and answer 0, for a book not seen
    // before.
    tool::SameBooks::Keys collides = tool::SameBooks::keysOf(at[1]);
    collides.isbn = dune.isbn;
    collides.name = dune.name;
    QCOMPARE(seen.see(collides, at[1], 1, 2, false, byIsbn), 0); // and goes in under Dune's hashes
    // So under its own it is not found.
    QCOMPARE(seen.see(tool::SameBooks::keysOf(at[1]), at[1], 1, 2, true, byIsbn), 0);
    // Without an ISBN the name alone is looked up. Under Dune's name hash there are now two books,
    // Dune and Emma, and Emma's own text has to pick out the second, so the answer is the number
    // it was given, 2.
    collides.hasIsbn = false;
    QCOMPARE(seen.see(collides, at[1], 1, 2, true, byIsbn),
             2); // found among the hash's books by its own name
    QVERIFY(!byIsbn);
    QCOMPARE(seen.see(tool::SameBooks::keysOf(at[2]), at[2], 2, 3, true, byIsbn),
             1); // case and spacing aside
    QVERIFY(!byIsbn);
    // The title is another one, but "978-0441013593" has the same digits as Dune's ISBN once the
    // hyphen is left out.
    QCOMPARE(seen.see(tool::SameBooks::keysOf(at[3]), at[3], 3, 4, true, byIsbn), 1);
    QVERIFY(byIsbn); // its digits, whatever the title

    // More books than it was told of: each is still found, as the first of its keys.
    std::vector<BookRecord> many;
    // Consecutive numbers serve as ISBNs. Their check digits are mostly wrong, and the books must
    // be found by them all the same, so the keys go by the digits and not by whether the number is
    // valid.
    for (int b = 0; b < 40; ++b)
        many.push_back(make({"Book " + QString::number(b), "Author", "Category", "", "", "", "",
                             QString::number(9780000000000LL + b)}));
    const QByteArray manyBytes = bytes(many);
    // Told to expect one book and then given forty, so the store has to grow several times without
    // losing what it holds.
    tool::SameBooks grown(manyBytes.constData(), 1);
    for (qsizetype b = 0; b < 40; ++b) {
        const char *record = manyBytes.constData() + b * RecordLength;
        QCOMPARE(grown.see(tool::SameBooks::keysOf(record), record, b, b + 1, false, byIsbn), 0);
    }
    for (qsizetype b = 0; b < 40; ++b) {
        const char *record = manyBytes.constData() + b * RecordLength;
        // The second time round each book comes with a number from 100 on. The answer must be the
        // number from the first round, 1 for the first book and not 100, as the first to hold a
        // key keeps it.
        QCOMPARE(grown.see(tool::SameBooks::keysOf(record), record, b, 100 + b, true, byIsbn), b + 1);
        QVERIFY(byIsbn);
    }
}

// Each row is a pair of Title and Author. Case and white space must not matter in any letter of
// Windows-1252, while a different letter must, even where people would read the two as one.
void ImportTest::theSameNameBeyondAscii_data()
{
    QTest::addColumn<QStringList>("first");  // Title, Author
    QTest::addColumn<QStringList>("second"); // of the book seen after it
    QTest::addColumn<bool>("same");
    QTest::newRow("Latin-1's capitals")
        << QStringList{"Les Misérables", "Émile Zola"} << QStringList{"LES MISÉRABLES", "émile zola"} << true;
    QTest::newRow("Windows-1252's own letters")
        << QStringList{"Œuvres", "Šalamun"} << QStringList{"œuvres", "šALAMUN"} << true;
    QTest::newRow("Ÿ and ÿ") << QStringList{"Ÿvain", "A"} << QStringList{"ÿvain", "a"} << true;
    // White space is dropped altogether and not reduced to one space, so the name with a no-break
    // space equals the one written together.
    QTest::newRow("a no-break space is white space") << QStringList{"Dune\u00A0Messiah", "Frank\u00A0Herbert"}
                                                     << QStringList{"DuneMessiah", "FrankHerbert"} << true;
    // Folding goes letter for letter. Turning ß into ss would change the length and make two
    // spellings one, which could leave out a book under --skip-duplicates.
    QTest::newRow("ß is not ss") << QStringList{"Straße", "A"} << QStringList{"Strasse", "A"} << false;
    QTest::newRow("an accent tells apart")
        << QStringList{"Résumé", "A"} << QStringList{"Resume", "A"} << false;
}

// Title and Author are the same ignoring case and white space in every letter a record holds.
void ImportTest::theSameNameBeyondAscii()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, same);
    const QByteArray records = bytesOf({{first[0], first[1], "C"}, {second[0], second[1], "C"}});
    const char *const at[] = {records.constData(), records.constData() + RecordLength};
    tool::SameBooks seen(records.constData(), 2);
    bool byIsbn = true;
    QCOMPARE(seen.see(tool::SameBooks::keysOf(at[0]), at[0], 0, 1, true, byIsbn), 0);
    QCOMPARE(seen.see(tool::SameBooks::keysOf(at[1]), at[1], 1, 2, true, byIsbn), same ? 1 : 0);
}

// The second column is the most parts asked for, not the number expected. Each text but the empty
// one is well over 8192 bytes, the size from which the test insists on a cut.
void ImportTest::csvPartsCutBetweenRows_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("parts");
    const QByteArray rows = QByteArray("a,b,c\r\n").repeated(3000);
    QTest::newRow("CR LF rows") << rows << 4;
    QTest::newRow("LF rows") << QByteArray("a,b,c\n").repeated(3000) << 3;
    QTest::newRow("lone CRs") << QByteArray("a,b,c\r").repeated(3000) << 3;
    QTest::newRow("a line end in quotes") << QByteArray("a,\"b\r\nb\",c\r\n").repeated(2000) << 8;
    QTest::newRow("doubled quotes") << QByteArray("a,\"say \"\"hi\"\"\r\nthen\",c\r\n").repeated(2000) << 5;
    // One quoted field of 60,000 bytes covers nearly the whole text, so most of the places where a
    // part should begin fall inside it. The cuts have to move to the few line ends after the
    // closing quote.
    QTest::newRow("a field longer than a part")
        << QByteArray("a,\"") + QByteArray("x\r\n").repeated(20000) + QByteArray("\",c\r\nd,e,f\r\n") << 8;
    QTest::newRow("no line end at the end") << QByteArray("a,b,c\r\n").repeated(2000) + "d,e,f" << 4;
    QTest::newRow("blank lines") << QByteArray("a,b,c\r\n\r\n\n").repeated(2000) << 4;
    QTest::newRow("one part") << rows << 1;
    QTest::newRow("empty") << QByteArray() << 4;
}

// The parts lie end to end over the whole text, each cut just after a line end outside quotes,
// each knowing the line it starts on as a reader counting from the start would.
void ImportTest::csvPartsCutBetweenRows()
{
    QFETCH(QByteArray, text);
    QFETCH(int, parts);
    QHash<qsizetype, int> lineAt; // every place a part may start, with its line
    lineAt.insert(0, 7);
    bool quoted = false;
    int line = 7;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // A doubled quote inside a field flips this twice and so changes nothing, which is why the
        // scan needs no case of its own for it.
        if (c == '"')
            quoted = !quoted;
        // A CR followed by LF is passed over and counted at the LF, so the pair is one line end. A
        // CR on its own, or as the last byte of the text, counts itself.
        if (c == '\n' || (c == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
            ++line;
            // Line ends inside quotes still move the line number on, but no part may begin after
            // them, as that would split a field.
            if (!quoted)
                lineAt.insert(at + 1, line);
        }
    }
    const std::vector<tool::CsvPart> cut = tool::csvParts(text, 7, size_t(parts));
    QVERIFY(!cut.empty());
    QVERIFY(cut.size() <= size_t(parts));
    if (parts > 1 && text.size() > 8192)
        QVERIFY(cut.size() > 1); // a large text is cut, even where a field outlasts a part
    qsizetype at = 0;
    for (const tool::CsvPart &part : cut) {
        QCOMPARE(part.begin, at);
        // A part without bytes would be a wasted one; the empty text is the exception and still
        // gives one part, from 0 to 0.
        QVERIFY(part.end > part.begin || text.isEmpty());
        QVERIFY2(lineAt.contains(part.begin), qPrintable(QString::number(part.begin)));
        QCOMPARE(part.firstLine, lineAt.value(part.begin));
        at = part.end;
    }
    // Together with the check that each part begins where the one before ended, this shows that
    // nothing is left out or read twice.
    QCOMPARE(at, text.size());
}

void ImportTest::aLargeFileReadsAsItWhole_data()
{
    QTest::addColumn<int>("row");         // of the 3000
    QTest::addColumn<QByteArray>("cell"); // its Comments cell, as the file has it
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("none") << 2500 << QByteArray("\"two\r\nlines\"") << 0
                          << QStringLiteral("imported 3000 books");
    QTest::newRow("a control character deep in")
        << 2500 << QByteArray("\"two\r\nli\x01nes\"") << 1
        << QStringLiteral("line 5000: refused, Comments holds a control character (U+0001)");
    // A fault in the CSV itself is named at its own line: the x after the closing quote is on the
    // second line of row 2500, 5001.
    QTest::newRow("a stray quote deep in")
        << 2500 << QByteArray("\"two\r\nlines\"x") << 1
        << QStringLiteral("line 5001: not valid CSV: a double quote out of place");
    // The next row's first quote closes it, and what follows that quote is out of place.
    QTest::newRow("a quote left open deep in")
        << 2500 << QByteArray("\"two\r\nlines") << 1
        << QStringLiteral("line 5002: not valid CSV: a double quote out of place");
    // In the last row there is no later quote to close the field, so it stays open to the end. The
    // line named is the one where it began, 2 times 3000.
    QTest::newRow("a quote left open at the end")
        << 3000 << QByteArray("\"two\r\nlines") << 1
        << QStringLiteral("line 6000: not valid CSV: a field in double quotes is not closed before the end");
}

// A large file is parsed on every core, in parts cut between rows: each row as the whole file
// has it, at its own line, and a fault deep in it found where it lies.
void ImportTest::aLargeFileReadsAsItWhole()
{
    QFETCH(int, row);
    QFETCH(QByteArray, cell);
    QFETCH(int, code);
    QFETCH(QString, said);
    testenv::WorkDir dir;
    QByteArray csv = "Title,Author,Category,Comments\r\n";
    std::vector<BookRecord> books;
    for (int b = 1; b <= 3000; ++b) {
        const QByteArray n = QByteArray::number(b);
        csv += "Book " + n + ",Author " + n + ",\"Fiction, " + n + "\"," +
               (b == row ? cell : "\"two\r\nlines\"") + "\r\n"; // row b starts on line 2b
        // The expected records always have the proper Comments, also for the row with the fault;
        // they are compared only where the whole file is good.
        books.push_back(make({"Book " + QString::number(b), "Author " + QString::number(b),
                              "Fiction, " + QString::number(b), "", "", "", "", "", "", "two\r\nlines"}));
    }
    testenv::writeFile(QStringLiteral("in.csv"), csv);
    const Run r = runReported(args({"import", "in.csv"}));
    // Both the terminal and the report are searched, as a refused book is named in the report and
    // a fault in the CSV on the terminal. The failure message shows just the end of the output,
    // which may be long.
    QVERIFY2(r.err.contains(said) || r.report.contains(said), qPrintable(r.err.right(2000)));
    QCOMPARE(r.code, code);
    QCOMPARE(dataFile(), code == 0 ? bytes(books) : QByteArray());
}

// Each line end is tried with a file of a few rows and one of 3000, so both the reading in one
// piece and the reading in parts meet it. The first pair is written out as std::pair to give the
// list its type.
void ImportTest::everyLineEndEndsARow_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<int>("rows");
    for (const auto &[name, end] : {std::pair{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR alone", "\r"}}) {
        QTest::addRow("%s, a few rows", name) << QByteArray(end) << 3;
        QTest::addRow("%s, rows enough for parts", name) << QByteArray(end) << 3000;
    }
}

// The file's last line ends as every other does, and ends the last row: no row is made of
// what lies past it.
void ImportTest::everyLineEndEndsARow()
{
    QFETCH(QByteArray, end);
    QFETCH(int, rows);
    testenv::WorkDir dir;
    QByteArray csv = "Title,Author,Category" + end;
    std::vector<BookRecord> books;
    for (int b = 1; b <= rows; ++b) {
        const QByteArray n = QByteArray::number(b);
        csv += "Book " + n + ",Author " + n + ",Fiction" + end;
        books.push_back(make({"Book " + QString::number(b), "Author " + QString::number(b), "Fiction"}));
    }
    testenv::writeFile(QStringLiteral("in.csv"), csv);
    const Run r = runTool(args({"import", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err.left(2000)));
    QCOMPARE(dataFile(), bytes(books));
}

// In the last row the quotes hold a whole line of empty cells. Once they are taken off, nothing
// but separators remains, and that must still count as a row.
void ImportTest::aRowOfEmptyCellsIsRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("the tool's columns") << QByteArray("Title,Author,Category\r\n,,\r\n");
    QTest::newRow("a Goodreads export") << QByteArray("Book Id,Title,Author,Exclusive Shelf\r\n,,,\r\n");
    // Unwrapped, the rows hold no text at all.
    QTest::newRow("a Goodreads export, each row in quotes")
        << QByteArray("\"Book Id,Title,Author,Exclusive Shelf\"\r\n\",,,\"\r\n");
}

// A row with nothing in it is a book that lacks its fields, whatever the file's shape.
void ImportTest::aRowOfEmptyCellsIsRefused()
{
    QFETCH(QByteArray, file);
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("in.csv"), file);
    const Run r = runReported(args({"import", "in.csv"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.report.contains("line 2: refused, Title is missing; Author is missing; Category is missing\n"),
             qPrintable(r.report));
    QVERIFY2(r.err.contains("a field missing: 1 book (Title 1, Author 1, Category 1; line 2)\n"),
             qPrintable(r.err));
    QCOMPARE(dataFile(), QByteArray());
}

// The offsets run from three bytes before a cut to two after it, so a sequence of up to four bytes
// is met by the cut at its start, in its middle and after its end.
void ImportTest::aLargeFileIsCheckedAsUtf8Whole_data()
{
    QTest::addColumn<int>("offset"); // of the fault, from where the file is cut for the cores
    QTest::addColumn<QByteArray>("fault");
    for (int offset : {-3, -2, -1, 0, 1, 2}) {
        QTest::addRow("a continuation byte alone, at %d", offset) << offset << QByteArray("\x80");
        QTest::addRow("a character cut short, at %d", offset) << offset << QByteArray("\xE2\x82");
        QTest::addRow("no fault but a character across, at %d", offset)
            << offset << QByteArray("\xF0\x9F\x9A\x80");
    }
}

// A large file is checked on every core, in parts: the fault it names is the first, as a check
// of the whole file byte by byte finds it, wherever a cut falls.
void ImportTest::aLargeFileIsCheckedAsUtf8Whole()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, fault);
    // "é€,": a character of two bytes and one of three; a megabyte a core and more.
    QByteArray text = QByteArray("\xC3\xA9\xE2\x82\xAC,\n").repeated(9 * 1024 * 1024 / 7);
    // A fault at each cut, the later ones put in first.
    const auto parts = qsizetype(tool::workerCount());
    // The size the text will have once a fault is in at each cut, since the cuts are reckoned from
    // the final size. With a single worker there are no cuts, nothing is inserted and the text
    // must simply pass.
    const qsizetype n = text.size() + (parts - 1) * fault.size();
    // Starting from the last cut keeps the earlier places where they are. The faults still to come
    // in front will push this one back, so their bytes are taken off first: with four parts and
    // two bytes each, the third goes in 4 bytes early and ends up where it should.
    for (qsizetype k = parts - 1; k >= 1; --k)
        text.insert(n * k / parts + offset - (k - 1) * fault.size(), fault);
    QByteArray utf8;
    const std::optional<QString> said = tool::toUtf8(text, tool::Encoding::Auto, utf8);
    const qsizetype bad = tool::firstBadUtf8(text);
    if (bad < 0) {
        QVERIFY2(!said, qPrintable(*said));
        return;
    }
    QVERIFY(said);
    // The part after the semicolon is advice on which encoding to try, and is not what is tested
    // here, so only the statement of the fault is compared. The line is one more than the line
    // breaks before the bad byte.
    QCOMPARE(said->section(u';', 0, 0),
             QStringLiteral("line %1 is not UTF-8 (byte 0x%2)")
                 .arg(text.left(bad).count('\n') + 1)
                 .arg(QString::number(static_cast<unsigned char>(text[bad]), 16).toUpper()));
}

// What a source's rows keep of the file (the fields a mapping took, the cells --skip-bad
// writes back) is their own: it stays as it was once the file's bytes and the table read from
// them are gone, and changing one changes no other.
void ImportTest::keptCellsOutliveTheirTable()
{
    QStringList kept;
    {
        tool::ReadOptions options;
        options.keepCells = true;
        // Held by pointer so that the bytes can be freed at a chosen moment, before the rows are
        // even looked at.
        auto bytes = std::make_unique<QByteArray>(
            "Book Id,Title,Author,Exclusive Shelf\n1,Dune,Frank Herbert,read\n2,Emma,Jane Austen,to-read\n");
        const tool::SourceFile file = tool::readSource(*bytes, options);
        bytes.reset();
        QCOMPARE(file.source, tool::Source::Goodreads);
        // original keeps the cells in the file's own order, where Author is the third column and
        // so index 2. The same author is therefore kept twice, once from the mapped field and once
        // from the raw cell.
        for (const tool::Row &row : file.rows)
            kept << row.fields[tool::field::Title] << row.fields[tool::field::Author] << row.original[2];
    }
    const std::vector<QString> reused(64, QString(4096, u'#')); // memory freed too early shows
    QCOMPARE(kept,
             (QStringList{"Dune", "Frank Herbert", "Frank Herbert", "Emma", "Jane Austen", "Jane Austen"}));
    // The changed entry 4 is the author from the field and the unchanged entry 5 the same author
    // from the cell. They may share memory until one is written to, but the change must not reach
    // the other.
    kept[0] += QLatin1String(" Messiah");
    kept[4].prepend(u'E');
    QCOMPARE(kept, (QStringList{"Dune Messiah", "Frank Herbert", "Frank Herbert", "Emma", "EJane Austen",
                                "Jane Austen"}));
}

// Out to Goodreads' layout and back into an empty collection: every Title and Category comes
// back, the reading statuses as Goodreads' own statuses, the Category box's choices exactly.
void ImportTest::goodreadsExportReadsBack()
{
    testenv::WorkDir dir;
    Books books = {
        {"Dune", "Frank Herbert", "Science Fiction", "Vol. 1", "1st", "1965", "412", "0441013597", "Chilton",
         "Signed <first> & dated\r\nSecond line"},
        {"Lincoln", "Vidal, Gore", "History, American", "", "", "1984", "", "9780375708763", "Random House"},
        {"Good Omens", "Terry Pratchett & Neil Gaiman", "Read"},
        {"The Long Earth", "Pratchett, Terry & Baxter, Stephen", "currently  reading"},
        {"Collected Papers", "Ada Lovelace et al.", "TO-READ"},
        {"Ulysses", "James Joyce", "Did Not Finish"},
        {"Star Wars", "George Lucas", "SW"},
    };
    for (const QString &choice : categoryChoices())
        books.push_back({QStringLiteral("A book of ") + choice, QStringLiteral("Someone"), choice});
    writeDataFile(bytesOf(books));
    Run r = runTool(args({"export", "--to", "goodreads", "out.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QByteArray out = testenv::readFile(QStringLiteral("out.csv"));
    QVERIFY(out.startsWith(
        "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average "
        "Rating,Publisher,Binding,"
        "Number of Pages,Year Published,Original Publication Year,Date Read,Date "
        "Added,Bookshelves,Bookshelves with "
        "positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\r\n"));
    // One full row in the file's own spelling. Both ISBN cells have the spreadsheet guard, also
    // the empty one; the category becomes a shelf name with a hyphen; the comment is written as
    // HTML, with <br/> for the line end. Volume and Edition do not appear, as there are no columns
    // for them.
    QVERIFY2(out.contains(
                 ",Dune,Frank Herbert,,,\"=\"\"0441013597\"\"\",\"=\"\"\"\"\",0,,Chilton,,412,1965,,,,"
                 "Science-Fiction,Science-Fiction (#1),to-read,Signed &lt;first&gt; &amp; dated<br/>Second "
                 "line,,,0,1\r\n"),
             out.constData());
    QVERIFY(out.contains("\"=\"\"9780375708763\"\"\""));
    // Author l-f only where the Author is stored "Last, First"; the other authors apart.
    tool::Table table;
    QVERIFY(!tool::readTable(out, ',', table));
    // Looks columns up by their heading, so the expected rows below need not count through all the
    // columns of the layout.
    const auto column = [&](const char *name) { return table.header.indexOf(QLatin1String(name)); };
    QCOMPARE(table.rows.size(), size_t(books.size()));
    // Covers just the first seven books, the ones written out above. The exclusive shelf is one of
    // Goodreads' own statuses: a category that is none, such as "Did Not Finish", stays an
    // ordinary shelf and the book counts as "to-read". "et al." is not a person and appears in no
    // column.
    const QList<QStringList> expected = {
        // Author, Author l-f, Additional Authors, Bookshelves, Exclusive Shelf
        {"Frank Herbert", "", "", "Science-Fiction", "to-read"},
        {"Gore Vidal", "Vidal, Gore", "", "History-American", "to-read"},
        {"Terry Pratchett", "", "Neil Gaiman", "read", "read"},
        {"Terry Pratchett", "Pratchett, Terry", "Stephen Baxter", "currently-reading", "currently-reading"},
        {"Ada Lovelace", "", "", "to-read", "to-read"},
        {"James Joyce", "", "", "Did-Not-Finish", "to-read"},
        {"George Lucas", "", "", "SW", "to-read"},
    };
    for (qsizetype b = 0; b < expected.size(); ++b) {
        const tool::Table::Record &row = table.rows[size_t(b)];
        QStringList written;
        for (const char *name :
             {"Author", "Author l-f", "Additional Authors", "Bookshelves", "Exclusive Shelf"})
            written << table.cell(row, column(name)).toString();
        QCOMPARE(written, expected[b]);
    }

    // The collection has to go, or the books imported next would be added to the ones they were
    // exported from.
    QVERIFY(QFile::remove(QStringLiteral("Shelvex.Dat")));
    r = runTool(args({"import", "--from", "goodreads", "out.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QByteArray stored = dataFile();
    std::vector<BookRecord> back;
    // Goes through the file a record at a time and stops before an incomplete one; the check of
    // the count after it would show a record missing.
    for (qsizetype at = 0; at + BookRecord::Size <= stored.size(); at += BookRecord::Size)
        back.push_back(BookRecord::fromBytes(stored.constData() + at));
    QCOMPARE(back.size(), size_t(books.size()));
    QStringList titles, categories, wanted;
    for (const BookRecord &book : back) {
        titles << tool::withoutPad(book.Title.text());
        categories << tool::withoutPad(book.Category.text());
    }
    for (const QStringList &book : books)
        wanted << book[0];
    QCOMPARE(titles, wanted);
    // A status comes back in its standard spelling, so "currently  reading" and "TO-READ" return
    // as "Currently Reading" and "To Read". "History, American" returns with its comma, although
    // the shelf was written as "History-American". The box's own choices must return unchanged.
    wanted = QStringList{"Science Fiction", "History, American", "Read", "Currently Reading",
                         "To Read",         "Did Not Finish",    "SW"} +
             categoryChoices();
    QCOMPARE(categories, wanted);
    // Goodreads has no Volume nor Edition.
    QCOMPARE(back[0].field(tool::field::Volume), QString(BookRecord::VolumeWidth, u' '));
    QCOMPARE(tool::withoutPad(back[0].Comments.text()),
             QStringLiteral("Signed <first> & dated\r\nSecond line"));
    // The names were stored as "Last, First" and come back the natural way round, as the Author
    // column of the export had them. Of all the fields compared here this one is meant to differ
    // from what went out.
    QCOMPARE(tool::withoutPad(back[3].Author.text()), QStringLiteral("Terry Pratchett & Stephen Baxter"));

    // For a spreadsheet, a byte order mark; import reads past it.
    r = runTool(args({"export", "--bom", "own.csv"}));
    QCOMPARE(r.code, 0);
    QVERIFY(testenv::readFile(QStringLiteral("own.csv")).startsWith("\xEF\xBB\xBFTitle,Author,"));
    // From here on the collection is compared with itself: exported in the tool's own layout and
    // read back with --replace, it must be the same to the byte, which the Goodreads layout cannot
    // promise.
    const QByteArray now = dataFile();
    r = runTool(args({"import", "--replace", "own.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("reading own.csv as the tool's own export (comma-separated)")));
    QCOMPARE(dataFile(), now);
}

void ImportTest::jsonTakesNumbers()
{
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("in.json"),
                       "[{\"Title\": \"T\", \"Author\": \"A\", \"Category\": \"C\", \"Pages\": 320, "
                       "\"Copyright Date\": 1965},\n"
                       " {\"Title\": \"U\", \"Author\": \"A\", \"Category\": \"C\", \"Volume\": 3}]\n");
    Run r = runReported(args({"import", "in.json"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(
        r.report.contains(QStringLiteral("line 2 (book 2): refused, Volume must be text in double quotes")),
        qPrintable(r.report));
    // With --skip-bad the first book comes in, which shows its two numbers stored as the texts
    // "1965" and "320".
    r = runTool(args({"import", "--skip-bad", "bad.csv", "in.json"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dataFile(), bytes(make({"T", "A", "C", "", "", "1965", "320"})));
}

// The byte E9 would be refused in a CSV read as UTF-8. Here the XML declaration names ISO-8859-1,
// and the parser has to go by that without an --encoding from the user. The genre "roman" is
// expected with a capital.
void ImportTest::xmlKeepsItsOwnEncoding()
{
    testenv::WorkDir dir;
    testenv::writeFile(
        QStringLiteral("latin.gcs"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<collection items=\"1\" type=\"GCbooks\">\n"
        " <item id=\"1\" title=\"Les Mis\xE9rables\" pages=\"1463\">\n"
        "  <authors><line><col>Victor Hugo</col></line></authors>\n"
        "  <genre><line><col>roman</col></line></genre>\n </item>\n</collection>\n");
    const Run r = runTool(args({"import", "latin.gcs"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dataFile(), bytes(make({"Les Misérables", "Victor Hugo", "Roman", "", "", "", "1463"})));
}

// unzipTellico gives back nothing when all went well and a message otherwise. The first call shows
// the archive to be good, so the refusal under a limit of 100 bytes can only come from the limit.
void ImportTest::archiveIsBounded()
{
    const QByteArray tc = testenv::readFile(sourceFile(QStringLiteral("tellico.tc")));
    QByteArray xml;
    QVERIFY(!tool::unzipTellico(tc, xml));
    QVERIFY(xml.contains("<tellico"));
    const auto refused = tool::unzipTellico(tc, xml, 100);
    QVERIFY(refused);
    QVERIFY2(refused->contains(QStringLiteral("more than the 100 an import reads")), qPrintable(*refused));

    testenv::WorkDir dir;
    // A zip archive has its directory at the end, so the first 60 bytes are a start that looks
    // right with nothing behind it by which to find the contents.
    testenv::writeFile(QStringLiteral("broken.tc"), tc.left(60));
    const Run r = runTool(args({"import", "broken.tc"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("broken.tc: not a readable zip archive")), qPrintable(r.err));
    QVERIFY(!dataFileExists());
}

// A FIFO or a device planted where the file should be neither hangs the import nor fills the
// memory; a file or a stream past the bound is refused. Each is refused at once, naming what
// it is, and nothing is written.
void ImportTest::onlyARegularFileIsRead_data()
{
    // The first column says what to put in the file's place, the second what the tool must answer.
    // The kinds are named in the answer so the user can see what lies there in fact.
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("said");
    QTest::newRow("FIFO") << "fifo"
                          << "cannot read in.csv: it is a FIFO, not a regular file; nothing was written";
    // What counts is the thing the link leads to, not that it is a link: /dev/zero would deliver
    // bytes without end.
    QTest::newRow("link to a device")
        << "zero"
        << "cannot read in.csv: it is a device, not a regular file; nothing was written";
    QTest::newRow("directory")
        << "directory"
        << "cannot read in.csv: it is a directory, not a regular file; nothing was written";
    const QString tooBig =
        QStringLiteral("it holds more than the %1 bytes an import reads; nothing was written")
            .arg(tool::MaxSourceBytes);
    // One byte more than the bound, so the limit itself is tested and not just some huge size. The
    // number in the message is taken from the tool's constant and follows it if it changes.
    QTest::newRow("file past the bound") << "large"
                                         << "cannot read in.csv: " + tooBig;
    QTest::newRow("endless standard input") << "stdin"
                                            << "cannot read -: " + tooBig;
}

// Starts the process by hand, as the test needs its own standard input and a limit on how long it
// may take.
void ImportTest::onlyARegularFileIsRead()
{
    QFETCH(QString, made);
    QFETCH(QString, said);
    testenv::WorkDir dir;
    const QByteArray name = "in.csv";
    // Opening a FIFO for reading waits until someone opens it for writing, and no one here does. A
    // tool that opened it like any file would hang at this point.
    if (made == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (made == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QString::fromLatin1(name)));
    else if (made == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(QString::fromLatin1(name)));
    else if (made == QLatin1String("large")) {
        // Sparse: it takes no room on the disk.
        QFile f(QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("Title,Author,Category\n") > 0);
        // Stretching the file sets its length without writing the bytes between, which read as
        // zeros.
        QVERIFY(f.resize(tool::MaxSourceBytes + 1));
    }
    QProcess p;
    p.setWorkingDirectory(QDir::currentPath());
    if (made == QLatin1String("stdin"))
        p.setStandardInputFile(QStringLiteral("/dev/zero"));
    p.start(QStringLiteral(TOOL_PATH),
            {QStringLiteral("import"),
             made == QLatin1String("stdin") ? QStringLiteral("-") : QString::fromLatin1(name)});
    // The time limit turns a hang into a failure. If it runs out, the QProcess going out of scope
    // ends the process, so it does not outlive the test.
    QVERIFY2(p.waitForFinished(20000), "the import still runs");
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("shelvex-tool: ") + said + u'\n'), qPrintable(err));
    QVERIFY(!dataFileExists());
}

// A file far past the room the collection has is refused as it is read, at the first row past
// the room, in a few times the memory its text takes: 25 MiB of rows, elements or objects of a
// few bytes each took 2 to 6 GB, and here end at the bound of 1 GiB. A file of a few rows of a
// million cells each, refused for their count, kept each cell as a text of its own (30 times the
// file) where nothing asked to keep them. glibc reserves 64 MiB of address space for each
// thread's heap: held to two, the bound is what the import takes, whatever the cores.
void ImportTest::aFileFarPastTheRoomIsRefusedWithinItsMemory_data()
{
    // Each row is a file of very small items, where the memory spent on an item counts for far
    // more than its text. addressSpace is the limit the tool runs under, and refusal must be the
    // last line it says.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("existing");
    QTest::addColumn<qint64>("addressSpace");
    QTest::addColumn<QString>("refusal"); // the last line said
    // 25 MiB, about 26 million bytes. That makes over 4 million CSV rows of 6 bytes, over 3
    // million elements of 8 bytes and over 8 million objects of 3 bytes, each far beyond the
    // 32,000 books there is room for.
    const qsizetype size = 25 << 20;
    const qint64 gib = 1LL << 30;
    const QByteArray header = "Title,Author,Category\n";
    const QByteArray rows = header + QByteArray("a,b,c\n").repeated(size / 6);
    const QString full =
        QStringLiteral("%1 holds more than the 32,000 books Shelvex keeps; nothing was written");
    QTest::newRow("rows") << QStringLiteral("rows.csv") << rows << 0 << gib << full.arg("rows.csv");
    // The two books already there take their share, so the room is 31,998 and the message explains
    // where that number comes from.
    QTest::newRow("rows after two books")
        << QStringLiteral("rows.csv") << rows << 2 << gib
        << QStringLiteral(
               "rows.csv holds more than the 31,998 books the collection has room for (it holds 2 of "
               "the 32,000 Shelvex keeps); nothing was written");
    QTest::newRow("elements") << QStringLiteral("entries.xml")
                              << "<?xml version=\"1.0\"?>\n<tellico><collection>\n" +
                                     QByteArray("<entry/>").repeated(size / 8) + "</collection></tellico>\n"
                              << 0 << gib << full.arg("entries.xml");
    QTest::newRow("objects") << QStringLiteral("objects.json")
                             << "[" + QByteArray("{},").repeated(size / 3) + "{}]" << 0 << gib
                             << full.arg("objects.json");
    // Ten rows are well within the room, so the count of books cannot stop this file. Each has 2
    // to the 20th commas and so 1,048,577 cells, and the whole must be handled within half the
    // memory of the other rows.
    QTest::newRow("rows of a million cells")
        << QStringLiteral("wide.csv") << header + (QByteArray(1 << 20, ',') + '\n').repeated(10) << 0
        << gib / 2
        << QStringLiteral(
               "none of the 10 books in wide.csv can be imported as they stand; nothing was written");
}

void ImportTest::aFileFarPastTheRoomIsRefusedWithinItsMemory()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, existing);
    QFETCH(qint64, addressSpace);
    QFETCH(QString, refusal);
    testenv::WorkDir dir;
    // The namespace is needed here because the column fetched as bytes hides the function of the
    // same name.
    const QByteArray before = fixture::bytes(numberedBooks(existing));
    if (existing > 0)
        writeDataFile(before);
    testenv::writeFile(name, bytes);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    const Run r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("import"), name}, env, addressSpace);
    // A tool that ran out of memory and was aborted would also fail; a normal exit with code 1 and
    // the right last line shows that it stopped by its own decision.
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    QCOMPARE(lastLine(r.err), QStringLiteral("shelvex-tool: ") + refusal);
    QCOMPARE(dataFile(), existing > 0 ? before : QByteArray());
}

// A Tellico archive whose XML nests 100,000 deep or gives a book 300 attributes is refused on
// its line, also when a wrong --from has it read again to say what it is; nothing is written.
void ImportTest::aHostileArchiveIsRefusedByItsLine_data()
{
    // With a wrong --from the refusal is left empty, since the exact words are then not checked.
    // The fixtures keep within the limit on size and break the limits on nesting and on
    // attributes.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("from"); // empty: none given
    QTest::addColumn<QString>("refusal");
    const QString deep = QStringLiteral("line 3: an element nests deeper than 64 elements");
    const QString crowded = QStringLiteral("line 3: an element has more than 256 attributes");
    QTest::newRow("nested") << QStringLiteral("hostile-nested.tc") << QString() << deep;
    QTest::newRow("nested, from gcstar")
        << QStringLiteral("hostile-nested.tc") << QStringLiteral("gcstar") << QString();
    QTest::newRow("crowded") << QStringLiteral("hostile-attributes.tc") << QString() << crowded;
    QTest::newRow("crowded, from goodreads")
        << QStringLiteral("hostile-attributes.tc") << QStringLiteral("goodreads") << QString();
}

// Also with a wrong --from the run has to end normally with code 1: the second reading, which
// finds out what the file is, must meet the same limits as the first and not crash on the depth.
void ImportTest::aHostileArchiveIsRefusedByItsLine()
{
    QFETCH(QString, name);
    QFETCH(QString, from);
    QFETCH(QString, refusal);
    testenv::WorkDir dir;
    QStringList a{QStringLiteral("import"), sourceFile(name)};
    if (!from.isEmpty())
        a << QStringLiteral("--from") << from;
    const Run r = runTool(a);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.endsWith(QLatin1String("nothing was written\n")), qPrintable(r.err));
    // The refusal must come first, with the line inside the XML. In the other case the tool must
    // not claim to know the file, as a reading that broke off at a limit has recognised nothing.
    if (!refusal.isEmpty())
        QVERIFY2(r.err.startsWith(QStringLiteral("shelvex-tool: ") + refusal + u'\n'), qPrintable(r.err));
    else
        QVERIFY2(!r.err.contains(QLatin1String("reads as")), qPrintable(r.err)); // it reads as nothing
    QVERIFY(!dataFileExists());
}

// Written out instead of using QTEST_MAIN, because the process has to be prepared before the
// application object exists and its folders removed after the last test.
// QTEST_SET_MAIN_SOURCE_PATH is a step that macro would have done. The result of qExec is kept so
// the cleaning up comes before the return and failures still reach the exit code.
int main(int argc, char **argv)
{
    testenv::prepareProcess("ImportTest");
    QCoreApplication app(argc, argv);
    ImportTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    testenv::removeProcessFolders();
    return failed;
}

#include "tst_import.moc"
