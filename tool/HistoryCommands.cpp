/*
 * Shows the history of changes and brings one change back, and reads the date and change id a user
 * types for these. Both commands build a DataStore and a ChangeHistory on it and read the entries;
 * the listing then walks them from the newest, while the restore turns them into a RestorePlan and
 * carries out its one action through the store. For a restore the history is attached to the store
 * before the collection is opened, and is told which change is undone before the write. The
 * listing itself goes to `out`, messages go to `err`, and the int returned is 0 for success and 1
 * otherwise.
 */
#include "HistoryCommands.h"

#include "BookRows.h"
#include "ChangeHistory.h"
#include "Restore.h"

#include <QStringList>

namespace shelvex::tool {

namespace {

const QString Program = QStringLiteral("shelvex-tool");

// Adds no line end: callers put their own in the text. The bytes are written by length, in UTF-8
// whatever the locale.
void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

void say(std::FILE *err, const QString &text)
{
    print(err, Program + QStringLiteral(": ") + text + u'\n');
}

// Only a pointer is handed on, without a length, so `bytes` must hold a whole record. Where an
// entry may lack one, as in mentions, the size is checked first.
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

// Only 1 takes the singular: 0 gives "0 books".
QString booksText(int n)
{
    return n == 1 ? QStringLiteral("1 book") : QStringLiteral("%1 books").arg(n);
}

// The fields a change made differ, one line each: Title: "Dun" -> "Dune".
QStringList differences(const QByteArray &before, const QByteArray &after)
{
    // One index picks both the field and its heading, so columnNames() must follow the order of
    // BookRecord's fields. Equal records give an empty list.
    QStringList lines;
    const BookRecord a = bookOf(before), b = bookOf(after);
    for (int f = 0; f < BookRecord::FieldCount; ++f)
        if (a.field(f) != b.field(f))
            lines << QStringLiteral("%1: \"%2\" -> \"%3\"")
                         .arg(columnNames().at(f), withoutPad(a.field(f)), withoutPad(b.field(f)));
    return lines;
}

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
        // A deletion is named from the old record, the other single-book kinds from the new one.
        text = QStringLiteral("deleted   book %1: %2").arg(e.position).arg(titleAndAuthor(e.oldRecord));
        break;
    case ChangeKind::Imported:
        // The last position is counted inclusively: 3 books from position 11 are books 11 to 13.
        text = e.count == 1 ? QStringLiteral("added by import: 1 book as book %1").arg(e.position)
                            : QStringLiteral("added by import: %1 as books %2 to %3")
                                  .arg(booksText(e.count))
                                  .arg(e.position)
                                  .arg(e.position + e.count - 1);
        break;
    case ChangeKind::Replaced:
        // Both wordings leave the same two places open, filled in just below: count 120 and before
        // 95 give "120 books in place of 95 books".
        text = e.restore ? QStringLiteral("collection put back: %1 in place of %2")
                         : QStringLiteral("replaced by import: %1 in place of %2");
        text = text.arg(booksText(e.count), booksText(e.before));
        break;
    }
    // An `undoes` of 0 names no change. A restore without such an id gets the second wording,
    // since there is no number to show for it.
    if (e.undoes)
        text += QStringLiteral(" (restores #%1)").arg(e.undoes);
    else if (e.restore)
        text += QStringLiteral(" (a restore of a change in the history set aside)");
    return text;
}

// Both records are searched, so a book whose title was changed is found under its old title and
// its new one. An entry without a whole record on either side matches nothing.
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

