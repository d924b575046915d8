// shelvex-tool as a user runs it: the real program in a fresh folder, its exit code, what it
// says, and the bytes of Shelvex.Dat afterwards.

#include "collection/store/CollectionLock.h"
#include "collection/store/CollectionSession.h"
#include "collection/store/DataFileGuard.h"
#include "collection/store/DataStore.h"
#include "collection/store/History.h"
#include "collection/store/Journal.h"
#include "import/FileFormats.h"
#include "import/Sources.h"
#include "runtime/FixedText.h"
#include "tests/support/Books.h"
#include "tests/support/TestEnv.h"
#include "tests/tool/ToolRun.h"
#include "tool/ImportCommand.h" // and with it the command line's table (the runtime has a CommandLine.h too)
#include "tool/ShelvexTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;
using namespace toolrun;

namespace {

// Ten column names in the order of the record's fields, with Comments last. A row under this
// header needs nine commas, and exportWritesRfc4180 chops the two bytes of the line end to add an
// eleventh column.
const QByteArray Header =
    "Title,Author,Category,Volume,Edition,Copyright Date,Pages,ISBN,Publisher,Comments\r\n";

// Books that use every field: leading spaces in Category to ISBN, line breaks in Comments,
// Windows-1252 letters beyond ASCII, fields filled to their width, commas and quotes.
std::vector<BookRecord> richBooks()
{
    std::vector<BookRecord> books;
    // The two CR LF pairs in a row leave an empty line in the middle of Comments, so a reader that
    // drops empty lines or joins breaks would change the bytes.
    books.push_back(make({"Cien años de soledad", "García Márquez, Gabriel", "  Fiction", " Vol. 1", " 2nd",
                          " 1967", " 417", " 0-06-088328-5", "Harper & Row",
                          "Signed, \"first printing\"\r\nBought in Bogotá for 20 €\r\n\r\nŒuvre • ™ ÿ"}));
    // Builds one string for each width, exactly that many characters long. An export or import
    // that loses one character, or counts a field one too narrow, then shows up in the byte
    // comparison.
    QStringList full;
    for (int w : BookRecord::Widths)
        full << QString(w, u'x');
    books.push_back(make(full));
    books.push_back(make({"Only", "The", "Mandatory"}));
    // This book has index 3, and readersSurviveMangledFiles picks books 0 and 3 by index, so a
    // book added before it changes that test's input.
    books.push_back(
        make({"   Leading title", "Author ", "Cat", "", "", "", "", "", "", "\r\nstarts with a break"}));
    return books;
}

// One record holding every byte value, the control bytes, the five Windows-1252 leaves
// undefined, a Tab and a lone line feed in Comments among them: what a collection may hold
// and its own export must bring back.
QByteArray everyByteRecord()
{
    // Built as raw bytes and not through make, because a record made from text could not be
    // counted on to hold these values.
    QByteArray record(RecordLength, ' ');
    // The value climbs with the index up to 255 and then falls: byte 255 and byte 256 both hold
    // 255, and byte 499, the last of a 500-byte record, holds 511 - 499 = 12. The first 256 bytes
    // alone therefore cover all values, and the record does not end in a space that could pass for
    // padding.
    for (int i = 0; i < RecordLength; ++i)
        record[i] = char(i < 256 ? i : 511 - i);
    return record;
}

// A CSV of n books "Book 1" ..., with the rows given replacing the numbered ones.
QByteArray csvOf(int n, const std::map<int, QByteArray> &replaced = {})
{
    QByteArray out = Header;
    for (int i = 1; i <= n; ++i) {
        auto it = replaced.find(i);
        // A replacing row is copied as it is and must bring its own line end. A key outside 1 to n
        // is never looked up, so it has no effect.
        out += it != replaced.end()
                   ? it->second
                   : QByteArray("Book ") + QByteArray::number(i) + ",Author,Fiction,,,,,,,\r\n";
    }
    return out;
}

// Writes `before` as the data file and a journal whose intent rewrites book 2 with `after`'s,
// as a save cut short leaves them (`historyTag`: the history entry the intent names). False
// when either cannot be written.
bool journalWriteOfBook2(const QByteArray &before, const QByteArray &after, quint64 historyTag = 0)
{
    // The data file has to exist before stat is called, because the intent names it by device and
    // inode.
    writeDataFile(before);
    struct stat data;
    if (::stat(DataFile, &data) != 0)
        return false;
    JournalIntent intent;
    intent.device = data.st_dev;
    intent.inode = data.st_ino;
    // Size, device and inode tie the intent to this one file, and the old and new bytes let a
    // reader compare what the file holds now with both sides of the change.
    intent.sizeBefore = before.size();
    // Records are 500 bytes and books count from 1, so book 2 fills bytes 500 to 999. The offset
    // and both calls of mid must agree on that.
    intent.offset = 500;
    intent.oldBytes = before.mid(500, 500);
    intent.newBytes = after.mid(500, 500);
    // With the default of 0, as readersSeeAWriteCutShortCompleted uses it, the next start
    // completes the write. A tag whose entry the journal does not hold makes that start leave the
    // write undone.
    intent.historyTag = historyTag;
    Journal journal;
    // The calls return 0 on success and run from left to right, so the intent is written only into
    // a journal that was created, and synced only once it was written.
    return journal.create(JournalFile, ".", &data) == 0 && journal.writeIntent(intent) == 0 &&
           journal.sync() == 0;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data fills the table for the test of that name, which then runs once per row. The class has no
// fields: a test makes its own WorkDir and builds its files there, so tests can be run singly or
// moved about. Most drive the program through runTool or runReported and then compare exit code,
// messages and bytes; a few call the reader and writer functions directly.
class ToolTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name, once, before the first test. It acts on the test
    // process itself, which also uses the store directly in controlCharactersAreShownEscaped.
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }

    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void aCommandLineIsMadeBackFromItsOptions_data();
    void aCommandLineIsMadeBackFromItsOptions();
    void exportWritesRfc4180();
    void exportNeverWritesThroughALink();
    void commentLineBreaksStoredAsCrLf_data();
    void commentLineBreaksStoredAsCrLf();
    void csvQuotingReadBack_data();
    void csvQuotingReadBack();
    void badRowWritesNothing_data();
    void badRowWritesNothing();
    void oneBadRowInAThousand();
    void truncateCutsAndSays();
    void limit_data();
    void limit();
    void appendKeepsTheCollection();
    void libreOfficeCsvImports();
    void jsonErrorsNameTheLine();
    void readersSurviveMangledFiles();
    void check_data();
    void check();
    void exportSaysWhatItDidWithOddBytes();
    void readersSeeAWriteCutShortCompleted();
    void readersJudgeAWriteCutShortAsAStartDoes_data();
    void readersJudgeAWriteCutShortAsAStartDoes();
    void importKilledLeavesOldOrNew();
    void damagedFileIsLeftAlone();
    void importRefusedWhileTheCollectionIsInUse();
    void dataOptionKeepsFilesTogether();
    void badArguments_data();
    void badArguments();
    void anOptionOfOneCommandIsRefusedByTheOthers_data();
    void anOptionOfOneCommandIsRefusedByTheOthers();
    void helpMatchesTheReadme();
    void ownerShowsAndSetsTheName();
    void ownerSettingsThatCannotBeWritten();
    void controlCharactersAreShownEscaped();
    void aWordThatIsNotUtf8IsRefusedWithTheWayRound();
};

void ToolTest::roundTripIsByteIdentical_data()
{
    // The file name is the only thing that differs between the rows: no --format is given, so
    // export and import both have to take the format from the ending.
    QTest::addColumn<QString>("file");
    QTest::newRow("csv") << "books.csv";
    QTest::newRow("json") << "books.json";
}

// Exports a collection, puts another one in its place and imports the export with --replace.
// Comparing raw bytes also covers the padding between fields, which a comparison of field texts
// would miss.
void ToolTest::roundTripIsByteIdentical()
{
    QFETCH(QString, file);
    testenv::WorkDir dir;
    // Five records in all: the four rich books and the raw one. The raw record holds characters an
    // ordinary import refuses, so it also shows that import recognises the tool's own export and
    // takes them back.
    const QByteArray original = bytes(richBooks()) + everyByteRecord();
    writeDataFile(original);

    const Run exported = runTool({QStringLiteral("export"), file});
    QCOMPARE(exported.code, 0);
    // Without this step an import that did nothing would still leave the right bytes and pass.
    // Seven books instead of five also shows up a replace that only overwrites the front of the
    // file.
    writeDataFile(bytes(numberedBooks(7))); // something else, which the import replaces
    const Run imported = runTool({QStringLiteral("import"), QStringLiteral("--replace"), file});
    QVERIFY2(imported.code == 0, qPrintable(imported.err));
    QCOMPARE(dataFile(), original);
    // A replacing import must not leave its temporary file behind, since check reports such a file
    // as a leftover.
    QVERIFY(!exists(TempFileName));
}

