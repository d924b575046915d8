#include "ImportCommand.h"

#include "FileFormats.h"
#include "ImportFiles.h"
#include "Parallel.h"
#include "Terminal.h"
#include "TerminalText.h"
#include "WholeFile.h"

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

QString fieldsText(int n)
{
    return n == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(n);
}

QString quoted(const QString &text)
{
    if (!text.contains(u'\n'))
        return QLatin1Char('"') % text % QLatin1Char('"');
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(u'\n', QLatin1String("\\n"));
    return QLatin1Char('"') % shown % QLatin1Char('"');
}

QString problemText(const RowProblem &p)
{
    const QString name = p.field >= 0 ? columnNames()[p.field] : QString();
    switch (p.kind) {
    case RowProblem::NotRead:
        return p.text;
    case RowProblem::Missing:
        return QStringLiteral("%1 is missing").arg(name);
    case RowProblem::ControlCharacter:
        return QStringLiteral("%1 holds a control character (%2)").arg(name, codePointText(p.codePoint));
    case RowProblem::NotStorable:
        return QStringLiteral("%1 holds \"%2\" (%3), which Shelvex cannot store")
            .arg(name, p.codePoint == QChar::ReplacementCharacter ? QStringLiteral("?") : p.text,
                 codePointText(p.codePoint));
    case RowProblem::TooLong:
        return (p.field == CommentsField
                    ? QStringLiteral("%1 is longer than %2 characters (%3, a line break counting two)")
                    : QStringLiteral("%1 is longer than %2 characters (%3)"))
            .arg(name)
            .arg(BookRecord::Widths[size_t(p.field)])
            .arg(p.length);
    }
    return {};
}

// "has the same ISBN as book 3, "Dune" by Frank Herbert", "is also on line 12", ...
QString sameText(const SameBook &same, const std::vector<Row> &rows)
{
    if (same.byIsbn && same.book > 0)
        return QStringLiteral("has the same ISBN as book %1, %2 by %3")
            .arg(same.book)
            .arg(quoted(same.otherTitle), same.otherAuthor);
    if (same.byIsbn)
        return QStringLiteral("has the same ISBN as %1 by %2 on %3")
            .arg(quoted(same.otherTitle), same.otherAuthor, rows[size_t(same.row)].place());
    return same.book > 0 ? QStringLiteral("is already in the collection (book %1)").arg(same.book)
                         : QStringLiteral("is also on %1").arg(rows[size_t(same.row)].place());
}

// One item of a row as the report says it (a refusal: its reason alone).
QString itemText(const PlanItem &item, const std::vector<Row> &rows)
{
    const QString name = item.field >= 0 ? columnNames()[item.field] : QString();
    const Row &row = rows[size_t(item.row)];
    switch (item.kind) {
    case PlanItem::Kind::Defaulted:
        return QStringLiteral("%1: %2 is missing; stored as %3").arg(row.place(), name, quoted(item.after));
    case PlanItem::Kind::MadeStorable:
        return row.place() % QLatin1String(": ") % name % QLatin1Char(' ') % quoted(item.before) %
               QLatin1String(" stored as ") % quoted(item.after);
    case PlanItem::Kind::CutToWidth:
        return row.place() % QLatin1String(": ") % name % QLatin1String(" cut from ") % quoted(item.before) %
               QLatin1String(" to ") % quoted(item.after);
    case PlanItem::Kind::Refused:
        return problemText(item.problem);
    case PlanItem::Kind::Duplicate:
        return QStringLiteral("%1: %2 by %3 %4; %5")
            .arg(row.place(), quoted(item.same.title), item.same.author, sameText(item.same, rows),
                 item.same.leftOut ? QStringLiteral("left out (--skip-duplicates)")
                                   : QStringLiteral("imported again (--skip-duplicates leaves it out)"));
    case PlanItem::Kind::Note:
    case PlanItem::Kind::UnusedColumn:
        break; // said as the file is read
    }
    return {};
}

void sortByLine(std::vector<LineProblem> &lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LineProblem &a, const LineProblem &b) { return a.line < b.line; });
}

} // namespace

// The plan as the report's lines: what the import does to each row, and each refused row
// with its reasons.
struct ImportCommand::Worded
{
    std::vector<LineProblem> report;
    std::vector<LineProblem> refusals; // by line
    QStringList reasons;               // of each refused row, in the plan's order
    bool unstorable = false;           // some row holds a character Shelvex cannot store
};

ImportCommand::ImportCommand(FileSystem &fs, std::FILE *err, ImportRequest request)
    : m_fs(fs), m_err(err), m_request(std::move(request)),
      m_source(m_request.file == QLatin1String("-") ? QStringLiteral("standard input") : m_request.file)
{
}

