/*
 * Lists a collection's change history and brings one change back, turning the session's results
 * into lines for the terminal. listHistory reads the history, walks it from the newest entry to
 * the oldest, drops what the filters exclude and builds each line with whatText. restoreChange
 * opens the collection, lets the session plan and carry out the restore, then reports the outcome,
 * using doneText on success. The listed changes go to `out`; remarks, refusals and the whole
 * report of a restore go to `err`. parseSince and parseId turn command-line text into the values
 * that HistoryOptions holds.
 */
#include "tool/HistoryCommands.h"

#include "collection/store/CollectionSession.h"
#include "import/BookRows.h"
#include "runtime/TerminalText.h"
#include "tool/Terminal.h"

#include <QStringList>

namespace shelvex::tool {

namespace {

// Only the pointer is passed on, not the length, so the caller must hand over the bytes of a whole
// record. mentions checks the size against RecordLength before it calls this.
BookRecord bookOf(const QByteArray &bytes)
{
    return BookRecord::fromBytes(bytes.constData());
}

// "Dune" by Herbert, Frank
QString titleAndAuthor(const QByteArray &bytes)
{
    const BookRecord book = bookOf(bytes);
    return QStringLiteral("\"%1\" by %2").arg(withoutPad(book.Title.text()), withoutPad(book.Author.text()));
}

// The fields a change made differ, one line each: Title: "Dun" -> "Dune".
QStringList differences(const QByteArray &before, const QByteArray &after)
{
    QStringList lines;
    const BookRecord a = bookOf(before), b = bookOf(after);
    // One index serves both the record's fields and columnNames(), so the two must stay in the
    // same order. Equal records give an empty list.
    for (int f = 0; f < BookRecord::FieldCount; ++f)
        if (a.field(f) != b.field(f))
            lines << QStringLiteral("%1: \"%2\" -> \"%3\"")
                         .arg(columnNames().at(f), withoutPad(a.field(f)), withoutPad(b.field(f)));
    return lines;
}

// Position and title go in by chained arg() calls with the title last: a "%1" or "%2" inside a
// title is then never scanned for a place to fill. Keep that order when adding a text. A deleted
// book is named from its old record, an added or changed one from its new record.
QString whatText(const HistoryEntry &e)
{
    QString text;
    switch (e.kind) {
    case ChangeKind::Added:
        text = QStringLiteral("added     book %1: %2").arg(e.position).arg(titleAndAuthor(e.newRecord));
        break;
    case ChangeKind::Changed:
        text = QStringLiteral("changed   book %1: %2").arg(e.position).arg(titleAndAuthor(e.newRecord));
        break;
    case ChangeKind::Deleted:
        text = QStringLiteral("deleted   book %1: %2").arg(e.position).arg(titleAndAuthor(e.oldRecord));
        break;
    case ChangeKind::Imported:
        // The range includes both ends: 3 books imported at position 11 are "books 11 to 13", 11 +
        // 3 - 1.
        text = e.count == 1 ? QStringLiteral("added by import: 1 book as book %1").arg(e.position)
                            : QStringLiteral("added by import: %1 as books %2 to %3")
                                  .arg(booksText(e.count))
                                  .arg(e.position)
                                  .arg(e.position + e.count - 1);
        break;
    case ChangeKind::Replaced:
        text = e.restore ? QStringLiteral("collection put back: %1 in place of %2")
                         : QStringLiteral("replaced by import: %1 in place of %2");
        text = text.arg(booksText(e.count), booksText(e.before));
        break;
    }
    // The number is filled into the suffix before it is appended, so the title already in `text`
    // is not searched for places. An `undoes` of zero means there is no entry to name; the restore
    // flag then decides whether the other note is given.
    if (e.undoes)
        text += QStringLiteral(" (restores #%1)").arg(e.undoes);
    else if (e.restore)
        text += QStringLiteral(" (a restore of a change in the history set aside)");
    return text;
}

// Both records are searched, so a changed book is found by the title or author it had before as
// well as by the new one. A record that is not exactly RecordLength bytes is passed over, and an
// entry with no such record never matches.
bool mentions(const HistoryEntry &e, const QString &text)
{
    for (const QByteArray *bytes : {&e.oldRecord, &e.newRecord}) {
        if (bytes->size() != RecordLength)
            continue;
        const BookRecord book = bookOf(*bytes);
        if (book.Title.text().contains(text, Qt::CaseInsensitive) ||
            book.Author.text().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// What came after the change restored, which the restore leaves as it is.
QString laterNote(const RestorePlan &plan)
{
    if (plan.later == 0)
        return {};
    // Counts on the numbers following each other without gaps: with `of` 5 and `later` 3, the last
    // is 8 and the note names changes #6 to #8.
    const quint64 last = plan.of + plan.later;
    return plan.later == 1
               ? QStringLiteral("; change #%1 came after it and stays").arg(last)
               : QStringLiteral("; changes #%1 to #%2 came after it and stay").arg(plan.of + 1).arg(last);
}

// Zero means the restore has no entry of its own to name, and the note is empty. The one arg()
// fills both places marked %1.
QString idNote(quint64 entry)
{
    return entry ? QStringLiteral(" (change #%1, itself undone by: shelvex-tool restore %1)").arg(entry)
                 : QString();
}

// What a restore did, in the words the command says it in. Each text is put in with one arg(),
// so that a "%1" in a title is never taken for a place to fill.
QString doneText(const RestoreOutcome &r, const CollectionFiles &files)
{
    const RestorePlan &plan = r.plan;
    const QString of = QString::number(plan.of);
    const QString after = laterNote(plan) + idNote(r.entry);
    switch (plan.action) {
    case RestorePlan::Action::AppendBook:
        // The position comes from the outcome and not the plan, as it is where the book was in
        // fact appended.
        return QStringLiteral("brought back %1, deleted by #%2, as book %3%4")
            .arg(titleAndAuthor(plan.bytes), of, QString::number(r.position), after);
    case RestorePlan::Action::RewriteBook:
        // `expected` is what the book held until the restore and `bytes` what was put back, so the
        // arrows run from the value removed to the value restored.
        return QStringLiteral("put back the values book %1 had before #%2 (%3)%4")
            .arg(QString::number(plan.position), of,
                 differences(plan.expected, plan.bytes).join(QStringLiteral("; ")), after);
    case RestorePlan::Action::RemoveBook:
        return QStringLiteral("removed book %1, %2, which #%3 added%4")
            .arg(QString::number(plan.position), titleAndAuthor(plan.expected), of, after);
    case RestorePlan::Action::PutBackCollection:
    case RestorePlan::Action::Refuse: // never done
        break;
    }
    // Reached when a whole collection was put back. laterNote is left out here because
    // restoreChange tells of the later changes in a line of its own.
    const QString kept = r.backup.isEmpty()
                             ? QString()
                             : QStringLiteral("; the collection it replaced is kept in %1").arg(r.backup);
    return QStringLiteral("put back the collection as it was before #%1: %2 now holds %3%4%5")
        .arg(of, files.data, booksText(r.books), kept, idNote(r.entry));
}

} // namespace

// The text must match one format in full. A date alone means midnight at its start, so --since
// 2026-12-24 takes in that whole day. Nothing is returned when no format fits.
std::optional<QDateTime> parseSince(const QString &text)
{
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-ddTHH:mm"),
                                  QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss")}) {
        const QDateTime when = QDateTime::fromString(text, format);
        if (when.isValid())
            return when;
    }
    return std::nullopt;
}

// One leading # is dropped, so "#12" and "12" both give 12. Zero stands for text that is not a
// number or does not fit 64 bits, and "0" itself cannot be told from these.
quint64 parseId(const QString &text)
{
    bool ok = false;
    const quint64 id = (text.startsWith(u'#') ? text.mid(1) : text).toULongLong(&ok);
    return ok ? id : 0;
}

int listHistory(FileSystem &fs, const HistoryOptions &o, std::FILE *out, std::FILE *err)
{
    CollectionSession session(fs, o.files);
    const ChangeHistory::Reading reading = session.history().read(HistoryClock::now());
    // A problem without damaged entries ends the listing here. With damaged entries the problem is
    // told and the readable rest is still listed.
    if (!reading.problem.isEmpty() && reading.damaged.empty()) {
        say(err, reading.problem);
        return 1;
    }
    if (!reading.problem.isEmpty())
        say(err, reading.problem + QStringLiteral("; the changes it can still read are listed (until "
                                                  "then, restore can bring one of them back)"));
    if (!reading.foreignOwner.isEmpty())
        say(err, QStringLiteral("this history belongs to %1, not to you or to the collection's owner: it is "
                                "shown, but restore does not use it")
                     .arg(reading.foreignOwner));
    int shown = 0;
    // A damaged entry is named in its place; what it was is unknown, so a filter skips it.
    const bool filtered = o.since || !o.book.isEmpty();
    auto damaged = reading.damaged.rbegin();
    // Merges the damaged numbers into the listing, which needs both lists in ascending order as
    // they are walked from the back. With entries 2, 4, 6 and damaged 3, 5, the call for 4 prints
    // #5 and the call for 2 prints #3, giving 6, 5, 4, 3, 2. The iterator is shared between calls,
    // so no number is printed twice.
    const auto damagedAbove = [&](quint64 id) {
        for (; damaged != reading.damaged.rend() && *damaged > id; ++damaged)
            if (!filtered)
                print(out, QStringLiteral("#%1  (damaged: this entry cannot be read)\n").arg(*damaged));
    };
    for (auto e = reading.entries.rbegin(); e != reading.entries.rend(); ++e) {
        // Comes before the filters' `continue`, so that the damaged numbers keep pace with the
        // walk.
        damagedAbove(e->id);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(e->when).toLocalTime();
        // A change made at exactly the given time is kept.
        if (o.since && when < *o.since)
            continue;
        if (!o.book.isEmpty() && !mentions(*e, o.book))
            continue;
        // A book's fields and the user's name are anybody's text: escaped, as every line is.
        print(out, rt::terminalText(
                       QStringLiteral("#%1  %2  %3  %4")
                           .arg(e->id)
                           .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")), e->user, whatText(*e))) +
                       u'\n');
        if (e->kind == ChangeKind::Changed)
            for (const QString &line : differences(e->oldRecord, e->newRecord))
                print(out, QStringLiteral("      %1\n").arg(rt::terminalText(line)));
        ++shown;
    }
    // Prints the damaged entries older than the last one walked, or all of them when no entry
    // could be read.
    damagedAbove(0);
    if (reading.entries.empty()) {
        if (reading.damaged.empty()) // else the damage said what there is
            say(err, QStringLiteral("the history of changes is empty: no book has been added, changed or "
                                    "deleted since it was begun"));
    } else if (shown == 0)
        say(err, QStringLiteral("no change of the %1 kept matches").arg(reading.entries.size()));
    else
        say(err, QStringLiteral("%1 shown; to bring one back: shelvex-tool restore ID")
                     .arg(shown == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(shown)));
    // One damaged entry makes the exit code 1 even though the others were listed. An empty
    // history, or a filter that matches nothing, still gives 0.
    return reading.damaged.empty() ? 0 : 1;
}

int restoreChange(FileSystem &fs, const HistoryOptions &o, std::FILE *out, std::FILE *err)
{
    Q_UNUSED(out);
    CollectionSession session(fs, o.files);
    // The collection has to be open before restore(), which compares its present content with what
    // the change left.
    session.open(Program);
    const RestoreOutcome r = session.restore(o.id, o.collection);
    const RestorePlan &plan = r.plan;
    // What opening the collection did to its journal is told even when nothing is restored.
    if (r.result != RestoreOutcome::Result::Done)
        if (const QString notice = session.history().takeNotice(); !notice.isEmpty())
            say(err, notice);
    switch (r.result) {
    case RestoreOutcome::Result::Refused:
    case RestoreOutcome::Result::HistoryMoved:
        say(err, r.why + QStringLiteral("; nothing was changed"));
        return 1;
    case RestoreOutcome::Result::ForeignHistory:
        say(err,
            QStringLiteral("the history of changes belongs to %1, not to you or to the collection's owner: "
                           "anyone who can write the folder could have made it, so it is not used for a "
                           "restore; nothing was changed")
                .arg(r.owner));
        return 1;
    case RestoreOutcome::Result::ChangedSince:
        // An empty `found` means the collection no longer reaches that position; otherwise it
        // holds the book now there. The second text carries titles, so its values go in with a
        // single arg(), while the first has only numbers and can chain them.
        say(err, r.found.isEmpty()
                     ? QStringLiteral("the collection has no book %1 now (it holds %2), so the book #%3 left "
                                      "there is gone; nothing was changed")
                           .arg(plan.position)
                           .arg(r.books)
                           .arg(plan.of)
                     : QStringLiteral("book %1 now holds %2, not %3 as #%4 left it: it was changed since; "
                                      "nothing was changed")
                           .arg(QString::number(plan.position), titleAndAuthor(r.found),
                                titleAndAuthor(plan.expected), QString::number(plan.of)));
        return 1;
    case RestoreOutcome::Result::Failed:
    case RestoreOutcome::Result::Planned: // restore() plans and does at once: never only planned
        // The error is optional here, so the closing line is said with or without a cause before
        // it.
        if (r.error)
            say(err, r.error->message());
        say(err, QStringLiteral("nothing was changed"));
        return 1;
    case RestoreOutcome::Result::Done:
        break;
    }
    if (r.error)
        say(err, r.error->message()); // the change is made all the same
    if (!r.notice.isEmpty())
        say(err, r.notice);
    // Putting back a whole collection also takes away what was done after the change, unlike the
    // restore of a single book, where laterNote says that later changes stay.
    if (plan.action == RestorePlan::Action::PutBackCollection && plan.later > 0)
        say(err, QStringLiteral("%1 made after #%2 went with the collection they were made in, which is kept "
                                "in its turn")
                     .arg(plan.later == 1 ? QStringLiteral("the change")
                                          : QStringLiteral("the %1 changes").arg(plan.later))
                     .arg(plan.of));
    say(err, doneText(r, o.files));
    return 0;
}

} // namespace shelvex::tool