// Compares the whole CSV output with text written out by hand, then looks at the JSON form. A
// round trip alone would not notice a quoting mistake that writer and reader share.
void ToolTest::exportWritesRfc4180()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(
        std::vector<BookRecord>{make({"A, B", "Say \"hi\"", " Lead", "", "", "", "", "", "", "one\r\ntwo"}),
                                make({"Plain", "Author", "Fiction"})}));
    const Run r = runTool(args({"export"}));
    // CSV is what comes out when neither a format nor a file name is given.
    QCOMPARE(r.code, 0);
    // The header's last column marks the tool's own file; its cells stay empty.
    QCOMPARE(r.out.toUtf8(), Header.chopped(2) +
                                 ",Shelvex export\r\n"
                                 "\"A, B\",\"Say \"\"hi\"\"\",\" Lead\",,,,,,,\"one\r\ntwo\",\r\n"
                                 "Plain,Author,Fiction,,,,,,,,\r\n");
    // Output to the terminal has no file name to judge by, so JSON has to be asked for.
    const Run json = runTool(args({"export", "--format", "json"}));
    QCOMPARE(json.code, 0);
    QVERIFY2(json.out.contains(QStringLiteral(
                 "{\"Title\": \"A, B\", \"Author\": \"Say \\\"hi\\\"\", \"Category\": \" Lead\"")),
             qPrintable(json.out));
    // The closing brace directly after the text shows that Comments is the last key of the object.
    QVERIFY(json.out.contains(QStringLiteral("\"Comments\": \"one\\r\\ntwo\"}")));
    // Every character a stored field can hold reads back through QJsonDocument as it was.
    QString all;
    // Gathers the 255 characters that bytes 1 to 255 decode to, taken one byte at a time. That is
    // exactly the width of Comments, so they fit into one field.
    for (int byte = 1; byte < 256; ++byte)
        all += rt::decodeCp1252(QByteArray(1, char(byte)).constData(), 1);
    // Writer and reader are called in this process, so the characters are compared directly,
    // without a console or a file in between.
    const tool::ReadResult back = tool::readJson(
        tool::writeJson({tool::exportFields(make({"T", "A", "C", "", "", "", "", "", "", all}))}));
    QVERIFY(back.errors.empty());
    QCOMPARE(back.rows.at(0).fields[tool::CommentsField], all);
}

// In a shared folder another member can make the export's name a link to a file of the
// user's own: the export must not overwrite that file, nor leave its half-written copy.
void ToolTest::exportNeverWritesThroughALink()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(std::vector<BookRecord>{make({"Plain", "Author", "Fiction"})}));
    testenv::writeFile(QStringLiteral("bashrc"), "mine\n");
    // The name the export is asked to write now leads to bashrc, so a plain open for writing would
    // overwrite that file.
    QVERIFY(QFile::link(QStringLiteral("bashrc"), QStringLiteral("books.csv")));
    Run r = runTool(args({"export", "books.csv"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("symbolic link")), qPrintable(r.err));
    QCOMPARE(testenv::readFile(QStringLiteral("bashrc")), QByteArray("mine\n"));
    // The link itself has to survive as well: replacing it by a regular file would keep bashrc
    // whole and still change what the user finds in the folder.
    QVERIFY(QFileInfo(QStringLiteral("books.csv")).isSymLink());

    // An earlier export of the user's own is replaced whole, and no temporary file stays.
    QVERIFY(QFile::remove(QStringLiteral("books.csv")));
    // The same name, now a regular file with older content, must not be refused, so the rule is
    // about links and not about files that exist.
    testenv::writeFile(QStringLiteral("books.csv"), "old export\n");
    r = runTool(args({"export", "books.csv"}));
    QCOMPARE(r.code, 0);
    QVERIFY(testenv::readFile(QStringLiteral("books.csv")).contains("Plain,Author,Fiction"));
    // The listing includes hidden and system entries, and filter keeps names that contain
    // books.csv anywhere. A temporary file named after the export, with a prefix or a suffix,
    // would therefore appear as a second entry.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral("books.csv")),
             QStringList{QStringLiteral("books.csv")});
}

// What a command line asks for is made back into one from the table of options, each option
// the one way it is given: that parses to the same again, and a shell reads its words back.
void ToolTest::aCommandLineIsMadeBackFromItsOptions_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("made");
    // The options are given in the reverse of the table's order and with variant spellings. The
    // result has --data before the command, the rest in table order, and one form for each value:
    // CP1252 becomes windows-1252, a backslash and t becomes tab, category becomes Category, the
    // spaces around Anon go, and --unstorable=replace becomes two words.
    QTest::newRow("every option of import, in the table's order") << QStringList{"import",
                                                                                 "--replace",
                                                                                 "--report",
                                                                                 "r.txt",
                                                                                 "--dry-run",
                                                                                 "--skip-duplicates",
                                                                                 "--skip-bad",
                                                                                 "bad.csv",
                                                                                 "--default-author",
                                                                                 " Anon ",
                                                                                 "--default-category",
                                                                                 "Misc",
                                                                                 "--truncate",
                                                                                 "--unstorable=replace",
                                                                                 "--ignore-unknown",
                                                                                 "--map",
                                                                                 "category=Shelf",
                                                                                 "--delimiter",
                                                                                 "\\t",
                                                                                 "--encoding",
                                                                                 "CP1252",
                                                                                 "--format",
                                                                                 "csv",
                                                                                 "--from",
                                                                                 "goodreads",
                                                                                 "--data",
                                                                                 "my books/Shelvex.Dat",
                                                                                 "in.csv"}
                                                                  << QStringList{"--data",
                                                                                 "my books/Shelvex.Dat",
                                                                                 "import",
                                                                                 "--from",
                                                                                 "goodreads",
                                                                                 "--format",
                                                                                 "csv",
                                                                                 "--encoding",
                                                                                 "windows-1252",
                                                                                 "--delimiter",
                                                                                 "tab",
                                                                                 "--map",
                                                                                 "Category=Shelf",
                                                                                 "--ignore-unknown",
                                                                                 "--unstorable",
                                                                                 "replace",
                                                                                 "--truncate",
                                                                                 "--default-category",
                                                                                 "Misc",
                                                                                 "--default-author",
                                                                                 "Anon",
                                                                                 "--skip-bad",
                                                                                 "bad.csv",
                                                                                 "--skip-duplicates",
                                                                                 "--dry-run",
                                                                                 "--replace",
                                                                                 "--report",
                                                                                 "r.txt",
                                                                                 "in.csv"};
    // An option set to its default cannot be told from one left out, so it is not written back.
    QTest::newRow("defaults given are as if not given")
        << QStringList{"import", "--unstorable", "refuse", "--encoding", "auto", "--from", "auto", "in.csv"}
        << QStringList{"import", "in.csv"};
    // The \"--\" has to be put back, since without it -in.csv would be parsed as an option.
    QTest::newRow("a FILE that starts as an option does")
        << QStringList{"import", "--", "-in.csv"} << QStringList{"import", "--", "-in.csv"};
    // A single dash stands for standard input and is no option, so no \"--\" is added before it.
    QTest::newRow("standard input") << QStringList{"import", "-"} << QStringList{"import", "-"};
    // The two options change places because the output follows the table and not the order of
    // typing.
    QTest::newRow("history") << QStringList{"history", "--book", "Dune", "--since", "2026-12-24"}
                             << QStringList{"history", "--since", "2026-12-24", "--book", "Dune"};
}

// Parses the given words, rebuilds a command line from the result and parses that again. The
// second rebuild has to equal the first, so the rebuilt form is stable and loses nothing that the
// first parse kept.
void ToolTest::aCommandLineIsMadeBackFromItsOptions()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, made);
    tool::Options o;
    // The result of parseArguments tests true when the words are refused, hence the negation.
    QVERIFY(!tool::parseArguments(given, o));
    const QStringList words = tool::commandLine(*tool::commandNamed(o.command), o);
    QCOMPARE(words, made);
    // A fresh Options object, so nothing from the first parse can hide a value that the rebuilt
    // words fail to set.
    tool::Options again;
    QVERIFY(!tool::parseArguments(words, again));
    QCOMPARE(tool::commandLine(*tool::commandNamed(again.command), again), made);
    // Quoted, each word comes back from the shell as it was.
    QStringList quoted;
    // The added words are ones a shell would change if quoted badly: an apostrophe ends a
    // single-quoted string, an empty word vanishes, $HOME and * are expanded, and a double quote
    // opens a string.
    for (const QString &word : words + QStringList{"it's", "", "a\"b", "$HOME", "*", "é"})
        quoted << tool::shellQuoted(word);
    // The shell's printf repeats its format for each argument, so each word comes out on a line of
    // its own and the empty word as an empty line. A word split in two, or lost, changes the
    // number of lines.
    const Run echoed =
        runProgram(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + quoted.join(u' ')});
    QCOMPARE(echoed.out, (words + QStringList{"it's", "", "a\"b", "$HOME", "*", "é"}).join(u'\n') + u'\n');
}

void ToolTest::commentLineBreaksStoredAsCrLf_data()
{
    // The raw bytes of the CSV cell, with the surrounding double quotes included.
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("LF") << QByteArray("\"one\ntwo\nthree\"") << "one\r\ntwo\r\nthree";
    QTest::newRow("CR LF") << QByteArray("\"one\r\ntwo\"") << "one\r\ntwo";
    QTest::newRow("CR alone") << QByteArray("\"one\rtwo\"") << "one\r\ntwo";
    // Spaces at the very end of the cell go, while those in front of the inner line break stay, as
    // do the two leading ones. Trimming works on the whole text and not line by line.
    QTest::newRow("trailing spaces only trimmed") << QByteArray("\"  one  \ntwo  \"") << "  one  \r\ntwo";
    // 253 letters and one LF are 254 characters in the file, but the LF is stored as CR LF, which
    // gives 253 + 2 = 255 and just fits.
    QTest::newRow("255 with a break counting two")
        << QByteArray("\"") + QByteArray(253, 'c') + "\n\"" << QString(253, u'c') + QStringLiteral("\r\n");
    // One letter more gives 253 + 2 + 1 = 256. In the file it is still only 255 characters, so
    // this catches a length check made before the breaks are converted.
    QTest::newRow("256 with a break counting two")
        << QByteArray("\"") + QByteArray(253, 'c') + "\nc\"" << QString();
}