// Each line so, written at once: an import's report can run to a line a book.
void ImportCommand::sayEach(const std::vector<LineProblem> &lines)
{
    QString all;
    qsizetype length = 0;
    for (const LineProblem &line : lines)
        length += Program.size() + line.text.size() + 3;
    all.reserve(length);
    for (const LineProblem &line : lines)
        all += Program % QLatin1String(": ") % rt::terminalText(line.text) % QLatin1Char('\n');
    print(m_err, all);
}

bool ImportCommand::refusedFileFree()
{
    const QString &kept = m_request.skipBad;
    if (kept.isEmpty() || (!QFileInfo::exists(kept) && !QFileInfo(kept).isSymLink()))
        return true;
    say(m_err,
        QStringLiteral("%1 is there already, and --skip-bad does not write over it; nothing was written")
            .arg(kept));
    return false;
}

bool ImportCommand::read()
{
    QByteArray bytes;
    if (const QString why = readImportFile(m_fs, m_request.file, bytes); !why.isEmpty()) {
        say(m_err, QStringLiteral("cannot read %1: %2; nothing was written").arg(m_request.file, why));
        return false;
    }
    m_read = readImport(bytes, m_request.choices);
    const SourceFile &file = m_read.file;
    if (!file.errors.empty()) {
        for (const LineProblem &p : file.errors)
            say(m_err, p.line > 0 || p.placed ? p.text : m_source + QStringLiteral(": ") + p.text);
        if (!m_read.readsAs.isEmpty())
            say(m_err,
                QStringLiteral("%1 reads as %2; --from auto takes it so").arg(m_source, m_read.readsAs));
        say(m_err, QStringLiteral("nothing was written"));
        return false;
    }
    say(m_err, QStringLiteral("reading %1 as %2").arg(m_source, file.shape));
    for (const QString &note : file.notes)
        say(m_err, note);
    if (!file.leftBehind.isEmpty())
        say(m_err, QStringLiteral("not imported, as Shelvex's record has no field for them: %1")
                       .arg(file.leftBehind.join(QStringLiteral(", "))));
    return true;
}

ImportCommand::Worded ImportCommand::words(const ImportPlan &plan) const
{
    // Worded on every core: a large import's report has a line for most of its books.
    const std::vector<Row> &rows = plan.file.rows;
    std::vector<QString> texts(plan.items.size());
    forEachInParallel(plan.items.size(), [&](size_t i) {
        if (plan.items[i].row >= 0)
            texts[i] = itemText(plan.items[i], rows);
    });
    Worded worded;
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const PlanItem &item = plan.items[i];
        if (item.row < 0)
            continue;
        if (item.kind != PlanItem::Kind::Refused) {
            worded.report.push_back({item.line, std::move(texts[i])});
            continue;
        }
        // A refused row's problems follow each other: one line says them all.
        QString reason = std::move(texts[i]);
        worded.unstorable |= item.problem.kind == RowProblem::NotStorable;
        for (; i + 1 < plan.items.size() && plan.items[i + 1].row == item.row; ++i) {
            reason += QStringLiteral("; ") + texts[i + 1];
            worded.unstorable |= plan.items[i + 1].problem.kind == RowProblem::NotStorable;
        }
        worded.refusals.push_back(
            {item.line, rows[size_t(item.row)].place() + QStringLiteral(": ") + reason});
        worded.reasons << reason;
    }
    sortByLine(worded.refusals);
    return worded;
}

int ImportCommand::planAndWrite(CollectionSession &session, const std::vector<BookRecord> &collection,
                                const QString &interrupted)
{
    ImportPlan plan = planImport(std::move(m_read), collection, m_request.choices);
    Worded worded = words(plan);
    const bool skipping = m_request.choices.keepRefused;
    QStringList problems;
    if (!skipping) {
        for (const LineProblem &p : worded.refusals)
            problems << p.text;
    }
    if (plan.holdsNoBooks())
        problems << QStringLiteral("%1 holds no books").arg(m_source);
    if (!interrupted.isEmpty())
        problems << interrupted;
    if (plan.tooMany())
        problems << QStringLiteral("the collection would hold %1 books, more than the %2 Shelvex keeps")
                        .arg(plan.kept + plan.added)
                        .arg(MaxItems);
    if (!problems.isEmpty())
        return refuse(plan, worded, problems);

    // What the import does, row by row.
    if (skipping) {
        for (const LineProblem &p : worded.refusals)
            worded.report.push_back(
                {p.line, p.text +
                             (m_request.dryRun ? QStringLiteral("; refused, would be kept in ")
                                               : QStringLiteral("; refused, kept in ")) +
                             m_request.skipBad});
    }
    sortByLine(worded.report);
    if (m_request.dryRun) {
        sayEach(worded.report);
        for (const QString &line : summary(plan))
            say(m_err, QStringLiteral("dry run: ") + line);
        const qsizetype refused = qsizetype(plan.refused.size());
        say(m_err,
            QStringLiteral("dry run: would import %1 from %2%3; nothing was written")
                .arg(booksText(plan.added), m_source,
                     refused > 0 ? QStringLiteral(" and refuse %1").arg(booksText(refused)) : QString()));
        return Done;
    }
    // The refused rows are kept before the collection changes: a failure here loses nothing.
    if (!keepRefused(plan, worded))
        return Failed;
    return write(plan, worded, session);
}