// The history as a restore may use it, or why not (said).
// A damaged history whose other entries are sound still serves: `damaged` names the others,
// and the plan uses an entry only while none after it is damaged.
bool readForRestore(ChangeHistory &history, std::vector<HistoryEntry> &entries, std::vector<quint64> &damaged,
                    std::FILE *err)
{
    ChangeHistory::Reading reading = history.read(HistoryClock::now());
    if (!reading.problem.isEmpty() && reading.damaged.empty()) {
        say(err, reading.problem + QStringLiteral("; nothing was changed"));
        return false;
    }
    if (!reading.foreignOwner.isEmpty()) {
        say(err,
            QStringLiteral("the history of changes belongs to %1, not to you or to the collection's owner: "
                           "anyone who can write the folder could have made it, so it is not used for a "
                           "restore; nothing was changed")
                .arg(reading.foreignOwner));
        return false;
    }
    // Filled only on success: after a false return both lists are as the caller passed them.
    entries = std::move(reading.entries);
    damaged = std::move(reading.damaged);
    return true;
}

// What came after the change restored, which the restore leaves as it is.
QString laterNote(const RestorePlan &plan)
{
    // The numbers are reckoned from ids that follow one another: `of` 40 with 1 later change names
    // #41, with 3 it names #41 to #43.
    if (plan.later == 0)
        return {};
    const quint64 last = plan.of + plan.later;
    return plan.later == 1
               ? QStringLiteral("; change #%1 came after it and stays").arg(last)
               : QStringLiteral("; changes #%1 to #%2 came after it and stay").arg(plan.of + 1).arg(last);
}

// To be called after the write, when the last id is that of the restore itself. One arg() fills
// both places of %1; an id of 0 gives no note.
QString idNote(const ChangeHistory &history)
{
    return history.lastId() ? QStringLiteral(" (change #%1, itself undone by: shelvex-tool restore %1)")
                                  .arg(history.lastId())
                            : QString();
}

} // namespace

// The whole text must fit one of the formats. Without a time the result is midnight, local time:
// "2024-03-05" takes in a change made at 09:00 that day.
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

// "#12" and "12" both give 12. Text that is no number, or one too large for 64 bits, gives 0,
// which therefore cannot serve as a real id.
quint64 parseId(const QString &text)
{
    bool ok = false;
    const quint64 id = (text.startsWith(u'#') ? text.mid(1) : text).toULongLong(&ok);
    return ok ? id : 0;
}