// Imports one book whose Comments is the cell and compares the whole stored record, so a cell that
// spilled into another field or shifted the padding would be seen too.
void ToolTest::commentLineBreaksStoredAsCrLf()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, stored);
    testenv::WorkDir dir;
    // LibreOffice's way: LF at the ends of rows too.
    testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category,Comments\nT,A,C," + cell + "\n");
    // runReported rather than runTool, because the refusal of a single line stands in the report
    // and not in the summary on standard error.
    const Run r = runReported(args({"import", "in.csv"}));
    if (stored.isEmpty()) {
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.report.contains(QStringLiteral("line 2: refused, Comments is longer than 255 characters (256")),
            qPrintable(r.report));
        // There was no collection before, and a refused import must not create an empty one.
        QVERIFY(!dataFileExists());
        return;
    }
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dataFile(), bytes(make({"T", "A", "C", "", "", "", "", "", "", stored})));
}

void ToolTest::csvQuotingReadBack_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("title");
    QTest::newRow("comma") << QByteArray("\"Smith, John\"") << "Smith, John";
    QTest::newRow("quotes") << QByteArray("\"The \"\"Best\"\" Book\"") << "The \"Best\" Book";
    // Of the four quotes the outer two enclose the field, and the inner two stand for one quote.
    QTest::newRow("only quotes") << QByteArray("\"\"\"\"") << "\"";
    QTest::newRow("line break") << QByteArray("\"a\nb\"") << "a\nb"; // refused below: single line
    QTest::newRow("quoted plain") << QByteArray("\"Plain\"") << "Plain";
    QTest::newRow("spaces kept in front") << QByteArray("   Front") << "   Front";
    QTest::newRow("UTF-8") << QByteArray("Ærø – “quoted” €5") << "Ærø – “quoted” €5";
}

// Calls the CSV reader and writer directly. The reader only splits text into fields and leaves the
// rules for fields to a later step, which is why a title with a line break reads without an error
// here.
void ToolTest::csvQuotingReadBack()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, title);
    const tool::ReadResult read = tool::readCsv("Title,Author,Category\r\n" + cell + ",A,C\r\n");
    QVERIFY(read.errors.empty());
    QCOMPARE(read.rows.size(), size_t(1));
    QCOMPARE(read.rows[0].line, 2);
    QCOMPARE(read.rows[0].fields[0], title);
    // What export writes for it reads back the same.
    const QByteArray written = tool::writeCsv({tool::exportFields(make({title, "A", "C"}))});
    const tool::ReadResult back = tool::readCsv(written);
    QVERIFY(back.errors.empty());
    QCOMPARE(back.rows.at(0).fields[0], title);
}

void ToolTest::badRowWritesNothing_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("reason"); // as said after "line 3: "
    QTest::newRow("no title") << QByteArray(",Author,Fiction,,,,,,,") << "Title is missing";
    QTest::newRow("title of spaces") << QByteArray("   ,Author,Fiction,,,,,,,") << "Title is missing";
    // Faults of one book are joined with a semicolon, so the user learns of both at once and not
    // in two runs.
    QTest::newRow("no author nor category")
        << QByteArray("T,,,,,,,,,") << "Author is missing; Category is missing";
    // One T and fifty x make 51 characters, one over the width of Title.
    QTest::newRow("title too long") << QByteArray("T") + QByteArray(50, 'x') + ",A,C,,,,,,,"
                                    << "Title is longer than 50 characters (51)";
    // Sixteen digits against a width of 15. The five commas after C put them in the eighth column.
    QTest::newRow("ISBN too long") << QByteArray("T,A,C,,,,,0123456789012345,,")
                                   << "ISBN is longer than 15 characters (16)";
    // Six commas after C lead to the ninth column, Publisher. The snowman has no byte in
    // Windows-1252, and without --unstorable=replace such a character is refused.
    QTest::newRow("not in Windows-1252") << QByteArray("T,A,C,,,,,,Snow ☃ Press,")
                                         << "Publisher holds \"☃\" (U+2603), which Shelvex cannot store";
    QTest::newRow("tab in a single-line field")
        << QByteArray("T\tab,A,C,,,,,,,") << "Title holds a control character (U+0009)";
    QTest::newRow("line break in a single-line field")
        << QByteArray("\"T\nx\",A,C,,,,,,,") << "Title holds a control character (U+000A)";
    // In Comments line breaks are allowed, but the other control characters are refused as they
    // are in the single-line fields.
    QTest::newRow("control in comments")
        << QByteArray("T,A,C,,,,,,,Bell\x07") << "Comments holds a control character (U+0007)";
    // The bytes C2 81 are UTF-8 for U+0081. The header here lacks the column that marks the tool's
    // own export, so the character is refused, although roundTripIsByteIdentical brings the same
    // one back.
    QTest::newRow("undefined byte's character")
        << QByteArray("T,A,C,,,,,,,\xC2\x81") << "Comments holds a control character (U+0081)";
    QTest::newRow("too few fields") << QByteArray("T,A,C") << "3 fields where the header has 10";
    // Ten commas make eleven fields. An extra field is refused even though it is empty, as the row
    // may have slipped by one column.
    QTest::newRow("too many fields") << QByteArray("T,A,C,,,,,,,,") << "11 fields where the header has 10";
    QTest::newRow("stray quote") << QByteArray("T \"x\",A,C,,,,,,,")
                                 << "not valid CSV: a double quote out of place";
    QTest::newRow("quote never closed")
        << QByteArray("\"T,A,C,,,,,,,") << "not valid CSV: a field in double quotes is not closed";
}

void ToolTest::badRowWritesNothing()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, reason);
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    writeDataFile(before);
    testenv::writeFile(QStringLiteral("in.csv"), Header + "Good,Author,Fiction,,,,,,,\r\n" + row + "\r\n");
    const Run r = runReported(args({"import", "in.csv"}));
    QCOMPARE(r.code, 1);
    // A row the CSV reader cannot take refuses the file, and is said at once.
    if (r.report.isEmpty())
        QVERIFY2(r.err.contains(QStringLiteral("line 3: ") + reason), qPrintable(r.err));
    else
        QVERIFY2(r.report.contains(QStringLiteral("line 3: refused, ") + reason), qPrintable(r.report));
    // Holds for both kinds of refusal: the user is told plainly that the collection was not
    // touched.
    QVERIFY2(r.err.contains(QStringLiteral("nothing was written")), qPrintable(r.err));
    QCOMPARE(dataFile(), before);
    QVERIFY(!exists(TempFileName));
}

// Checks that one faulty book among many stops the whole import, that its line number counts
// physical lines, and that the same file goes in once the row is right.
void ToolTest::oneBadRowInAThousand()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    writeDataFile(before);
    // Books 10 and 20 span three lines each, so book 700 starts on line 705.
    const QByteArray multiLine = "Long,Author,Fiction,,,,,,,\"first\nsecond\nthird\"\r\n";
    testenv::writeFile(
        QStringLiteral("in.csv"),
        csvOf(1000, {{10, multiLine}, {20, multiLine}, {700, "Book 700,,Fiction,,,,,,,\r\n"}}));
    const Run r = runReported(args({"import", "in.csv"}));
    QCOMPARE(r.code, 1);
    // Standard error gets one summary line with a line number in it, so that a file with many
    // faults does not flood the terminal. The report holds the details.
    QCOMPARE(r.err.count(QStringLiteral("line ")), 1);
    QVERIFY2(r.err.contains(QStringLiteral("a field missing: 1 book (Author 1; line 705)\n")),
             qPrintable(r.err));
    QVERIFY2(r.report.contains(QStringLiteral("line 705: refused, Author is missing\n")),
             qPrintable(r.report));
    QVERIFY(r.err.contains(QStringLiteral(
        "1 of the 1000 books in in.csv cannot be imported as they stand; nothing was written")));
    QCOMPARE(dataFile(), before);

    // Mended, the same file goes in whole.
    testenv::writeFile(QStringLiteral("in.csv"), csvOf(1000, {{10, multiLine}, {20, multiLine}}));
    const Run ok = runTool(args({"import", "in.csv"}));
    QVERIFY2(ok.code == 0, qPrintable(ok.err));
    // The 3 books already there and the 1,000 new ones.
    QCOMPARE(dataFile().size(), 1003LL * RecordLength);
    // Appended books come after the old ones, whose bytes must not change.
    QVERIFY(dataFile().startsWith(before));
}

