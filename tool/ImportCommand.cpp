#include "tool/ImportCommand.h"

#include "import/FileFormats.h"
#include "import/ImportFiles.h"
#include "import/Parallel.h"
#include "runtime/TerminalText.h"
#include "tool/Terminal.h"
#include "tool/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>

#include <algorithm>
#include <thread>

namespace shelvex::tool {

namespace {

// The import's exit codes: done, or nothing written.
constexpr int Done = 0;
constexpr int Failed = 1;

// Whether a file is at `name`, or a link that leads nowhere.
bool taken(const QString &name)
{
    return QFileInfo::exists(name) || QFileInfo(name).isSymLink();
}

} // namespace

ImportCommand::ImportCommand(FileSystem &fs, std::FILE *err, ImportRequest request)
    : m_fs(fs), m_err(err), m_request(std::move(request)),
      m_source(m_request.file == QLatin1String("-") ? QStringLiteral("standard input") : m_request.file)
{
}

void ImportCommand::sayEach(const QStringList &lines)
{
    for (const QString &line : lines)
        say(m_err, line);
}

bool ImportCommand::refusedFileFree()
{
    const QString &kept = m_request.skipBad;
    if (kept.isEmpty() || !taken(kept))
        return true;
    say(m_err,
        QStringLiteral("%1 is there already, and --skip-bad does not write over it; nothing was written")
            .arg(kept));
    return false;
}

bool ImportCommand::saidPastRoom(qsizetype room)
{
    if (!m_read.file.pastRoom)
        return false;
    // Read no further than the room: how many more the file holds is not known.
    const QString max = countText(MaxItems);
    if (room == MaxItems)
        say(m_err, QStringLiteral("%1 holds more than the %2 books Shelvex keeps; nothing was written")
                       .arg(m_source, max));
    else if (room == 0)
        say(m_err,
            QStringLiteral("%1 holds books, and the collection has no room for more (Shelvex keeps %2); "
                           "nothing was written")
                .arg(m_source, max));
    else
        say(m_err, QStringLiteral("%1 holds more than the %2 books the collection has room for (it holds "
                                  "%3 of the %4 Shelvex keeps); nothing was written")
                       .arg(m_source, countText(room), countText(MaxItems - room), max));
    return true;
}

bool ImportCommand::read(qsizetype room)
{
    QByteArray bytes;
    if (const QString why = readImportFile(m_fs, m_request.file, bytes); !why.isEmpty()) {
        say(m_err, QStringLiteral("cannot read %1: %2; nothing was written").arg(m_request.file, why));
        return false;
    }
    m_request.choices.read.room = room;
    m_read = readImport(bytes, m_request.choices);
    if (saidPastRoom(room))
        return false;
    if (!m_read.file.errors.empty()) {
        for (const LineProblem &p : m_read.file.errors)
            say(m_err, p.line > 0 || p.placed ? p.text : m_source + QStringLiteral(": ") + p.text);
        if (!m_read.readsAs.isEmpty())
            say(m_err,
                QStringLiteral("%1 reads as %2; --from auto takes it so").arg(m_source, m_read.readsAs));
        if (!m_read.readsAs.isEmpty() || !readAsProposed(bytes)) {
            if (!saidPastRoom(room))
                say(m_err, QStringLiteral("nothing was written"));
            return false;
        }
    }
    m_reading = QStringLiteral("reading %1 as %2").arg(m_source, m_read.file.shape);
    say(m_err, m_reading);
    // What the file's notes say comes with the plan, which holds them: nothing is said between.
    return true;
}

// A file that needs an encoding named, or defaults for the columns of mandatory fields it
// lacks, is read as the command proposed would read it, to find all else that command needs;
// it is not imported so. False where it cannot be read even so.
bool ImportCommand::readAsProposed(const QByteArray &bytes)
{
    ImportChoices reading = m_request.choices;
    if (m_read.file.readsWith != Encoding::Auto) {
        m_encoding = m_read.file.readsWith;
        reading.read.encoding = m_encoding;
        m_read = readImport(bytes, reading);
    }
    if (m_read.file.mapHint) {
        QStringList taken;
        for (const ColumnFor &m : *m_read.file.mapHint)
            taken << QStringLiteral("%1 from \"%2\"").arg(columnNames()[m.field], m.column);
        say(m_err, (taken.isEmpty()
                        ? QString()
                        : QStringLiteral("--map could take %1; ").arg(taken.join(QStringLiteral(", ")))) +
                       QStringLiteral("--ignore-unknown leaves the other columns out"));
        m_mapped = *m_read.file.mapHint;
        reading.read.map.insert(reading.read.map.end(), m_mapped->begin(), m_mapped->end());
        reading.read.ignoreUnknown = true;
        m_read = readImport(bytes, reading);
    }
    if (!m_read.file.errors.empty() && !m_read.file.pastRoom) {
        // Only the mandatory columns the options may fill are let lack: the plan, made with the
        // user's own options, then finds every row without them and proposes their defaults.
        OptionSet &options = reading.options;
        if (options.defaultCategory.isEmpty())
            options.defaultCategory = QLatin1String(ProposedCategory);
        if (options.defaultAuthor.isEmpty())
            options.defaultAuthor = QLatin1String(ProposedAuthor);
        m_read = readImport(bytes, reading);
    }
    m_readAsProposed = m_read.file.errors.empty() && !m_read.file.pastRoom;
    return m_readAsProposed;
}

int ImportCommand::planAndWrite(CollectionSession &session, const std::vector<BookRecord> &collection,
                                const QString &interrupted)
{
    ImportPlan plan = planImport(std::move(m_read), collection, m_request.choices);
    const GroupedReport grouped =
        groupedReport(groupsOf(plan), m_request.choices.options.unstorable, m_source);
    sayEach(grouped.notes);
    const bool skipping = m_request.choices.keepRefused;
    QStringList problems;
    if (!skipping)
        problems << grouped.refusals;
    // What a proposed command can mend is the rows refused and the file's encoding alone.
    const bool mendable = !plan.holdsNoBooks() && interrupted.isEmpty();
    if (plan.holdsNoBooks())
        problems << QStringLiteral("%1 holds no books").arg(m_source);
    if (!interrupted.isEmpty())
        problems << interrupted;
    if (plan.tooMany())
        problems << QStringLiteral("the collection would hold %1 books, more than the %2 Shelvex keeps")
                        .arg(plan.kept + plan.added)
                        .arg(MaxItems);
    if (!writeReport(plan))
        return Failed;
    if (!problems.isEmpty() || m_readAsProposed)
        return refuse(plan, grouped, problems, mendable);

    const QString kept = m_request.dryRun ? QStringLiteral("; refused, would be kept in ")
                                          : QStringLiteral("; refused, kept in ");
    QStringList said = grouped.changes;
    if (skipping) {
        for (const QString &line : grouped.refusals)
            said << line + kept + m_request.skipBad;
    }
    if (m_request.dryRun) {
        sayEach(said);
        const qsizetype refused = qsizetype(plan.refused.size());
        say(m_err,
            QStringLiteral("dry run: would import %1 from %2%3; nothing was written")
                .arg(booksText(plan.added), m_source,
                     refused > 0 ? QStringLiteral(" and refuse %1").arg(booksText(refused)) : QString()));
        return Done;
    }
    // The refused rows are kept before the collection changes: a failure here loses nothing.
    if (!keepRefused(plan)) {
        sayEach(said);
        return Failed;
    }
    sayEach(said);
    return write(plan, session);
}

bool ImportCommand::writeReport(const ImportPlan &plan)
{
    const QString &path = m_request.report;
    if (path.isEmpty())
        return true;
    if (const auto error = writeWhole(m_fs, path, fullReport(plan, {m_reading}))) {
        say(m_err, QStringLiteral("cannot write %1: %2; nothing was written").arg(path, *error));
        return false;
    }
    return true;
}

int ImportCommand::refuse(const ImportPlan &plan, const GroupedReport &grouped, const QStringList &problems,
                          bool proposing)
{
    // A dry run shows the rest of what the import would do as well.
    if (m_request.dryRun)
        sayEach(grouped.changes);
    // Rows --skip-bad would keep out are told too: the file is refused for something else.
    if (m_request.choices.keepRefused) {
        for (const QString &line : grouped.refusals)
            say(m_err, line + QStringLiteral("; refused, would be kept in ") + m_request.skipBad);
    }
    sayEach(problems);
    const qsizetype badRows = qsizetype(plan.refused.size()), rows = qsizetype(plan.file.rows.size());
    if (badRows > 0 && !m_request.choices.keepRefused)
        say(m_err,
            (badRows < rows ? QStringLiteral("%1 of the %2 in %3 cannot be imported as they stand")
                                  .arg(badRows)
                                  .arg(booksText(rows), m_source)
             : badRows == 1 ? QStringLiteral("the book in %1 cannot be imported as it stands").arg(m_source)
                            : QStringLiteral("none of the %1 in %2 can be imported as they stand")
                                  .arg(booksText(rows), m_source)) +
                QStringLiteral("; nothing was written"));
    else
        say(m_err, QStringLiteral("nothing was written"));
    if (proposing)
        propose(plan);
    return Failed;
}

// The one command that imports every book some option can take: the user's own options and
// those the refused rows need, and --skip-bad for the rows none can take. None where it would
// import nothing, or more books than a collection keeps.
void ImportCommand::propose(const ImportPlan &plan)
{
    const qsizetype unfixable = qsizetype(plan.unfixable.size());
    const qsizetype takes = plan.added + qsizetype(plan.refused.size()) - unfixable;
    if (takes == 0 || plan.kept + takes > MaxItems)
        return;
    Options proposed = m_request.given;
    proposed.truncate = plan.proposed.truncate;
    proposed.unstorable = plan.proposed.unstorable;
    proposed.defaultCategory = plan.proposed.defaultCategory;
    proposed.defaultAuthor = plan.proposed.defaultAuthor;
    if (m_encoding != Encoding::Auto)
        proposed.read.encoding = m_encoding;
    if (m_mapped) {
        proposed.read.map.insert(proposed.read.map.end(), m_mapped->begin(), m_mapped->end());
        proposed.read.ignoreUnknown = true;
    }
    if (unfixable > 0 && proposed.skipBad.isEmpty())
        proposed.skipBad = refusedFileName();
    QStringList words{Program};
    for (const QString &word : commandLine(Command::Import, proposed))
        words << shellQuoted(word);
    const QString every = takes == 1   ? QStringLiteral("the book comes")
                          : takes == 2 ? QStringLiteral("both books come")
                                       : QStringLiteral("all %1 come").arg(booksText(takes));
    say(m_err, unfixable == 0 ? QStringLiteral("%1 in with:").arg(every)
                              : QStringLiteral("%1 no option can take, kept in %2 by this command, which "
                                               "imports the other %3:")
                                    .arg(booksText(unfixable), proposed.skipBad, booksText(takes)));
    print(m_err, rt::terminalText(words.join(u' ')) + u'\n');
}

// A name beside the user for the rows no option can take, that no file has yet:
// "goodreads-refused.csv", "goodreads-refused-2.csv", ...
QString ImportCommand::refusedFileName() const
{
    const QString base = m_request.file == QLatin1String("-")
                             ? QStringLiteral("refused")
                             : QFileInfo(m_request.file).completeBaseName() + QStringLiteral("-refused");
    const QString suffix = m_read.file.delimited && m_read.file.delimiter == '\t' ? QStringLiteral(".tsv")
                                                                                  : QStringLiteral(".csv");
    QString name = base + suffix;
    for (int n = 2; taken(name); ++n)
        name = base + u'-' + QString::number(n) + suffix;
    return name;
}

bool ImportCommand::keepRefused(const ImportPlan &plan)
{
    if (!m_request.choices.keepRefused || plan.refused.empty())
        return true;
    const QByteArray kept = refusedRowsFile(plan, refusalReasons(plan));
    // On the disk before the collection changes, and never over a file put at its name meanwhile.
    if (const auto error = writeWhole(m_fs, m_request.skipBad, kept, Existing::Keep)) {
        say(m_err, QStringLiteral("cannot write %1: %2; nothing was written").arg(m_request.skipBad, *error));
        return false;
    }
    return true;
}

int ImportCommand::write(ImportPlan &plan, CollectionSession &session)
{
    ChangeHistory &history = session.history();
    // The collection is written while the plan is let go, on a thread of its own that alone
    // uses the store meanwhile: giving a large import's texts back takes about as long as the
    // disk's part.
    const qsizetype added = plan.added, total = plan.kept + plan.added,
                    refused = qsizetype(plan.refused.size());
    Committed committed;
    std::thread writing;
    if (added > 0)
        writing = std::thread([&] { committed = commitImport(plan, m_request.choices, session); });
    letGo(plan);
    if (writing.joinable())
        writing.join();
    const QString &data = session.store().files().data;
    if (added > 0) {
        if (const QString notice = history.takeNotice(); !notice.isEmpty())
            say(m_err, notice);
        if (const MaybeError &error = committed.error) {
            say(m_err, error->message());
            if (!committed.replaced) {
                say(m_err, QStringLiteral("nothing was written: %1 is as it was").arg(data));
                return Failed;
            }
            say(m_err, QStringLiteral("the books are in %1, but a crash now could still undo it").arg(data));
        }
    }
    if (m_request.choices.keepRefused && refused > 0)
        say(m_err, QStringLiteral("%1 refused, written to %2 with the reason for each")
                       .arg(booksText(refused), m_request.skipBad));
    say(m_err, QStringLiteral("imported %1 from %2; %3 now holds %4")
                   .arg(booksText(added), m_source, data, booksText(total)));
    if (added > 0 && history.madeBackup())
        say(m_err, QStringLiteral(
                       "the collection as it was before is kept in %1; to put it back: shelvex-tool restore "
                       "--collection")
                       .arg(history.backupPath()));
    return Done;
}

} // namespace shelvex::tool
