#include "ShelvexTool.h"

#include "BookRows.h"
#include "DataStore.h"
#include "ChangeHistory.h"
#include "FileFormats.h"
#include "HistoryCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace shelvex::tool {

namespace {

// Exit codes.
constexpr int Done = 0;
constexpr int Failed = 1;   // nothing written (import), or findings (check)
constexpr int Unusable = 2; // a wrong command line, or (check) a file that cannot be read

const QString Program = QStringLiteral("shelvex-tool");

QString exportHelp()
{
    return QStringLiteral(
        "Usage: shelvex-tool [--data PATH] export [--format csv|json] [FILE]\n"
        "\n"
        "Writes every book of the collection, in file order, to FILE, or to standard output\n"
        "when there is no FILE. CSV is RFC 4180 in UTF-8 with the header row\n"
        "Title,Author,Category,Volume,Edition,Copyright Date,Pages,ISBN,Publisher,Comments;\n"
        "JSON is an array of objects with the same names as keys. The spaces that pad each\n"
        "field are left out, leading spaces are kept, and Comments keep their line breaks.\n"
        "The collection is only read.\n"
        "\n"
        "Example: shelvex-tool export books.csv\n"
        "\n"
        "Exit codes: 0 exported, 1 the collection or FILE could not be read or written,\n"
        "2 a wrong command line.\n");
}

QString importHelp()
{
    return QStringLiteral(
        "Usage: shelvex-tool [--data PATH] import [--format csv|json] [--replace] [--truncate] FILE\n"
        "\n"
        "Adds the books of FILE (CSV or JSON, as export writes them) after the books of the\n"
        "collection, or with --replace puts them in its place. Column names are matched\n"
        "ignoring case; Title, Author and Category are needed, other columns may be missing.\n"
        "All or nothing: every book is checked first (Title, Author and Category present,\n"
        "each field within its width, characters Shelvex can store, no control characters,\n"
        "at most 32,000 books in all), and if any fails, each is named by its line and\n"
        "nothing is written. --truncate cuts fields that are too long to their width and\n"
        "says how many. Line breaks in Comments are stored as Shelvex stores them (CR LF,\n"
        "two of the 255 characters). The collection is replaced safely: a crash leaves the\n"
        "old collection or the new one. Nobody else may have the collection open meanwhile.\n"
        "\n"
        "Example: shelvex-tool import --replace books.csv\n"
        "\n"
        "Exit codes: 0 imported, 1 nothing written (the reasons are printed), 2 a wrong\n"
        "command line.\n");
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

QString historyHelp()
{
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
        "Exit codes: 0 listed, 1 the history cannot be read, 2 a wrong command line.\n");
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

struct Options
{
    QString command;
    QString data;
    QString file;
    QString format; // empty: from FILE's name
    bool replace = false;
    bool truncate = false;
    bool help = false;
    std::optional<QString> since, book; // history
    bool collection = false;            // restore
};

class Tool
{
public:
    Tool(FileSystem &fs, std::FILE *out, std::FILE *err) : m_fs(fs), m_out(out), m_err(err) {}

    int run(const QStringList &arguments);

private:
    int exportBooks(const Options &o);
    int importBooks(const Options &o);
    int check(const Options &o);
    int historyCommand(const Options &o, const QStringList &arguments);

    // "shelvex-tool: text" on the error stream.
    void say(const QString &text) { print(m_err, Program + QStringLiteral(": ") + text + u'\n'); }
    static void print(std::FILE *to, const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    }
    int usage(const QString &problem)
    {
        say(problem);
        say(QStringLiteral("see: shelvex-tool --help"));
        return Unusable;
    }

    // The data file's length, or -errno.
    qint64 sizeOf(const QString &path)
    {
        struct stat info;
        const int r = m_fs.stat(QFile::encodeName(path).constData(), &info);
        return r < 0 ? r : qint64(info.st_size);
    }
    // The collection's books, read by the store; `size` is the file's length (-ENOENT when
    // there is none). False, with the reason said, when they cannot be read.
    bool readCollection(DataStore &store, qint64 &size, std::vector<BookRecord> &books);
    // A TempFile.Dat without the data file: an older version's interrupted delete.
    bool interruptedDelete(const CollectionFiles &files, qint64 dataSize)
    {
        return dataSize == -ENOENT && sizeOf(files.temp) >= 0;
    }
    QString interruptedDeleteText(const CollectionFiles &files) const
    {
        return QStringLiteral("%1 holds a collection whose delete did not finish, and there is no %2 beside "
                              "it: start Shelvex once to restore it")
            .arg(files.temp, files.data);
    }

    FileSystem &m_fs;
    std::FILE *m_out;
    std::FILE *m_err;
};

Format formatOf(const Options &o)
{
    if (o.format == QLatin1String("json") ||
        (o.format.isEmpty() && o.file.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)))
        return Format::Json;
    return Format::Csv;
}

CollectionFiles filesOf(const Options &o)
{
    return o.data.isEmpty() ? CollectionFiles() : CollectionFiles::forDataFile(o.data);
}

QString partRecordText(const QString &file, qint64 size)
{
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

QString booksText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 book") : QStringLiteral("%1 books").arg(n);
}

bool isMarked(const BookRecord &book)
{
    return book.Title.text() == QString::fromLatin1(DeleteMarker).leftJustified(BookRecord::TitleWidth);
}

} // namespace