// Runs the same file twice, first without and then with --truncate. Cutting therefore needs the
// user's word, and each cut is reported with the text before and after it.
void ToolTest::truncateCutsAndSays()
{
    testenv::WorkDir dir;
    // Sixty characters, ten more than Title takes.
    const QByteArray longTitle = QByteArray(60, 't');
    // The cut never leaves half a line break: 254 characters then a break cut to 254.
    const QByteArray comments = "\"" + QByteArray(254, 'c') + "\nmore\"";
    testenv::writeFile(QStringLiteral("in.csv"),
                       "Title,Author,Category,Comments\n" + longTitle + ",A,C," + comments + "\nOk,A,C,\n");
    const Run refused = runTool(args({"import", "in.csv"}));
    QCOMPARE(refused.code, 1);
    QVERIFY2(
        refused.err.contains(QStringLiteral("longer than the field: 1 book (Title 1, Comments 1; line 2)")),
        qPrintable(refused.err));
    // The second row has no fault, but it is held back along with the first one.
    QVERIFY(!dataFileExists());

    // runReported gives the option the report it needs to list the single cuts, while standard
    // error carries the same counts as the refusal did.
    const Run r = runReported(args({"import", "--truncate", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("cut to width: 1 book (Title 1, Comments 1; line 2)")),
             qPrintable(r.err));
    // The report lists each cut, a long field around the cut.
    QVERIFY2(r.report.contains(QStringLiteral("line 2: Title cut from \"%1\" to \"%2\"\n")
                                   .arg(QString(60, u't'), QString(50, u't'))),
             qPrintable(r.report));
    // The report shows the 25 characters before the cut with an ellipsis in front, and the line
    // break as a backslash and an n, so that an entry stays on one line.
    QVERIFY2(
        r.report.contains(
            QStringLiteral("line 2: Comments cut from \"…%1\\nmore\" to \"…%1\"\n").arg(QString(25, u'c'))),
        qPrintable(r.report));
    // The title keeps 50 characters and Comments 254, and the book that needed no cut follows
    // unchanged.
    QCOMPARE(dataFile(), bytes(std::vector<BookRecord>{
                             make({QString(50, u't'), "A", "C", "", "", "", "", "", "", QString(254, u'c')}),
                             make({"Ok", "A", "C"})}));
}

void ToolTest::limit_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("incoming");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");
    // The largest collection Shelvex fills: with no file before, all 32,000 books go in.
    QTest::newRow("32,000 into none") << 0 << 32000 << false << true << QString();
    QTest::newRow("32,001 into none")
        << 0 << 32001 << false << false
        << QStringLiteral("in.csv holds more than the 32,000 books Shelvex keeps; nothing was written");
    // A full collection takes no book at all, so the message speaks of no room and does not give a
    // number.
    QTest::newRow("one more than 32,000")
        << 32000 << 1 << false << false
        << QStringLiteral(
               "in.csv holds books, and the collection has no room for more (Shelvex keeps 32,000); "
               "nothing was written");
    // A collection past the most books an add takes (the store reads up to 32,767): no room is none.
    QTest::newRow("one more than 32,500")
        << 32500 << 1 << false << false
        << QStringLiteral(
               "in.csv holds books, and the collection has no room for more (Shelvex keeps 32,000); "
               "nothing was written");
    // 32,000 - 31,900 leaves room for 100, and the file holds 101. The message names the 100,
    // which is the number the user can act on.
    QTest::newRow("one more than the room of 100")
        << 31900 << 101 << false << false
        << QStringLiteral("in.csv holds more than the 100 books the collection has room for (it holds 31,900 "
                          "of the 32,000 Shelvex keeps); nothing was written");
    // Exactly as many as there is room for, so the comparison must not be off by one.
    QTest::newRow("the room of 100") << 31900 << 100 << false << true << QString();
    // With --replace the books now in the file take up no room: the limit applies to the new file
    // alone.
    QTest::newRow("32,000 replacing 32,000") << 32000 << 32000 << true << true << QString();
    QTest::newRow("32,001 replacing 32,000")
        << 32000 << 32001 << true << false
        << QStringLiteral("in.csv holds more than the 32,000 books Shelvex keeps; nothing was written");
}

// Builds a collection and a CSV file of the given sizes, imports one into the other, and checks
// either the resulting number of records or the exact refusal.
void ToolTest::limit()
{
    QFETCH(int, existing);
    QFETCH(int, incoming);
    QFETCH(bool, replace);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(existing));
    // For a size of 0 no file is written at all, so the import starts from a missing collection
    // and not from an empty file, which check reports as a finding.
    if (existing > 0)
        writeDataFile(before);
    testenv::writeFile(QStringLiteral("in.csv"), csvOf(incoming));
    QStringList a = {QStringLiteral("import"), QStringLiteral("in.csv")};
    if (replace)
        a << QStringLiteral("--replace");
    const Run r = runTool(a);
    if (accepted) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Compared as 64-bit sizes: 32,000 records of 500 bytes are 16,000,000 bytes.
        QCOMPARE(dataFile().size(), qint64(replace ? incoming : existing + incoming) * RecordLength);
    } else {
        // Refused as the file is read, before a row is checked.
        QCOMPARE(r.code, 1);
        // The whole of standard error is compared, so a second message or a list of rows would
        // fail the test.
        QCOMPARE(r.err, QStringLiteral("shelvex-tool: ") + refusal + u'\n');
        // Where no file existed, an empty result is expected.
        QCOMPARE(dataFile(), existing > 0 ? before : QByteArray());
    }
}

