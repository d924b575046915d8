/*
 * Turns one command line into work on a collection file and an exit code. The free function run
 * builds a Tool for the call; Tool::run parses the words into Options, settles help and misuse,
 * and then picks a row of the Commands table, whose method does the work. Export and check read
 * through a DataStore of their own, import works inside a CollectionSession held until the write,
 * and history and restore are handed on with checked options. The shared state is the file system
 * and two streams: reports and exported data go to m_out, messages to m_err. Where a store is
 * used, its opening call comes before any look at the data file.
 */
#include "tool/ShelvexTool.h"

#include "collection/store/CollectionSession.h"
#include "collection/store/DataStore.h"
#include "collection/store/OwnerName.h"
#include "import/BookRows.h"
#include "import/FileFormats.h"
#include "import/Sources.h"
#include "runtime/TerminalText.h"
#include "tool/CommandLine.h"
#include "tool/HistoryCommands.h"
#include "tool/ImportCommand.h"
#include "tool/Terminal.h"
#include "tool/WholeFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringBuilder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvex::tool {

namespace {

// Exit codes.
constexpr int Done = 0;
constexpr int Failed = 1;   // nothing written (import), or findings (check)
constexpr int Unusable = 2; // a wrong command line, or (check) a file that cannot be read

// The program whose settings hold the owner's name.
const QString Shelvex = QStringLiteral("Shelvex");

// "a, b or c".
QString listed(const QStringList &items)
{
    // Zero or one item takes the first branch, so back() is not called on an empty list. With two
    // items mid(0, 1) holds a single one, and the result is "a or b" without a comma.
    return items.size() < 2 ? items.join(QString())
                            : items.mid(0, items.size() - 1).join(QStringLiteral(", ")) +
                                  QStringLiteral(" or ") + items.back();
}

QString exportHelp()
{
    // The header row and the JSON shape are written out by hand here, so a change to what writeCsv
    // or writeJson puts out has to be made in this text too. Only the option lines come from
    // elsewhere.
    return QStringLiteral(
               "Usage: shelvex-tool [--data PATH] export [--format csv|json] [--to goodreads] [--bom] "
               "[FILE]\n"
               "\n"
               "Writes every book of the collection, in file order, to FILE, or to standard output\n"
               "when there is no FILE. CSV is RFC 4180 in UTF-8 with the header row\n"
               "Title,Author,Category,Volume,Edition,Copyright Date,Pages,ISBN,Publisher,Comments\n"
               "and a last column \"Shelvex export\", left empty, that marks the file as this tool's;\n"
               "JSON is an object {\"Shelvex export\": 1, \"books\": [...]} holding an array of objects\n"
               "with the same names as keys. The spaces that pad each field are left out, leading\n"
               "spaces are kept, and Comments keep their line breaks; import stores such a file's\n"
               "every character as written. The collection is only read.\n"
               "\n") +
           optionLines(Command::Export) +
           QStringLiteral("\n"
                          "Example: shelvex-tool export books.csv\n"
                          "\n"
                          "Exit codes: 0 exported, 1 the collection or FILE could not be read or written,\n"
                          "2 a wrong command line.\n");
}

QString importHelp()
{
    // arg() is applied to this first literal alone, before the option lines are added, so a
    // percent sign followed by a digit in the later text would stay as it is.
    return QStringLiteral(
               "Usage: shelvex-tool [--data PATH] import [--from SOURCE] [OPTIONS] FILE\n"
               "\n"
               "Adds the books of FILE after the books of the collection, or with --replace puts\n"
               "them in its place. FILE is this tool's export (CSV or JSON), any CSV whose columns\n"
               "are named as the fields (ignoring case), or the export of another catalogue program;\n"
               "the import says what it took FILE for. All or nothing: every book is checked first\n"
               "(Title, Author and Category present, each field within its width, characters\n"
               "Shelvex can store, no control characters, at most %1 books in all), and if any\n"
               "fails, each is named by its line and nothing is written. Every change is reported\n"
               "by line and field. The collection is replaced safely: a crash leaves the old\n"
               "collection or the new one. Nobody else may have the collection open meanwhile.\n"
               "\n")
               .arg(countText(MaxItems)) +
           optionLines(Command::Import) +
           QStringLiteral(
               "\n"
               "Line breaks in the Comments of a file not the tool's own are stored as Shelvex stores\n"
               "them (CR LF, two of the 255 characters).\n"
               "\n"
               "Example: shelvex-tool import --dry-run --unstorable transliterate library.csv\n"
               "\n"
               "Exit codes: 0 imported (or a dry run that would), 1 nothing written (the reasons are\n"
               "printed), 2 a wrong command line.\n");
}

QString checkHelp()
{
    return QStringLiteral(
        "Usage: shelvex-tool [--data PATH] check\n"
        "\n"
        "Reads the collection and reports its length and its count of books as Shelvex\n"
        "counts them, and any finding: a trailing part-record, books left marked by an\n"
        "interrupted delete of an older version, a leftover TempFile.Dat, fields holding\n"
        "control bytes or bytes Windows-1252 leaves undefined, more books than Shelvex\n"
        "keeps. Then the number of books in each category. The collection is only read.\n"
        "\n"
        "Example: shelvex-tool check\n"
        "\n"
        "Exit codes: 0 the file is sound, 1 it has findings, 2 it cannot be read (or a wrong\n"
        "command line).\n");
}

QString ownerHelp()
{
    return QStringLiteral(
        "Usage: shelvex-tool owner [NAME]\n"
        "\n"
        "Shows the owner's name, or sets it to NAME (put a name with spaces in quotes). It is\n"
        "your name, one setting for you rather than for a collection, printed on the labels\n"
        "and lists of every collection; Shelvex asks for it at its first start. A running\n"
        "Shelvex shows a new name from its next start. An empty NAME (\"\") prints none; a\n"
        "NAME that starts with \"-\" goes after \"--\" (shelvex-tool owner -- -NAME).\n"
        "\n"
        "Example: shelvex-tool owner \"Ada Reader\"\n"
        "\n"
        "Exit codes: 0 shown or set, 1 no name is set yet or the settings cannot be written,\n"
        "2 a wrong command line.\n");
}

QString historyHelp()
{
    // The limits named here (1,000 changes, 90 days, 2,730 changes, 4 MiB) are plain text, unlike
    // the book limit in importHelp, which is filled in from MaxItems. They have to be kept in step
    // with the history by hand.
    return QStringLiteral(
        "Usage: shelvex-tool [--data PATH] history [--since DATE] [--book TEXT]\n"
        "\n"
        "Lists the changes the collection's history keeps, newest first: the change's ID,\n"
        "when, who, what (added, changed, deleted, added by import, replaced by import), the\n"
        "book's number then, its Title and Author, and for a change the fields that differ.\n"
        "--since DATE shows the changes made from DATE on (2026-12-24, or 2026-12-24T18:30);\n"
        "--book TEXT those of books whose Title or Author holds TEXT, ignoring case. The\n"
        "history keeps the last 1,000 changes and older ones for 90 days, at most 2,730\n"
        "changes (4 MiB), in Shelvex.Jnl beside the collection. Nothing is written.\n"
        "\n"
        "Example: shelvex-tool history --book dune\n"
        "\n"
        "Exit codes: 0 listed, 1 the history cannot be read whole (of a damaged one, the\n"
        "changes it can still read are listed), 2 a wrong command line.\n");
}

QString restoreHelp()
{
    return QStringLiteral(
        "Usage: shelvex-tool [--data PATH] restore ID | restore --collection\n"
        "\n"
        "Brings back change ID of the history: a deleted book is added again at the end; a\n"
        "changed book gets its old values back, when it still holds what the change left\n"
        "(otherwise nothing is written and you are told what the book holds now); an added\n"
        "book is removed again, when it is unchanged. --collection puts back the collection\n"
        "that the newest import replaced, from Shelvex.Bak, keeping the one it replaces there\n"
        "in turn. Every restore is itself a change of the history, so it can be undone the\n"
        "same way. Nobody else may have the collection open meanwhile.\n"
        "\n"
        "Example: shelvex-tool restore 12\n"
        "\n"
        "Exit codes: 0 restored, 1 nothing changed (the reason is printed), 2 a wrong command\n"
        "line.\n");
}

// Holds what every command of one run needs. The file system and the streams belong to the caller:
// the class neither opens nor closes them, and they must outlive it.
class Tool
{
public:
    Tool(FileSystem &fs, std::FILE *out, std::FILE *err) : m_fs(fs), m_out(out), m_err(err) {}