QString generalHelp()
{
    return QStringLiteral(
        "Usage: shelvex-tool [--data PATH] COMMAND [OPTIONS] [FILE]\n"
        "\n"
        "Exports, imports and checks a Shelvex collection, and gets back a book changed or\n"
        "deleted by mistake: Shelvex.Dat in the current folder, or the data file PATH (its\n"
        "temporary file TempFile.Dat is then made beside it).\n"
        "\n"
        "Commands:\n"
        "  export [--format csv|json] [FILE]\n"
        "      Writes every book to FILE, or to standard output.\n"
        "      Example: shelvex-tool export books.csv\n"
        "  import [--format csv|json] [--replace] [--truncate] FILE\n"
        "      Adds the books of FILE to the collection, or with --replace replaces it with\n"
        "      them; all or nothing.\n"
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
        "\n"
        "The format is CSV unless FILE ends in .json or --format says otherwise.\n"
        "shelvex-tool COMMAND --help tells more about a command and its exit codes.\n");
}

int run(const QStringList &arguments, FileSystem &fs, std::FILE *out, std::FILE *err)
{
    return Tool(fs, out, err).run(arguments);
}

int Tool::run(const QStringList &arguments)
{
    Options o;
    QStringList files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        auto value = [&](const QString &name, QString &into) {
            if (a.startsWith(name + u'=')) {
                into = a.mid(name.size() + 1);
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            into = arguments[++i];
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--data") || a.startsWith(QLatin1String("--data="))) {
            if (!value(QStringLiteral("--data"), o.data) || o.data.isEmpty())
                return usage(QStringLiteral("--data needs the path of a data file"));
        } else if (a == QLatin1String("--format") || a.startsWith(QLatin1String("--format="))) {
            if (!value(QStringLiteral("--format"), o.format) ||
                (o.format != QLatin1String("csv") && o.format != QLatin1String("json")))
                return usage(QStringLiteral("--format is csv or json"));
        } else if (a == QLatin1String("--since") || a.startsWith(QLatin1String("--since="))) {
            if (!value(QStringLiteral("--since"), o.since.emplace()))
                return usage(QStringLiteral("--since needs a DATE (2026-12-24, or 2026-12-24T18:30)"));
        } else if (a == QLatin1String("--book") || a.startsWith(QLatin1String("--book="))) {
            if (!value(QStringLiteral("--book"), o.book.emplace()) || o.book->isEmpty())
                return usage(QStringLiteral("--book needs the TEXT to look for in Title and Author"));
        } else if (a == QLatin1String("--collection")) {
            o.collection = true;
        } else if (a == QLatin1String("--replace")) {
            o.replace = true;
        } else if (a == QLatin1String("--truncate")) {
            o.truncate = true;
        } else if (a.startsWith(u'-') && a != QLatin1String("-")) {
            return usage(QStringLiteral("unknown option %1").arg(a));
        } else if (o.command.isEmpty()) {
            o.command = a;
        } else {
            files << a;
        }
    }

    const QStringList commands = {QStringLiteral("export"), QStringLiteral("import"), QStringLiteral("check"),
                                  QStringLiteral("history"), QStringLiteral("restore")};
    if (!o.command.isEmpty() && !commands.contains(o.command))
        return usage(
            QStringLiteral("unknown command %1 (the commands are export, import, check, history and restore)")
                .arg(o.command));
    if (o.help) {
        print(m_out, o.command == QLatin1String("export")   ? exportHelp()
                     : o.command == QLatin1String("import") ? importHelp()
                     : o.command == QLatin1String("check")   ? checkHelp()
                     : o.command == QLatin1String("history") ? historyHelp()
                     : o.command == QLatin1String("restore") ? restoreHelp()
                                                             : generalHelp());
        return Done;
    }
    if (o.command.isEmpty())
        return usage(QStringLiteral("no command given (export, import, check, history or restore)"));
    if ((o.since || o.book) && o.command != QLatin1String("history"))
        return usage(QStringLiteral("%1 is an option of history only").arg(o.since ? "--since" : "--book"));
    if (o.collection && o.command != QLatin1String("restore"))
        return usage(QStringLiteral("--collection is an option of restore only"));
    if ((o.replace || o.truncate) && o.command != QLatin1String("import"))
        return usage(
            QStringLiteral("%1 is an option of import only").arg(o.replace ? "--replace" : "--truncate"));
    if (o.command == QLatin1String("history") || o.command == QLatin1String("restore"))
        return historyCommand(o, files);
    if (files.size() > 1)
        return usage(QStringLiteral("%1 takes one FILE, not %2").arg(o.command).arg(files.size()));
    o.file = files.value(0);
    if (o.command == QLatin1String("check") && (!o.format.isEmpty() || !o.file.isEmpty()))
        return usage(QStringLiteral("check takes no FILE and no --format; --data PATH names the data file"));
    if (o.command == QLatin1String("import") && o.file.isEmpty())
        return usage(QStringLiteral("import needs the FILE to import"));

    if (o.command == QLatin1String("export"))
        return exportBooks(o);
    if (o.command == QLatin1String("import"))
        return importBooks(o);
    return check(o);
}