void ToolTest::appendKeepsTheCollection()
{
    testenv::WorkDir dir;
    // A part-record of more than half a record counts as a book: it is padded, as the
    // window's append pads it, and the new books follow.
    QByteArray before = bytes(numberedBooks(2)) + bytes(book(QStringLiteral("Part"))).left(300);
    // Two whole records and 300 bytes of a third, 1,300 bytes in all.
    writeDataFile(before);
    // Key names are matched without regard to case, and null stands for an empty field.
    testenv::writeFile(QStringLiteral("in.json"),
                       "[{\"title\": \"New\", \"AUTHOR\": \"A\", \"Category\": \"C\", \"Pages\": null}]");
    const Run r = runTool(args({"import", "in.json"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Two whole books, the part-record counted as the third, and the new one make 4.
    QVERIFY(r.err.contains(QStringLiteral("imported 1 book from in.json; Shelvex.Dat now holds 4 books")));
    // The 300 bytes are filled up with 200 spaces to a whole record. Without the padding the new
    // book would start in the middle of record 3, and the fields would be read from the wrong
    // places.
    QCOMPARE(dataFile(), before + QByteArray(200, ' ') + bytes(make({"New", "A", "C"})));
}

void ToolTest::libreOfficeCsvImports()
{
    testenv::WorkDir dir;
    // The sample is copied into the test's folder, so the import is given a plain name there and
    // the sample itself is only read.
    QFile::copy(QStringLiteral(SOURCE_DIR "/libreoffice.csv"), QStringLiteral("books.csv"));
    const Run r = runTool(args({"import", "books.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Comments are expected with CR LF between their lines, and fields not listed in make are
    // blank.
    QCOMPARE(dataFile(), bytes(std::vector<BookRecord>{
                             make({"Cien años de soledad", "García Márquez, Gabriel", "Fiction", "", "2nd",
                                   "1967", "417", "0-06-088328-5", "Harper & Row",
                                   "Signed copy, \"first printing\"\r\nBought in Bogotá for 20 €"}),
                             make({"The \"Odyssey\"", "Homer", "Classic Literature", "Book 1"}),
                             make({"Œuvres complètes", "Molière", "Poetry", "", "", "", "", "",
                                   "Gallimard, Paris", "Three lines:\r\none, two\r\nand “three”"}),
                         }));
}

// Imports JSON with three kinds of fault: a wrong value or key inside one book, text that is not
// JSON, and a key given twice. Each has to name a line the user can go to.
void ToolTest::jsonErrorsNameTheLine()
{
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("in.json"),
                       "[\n  {\"Title\": \"A\", \"Author\": \"B\", \"Category\": \"C\"},\n"
                       "  {\"Title\": \"A\", \"Author\": \"B\",\n   \"Category\": 7},\n"
                       "  {\"Title\": \"A\", \"Colour\": \"red\"}\n]\n");
    Run r = runReported(args({"import", "in.json"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(
        r.report.contains(QStringLiteral("line 3 (book 2): refused, Category must be text in double quotes")),
        qPrintable(r.report));
    // For book 3 the unknown key is told, although its author and category are absent as well.
    QVERIFY(r.report.contains(QStringLiteral("line 5 (book 3): refused, unknown column \"Colour\"")));
    QVERIFY2(
        r.err.contains(QStringLiteral("not read as a book: 2 books (lines 3, 5); the first: Category must be "
                                      "text in double quotes\n")),
        qPrintable(r.err));
    testenv::writeFile(QStringLiteral("in.json"), "[\n  {\"Title\": \"A\",\n  }\n]\n");
    r = runTool(args({"import", "in.json"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("line 3: not valid JSON")), qPrintable(r.err));
    QVERIFY(!dataFileExists());
    // A key given twice (here once through an escape) is refused, not read as its last value;
    // the same name in another book, or inside a value, is no duplicate.
    testenv::writeFile(QStringLiteral("in.json"),
                       "[\n  {\"Title\": \"A\", \"Author\": \"B\", \"Category\": \"C\"},\n"
                       "  {\"Title\": \"Old\", \"Author\": \"Title\", \"Category\": \"C\",\n"
                       "   \"Ti\\u0074le\": \"New\"}\n]\n");
    r = runReported(args({"import", "in.json"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.report.contains(QStringLiteral(
                 "line 3 (book 2): refused, key \"Title\" appears twice, on line 3 and on line 4; "
                 "give each field once\n")),
             qPrintable(r.report));
    // Book 1 has the same keys as book 2, so this shows that duplicates are looked for within one
    // object.
    QVERIFY(!r.report.contains(QStringLiteral("book 1")));
    // The key alone is named: the fields it holds are not claimed missing besides.
    QVERIFY2(!r.report.contains(QStringLiteral("is missing")), qPrintable(r.report));
    QVERIFY2(!r.err.contains(QStringLiteral("missing")), qPrintable(r.err));
    QVERIFY(!dataFileExists());
}

void ToolTest::readersSurviveMangledFiles()
{
    // Files cut, spliced and sprinkled with quotes, commas, braces, line breaks and random
    // bytes (a fixed seed, some 6,000 files, well under a second): each reads into rows of
    // the record's fields or into errors with a line, and every row goes through the checks.
    const QByteArray csv = testenv::readFile(QStringLiteral(SOURCE_DIR "/libreoffice.csv"));
    // The JSON original comes from two rich books, with quotes, line breaks and accented letters
    // in it, so that the damage also hits escapes and multi-byte characters.
    const QByteArray json =
        tool::writeJson({tool::exportFields(richBooks()[0]), tool::exportFields(richBooks()[3])});
    // A plain array of characters and not a string: the NUL is one of its twelve elements, and
    // sizeof counts exactly those, with no terminator added.
    const char specials[] = {'"', ',', '\n', '\r', '{', '}', '[', ']', ':', '\\', '\0', ' '};
    // As the whole sequence follows from this seed, a failure comes back on the next run. An extra
    // call of the generator anywhere in the loops changes all the files after it.
    QRandomGenerator random(18);
    int parsed = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        for (const bool isCsv : {true, false}) {
            const QByteArray &original = isCsv ? csv : json;
            QByteArray file = original;
            const int edits = 1 + random.bounded(6);
            // Earlier edits may have removed the last byte, and an empty file has no position to
            // edit, so the loop stops there.
            for (int e = 0; e < edits && !file.isEmpty(); ++e) {
                const qsizetype at = random.bounded(file.size());
                switch (random.bounded(4)) {
                case 0:
                    file[at] = specials[random.bounded(int(sizeof specials))];
                    break;
                case 1:
                    file[at] = char(random.bounded(256));
                    break;
                case 2:
                    // Removes up to 19 bytes; near the end of the file just what is left goes.
                    file.remove(at, random.bounded(20));
                    break;
                default:
                    // Splices in up to 39 bytes of the undamaged text, which can repeat a header,
                    // a key or half a row in the wrong place.
                    file.insert(at, original.mid(random.bounded(original.size()), random.bounded(40)));
                }
            }
            // The file is read in this process, so a crash or an endless loop in a reader ends or
            // stalls the test itself.
            const tool::ReadResult read = isCsv ? tool::readCsv(file) : tool::readJson(file);
            (read.rows.empty() ? failed : parsed)++;
            for (const tool::Row &row : read.rows) {
                // A row with fewer or more fields would let later code index outside the list, so
                // the readers must give the full number whatever the file held.
                QCOMPARE(row.fields.size(), qsizetype(BookRecord::FieldCount));
                QVERIFY(row.line >= 1 || row.place().startsWith(QLatin1String("book ")));
                // The result is dropped on purpose: damaged text may be accepted or refused, and
                // the check only has to get through it. One of the rules is drawn at random so
                // that both settings are met.
                tool::importRow(row, tool::RowRules{random.bounded(2) == 1, tool::Unstorable::Refuse, false});
            }
            // An error without a text would leave the user with a refusal and no reason.
            for (const tool::LineProblem &problem : read.errors)
                QVERIFY(!problem.text.isEmpty());
        }
    }
    // Both kinds occurred: some files still read, others were refused.
    QVERIFY(parsed > 100 && failed > 100);
}

void ToolTest::check_data()
{
    QTest::addColumn<QByteArray>("data"); // "-": no data file
    QTest::addColumn<QByteArray>("temp"); // "-": no TempFile.Dat
    QTest::addColumn<int>("code");
    // Pieces that must each appear somewhere in the output; the rest of the output is not
    // compared.
    QTest::addColumn<QStringList>("said");

    // The delete marker stands in the Title field, where an interrupted delete leaves it, and the
    // other fields keep their values.
    BookRecord marked = book(QStringLiteral("x"));
    marked.Title = QString::fromLatin1(tool::DeleteMarker);
    BookRecord control = book(QStringLiteral("Bell"));
    control.Publisher = QStringLiteral("Ring\u0007");
    // U+0081 is stored as byte 0x81, which Windows-1252 does not define. It is reported, though it
    // can be stored.
    BookRecord undefined = book(QStringLiteral("Odd"));
    undefined.Pages = QStringLiteral("\u0081");
    // Comments holds a lone LF and a proper CR LF. Exactly one finding is expected, so the LF
    // inside the pair must not be counted.
    BookRecord lf = book(QStringLiteral("Lf"));
    lf.Comments = QStringLiteral("one\ntwo\r\nthree");
    const QByteArray three = bytes({Hobbit, Dune, Emma});

    // The categories come in alphabetical order and not in the order of the books, and exit code 0
    // is kept for a check without findings.
    QTest::newRow("sound") << three << QByteArray("-") << 0
                           << QStringList{"Shelvex.Dat: 1500 bytes, 3 books by Shelvex's count.",
                                          "Books per category:\n     1  Classic Literature\n     1  Fiction\n"
                                          "     1  Science Fiction\nSound: no findings."};
    // 1,500 + 250 bytes. Half a record is enough to count, so the part becomes book 4, but it is a
    // finding all the same.
    QTest::newRow("part-record counted")
        << three + QByteArray(250, 'x') << QByteArray("-") << 1
        << QStringList{"1750 bytes, 4 books",
                       "ends in a part-record of 250 bytes: Shelvex counts it as book 4"};
    // 100 bytes are less than half a record, so the count stays at 3.
    QTest::newRow("part-record not counted")
        << three + QByteArray(100, 'x') << QByteArray("-") << 1
        << QStringList{"3 books", "part-record of 100 bytes: Shelvex does not count it"};
    QTest::newRow("marked") << bytes(std::vector<BookRecord>{book("a"), marked}) << QByteArray("-") << 1
                            << QStringList{"book 2 has the title \"$Killed$\": an interrupted delete"};
    QTest::newRow("control byte") << bytes(control) << QByteArray("-") << 1
                                  << QStringList{"book 1: Publisher holds control byte 0x07"};
    // Byte 400 lies in Comments, the last 255 bytes of the record. Three NUL bytes in the middle
    // of a field give three findings, one for each byte.
    QTest::newRow("NUL bytes") << bytes(book("a")).replace(400, 3, QByteArray(3, '\0')) << QByteArray("-")
                               << 1 << QStringList{"book 1: Comments holds control byte 0x00", "3 findings."};
    // A power cut while the last book was added: its end never reached the disk.
    QTest::newRow("last book ends in NUL bytes")
        << three + bytes(book("Cut")).left(36) + QByteArray(464, '\0') << QByteArray("-") << 1
        << QStringList{"book 4 ends in NUL bytes: a write cut short", "\n1 finding."};
    QTest::newRow("lone LF in comments")
        << bytes(lf) << QByteArray("-") << 1
        << QStringList{"book 1: Comments holds control byte 0x0A.\n", "\n1 finding."};
    QTest::newRow("undefined byte")
        << bytes(undefined) << QByteArray("-") << 1
        << QStringList{"book 1: Pages holds byte 0x81, which Windows-1252 leaves undefined"};
    QTest::newRow("leftover beside") << three << QByteArray("partial") << 1
                                     << QStringList{"TempFile.Dat is left over beside Shelvex.Dat"};
    // The file alone, without a data file beside it, means that a delete stopped between removing
    // the old collection and renaming the new one.
    QTest::newRow("leftover alone") << QByteArray("-") << three << 1
                                    << QStringList{
                                           "TempFile.Dat holds a collection whose delete did not finish"};
    // Not a collection whose delete did not finish: the store moves nothing, and says so.
    QTest::newRow("leftover is a directory")
        << QByteArray("-") << QByteArray("directory") << 1
        << QStringList{"Finding: TempFile.Dat: it is a directory, not a file of books; nothing was moved or "
                       "changed. Move it away, and start Shelvex again.\n"};
    // 100 bytes are less than half a record, so no book is counted, and the file is reported as
    // damaged besides having a part-record.
    QTest::newRow("damaged") << QByteArray(100, 'x') << QByteArray("-") << 1
                             << QStringList{"100 bytes, 0 books",
                                            "less than one book: Shelvex takes it as damaged",
                                            "part-record of 100 bytes"};
    // An empty array here means a file of 0 bytes, which is not the same as \"-\" for no file.
    QTest::newRow("empty") << QByteArray() << QByteArray("-") << 1
                           << QStringList{"0 bytes, 0 books", "the file is empty"};
    // Exit code 2 and not 1: there was nothing to check, which is different from a check with
    // findings.
    QTest::newRow("missing") << QByteArray("-") << QByteArray("-") << 2
                             << QStringList{"there is no Shelvex.Dat to check"};
    // 32,768 records, one more than the 32,767 the store reads.
    QTest::newRow("uncountable") << QByteArray(32768LL * 500, ' ') << QByteArray("-") << 1
                                 << QStringList{"more records than Shelvex can count"};
}

// Lays out the data file and the temporary file as the row asks, runs check, and then makes sure
// that neither the files nor their absence changed.
void ToolTest::check()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, temp);
    QFETCH(int, code);
    QFETCH(QStringList, said);
    testenv::WorkDir dir;
    if (data != "-")
        writeDataFile(data);
    // The word directory asks for a folder in the place of the file, so it has to be tested before
    // the value is taken as file content.
    if (temp == "directory")
        QVERIFY(QDir().mkdir(TempFileName));
    else if (temp != "-")
        testenv::writeFile(TempFileName, temp);
    const Run r = runTool(args({"check"}));
    QCOMPARE(r.code, code);
    // Findings go to standard output and errors to standard error, so both are searched together.
    for (const QString &s : said)
        QVERIFY2((r.out + r.err).contains(s), qPrintable(r.out + r.err));
    if (temp == "directory") {
        // An import says the same, and leaves it.
        testenv::writeFile(QStringLiteral("in.csv"), "Title,Author,Category\nT,A,C\n");
        const Run i = runTool(args({"import", "in.csv"}));
        QCOMPARE(i.code, 1);
        QVERIFY2(i.err.contains(QStringLiteral("TempFile.Dat: it is a directory, not a file of books")),
                 qPrintable(i.err));
        QVERIFY(QFileInfo(TempFileName).isDir());
    }
    // Only read: an empty file, too, is left as it was.
    QCOMPARE(dataFileExists(), data != "-");
    if (data != "-")
        QCOMPARE(dataFile(), data);
}

// A modify torn by a power cut, its intent in the journal: check and export read the book as
// the next start will complete it, say that recovery is pending, and write nothing; import
// (which holds the lock) completes it first and says so.
void ToolTest::readersSeeAWriteCutShortCompleted()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes({Hobbit, Dune, Emma});
    const QByteArray after = bytes({Hobbit, Zola, Emma});
    // The helper writes the whole old collection first, so the journal is made for a file of the
    // right size. The torn bytes go in afterwards.
    QVERIFY(journalWriteOfBook2(before, after));
    // Record 2 starts at byte 500, so a cut at 512 leaves 12 new bytes in front of 488 old ones, a
    // record that was never a book.
    const QByteArray torn = after.left(512) + before.mid(512); // Title's first 12 bytes only
    writeDataFile(torn);

    Run r = runTool(args({"check"}));
    QVERIFY2(r.out.contains(QStringLiteral("Finding: A change to book 2 in Shelvex.Dat was cut short")) &&
                 r.out.contains(QStringLiteral("recovery is pending")),
             qPrintable(r.out));
    // Emma and the completed Zola are the two. Read from the torn bytes, the book would still be
    // in Dune's category and the count would be 1.
    QVERIFY2(r.out.contains(QStringLiteral("     2  Classic Literature")), qPrintable(r.out)); // Zola's
    r = runTool(args({"export", "--format", "json", "-"}));
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("\"Germinal\"")), qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral("recovery is pending")), qPrintable(r.err));
    // Both commands work on a completed copy. The file keeps its torn bytes, as neither command
    // holds the lock.
    QCOMPARE(dataFile(), torn);

    // An empty list adds no book, so whatever changes in the data file comes from the recovery
    // alone.
    testenv::writeFile(QStringLiteral("in.json"), "[]\n");
    r = runTool(args({"import", "in.json"}));
    QVERIFY2(r.err.contains(QStringLiteral("A change to book 2 in Shelvex.Dat was cut short (by a crash or a "
                                           "power cut); it has been completed.")),
             qPrintable(r.err));
    QCOMPARE(dataFile(), after);
}

void ToolTest::readersJudgeAWriteCutShortAsAStartDoes_data()
{
    QTest::addColumn<bool>("entryTorn"); // its history entry never reached the disk whole (else:
                                         // an older copy of the collection was put over the file)
    QTest::addColumn<QString>("told");   // by check, by export and by the next start ("": nothing)
    // The empty text means that the next start says nothing about it, and check and export have to
    // be just as silent.
    QTest::newRow("its history entry torn") << true << QString();
    QTest::newRow("an older copy put over the file") << false << "the change is not made";
}

// A write the journal holds as in progress that the next start will not complete: check and
// export show the collection as that start will leave it, and say what it will say.
void ToolTest::readersJudgeAWriteCutShortAsAStartDoes()
{
    QFETCH(bool, entryTorn);
    QFETCH(QString, told);
    testenv::WorkDir dir;
    const QByteArray before = bytes({Hobbit, Dune, Emma});
    const QByteArray after = bytes({Hobbit, Zola, Emma});
    // A torn entry: the intent names a history entry the journal does not hold.
    QVERIFY(journalWriteOfBook2(before, after, entryTorn ? History::tagOf(1, 0x1234) : 0));
    // In the first case the file still holds the old bytes. In the second, book 2 is Emma, which
    // matches neither the old bytes of the intent (Dune) nor the new ones (Zola), so the intent
    // cannot belong to what is in the file now.
    const QByteArray file = entryTorn ? before : bytes({Hobbit, Emma, Emma});
    writeDataFile(file);

    // For an empty text the test is for silence, so no message about a write cut short may appear.
    // Otherwise the given words have to be there.
    const auto says = [&](const QString &text) {
        return told.isEmpty() ? !text.contains(QLatin1String("cut short")) : text.contains(told);
    };
    Run r = runTool(args({"check"}));
    QVERIFY2(says(r.out) && !r.out.contains(QLatin1String("recovery is pending")), qPrintable(r.out));
    r = runTool(args({"export", "--format", "json", "-"}));
    QCOMPARE(r.code, 0);
    // Germinal is the title the write would have brought in. Seeing it here would mean that export
    // completed a change the next start will not make.
    QVERIFY2(!r.out.contains(QStringLiteral("\"Germinal\"")), qPrintable(r.out));
    QVERIFY2(says(r.err), qPrintable(r.err));
    QCOMPARE(dataFile(), file);

    testenv::writeFile(QStringLiteral("in.json"), "[]\n");
    // Import takes the lock and really does what the next start does, so its message and the
    // unchanged file confirm what check and export foretold.
    r = runTool(args({"import", "in.json"}));
    QVERIFY2(says(r.err), qPrintable(r.err));
    QCOMPARE(dataFile(), file);
}

// Exports collections with a byte that has no character and with part-records of both kinds. The
// export succeeds and tells on standard error how it read them.
void ToolTest::exportSaysWhatItDidWithOddBytes()
{
    testenv::WorkDir dir;
    BookRecord odd = book(QStringLiteral("Odd"));
    odd.Publisher = QStringLiteral("Pub\u009D");
    // 500 + 500 + 300 bytes. The last part is over half a record, so it is exported as book 3.
    writeDataFile(bytes(std::vector<BookRecord>{odd, book("Two")}) + bytes(book("Part")).left(300));
    Run r = runTool(args({"export", "out.csv"}));
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains(
                 QStringLiteral("Shelvex.Dat ends in a part-record of 300 bytes: Shelvex counts it as book 3 "
                                "and reads its missing 200 bytes as spaces; exported as Shelvex reads it")),
             qPrintable(r.err));
    QVERIFY(r.err.contains(
        QStringLiteral("book 1: Publisher holds byte 0x9D, which Windows-1252 leaves undefined; "
                       "exported as the character U+009D, which only an import of this export stores")));
    // Reads the export back with the CSV reader, which shows that the odd character reached the
    // file as it was and that the part-record became a full row.
    const tool::ReadResult read = tool::readCsv(testenv::readFile(QStringLiteral("out.csv")));
    QCOMPARE(read.rows.size(), size_t(3));
    QCOMPARE(read.rows[0].fields[8], QStringLiteral("Pub\u009D"));
    QCOMPARE(read.rows[2].fields[0], QStringLiteral("Part"));

    // Five bytes after the first book are far less than half a record, so the export says so and
    // leaves them out.
    writeDataFile(bytes(book("One")) + "short");
    r = runTool(args({"export", "--format", "json"}));
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.contains(QStringLiteral("part-record of 5 bytes: Shelvex does not count it as a book")));
    // The key appears once per book, so a count of 1 means one book was exported.
    QCOMPARE(r.out.count(QStringLiteral("\"Title\"")), 1);
}

// Runs the same replacing import again and again, killed one call later each time, and requires
// the data file to be the whole old or the whole new collection after each run.
void ToolTest::importKilledLeavesOldOrNew()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    testenv::writeFile(QStringLiteral("in.csv"), csvOf(5));
    // The bytes the import has to arrive at, written out here so that the comparison does not
    // depend on the tool.
    const QByteArray after = bytes(
        std::vector<BookRecord>{make({"Book 1", "Author", "Fiction"}), make({"Book 2", "Author", "Fiction"}),
                                make({"Book 3", "Author", "Fiction"}), make({"Book 4", "Author", "Fiction"}),
                                make({"Book 5", "Author", "Fiction"})});
    int killed = 0, leftOld = 0, leftNew = 0;
    // The number tells the helper program at which call to end the import. The bound of 100 only
    // keeps the loop finite, and it normally ends through the break below.
    for (int at = 1; at < 100; ++at) {
        // The old collection is put back before each round. Whatever else a killed run left in the
        // folder stays, so the next run starts beside it, as a user's next try would.
        writeDataFile(before);
        const Run r =
            runProgram(QStringLiteral(KILLED_PATH), {QString::number(at), QStringLiteral("import"),
                                                     QStringLiteral("--replace"), QStringLiteral("in.csv")});
        const QByteArray now = dataFile();
        QVERIFY2(now == before || now == after,
                 qPrintable(QStringLiteral("killed at call %1: a mix of %2 bytes").arg(at).arg(now.size())));
        // A normal exit means that the number lies beyond the import's last call, so this run was
        // not cut short and has to have finished its work.
        if (r.status == QProcess::NormalExit) {
            QCOMPARE(r.code, 0);
            QCOMPARE(now, after);
            break;
        }
        // Counts which side of the rename the kill fell on. Both have to occur, or the test would
        // have looked at one half of the import only.
        ++killed;
        (now == before ? leftOld : leftNew)++;
    }
    // Killed before every call of the import, with the old collection before the rename
    // and the new one after it.
    QVERIFY(killed >= 8);
    QVERIFY(leftOld > 0 && leftNew > 0);
}

void ToolTest::damagedFileIsLeftAlone()
{
    testenv::WorkDir dir;
    const QByteArray damaged(100, 'x'); // less than the count's half a book: the programs refuse it
    writeDataFile(damaged);
    testenv::writeFile(QStringLiteral("in.csv"), csvOf(2));
    Run r = runTool(args({"import", "in.csv"}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("less than one book")), qPrintable(r.err));
    QCOMPARE(dataFile(), damaged);
    // Export refuses the damaged file as well and does not pass it off as an empty collection.
    r = runTool(args({"export"}));
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains(QStringLiteral("less than one book")));
    QCOMPARE(dataFile(), damaged);
    // Replacing it is what the user asks for.
    r = runTool(args({"import", "--replace", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The two imported books alone: nothing of the damaged bytes is carried over.
    QCOMPARE(dataFile().size(), 2LL * RecordLength);
}

void ToolTest::importRefusedWhileTheCollectionIsInUse()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    writeDataFile(before);
    testenv::writeFile(QStringLiteral("in.csv"), csvOf(2));
    {
        // Held by the test process until the end of the block, so the tool meets a lock whose
        // owner is alive.
        CollectionLock shelvexHasIt;
        QVERIFY(shelvexHasIt.acquire(QDir::currentPath(), QStringLiteral("Shelvex")));
        const Run r = runTool(args({"import", "in.csv"}));
        QCOMPARE(r.code, 1);
        // The process number in the message is this test's own, which shows that the tool read the
        // lock file and did not just fail to take the lock.
        QVERIFY2(r.err.contains(QStringLiteral("cannot be changed: it is in use by Shelvex (process %1")
                                    .arg(QCoreApplication::applicationPid())),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("nothing was written")));
        QCOMPARE(dataFile(), before);
        // Reading needs no lock.
        QCOMPARE(runTool(args({"check"})).code, 0);
        QCOMPARE(runTool(args({"export"})).code, 0);
    }
    // The same import succeeds as soon as the lock is given up, so the refusal came from the lock
    // and left nothing behind that blocks.
    const Run r = runTool(args({"import", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dataFile().size(), 5LL * RecordLength);
    QVERIFY(!exists(LockFileName)); // given up at the end
}

void ToolTest::dataOptionKeepsFilesTogether()
{
    testenv::WorkDir dir;
    QDir().mkdir(QStringLiteral("elsewhere"));
    // The data file has another name and lies in another folder, with a leftover temporary file
    // beside it. The current folder holds no collection.
    testenv::writeFile(QStringLiteral("elsewhere/Books.dat"), bytes({Hobbit}));
    testenv::writeFile(QStringLiteral("elsewhere/TempFile.Dat"), "leftover");
    testenv::writeFile(QStringLiteral("in.csv"), csvOf(2));
    const Run r = runTool(args({"--data", "elsewhere/Books.dat", "import", "in.csv"}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // One book was there and two came in.
    QCOMPARE(testenv::readFile(QStringLiteral("elsewhere/Books.dat")).size(), 3LL * RecordLength);
    QVERIFY(!QFile::exists(QStringLiteral("elsewhere/TempFile.Dat"))); // the leftover beside it went
    // Neither file may appear in the current folder: the temporary file has to lie in the folder
    // of the data file it belongs to.
    QVERIFY(!dataFileExists() && !exists(TempFileName));
    // Here the option follows the command and is joined to its value by an equals sign; above it
    // stood in front as two words. Both forms are taken.
    const Run c = runTool(args({"check", "--data=elsewhere/Books.dat"}));
    QCOMPARE(c.code, 0);
    QVERIFY(c.out.startsWith(QStringLiteral("elsewhere/Books.dat: 1500 bytes, 3 books")));
}

// Command lines that are wrong in themselves. They give exit code 2, while a command that was
// understood but refused gives 1 in the other tests.
void ToolTest::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("none") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"erase"} << "unknown command erase";
    QTest::newRow("unknown option") << QStringList{"export", "--fast"} << "unknown option --fast";
    QTest::newRow("format") << QStringList{"export", "--format", "xml"} << "--format is csv or json";
    QTest::newRow("import without file") << QStringList{"import"} << "import needs the FILE";
    QTest::newRow("two files") << QStringList{"export", "a.csv", "b.csv"} << "export takes one FILE, not 2";
    QTest::newRow("replace on export")
        << QStringList{"export", "--replace"} << "--replace is an option of import only";
    QTest::newRow("data without path") << QStringList{"check", "--data"} << "--data needs the path";
    QTest::newRow("owner of a data file")
        << QStringList{"owner", "--data", "x.dat", "Ada"} << "owner takes no --data or --format";
    // A name with a space typed without quotes arrives as two words, so the message adds the
    // advice about quotes to the count.
    QTest::newRow("owner's name unquoted") << QStringList{"owner", "Ada", "Reader"}
                                           << "owner takes one NAME, not 2; put a name with spaces in quotes";
    QTest::newRow("owner's name of two lines")
        << QStringList{"owner", "Ada\nReader"} << "a name is one line of text";
}

void ToolTest::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    testenv::WorkDir dir;
    const Run r = runTool(arguments);
    QCOMPARE(r.code, 2);
    // The reason may be followed by more text, as the expected words are only its start, and a
    // pointer to the help has to come with it.
    QVERIFY2(r.err.contains(QStringLiteral("shelvex-tool: ") + said), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("see: shelvex-tool --help")));
}

// Each option that belongs to one command, given to each of the others: refused before anything
// is read or written, naming the option and its command. With several, the first given is named.
void ToolTest::anOptionOfOneCommandIsRefusedByTheOthers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    // Each pair is an option as it would be typed, with a sample value where it takes one, and the
    // command it belongs to. A new option that belongs to one command should get a line here.
    const std::pair<const char *, const char *> options[] = {
        {"--from goodreads", "import"},
        {"--encoding utf-8", "import"},
        {"--delimiter ;", "import"},
        {"--map Title=Name", "import"},
        {"--ignore-unknown", "import"},
        {"--unstorable=replace", "import"},
        {"--truncate", "import"},
        {"--default-category Other", "import"},
        {"--default-author Unknown", "import"},
        {"--skip-bad bad.csv", "import"},
        {"--skip-duplicates", "import"},
        {"--dry-run", "import"},
        {"--replace", "import"},
        {"--to goodreads", "export"},
        {"--to shelvex", "export"}, // the default, but still no option of another command
        {"--bom", "export"},
        {"--since 2026-12-24", "history"},
        {"--book dune", "history"},
        {"--collection", "restore"},
    };
    // Crosses the options with the six commands. With the option's own command skipped, each one
    // gives five rows.
    for (const auto &[given, of] : options)
        for (const char *command : {"export", "import", "check", "history", "restore", "owner"}) {
            if (QLatin1String(command) == QLatin1String(of))
                continue;
            // Splitting at the space turns an option and its value into two words, so no sample
            // value in the list may contain a space.
            const QStringList words = QString::fromLatin1(given).split(u' ');
            // The message names the bare option: from --unstorable=replace the part before the
            // equals sign is taken.
            QTest::addRow("%s %s", command, given)
                << (QStringList{QString::fromLatin1(command)} + words)
                << QStringLiteral("%1 is an option of %2 only").arg(words[0].section(u'=', 0, 0), of);
        }
    // The options belong to two commands. Naming --truncate shows that the order of typing decides
    // and not the order of the table.
    QTest::newRow("the first given of several")
        << QStringList{"export", "--truncate", "--dry-run", "--since", "2026-12-24"}
        << "--truncate is an option of import only";
}