int listHistory(FileSystem &fs, const HistoryOptions &o, std::FILE *out, std::FILE *err)
{
    DataStore store(fs, o.files);
    ChangeHistory history(fs, store);
    const ChangeHistory::Reading reading = history.read(HistoryClock::now());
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
    // Two lists are merged from their ends, which needs both in ascending order of id. With
    // damaged 3 and 7 and entries 2, 5 and 8, the output runs 8, 7, 5, 3, 2. The iterator moves on
    // under a filter too, only without printing.
    auto damaged = reading.damaged.rbegin();
    const auto damagedAbove = [&](quint64 id) {
        for (; damaged != reading.damaged.rend() && *damaged > id; ++damaged)
            if (!filtered)
                print(out, QStringLiteral("#%1  (damaged: this entry cannot be read)\n").arg(*damaged));
    };
    for (auto e = reading.entries.rbegin(); e != reading.entries.rend(); ++e) {
        // Comes before the filters, so that a damaged entry keeps its place even when the sound
        // one below it is skipped.
        damagedAbove(e->id);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(e->when).toLocalTime();
        // The bound is inclusive: a change made exactly at `since` is listed.
        if (o.since && when < *o.since)
            continue;
        if (!o.book.isEmpty() && !mentions(*e, o.book))
            continue;
        // The user and the description go in with a single arg() call, so a "%1" inside a title is
        // not taken for a place still to fill.
        print(out, QStringLiteral("#%1  %2  %3  %4\n")
                       .arg(e->id)
                       .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")), e->user, whatText(*e)));
        if (e->kind == ChangeKind::Changed)
            for (const QString &line : differences(e->oldRecord, e->newRecord))
                print(out, QStringLiteral("      %1\n").arg(line));
        ++shown;
    }
    // Names the damaged entries older than the last sound one, or all of them when no entry could
    // be read.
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
    // Damage gives 1 even though the sound entries were listed, so a script can tell an incomplete
    // listing from a full one.
    return reading.damaged.empty() ? 0 : 1;
}

int restoreChange(FileSystem &fs, const HistoryOptions &o, std::FILE *out, std::FILE *err)
{
    Q_UNUSED(out);
    DataStore store(fs, o.files);
    ChangeHistory history(fs, store);
    store.setHistory(&history);
    store.OpenCollection(Program);
    // Checked before the history is read, so a collection that cannot be written ends the command
    // without a plan being made.
    if (const MaybeError &busy = store.readOnly()) {
        say(err, busy->message());
        say(err, QStringLiteral("nothing was changed"));
        return 1;
    }
    std::vector<HistoryEntry> entries;
    std::vector<quint64> damaged;
    if (!readForRestore(history, entries, damaged, err))
        return 1;
    const RestorePlan plan = planRestore(entries, o.id, o.collection, damaged);
    // The reference points into `entries`, which must stay unchanged while it is in use. The
    // fallback needs at least one entry.
    const auto entryOf = [&](quint64 id) -> const HistoryEntry & {
        for (const HistoryEntry &e : entries)
            if (e.id == id)
                return e;
        return entries.back();
    };
    // Ends with "nothing was changed", so it is only for errors that left the collection as it
    // was. An error after the change took effect is said by itself, and the command goes on to
    // report success.
    const auto failed = [&](const FileError &error) {
        say(err, error.message());
        say(err, QStringLiteral("nothing was changed"));
        return 1;
    };
    const auto notice = [&] {
        if (const QString text = history.takeNotice(); !text.isEmpty())
            say(err, text);
    };

    switch (plan.action) {
    case RestorePlan::Action::Refuse:
        say(err, plan.why + QStringLiteral("; nothing was changed"));
        return 1;

    case RestorePlan::Action::AppendBook: {
        if (auto e = store.OpenDataFile())
            return failed(*e);
        store.gCurrentBook = bookOf(plan.bytes);
        // Set before the write, so that the entry recorded for it carries the id of the change it
        // undoes.
        history.nextUndoes(plan.of);
        // The book goes after the last one, not back to its old position, so no other book is
        // renumbered: with 250 books it becomes book 251.
        const int n = store.gItemCount + 1;
        MaybeError e = store.WriteRecord(n);
        // Closed before the result is looked at, so a failed write does not leave the file open.
        store.CloseDataFile();
        if (e)
            return failed(*e);
        notice();
        say(err, QStringLiteral("brought back %1, deleted by #%2, as book %3%4%5")
                     .arg(titleAndAuthor(plan.bytes))
                     .arg(plan.of)
                     .arg(n)
                     .arg(laterNote(plan), idNote(history)));
        return 0;
    }

    case RestorePlan::Action::RewriteBook:
    case RestorePlan::Action::RemoveBook: {
        // The book must still hold what the change left: otherwise it was changed since, by
        // Shelvex or by something that keeps no history, and nothing is touched.
        if (auto e = store.OpenDataFile())
            return failed(*e);
        QByteArray found(RecordLength, ' ');
        // A position past the end is not read and is no error here; it gets its own message below.
        // With 11 books, position 12 is reported as gone.
        MaybeError e = plan.position <= store.gItemCount ? store.ReadRecord(plan.position) : MaybeError();
        if (!e && plan.position <= store.gItemCount)
            store.gCurrentBook.toBytes(found.data());
        // Whole records are compared byte for byte, so a difference in any field stops the
        // restore.
        if (e || plan.position > store.gItemCount || found != plan.expected) {
            store.CloseDataFile();
            if (e)
                return failed(*e);
            say(err,
                plan.position > store.gItemCount
                    ? QStringLiteral("the collection has no book %1 now (it holds %2), so the book #%3 left "
                                     "there is gone; nothing was changed")
                          .arg(plan.position)
                          .arg(store.gItemCount)
                          .arg(plan.of)
                    : QStringLiteral("book %1 now holds %2, not %3 as #%4 left it: it was changed since; "
                                     "nothing was changed")
                          .arg(plan.position)
                          .arg(titleAndAuthor(found), titleAndAuthor(plan.expected))
                          .arg(plan.of));
            return 1;
        }
        // Only after the check has passed, so a refused restore leaves no id waiting for some
        // later write.
        history.nextUndoes(plan.of);
        if (plan.action == RestorePlan::Action::RewriteBook) {
            // WriteRecord takes the book from gCurrentBook, which until here holds the values just
            // read for the check.
            store.gCurrentBook = bookOf(plan.bytes);
            e = store.WriteRecord(plan.position);
            store.CloseDataFile();
            if (e)
                return failed(*e);
            notice();
            // From what the change left to what is put back, so the arrows in the message show
            // what the restore did.
            QStringList changes = differences(plan.expected, plan.bytes);
            say(err, QStringLiteral("put back the values book %1 had before #%2 (%3)%4%5")
                         .arg(plan.position)
                         .arg(plan.of)
                         .arg(changes.join(QStringLiteral("; ")), laterNote(plan), idNote(history)));
            return 0;
        }
        store.CloseDataFile();
        // Stays below 0 unless RemoveRecord sets it, which tells an error that prevented the
        // removal from one that came after it. The second kind is said, and the removal still
        // reported.
        int kept = -1;
        e = store.RemoveRecord(plan.position, kept);
        if (e && kept < 0)
            return failed(*e);
        if (e)
            say(err, e->message());
        notice();
        say(err, QStringLiteral("removed book %1, %2, which #%3 added%4%5")
                     .arg(plan.position)
                     .arg(titleAndAuthor(plan.expected))
                     .arg(plan.of)
                     .arg(laterNote(plan), idNote(history)));
        return 0;
    }

    case RestorePlan::Action::PutBackCollection: {
        const HistoryEntry &of = entryOf(plan.of);
        QByteArray bytes;
        // A size of 0 means there is no backup to read: `bytes` stays empty and the collection is
        // put back with 0 books.
        if (of.backupSize > 0) {
            if (auto e = history.readBackup(of, bytes))
                return failed(*e);
        }
        std::vector<BookRecord> books;
        // The condition keeps each read inside the buffer: a tail shorter than one record is not
        // read.
        for (qsizetype at = 0; at + RecordLength <= bytes.size(); at += RecordLength)
            books.push_back(BookRecord::fromBytes(bytes.constData() + at));
        history.nextReplaceIs(ChangeKind::Replaced);
        history.nextUndoes(plan.of);
        bool replaced = false;
        MaybeError e = store.ReplaceAllRecords(books, replaced);
        // Called whether or not the replacement worked. Its error counts only when there is none
        // yet, so the earlier one is what the user sees.
        if (auto settled = history.settleBackup(); settled && !e)
            e = settled;
        // `replaced` decides, not the error alone: once the new collection is in place, "nothing
        // was changed" would be untrue.
        if (e && !replaced)
            return failed(*e);
        if (e)
            say(err, e->message());
        notice();
        if (plan.later > 0)
            say(err,
                QStringLiteral("%1 made after #%2 went with the collection they were made in, which is kept "
                               "in its turn")
                    .arg(plan.later == 1 ? QStringLiteral("the change")
                                         : QStringLiteral("the %1 changes").arg(plan.later))
                    .arg(plan.of));
        const QString kept =
            history.madeBackup()
                ? QStringLiteral("; the collection it replaced is kept in %1").arg(history.backupPath())
                : QString();
        say(err, QStringLiteral("put back the collection as it was before #%1: %2 now holds %3%4%5")
                     .arg(plan.of)
                     .arg(o.files.data, booksText(int(books.size())), kept, idNote(history)));
        return 0;
    }
    }
    // Each case above returns, so this is reached only for an action that has no case.
    return 1;
}

} // namespace shelvex::tool