bool Tool::readCollection(DataStore &store, qint64 &size, std::vector<BookRecord> &books)
{
    books.clear();
    const QString &file = store.files().data;
    size = sizeOf(file);
    if (size == -ENOENT)
        return true;
    if (size < 0) {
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
    return true;
}

int Tool::exportBooks(const Options &o)
{
    DataStore store(m_fs, filesOf(o));
    const CollectionFiles &files = store.files();
    qint64 size = 0;
    std::vector<BookRecord> books;
    if (!readCollection(store, size, books))
        return Failed;
    if (interruptedDelete(files, size)) {
        say(interruptedDeleteText(files) + QStringLiteral("; nothing exported"));
        return Failed;
    }
    if (size == -ENOENT)
        say(QStringLiteral("there is no %1: the collection is empty").arg(files.data));
    else if (size % RecordLength != 0)
        say(partRecordText(files.data, size) + QStringLiteral("; exported as Shelvex reads it"));

    std::vector<QStringList> rows;
    rows.reserve(books.size());
    for (size_t b = 0; b < books.size(); ++b) {
        for (const OddCharacter &odd : oddCharacters(books[b]))
            say(QStringLiteral("book %1: %2; exported as the character U+%3, which import refuses")
                    .arg(b + 1)
                    .arg(describe(odd))
                    .arg(QString::number(odd.character.unicode(), 16).toUpper().rightJustified(4, u'0')));
        rows.push_back(exportFields(books[b]));
    }
    const QByteArray bytes = formatOf(o) == Format::Json ? writeJson(rows) : writeCsv(rows);

    if (o.file.isEmpty() || o.file == QLatin1String("-")) {
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) != size_t(bytes.size()) ||
            std::fflush(m_out) != 0) {
            say(QStringLiteral("cannot write to standard output: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return Failed;
        }
        return Done;
    }
    // Written whole or not at all: a failed export leaves an earlier FILE as it was.
    QSaveFile target(o.file);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit()) {
        say(QStringLiteral("cannot write %1: %2").arg(o.file, target.errorString()));
        return Failed;
    }
    say(QStringLiteral("exported %1 to %2").arg(booksText(qsizetype(books.size())), o.file));
    return Done;
}