void ToolTest::anOptionOfOneCommandIsRefusedByTheOthers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    testenv::WorkDir dir;
    const Run r = runTool(arguments);
    QCOMPARE(r.code, 2);
    // The whole of standard error is compared, so neither a second complaint nor a message from
    // the command itself may follow.
    QCOMPARE(r.err, QStringLiteral("shelvex-tool: %1\nshelvex-tool: see: shelvex-tool --help\n").arg(said));
    // Some rows name a file to write, such as bad.csv, so an empty folder shows that the refusal
    // came before any work.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()); // nothing made
}

// Ties the printed help to the README, which has to contain the text word for word. A change to
// the help needs the same change there, or this test fails.
void ToolTest::helpMatchesTheReadme()
{
    const Run r = runTool(args({"--help"}));
    QCOMPARE(r.code, 0);
    // Compares the program's output with the function's text, so nothing is added or lost on the
    // way to the terminal.
    QCOMPARE(r.out, tool::generalHelp());
    const QString readme = QString::fromUtf8(testenv::readFile(QStringLiteral(README_PATH)));
    QVERIFY2(readme.contains(r.out),
             "the README's shelvex-tool section shows `shelvex-tool --help` as it is");
    // The help of a single command is asked for after its name and has to explain the exit codes.
    for (const char *command : {"export", "import", "check", "owner"}) {
        const Run help = runTool({QString::fromLatin1(command), QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains(QStringLiteral("Exit codes: 0 ")));
    }
}

// The owner's name as Shelvex reads it: the settings file of a user of its own, which holds a
// print folder too.
void ToolTest::ownerShowsAndSetsTheName()
{
    // Goes through the life of the setting: not set, set beside another key, set to nothing, and
    // set to a name that looks like an option. It is read back through a new run of the program
    // each time.
    testenv::WorkDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt looks for a user's settings under XDG_CONFIG_HOME on Linux. Pointing it into the test's
    // folder keeps the settings of whoever runs the test out of it, and only the child process
    // gets the changed environment.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
    const QString conf = dir.file(QStringLiteral("config/Varrow Software/Shelvex.conf"));

    Run r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner")}, env);
    // Not having a name is reported as a failure on standard error, and standard output stays
    // empty, so a script cannot take the message for a name.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("no owner's name is set yet")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QVERIFY(!QFile::exists(conf)); // showing writes nothing

    QVERIFY(QDir().mkpath(QFileInfo(conf).path()));
    // A key that the owner command knows nothing of has to survive the rewriting of the file.
    testenv::writeFile(conf, "[General]\nPrintFolder=/tmp/prints\n");
    r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner"), QStringLiteral("  Ada Reader ")},
                   env);
    QCOMPARE(r.code, 0);
    // The spaces around the name are cut off before it is stored. The message goes to standard
    // error, so standard output carries the name only when it is asked for.
    QCOMPARE(r.err, QStringLiteral("shelvex-tool: the owner's name is now \"Ada Reader\"\n"));
    const QString written = QString::fromUtf8(testenv::readFile(conf));
    QVERIFY2(written.contains(QStringLiteral("OwnerName=Ada Reader")), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("PrintFolder=/tmp/prints")), qPrintable(written));
    r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner")}, env);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("Ada Reader\n"));

    // An empty name is a name: Shelvex then prints none and does not ask again.
    r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner"), QString()}, env);
    QCOMPARE(r.code, 0);
    r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner")}, env);
    QCOMPARE(r.code, 0);
    // An empty line with exit code 0 tells an empty name from no name at all, which gives exit
    // code 1 above.
    QCOMPARE(r.out, QStringLiteral("\n"));

    // After "--" a name that starts with "-" is a name, not an unknown option.
    r = runProgram(QStringLiteral(TOOL_PATH),
                   {QStringLiteral("owner"), QStringLiteral("--"), QStringLiteral("-Dash")}, env);
    QCOMPARE(r.code, 0);
    r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner")}, env);
    QCOMPARE(r.out, QStringLiteral("-Dash\n"));

    const Run help = runTool({QStringLiteral("owner"), QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.startsWith(QStringLiteral("Usage: shelvex-tool owner [NAME]\n")));
}