    int run(const QStringList &arguments);

    // The commands, each with the checks of its own command line first.
    int exportBooks(const Options &o);
    int importBooks(const Options &o);
    int check(const Options &o);
    int owner(const Options &o);
    // Serves both history and restore, and tells them apart by o.command.
    int historyCommand(const Options &o);

private:
    // The tool:: qualifier is needed: a plain say would find this member and not the function of
    // the namespace. Messages go to m_err so that an export to standard output holds nothing but
    // the export.
    void say(const QString &text) { tool::say(m_err, text); }
    // Returns the exit code as well as printing, so that a command can refuse its command line
    // with a single return statement.
    int usage(const QString &problem)
    {
        say(problem);
        say(QStringLiteral("see: shelvex-tool --help"));
        return Unusable;
    }
    // "export takes one FILE, not 2".
    int tooManyWords(const Options &o)
    {
        return usage(QStringLiteral("%1 takes one FILE, not %2").arg(o.command).arg(o.words.size()));
    }

    // The data file's length, or -errno.
    qint64 sizeOf(const QString &path)
    {
        // A length is zero or more, so the sign alone tells an error from a size. Callers test for
        // -ENOENT first, because a missing file is an ordinary case, and treat other negative
        // values as failures.
        struct stat info;
        const int r = m_fs.stat(QFile::encodeName(path).constData(), &info);
        return r < 0 ? r : qint64(info.st_size);
    }
    // The collection's books, read by the store; `size` is the file's length (-ENOENT when
    // there is none). False, with the reason said, when they cannot be read.
    bool readCollection(DataStore &store, qint64 &size, std::vector<BookRecord> &books);
    // A TempFile.Dat without the data file: an older version's interrupted delete, or a thing
    // of that name that is no file of books (the store moves neither a link nor a directory).
    bool interruptedDelete(const CollectionFiles &files, qint64 dataSize)
    {
        // The length is tested first, so the temporary file is looked at only when the data file
        // is absent; another error, such as -EACCES, does not count as absent. lstat looks at the
        // name itself, so a link that points nowhere is noticed too.
        struct stat info;
        return dataSize == -ENOENT && m_fs.lstat(QFile::encodeName(files.temp).constData(), &info) == 0;
    }
    QString interruptedDeleteText(const CollectionFiles &files)
    {
        // Meant to be called once interruptedDelete has said yes. It looks again to choose the
        // wording: something other than a regular file gets the store's own reason for refusing
        // it, and a regular file gets the advice to start Shelvex.
        struct stat info;
        if (m_fs.lstat(QFile::encodeName(files.temp).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            const FileError refused = DataStore::notACollectionFile(files.temp, info);
            return refused.file + QStringLiteral(": ") + refused.reason;
        }
        return QStringLiteral("%1 holds a collection whose delete did not finish, and there is no %2 beside "
                              "it: start Shelvex once to restore it")
            .arg(files.temp, files.data);
    }

    // Borrowed by reference, and used for the store, the session and the direct stat calls alike,
    // so that one run sees one file system.
    FileSystem &m_fs;
    std::FILE *m_out;
    std::FILE *m_err;
};

// Each command: its help, and what runs it.
struct CommandEntry
{
    // Repeats the row's position in the table. Tool::run finds a row by index and does not read
    // this field; it is here for the check in inCommandOrder.
    Command command;
    QString (*help)();
    // A pointer to a member function, so it needs a Tool to be called on; Tool::run supplies
    // itself.
    int (Tool::*run)(const Options &o);
};
// Indexed by the value of Command, so the order of the rows matters. History and Restore share one
// method but keep separate help.
constexpr CommandEntry Commands[] = {
    {Command::Export, exportHelp, &Tool::exportBooks},
    {Command::Import, importHelp, &Tool::importBooks},
    {Command::Check, checkHelp, &Tool::check},
    {Command::History, historyHelp, &Tool::historyCommand},
    {Command::Restore, restoreHelp, &Tool::historyCommand},
    {Command::Owner, ownerHelp, &Tool::owner},
};
// Runs at compile time, in the static_assert below, so a misplaced row stops the build and does
// not run the wrong command.
constexpr bool inCommandOrder()
{
    // A table with too few rows fails here as well, because reading past the end of an array is
    // not allowed in a constant expression.
    for (int c = 0; c < CommandCount; ++c)
        if (Commands[c].command != Command(c))
            return false;
    // Catches surplus rows, which the loop does not reach.
    return std::size(Commands) == CommandCount;
}
static_assert(inCommandOrder(), "one entry for every command, in the order of Command");

Format formatOf(const Options &o)
{
    // An explicit --format wins over the file's ending, which counts only when no format was
    // given. So books.JSON alone means JSON, while --format csv with books.json means CSV.
    if (o.format == QLatin1String("json") ||
        (o.format.isEmpty() && o.file().endsWith(QLatin1String(".json"), Qt::CaseInsensitive)))
        return Format::Json;
    return Format::Csv;
}

CollectionFiles filesOf(const Options &o)
{
    // Without --data the default-constructed set of names is used; with it, the temporary file and
    // the others are derived from the given path, so that they belong to the same collection.
    return o.data.isEmpty() ? CollectionFiles() : CollectionFiles::forDataFile(o.data);
}

// Call it only when size is not a multiple of RecordLength; otherwise it would report a
// part-record of 0 bytes.
QString partRecordText(const QString &file, qint64 size)
{
    // countOf may or may not count the trailing part, and the comparison below finds out which.
    // Take two whole records and r bytes more: a count of 3 covers more bytes than the file has,
    // so the part is book 3 and lacks RecordLength - r bytes; a count of 2 does not, so the part
    // is no book. The product is taken in qint64 because it could overflow an int.
    const int rest = int(size % RecordLength);
    const int count = DataStore::countOf(size);
    if (qint64(count) * RecordLength > size)
        return QStringLiteral(
                   "%1 ends in a part-record of %2 bytes: Shelvex counts it as book %3 and reads its "
                   "missing %4 bytes as spaces")
            .arg(file)
            .arg(rest)
            .arg(count)
            .arg(RecordLength - rest);
    return QStringLiteral("%1 ends in a part-record of %2 bytes: Shelvex does not count it as a book")
        .arg(file)
        .arg(rest);
}

bool isMarked(const BookRecord &book)
{
    // The marker is padded to the full width of the title and compared with the whole field, so a
    // title that merely begins with the marker does not match.
    return book.Title.text() == QString::fromLatin1(DeleteMarker).leftJustified(BookRecord::TitleWidth);
}

// What check finds in the books themselves (a write cut short, the marks of an older version's
// delete, odd bytes), into `findings`; and how many books each category holds.
std::map<QString, int> lookAtBooks(const std::vector<BookRecord> &books, QStringList &findings)
{
    // Only the end of the last book's Comments is tested. The empty() test has to come first,
    // since back() on an empty vector is undefined.
    const bool cutShort = !books.empty() && books.back().Comments.text().endsWith(QChar(0));
    if (cutShort)
        findings << QStringLiteral("book %1 ends in NUL bytes: a write cut short (a crash or a power cut "
                                   "while it was saved); check the book and save it again")
                        .arg(books.size());
    // Keyed by the exact text, so "Sf" and "sf" are counted apart. Books with a blank category
    // gather under the empty key.
    std::map<QString, int> categories;
    for (size_t b = 0; b < books.size(); ++b) {
        if (isMarked(books[b]))
            findings << QStringLiteral(
                            "book %1 has the title \"%2\": an interrupted delete of an older "
                            "version marked it so, and it is kept as a book; delete it if it should go")
                            .arg(b + 1)
                            .arg(QLatin1String(DeleteMarker));
        // The NUL bytes of a write cut short are said once, above, not byte by byte.
        const bool lastCutShort = cutShort && b + 1 == books.size();
        // Only NUL characters are passed over, and only in a last book that was cut short. Another
        // odd character in that book is still reported, and so is a NUL in an earlier book.
        for (const OddCharacter &odd : oddCharacters(books[b]))
            if (!(lastCutShort && odd.character.isNull()))
                findings << QStringLiteral("book %1: %2").arg(b + 1).arg(describe(odd));
        // The padding is taken off so that the name can be printed and tested for being empty. A
        // category met for the first time starts from 0.
        ++categories[withoutPad(books[b].Category)];
    }
    return categories;
}

// "Books per category:" and a line for each, in their order ignoring case; none without books.
QString categoriesText(const std::map<QString, int> &categories)
{
    if (categories.empty())
        return {};
    // The map orders its keys by character code, which puts "Sf" before "art". They are copied out
    // because a map's order cannot be changed in place.
    std::vector<std::pair<QString, int>> sorted(categories.begin(), categories.end());
    // The stable sort keeps the map's order for names that differ in case alone, so the output is
    // the same on each run: "Sf", "art", "sf" becomes "art", "Sf", "sf".
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QString text = QStringLiteral("Books per category:\n");
    // The count is right-aligned in six places. The name is filled in last, so a category that
    // itself holds "%1" is printed as it stands. terminalText is applied because the name comes
    // from the data file.
    for (const auto &[name, n] : sorted)
        text += QStringLiteral("%1  %2\n")
                    .arg(n, 6)
                    .arg(name.isEmpty() ? QStringLiteral("(none)") : rt::terminalText(name));
    return text;
}

// Gathers the import's settings from the parsed options without checking them; importBooks has by
// then made sure that there is exactly one FILE.
ImportRequest importRequestOf(const Options &o)
{
    ImportRequest request;
    request.file = o.file();
    request.choices.read = o.read;
    // Has to follow the line above, which copies the whole of o.read and would overwrite it. The
    // format is settled by formatOf, so import and export judge a file's ending by the same rule.
    request.choices.read.json = formatOf(o) == Format::Json;
    // Filled by position, so the order here must match the order the type expects; swapping two
    // values of one type would still compile.
    request.choices.options = {o.truncate, o.unstorable, o.defaultCategory, o.defaultAuthor};
    request.choices.skipDuplicates = o.skipDuplicates;
    // There is no separate switch for this: naming something in skipBad is what turns it on.
    request.choices.keepRefused = !o.skipBad.isEmpty();
    request.choices.replace = o.replace;
    request.skipBad = o.skipBad;
    request.report = o.report;
    request.dryRun = o.dryRun;
    request.given = o;
    return request;
}

} // namespace

QString generalHelp()
{
    const QString help =
        QStringLiteral("Usage: shelvex-tool [--data PATH] COMMAND [OPTIONS] [FILE]\n"
                       "\n"
                       "Exports, imports and checks a Shelvex collection, and gets back a book changed or\n"
                       "deleted by mistake: Shelvex.Dat in the current folder, or the data file PATH (its\n"
                       "temporary file TempFile.Dat is then made beside it).\n"
                       "\n"
                       "Commands:\n"
                       "  export [--format csv|json] [--to goodreads] [--bom] [FILE]\n"
                       "      Writes every book to FILE, or to standard output.\n"
                       "      Example: shelvex-tool export books.csv\n"
                       "  import [--from SOURCE] [--dry-run] [--replace] [OPTIONS] FILE\n"
                       "%1"
                       "      Example: shelvex-tool import --replace books.csv\n"
                       "  check\n"
                       "      Says whether the data file is sound, and how many books each category holds.\n"
                       "      Example: shelvex-tool check\n"
                       "  history [--since DATE] [--book TEXT]\n"
                       "      Lists the changes kept in the collection's history, newest first.\n"
                       "      Example: shelvex-tool history --since 2026-12-24\n"
                       "  restore ID | restore --collection\n"
                       "      Brings back a deleted or changed book, or the collection an import replaced.\n"
                       "      Example: shelvex-tool restore 12\n"
                       "  owner [NAME]\n"
                       "      Shows your name as labels and lists print it, or changes it to NAME.\n"
                       "      Example: shelvex-tool owner \"Ada Reader\"\n"
                       "\n"
                       "The format is CSV unless FILE ends in .json or --format says otherwise.\n"
                       "shelvex-tool COMMAND --help tells more about a command and its exit codes.\n");
    // The programs are listed from programsRead(), so a newly supported one appears here without a
    // change to this text.
    const QString import =
        QStringLiteral(
            "Adds the books of FILE (this tool's export, or %1) to the collection, or with --replace "
            "replaces it with them; all or nothing.")
            .arg(listed(programsRead()));
    // The "%1" in the help has no line break after it, so the text from helpLines has to end with
    // one, or the example line would run on from it.
    return help.arg(helpLines(QStringLiteral("      "), import));
}

int run(const QStringList &arguments, FileSystem &fs, std::FILE *out, std::FILE *err)
{
    return Tool(fs, out, err).run(arguments);
}

// The order of the checks decides what the user sees. An unknown command is refused even when help
// is asked for, help comes before the complaint about a missing command, and it also comes before
// misplaced options, so "check --help" prints its help whatever other options were parsed.
int Tool::run(const QStringList &arguments)
{
    Options o;
    if (const auto problem = parseArguments(arguments, o))
        return usage(*problem);
    // Empty both when no command was given and when the word is not a command; the test below
    // separates the two by looking at o.command.
    const std::optional<Command> command = commandNamed(o.command);
    if (!o.command.isEmpty() && !command)
        return usage(
            QStringLiteral("unknown command %1 (the commands are %2)").arg(o.command, commandNames("and")));
    // The index is in range and finds the right row because the static_assert holds the table to
    // the order of Command. A null entry means that no command was given.
    const CommandEntry *entry = command ? &Commands[int(*command)] : nullptr;
    if (o.help) {
        print(m_out, entry ? entry->help() : generalHelp());
        return Done;
    }
    if (!entry)
        return usage(QStringLiteral("no command given (%1)").arg(commandNames("or")));
    // Dereferencing command is allowed here: a non-null entry exists only when it holds a value.
    if (const auto misplaced = misplacedOption(o, *command))
        return usage(*misplaced);
    return (this->*entry->run)(o);
}

int Tool::owner(const Options &o)
{
    // The name is kept in a settings file, not in a collection, so --data would suggest a choice
    // that does not exist.
    if (!o.data.isEmpty() || !o.format.isEmpty())
        return usage(QStringLiteral("owner takes no --data or --format: the name is yours, the same on "
                                    "every collection"));
    if (o.words.size() > 1)
        return usage(QStringLiteral("owner takes one NAME, not %1; put a name with spaces in quotes")
                         .arg(o.words.size()));
    // Tests the number of words, not the text: owner "" has one word, which is empty, and must go
    // on to set an empty name, not show the present one.
    if (o.words.isEmpty()) {
        // An empty optional means that no name was ever stored. A name stored as empty is a value,
        // is printed as such and returns Done.
        const auto name = storedOwnerName(Shelvex);
        if (!name) {
            say(QStringLiteral("no owner's name is set yet: Shelvex asks for it at its next start, or set it "
                               "with: shelvex-tool owner NAME"));
            return Failed;
        }
        print(m_out, rt::terminalText(*name) + u'\n'); // the settings file is anybody's text
        return Done;
    }
    // The control category takes in line breaks and tabs. An empty name has no characters to test
    // and passes.
    for (QChar c : o.file())
        if (c.category() == QChar::Other_Control)
            return usage(QStringLiteral("a name is one line of text, without control characters"));
    // The message below quotes the value handed back by storeOwnerName, not the argument, so the
    // user sees the name as the store reports it.
    const auto stored = storeOwnerName(Shelvex, o.file());
    if (!stored) {
        say(QStringLiteral("cannot write %1; the owner's name is as it was").arg(ownerSettingsFile(Shelvex)));
        return Failed;
    }
    say(stored->isEmpty() ? QStringLiteral("the owner's name is now empty: labels and lists print none")
                          : QStringLiteral("the owner's name is now \"%1\"").arg(*stored));
    return Done;
}

// A missing file and an empty one both give true with no books, so a caller that must tell them
// apart looks at size: -ENOENT or 0. The store must have been opened by the caller first.
bool Tool::readCollection(DataStore &store, qint64 &size, std::vector<BookRecord> &books)
{
    books.clear();
    const QString &file = store.files().data;
    size = sizeOf(file);
    if (size == -ENOENT)
        return true;
    if (size < 0) {
        // sizeOf gives the error negated, so the sign is turned back for strerror.
        say(QStringLiteral("cannot read %1: %2")
                .arg(file, QString::fromLocal8Bit(std::strerror(int(-size)))));
        return false;
    }
    // An empty file is not opened: closing it would delete it, and export and check only
    // read. One that holds bytes but no whole book the store refuses as damaged.
    if (size == 0)
        return true;
    if (auto error = store.ReadAllRecords(books)) {
        say(error->message());
        return false;
    }
    // Says the recovery text only for a store that is read-only. importBooks says it itself in the
    // other cases, and the two conditions exclude each other, so an import does not print it
    // twice.
    if (!store.recovery().isEmpty() && store.readOnly())
        say(store.recovery());
    return true;
}

// Reads everything, builds the whole output in memory and only then writes, so a collection that
// cannot be read leaves FILE untouched.
int Tool::exportBooks(const Options &o)
{
    if (o.words.size() > 1)
        return tooManyWords(o);
    if (o.toGoodreads && o.format == QLatin1String("json"))
        return usage(QStringLiteral("--to goodreads writes CSV, not JSON"));
    // Has to outlive the files reference taken below, which belongs to it.
    DataStore store(m_fs, filesOf(o));
    store.ReadCollection();
    const CollectionFiles &files = store.files();
    qint64 size = 0;
    std::vector<BookRecord> books;
    if (!readCollection(store, size, books))
        return Failed;
    // Has to come before the missing file is taken for an empty collection: otherwise an
    // unfinished delete would be exported as no books, perhaps over an earlier good export.
    if (interruptedDelete(files, size)) {
        say(interruptedDeleteText(files) + QStringLiteral("; nothing exported"));
        return Failed;
    }
    // A missing collection is only mentioned, not refused: the export goes on with no rows and
    // returns Done.
    if (size == -ENOENT)
        say(QStringLiteral("there is no %1: the collection is empty").arg(files.data));
    else if (size % RecordLength != 0)
        say(partRecordText(files.data, size) + QStringLiteral("; exported as Shelvex reads it"));

    std::vector<QStringList> rows;
    rows.reserve(books.size());
    for (size_t b = 0; b < books.size(); ++b) {
        // Odd characters are reported but do not stop the export. The code is shown with at least
        // four digits: character 0x1F gives "1f", then "1F", then "001F".
        for (const OddCharacter &odd : oddCharacters(books[b]))
            say(QStringLiteral("book %1: %2; exported as the character U+%3, which only an import of this "
                               "export stores")
                    .arg(b + 1)
                    .arg(describe(odd))
                    .arg(QString::number(odd.character.unicode(), 16).toUpper().rightJustified(4, u'0')));
        rows.push_back(exportFields(books[b]));
    }
    // The Goodreads test comes first because the check above refuses only an explicit --format
    // json. With --to goodreads and a FILE named books.json, formatOf would say JSON, yet CSV is
    // written.
    QByteArray bytes = o.toGoodreads                 ? writeGoodreads(rows)
                       : formatOf(o) == Format::Json ? writeJson(rows)
                                                     : writeCsv(rows);
    // These three bytes are the UTF-8 byte order mark, which tells some programs how to read the
    // text.
    if (o.bom)
        bytes.prepend("\xEF\xBB\xBF");

    if (o.file().isEmpty() || o.file() == QLatin1String("-")) {
        // The flush is part of the test because fwrite may only fill a buffer; a full disk or a
        // closed pipe can show up first when the buffer is written out.
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) != size_t(bytes.size()) ||
            std::fflush(m_out) != 0) {
            say(QStringLiteral("cannot write to standard output: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return Failed;
        }
        return Done;
    }
    // Written whole or not at all: a failed export leaves an earlier FILE as it was.
    if (const auto error = writeWhole(m_fs, o.file(), bytes)) {
        say(QStringLiteral("cannot write %1: %2; nothing was written").arg(o.file(), *error));
        return Failed;
    }
    say(QStringLiteral("exported %1 to %2").arg(booksText(qsizetype(books.size())), o.file()));
    return Done;
}

// The steps depend on their order: the collection is opened, its books are read, the room they
// leave limits the reading of FILE, and planAndWrite gets the session while it is still open.
// Returning early at any step before that leaves the writing undone.
int Tool::importBooks(const Options &o)
{
    if (o.words.size() > 1)
        return tooManyWords(o);
    if (o.file().isEmpty())
        return usage(QStringLiteral("import needs the FILE to import"));
    ImportCommand command(m_fs, m_err, importRequestOf(o));
    // Asked before the session exists, so a refusal here comes before the collection is opened.
    if (!command.refusedFileFree())
        return Failed;
    // The collection is ours from here to the end: no program changes it meanwhile. A dry run
    // only reads, as export does.
    CollectionSession session(m_fs, filesOf(o));
    DataStore &store = session.store();
    // Only a real import opens the session for writing. A store that is read-only after that
    // cannot take the books, so the import stops before FILE is read.
    if (!o.dryRun) {
        session.open(Program);
        if (const MaybeError &busy = store.readOnly()) {
            say(busy->message());
            // The advice to close the other program is given only when the lock names a holder; a
            // store that is read-only for another reason gets the plain sentence.
            say(store.lock().holder()
                    ? QStringLiteral(
                          "nothing was written; close the program that has the collection open and try again")
                    : QStringLiteral("nothing was written"));
            return Failed;
        }
    } else {
        session.read();
    }
    // Completed; or pending, for a dry run (whose reading of the collection says so, unless
    // --replace leaves the collection unread).
    if (!store.recovery().isEmpty() && (!store.readOnly() || o.replace))
        say(store.recovery());
    // The collection's books first: the file is read no further than the room they leave.
    const CollectionFiles &files = store.files();
    std::vector<BookRecord> books;
    qint64 size = 0;
    // With --replace the old books do not matter, so they are not read and books stays empty,
    // which leaves room for the full MaxItems. The size is still needed, for the interruptedDelete
    // test below.
    if (!o.replace) {
        if (!readCollection(store, size, books))
            return Failed;
    } else {
        size = sizeOf(files.data);
    }
    // A collection three books short of MaxItems gives a room of 3. One already over the limit
    // would give a negative number, which max turns into 0.
    if (!command.read(std::max<qsizetype>(0, MaxItems - qsizetype(books.size()))))
        return Failed;
    // Unlike an export, an import is not refused here: the text, empty when there is nothing to
    // tell, is passed on and planAndWrite deals with it.
    const QString interrupted = interruptedDelete(files, size) ? interruptedDeleteText(files) : QString();
    return command.planAndWrite(session, books, interrupted);
}

// Checks the words and converts them to typed values before the history is touched, so a mistyped
// date or ID ends as a wrong command line with exit code 2.
int Tool::historyCommand(const Options &o)
{
    HistoryOptions h;
    h.files = filesOf(o);
    if (!o.format.isEmpty())
        return usage(QStringLiteral("%1 takes no --format").arg(o.command));
    if (o.command == QLatin1String("history")) {
        if (!o.words.isEmpty())
            return usage(QStringLiteral("history takes no FILE; --data PATH names the data file"));
        // The option's text and its parsed value are both optional. A missing --since leaves
        // h.since as it was, while one that cannot be parsed is refused and does not list
        // everything.
        if (o.since) {
            h.since = parseSince(*o.since);
            if (!h.since)
                return usage(QStringLiteral("--since %1 is not a DATE (2026-12-24, or 2026-12-24T18:30)")
                                 .arg(*o.since));
        }
        h.book = o.book.value_or(QString());
        return listHistory(m_fs, h, m_out, m_err);
    }
    h.collection = o.collection;
    // The two forms exclude each other: with --collection any word is too many, and without it
    // there must be exactly one.
    if (o.collection ? !o.words.isEmpty() : o.words.size() != 1)
        return usage(o.collection
                         ? QStringLiteral("restore --collection takes no ID")
                         : QStringLiteral("restore needs the ID of one change (see: shelvex-tool history), "
                                          "or --collection"));
    if (!o.collection) {
        // parseId answers 0 for text that is no ID, so 0 cannot serve as the ID of a change.
        h.id = parseId(o.words.front());
        if (h.id == 0)
            return usage(QStringLiteral("%1 is not the ID of a change (see: shelvex-tool history)")
                             .arg(o.words.front()));
    }
    return restoreChange(m_fs, h, m_out, m_err);
}

// The exit code separates two kinds of bad news: Unusable when there is nothing that can be
// examined, Failed when the file was examined and something was found. Findings go to m_out as the
// report, and reading errors to m_err.
int Tool::check(const Options &o)
{
    if (o.words.size() > 1)
        return tooManyWords(o);
    // FILE is refused because the data file is named by --data; a path given as a plain word would
    // otherwise be ignored and the default collection checked in its place.
    if (!o.format.isEmpty() || !o.file().isEmpty())
        return usage(QStringLiteral("check takes no FILE and no --format; --data PATH names the data file"));
    DataStore store(m_fs, filesOf(o));
    store.ReadCollection();
    const CollectionFiles &files = store.files();
    QStringList findings;
    const qint64 size = sizeOf(files.data);
    const qint64 tempSize = sizeOf(files.temp);
    if (size == -ENOENT) {
        // A temporary file without its data file is something found, so it is reported and gives
        // Failed. With neither present there is nothing to check, and the result is Unusable.
        if (interruptedDelete(files, size)) {
            print(m_out,
                  QStringLiteral("Finding: %1.\n").arg(rt::terminalText(interruptedDeleteText(files))));
            return Failed;
        }
        say(QStringLiteral("there is no %1 to check").arg(files.data));
        return Unusable;
    }
    if (size < 0) {
        say(QStringLiteral("cannot read %1: %2")
                .arg(files.data, QString::fromLocal8Bit(std::strerror(int(-size)))));
        return Unusable;
    }

    const int count = DataStore::countOf(size);
    // A negative count marks a file too long to be counted. It has to be dealt with before the
    // count is used below for reading and for the findings.
    if (count < 0) {
        print(m_out, QStringLiteral("%1: %2 bytes.\nFinding: it holds more records than Shelvex can count "
                                    "(%3); Shelvex refuses it.\n")
                         .arg(files.data)
                         .arg(size)
                         .arg(countText(MaxCount)));
        return Failed;
    }
    std::vector<BookRecord> books;
    // A file that holds bytes but counts as no book is not read: the store would refuse it, and
    // check would end as Unusable and not report the finding below.
    if (count > 0) {
        if (auto error = store.ReadAllRecords(books)) {
            say(error->message());
            return Unusable;
        }
    }

    print(m_out, QStringLiteral("%1: %2 bytes, %3 by Shelvex's count.\n")
                     .arg(files.data)
                     .arg(size)
                     .arg(booksText(count)));
    if (size == 0)
        findings << QStringLiteral("the file is empty; Shelvex deletes it the next time it opens it");
    else if (count == 0)
        findings << QStringLiteral(
            "it holds less than one book: Shelvex takes it as damaged, lists nothing and "
            "leaves it as it is");
    // Can add to the finding above. A file shorter than one book whose count is 0 gets both: that
    // it holds less than one book, and that its part-record is not counted.
    if (size % RecordLength != 0)
        findings << partRecordText(files.data, size);
    if (count > MaxItems)
        findings << QStringLiteral("%1 are more than the %2 Shelvex keeps; it allows no more adding")
                        .arg(booksText(count))
                        .arg(MaxItems);
    // This point is reached only when the data file exists, so the temporary file is a leftover
    // beside it and not the only copy. A negative value means that it is absent or could not be
    // looked at.
    if (tempSize >= 0)
        findings << QStringLiteral("%1 is left over beside %2: a partial copy, which the next delete removes")
                        .arg(files.temp, files.data);
    // The last character is cut off because the loop that prints the findings ends each with a
    // full stop of its own.
    if (!store.recovery().isEmpty())
        findings << store.recovery().chopped(1); // the books above are read as it will leave them
    // Called after the findings about the file as a whole, so those are printed before the ones
    // about single books. When nothing was read, it adds nothing and categoriesText gives an empty
    // text.
    const std::map<QString, int> categories = lookAtBooks(books, findings);

    // A finding may quote file names or characters from the books, so each passes through
    // terminalText before it is printed.
    for (const QString &f : findings)
        print(m_out, QStringLiteral("Finding: %1.\n").arg(rt::terminalText(f)));
    print(m_out, categoriesText(categories));
    print(m_out, findings.isEmpty()     ? QStringLiteral("Sound: no findings.\n")
                 : findings.size() == 1 ? QStringLiteral("1 finding.\n")
                                        : QStringLiteral("%1 findings.\n").arg(findings.size()));
    return findings.isEmpty() ? Done : Failed;
}

} // namespace shelvex::tool