int Tool::importBooks(const Options &o)
{
    // The collection is ours from here to the end: no program changes it meanwhile.
    DataStore store(m_fs, filesOf(o));
    ChangeHistory history(m_fs, store);
    store.setHistory(&history);
    store.OpenCollection(Program);
    if (const MaybeError &busy = store.readOnly()) {
        say(busy->message());
        say(QStringLiteral(
            "nothing was written; close the program that has the collection open and try again"));
        return Failed;
    }
    const CollectionFiles &files = store.files();

    QFile input;
    const bool fromStdin = o.file == QLatin1String("-");
    if (fromStdin ? !input.open(stdin, QIODevice::ReadOnly)
                  : (input.setFileName(o.file), !input.open(QIODevice::ReadOnly))) {
        say(QStringLiteral("cannot read %1: %2").arg(o.file, input.errorString()));
        return Failed;
    }
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        say(QStringLiteral("cannot read %1: %2").arg(o.file, input.errorString()));
        return Failed;
    }
    const QString source = fromStdin ? QStringLiteral("standard input") : o.file;

    // Every row is checked before anything is written.
    const ReadResult read = formatOf(o) == Format::Json ? readJson(bytes) : readCsv(bytes);
    std::vector<LineProblem> rowProblems = read.errors;
    std::vector<BookRecord> incoming;
    incoming.reserve(read.rows.size());
    int cutFields = 0, cutBooks = 0;
    for (const Row &row : read.rows) {
        ImportedBook book = importRow(row, o.truncate);
        if (!book.problems.isEmpty())
            rowProblems.push_back(
                {row.line, row.where + QStringLiteral(": ") + book.problems.join(QStringLiteral("; "))});
        cutFields += book.cut;
        cutBooks += book.cut > 0 ? 1 : 0;
        incoming.push_back(book.record);
    }
    std::stable_sort(rowProblems.begin(), rowProblems.end(),
                     [](const LineProblem &a, const LineProblem &b) { return a.line < b.line; });
    QStringList problems;
    for (const LineProblem &p : rowProblems)
        problems << p.text;
    const int badRows = int(problems.size());
    if (problems.isEmpty() && incoming.empty())
        problems << QStringLiteral("%1 holds no books").arg(source);

    std::vector<BookRecord> books;
    qint64 size = 0;
    if (!o.replace) {
        if (!readCollection(store, size, books))
            return Failed;
    } else {
        size = sizeOf(files.data);
    }
    if (interruptedDelete(files, size))
        problems << interruptedDeleteText(files);
    const size_t total = books.size() + incoming.size();
    if (total > size_t(MaxItems))
        problems << QStringLiteral("the collection would hold %1 books, more than the %2 Shelvex keeps")
                        .arg(total)
                        .arg(MaxItems);

    if (!problems.isEmpty()) {
        for (const QString &p : problems)
            say(p);
        if (badRows > 0 && !read.rows.empty())
            say(QStringLiteral("%1 of the %2 in %3 cannot be imported; nothing was written")
                    .arg(badRows)
                    .arg(booksText(qsizetype(read.rows.size()) + qsizetype(read.errors.size())), source));
        else
            say(QStringLiteral("nothing was written"));
        return Failed;
    }

    books.insert(books.end(), incoming.begin(), incoming.end());
    bool replaced = false;
    // The collection before the import stays beside it, to be put back by restore --collection.
    history.nextReplaceIs(o.replace ? ChangeKind::Replaced : ChangeKind::Imported);
    MaybeError stored = store.ReplaceAllRecords(books, replaced);
    if (MaybeError settled = history.settleBackup(); settled && !stored)
        stored = settled;
    if (const QString notice = history.takeNotice(); !notice.isEmpty())
        say(notice);
    if (auto error = stored) {
        say(error->message());
        if (!replaced) {
            say(QStringLiteral("nothing was written: %1 is as it was").arg(files.data));
            return Failed;
        }
        say(QStringLiteral("the books are in %1, but a crash now could still undo it").arg(files.data));
    }
    if (cutFields > 0)
        say(QStringLiteral("--truncate cut %1 of %2 to their width")
                .arg(cutFields == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(cutFields),
                     booksText(cutBooks)));
    say(QStringLiteral("imported %1 from %2; %3 now holds %4")
            .arg(booksText(qsizetype(incoming.size())), source, files.data,
                 booksText(qsizetype(books.size()))));
    if (size > 0)
        say(QStringLiteral("the collection as it was before is kept in %1; to put it back: shelvex-tool restore "
                           "--collection")
                .arg(history.backupPath()));
    return Done;
}