// A settings folder that cannot be made (its place is taken by a file): told, exit code 1.
void ToolTest::ownerSettingsThatCannotBeWritten()
{
    testenv::WorkDir dir;
    // A plain file now stands where the settings folder would have to be made, so the write fails
    // whatever rights the user running the test has.
    testenv::writeFile(dir.file(QStringLiteral("config")), "not a folder");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
    const Run r =
        runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner"), QStringLiteral("Ada")}, env);
    QCOMPARE(r.code, 1);
    // The message has to say both that writing failed and that the old name still holds.
    QVERIFY2(r.err.contains(QStringLiteral("cannot write ")) &&
                 r.err.contains(QStringLiteral("the owner's name is as it was")),
             qPrintable(r.err));
}

// Text anybody may write (a book's fields, a lock file, the settings file) reaches the terminal
// with its control characters escaped: none of them can clear a line, move the cursor back over
// what was said, or ring the bell.
void ToolTest::controlCharactersAreShownEscaped()
{
    testenv::WorkDir dir;
    // Looks for escape, bell, carriage return and U+009B, which some terminals read like escape
    // and a bracket. The line feed is left out, since the tool's own output is made of lines.
    const auto raw = [](const QString &text) {
        return text.contains(QChar(0x1B)) || text.contains(QChar(0x07)) || text.contains(u'\r') ||
               text.contains(QChar(0x9B));
    };
    {
        // The book is written through the store in this process, as an import would refuse its
        // control characters. The block ends before the tool runs, so the session is closed by
        // then.
        CollectionSession session;
        session.open(QStringLiteral("Shelvex"));
        DataFileGuard file(session.store());
        BookRecord hostile = book(QStringLiteral("Dune\x1b[2K\r\x07"));
        hostile.Category = QStringLiteral("Sci\x1b]0;owned\x07");
        // WriteRecord stores what stands in gCurrentBook, so the book has to be put there first.
        // Book 1 of an empty collection is a new one.
        session.store().gCurrentBook = hostile;
        QVERIFY(file.keep(session.store().WriteRecord(1)));
        // A true result from close means that something failed, hence the negation.
        QVERIFY(!file.close());
    }
    Run r = runTool(args({"history"}));
    QCOMPARE(r.code, 0);
    // Here the title comes from the collection's history, while check below shows the category
    // from the data file, so two ways to the terminal are covered.
    QVERIFY2(!raw(r.out) && r.out.contains(QLatin1String("\"Dune\\e[2K\\r\\x07\"")), qPrintable(r.out));
    // The exit code is not compared here, because the control bytes in the book are findings of
    // their own.
    r = runTool(args({"check"}));
    QVERIFY2(!raw(r.out) && r.out.contains(QLatin1String("Sci\\e]0;owned\\x07")), qPrintable(r.out));

    testenv::writeFile(QStringLiteral("in.csv"), csvOf(1));
    {
        CollectionLock held;
        QVERIFY(held.acquire(QDir::currentPath(), QStringLiteral("Shelvex")));
        QFile lock(LockFileName); // its text rewritten in place: the lock stays on the file
        QVERIFY(lock.open(QIODevice::ReadWrite));
        const QByteArray text = "4242\n\x1b[2K\rmallory\xc2\x9b\nhost\nShelvex\n";
        QCOMPARE(lock.write(text), qint64(text.size()));
        // Cuts off what remains of the earlier text if that was longer than the new one.
        QVERIFY(lock.resize(text.size()));
        lock.close();
        // Has to run inside the block, while the lock is still held. Otherwise the import would go
        // through and never show the name of the holder.
        r = runTool(args({"import", "in.csv"}));
        QCOMPARE(r.code, 1);
        QVERIFY2(!raw(r.err) && r.err.contains(QLatin1String("of user \\e[2K\\rmallory\\u009B on host")),
                 qPrintable(r.err));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
    const QString conf = dir.file(QStringLiteral("config/Varrow Software/Shelvex.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(conf).path()));
    // The control characters are put into the settings file directly, as another program could
    // write them, without passing the owner command.
    testenv::writeFile(conf, "[General]\nOwnerName=Ann\x1b[2J\x07\n");
    r = runProgram(QStringLiteral(TOOL_PATH), {QStringLiteral("owner")}, env);
    QCOMPARE(r.code, 0);
    // The final line feed is the tool's own; the characters from the file come out as visible
    // escapes.
    QCOMPARE(r.out, QStringLiteral("Ann\\e[2J\\x07\n"));
}

// Qt would hand the tool a name whose bytes are not UTF-8 with U+FFFD in their place, and the
// tool would look for another collection or file than the one named: it refuses the word,
// shows its bytes, and says how to reach it; nothing is made anywhere.
void ToolTest::aWordThatIsNotUtf8IsRefusedWithTheWayRound()
{
    testenv::WorkDir dir;
    // The byte E9 is an accented e in Latin-1, but at the end of a word it is an unfinished
    // sequence in UTF-8.
    const QByteArray folder = "caf\xe9";
    // Made with the system call, which takes the bytes as they are. A name given as a QString
    // would be encoded and would create another folder.
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    // A shell passes the bytes on as they are, which QProcess's text arguments cannot.
    tool.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"),
                QStringLiteral("exec \"$0\" --data \"$(printf 'caf\\351/Shelvex.Dat')\" import "
                               "\"$(printf 'b\\303\\251\\377.csv')\""),
                QStringLiteral(TOOL_PATH)});
    // The first argument after the script becomes $0, which is the tool, and exec puts it in the
    // shell's place, so the exit code read below is the tool's. printf turns the octal \\351 into
    // the byte E9.
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 2);
    // Both words are not UTF-8, and the message is about the first one, the value of --data. It
    // shows the byte as \\xE9, so that the user can recognise the name.
    QCOMPARE(
        QString::fromUtf8(tool.readAllStandardError()),
        QStringLiteral("shelvex-tool: \"caf\\xE9/Shelvex.Dat\" is not UTF-8, and shelvex-tool takes its "
                       "words as UTF-8: for a collection in a folder named so, cd into the folder and leave "
                       "out --data (or give --data the data file's own name); for a FILE, rename it or give "
                       "it on standard input as -\n"));
    // Read by their bytes: Qt's listing would not name the folder as it is.
    const auto entries = [](const char *path) {
        // The names come in whatever order the system gives them. That is enough here, as no
        // folder is expected to hold more than one entry.
        QList<QByteArray> names;
        if (DIR *d = ::opendir(path)) {
            while (const dirent *e = ::readdir(d))
                if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                    names << QByteArray(e->d_name);
            ::closedir(d);
        }
        return names;
    };
    // Neither the current folder nor the named one has a new file, so the tool did not open some
    // similarly named path in its place.
    QCOMPARE(entries("."), QList<QByteArray>{folder});
    QCOMPARE(entries(folder.constData()), QList<QByteArray>());
    // Removed by its bytes as well, and rmdir succeeds only if the folder is still empty.
    QVERIFY(::rmdir(folder.constData()) == 0);
}

// Written out instead of using Qt's ready-made main, because the process is prepared before the
// application object exists and its folders are removed after the last test.
int main(int argc, char **argv)
{
    testenv::prepareProcess("ToolTest");
    QCoreApplication app(argc, argv);
    ToolTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    // Comes after qExec, since the tests need the folders until then, and before the return, so it
    // runs when tests have failed too.
    testenv::removeProcessFolders();
    // qExec gives the number of failed tests, so the process ends with 0 only if all of them
    // passed.
    return failed;
}

#include "tst_tool.moc"