int ImportCommand::refuse(const ImportPlan &plan, const Worded &worded, const QStringList &problems)
{
    const bool skipping = m_request.choices.keepRefused;
    if (m_request.dryRun) {
        // A dry run shows the rest of what the import would do as well, row by row.
        std::vector<LineProblem> rows = worded.report;
        if (!skipping)
            rows.insert(rows.end(), worded.refusals.begin(), worded.refusals.end());
        sortByLine(rows);
        sayEach(rows);
        for (qsizetype p = skipping ? 0 : qsizetype(worded.refusals.size()); p < problems.size(); ++p)
            say(m_err, problems[p]);
    } else {
        for (const QString &p : problems)
            say(m_err, p);
    }
    if (!skipping && worded.unstorable)
        say(m_err, QStringLiteral("--unstorable transliterate (or replace) makes such characters storable"));
    const qsizetype badRows = qsizetype(plan.refused.size());
    if (badRows > 0 && !skipping)
        say(m_err,
            QStringLiteral("%1 of the %2 in %3 cannot be imported; nothing was written%4")
                .arg(badRows)
                .arg(booksText(qsizetype(plan.file.rows.size())), m_source,
                     m_request.dryRun ? QString() : QStringLiteral(" (--skip-bad FILE imports the others)")));
    else
        say(m_err, QStringLiteral("nothing was written"));
    return Failed;
}

QStringList ImportCommand::summary(const ImportPlan &plan) const
{
    const OptionSet &chosen = m_request.choices.options;
    QStringList lines;
    if (plan.changedFields > 0)
        lines << QStringLiteral("--unstorable %1 changed %2 of %3")
                     .arg(chosen.unstorable == Unstorable::Transliterate ? QStringLiteral("transliterate")
                                                                         : QStringLiteral("replace"),
                          fieldsText(plan.changedFields), booksText(plan.changedBooks));
    if (plan.cutFields > 0)
        lines << QStringLiteral("--truncate cut %1 of %2 to their width")
                     .arg(fieldsText(plan.cutFields), booksText(plan.cutBooks));
    if (plan.duplicates > 0)
        lines << QStringLiteral("%1 already in the collection or twice in %2%3")
                     .arg(booksText(plan.duplicates), m_source,
                          m_request.choices.skipDuplicates ? QStringLiteral(", left out")
                                                           : QStringLiteral(", imported all the same"));
    return lines;
}

bool ImportCommand::keepRefused(const ImportPlan &plan, const Worded &worded)
{
    if (!m_request.choices.keepRefused || plan.refused.empty())
        return true;
    const QByteArray kept = refusedRowsFile(plan, worded.reasons);
    // On the disk before the collection changes, and never over a file put at its name meanwhile.
    if (const auto error = writeWhole(m_fs, m_request.skipBad, kept, Existing::Keep)) {
        sayEach(worded.report);
        say(m_err, QStringLiteral("cannot write %1: %2; nothing was written").arg(m_request.skipBad, *error));
        return false;
    }
    return true;
}

int ImportCommand::write(ImportPlan &plan, Worded &worded, CollectionSession &session)
{
    ChangeHistory &history = session.history();
    // The collection is written while the report is said and the plan is let go, on a thread
    // of its own that alone uses the store meanwhile: at the end of a large import the disk's
    // part takes about as long as the rest.
    const qsizetype added = plan.added, total = plan.kept + plan.added,
                    refused = qsizetype(plan.refused.size());
    Committed committed;
    std::thread writing;
    if (added > 0)
        writing = std::thread([&] { committed = commitImport(plan, m_request.choices, session); });
    sayEach(worded.report);
    // What the plan made goes now, on the threads, while the writing goes on: it uses the
    // plan's records alone.
    forEachInParallel(worded.report.size(), [&](size_t line) { worded.report[line].text = QString(); });
    const QStringList said = summary(plan);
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
    for (const QString &line : said)
        say(m_err, line);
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