int Tool::historyCommand(const Options &o, const QStringList &arguments)
{
    HistoryOptions h;
    h.files = filesOf(o);
    if (!o.format.isEmpty())
        return usage(QStringLiteral("%1 takes no --format").arg(o.command));
    if (o.command == QLatin1String("history")) {
        if (!arguments.isEmpty())
            return usage(QStringLiteral("history takes no FILE; --data PATH names the data file"));
        if (o.since) {
            h.since = parseSince(*o.since);
            if (!h.since)
                return usage(QStringLiteral("--since %1 is not a DATE (2026-12-24, or 2026-12-24T18:30)").arg(*o.since));
        }
        h.book = o.book.value_or(QString());
        return listHistory(m_fs, h, m_out, m_err);
    }
    h.collection = o.collection;
    if (o.collection ? !arguments.isEmpty() : arguments.size() != 1)
        return usage(o.collection ? QStringLiteral("restore --collection takes no ID")
                                  : QStringLiteral("restore needs the ID of one change (see: shelvex-tool history), "
                                                   "or --collection"));
    if (!o.collection) {
        h.id = parseId(arguments.front());
        if (h.id == 0)
            return usage(QStringLiteral("%1 is not the ID of a change (see: shelvex-tool history)")
                             .arg(arguments.front()));
    }
    return restoreChange(m_fs, h, m_out, m_err);
}

int Tool::check(const Options &o)
{
    DataStore store(m_fs, filesOf(o));
    const CollectionFiles &files = store.files();
    QStringList findings;
    const qint64 size = sizeOf(files.data);
    const qint64 tempSize = sizeOf(files.temp);
    if (size == -ENOENT) {
        if (tempSize >= 0) {
            print(m_out, QStringLiteral("Finding: %1.\n").arg(interruptedDeleteText(files)));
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
    if (count < 0) {
        print(m_out, QStringLiteral("%1: %2 bytes.\nFinding: it holds more records than Shelvex can count "
                                    "(32,767); Shelvex refuses it.\n")
                         .arg(files.data)
                         .arg(size));
        return Failed;
    }
    std::vector<BookRecord> books;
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
    if (size % RecordLength != 0)
        findings << partRecordText(files.data, size);
    if (count > MaxItems)
        findings << QStringLiteral("%1 are more than the %2 Shelvex keeps; it allows no more adding")
                        .arg(booksText(count))
                        .arg(MaxItems);
    if (tempSize >= 0)
        findings << QStringLiteral("%1 is left over beside %2: a partial copy, which the next delete removes")
                        .arg(files.temp, files.data);
    std::map<QString, int> categories;
    for (size_t b = 0; b < books.size(); ++b) {
        if (isMarked(books[b]))
            findings << QStringLiteral(
                            "book %1 has the title \"%2\": an interrupted delete of an older "
                            "version marked it so, and it is kept as a book; delete it if it should go")
                            .arg(b + 1)
                            .arg(QLatin1String(DeleteMarker));
        for (const OddCharacter &odd : oddCharacters(books[b]))
            findings << QStringLiteral("book %1: %2").arg(b + 1).arg(describe(odd));
        ++categories[withoutPad(books[b].Category)];
    }

    for (const QString &f : findings)
        print(m_out, QStringLiteral("Finding: %1.\n").arg(f));
    if (!categories.empty()) {
        std::vector<std::pair<QString, int>> sorted(categories.begin(), categories.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        print(m_out, QStringLiteral("Books per category:\n"));
        for (const auto &[name, n] : sorted)
            print(m_out,
                  QStringLiteral("%1  %2\n").arg(n, 6).arg(name.isEmpty() ? QStringLiteral("(none)") : name));
    }
    print(m_out, findings.isEmpty()     ? QStringLiteral("Sound: no findings.\n")
                 : findings.size() == 1 ? QStringLiteral("1 finding.\n")
                                        : QStringLiteral("%1 findings.\n").arg(findings.size()));
    return findings.isEmpty() ? Done : Failed;
}

} // namespace shelvex::tool
