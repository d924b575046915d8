/*
 * Joins a collection's store to its history of changes, so that whole collections can be replaced
 * and past changes undone. A restore goes in stages: readForRestore() fetches the entries, plan()
 * decides from them what to do, and carryOut() does it through the store. One RestoreOutcome
 * passes along these stages and gathers the result. Planning only reads, while a restore stops at
 * once when the store is read-only, so open() has to come before it. The steps share the store's
 * gCurrentBook, which WriteRecord() saves and ReadRecord() fills, and its gItemCount.
 */
#include "collection/store/CollectionSession.h"

#include "collection/store/DataFileGuard.h"

#include <algorithm>

namespace shelvex {

namespace {

// Works on its own copy, so the plan and whatever else the outcome already tells stay beside the
// error.
RestoreOutcome failed(RestoreOutcome outcome, const MaybeError &error)
{
    outcome.result = RestoreOutcome::Result::Failed;
    outcome.error = error;
    return outcome;
}

} // namespace

CollectionSession::CollectionSession(FileSystem &fs, const CollectionFiles &files,
                                     const HistoryLimits &limits)
    : m_store(fs, files), m_history(fs, m_store, limits)
{
    // The history is built with the store, so the store can be told of it only here, once both
    // exist.
    m_store.setHistory(&m_history);
}

void CollectionSession::open(const QString &program)
{
    // Opening decides readOnly(), so it comes first: a left backup is settled only by a session
    // that may write.
    m_store.OpenCollection(program);
    if (!m_store.readOnly())
        m_history.settleLeftBackup();
}

void CollectionSession::read()
{
    m_store.ReadCollection();
}

MaybeError CollectionSession::replaceAll(const QByteArray &records, WriteAs as, bool &replaced)
{
    // An error does not mean that nothing changed: settleBackup() runs even after a failed write,
    // and its own error is returned only when the write had none. Callers therefore go by
    // `replaced`.
    MaybeError written = m_store.ReplaceAllRecords(records, replaced, as);
    // The collection replaced takes its name as the backup only now that the new one is in place.
    if (MaybeError settled = m_history.settleBackup(); settled && !written)
        written = settled;
    return written;
}

// `how` only picks the WriteAs; the records take the place of the whole collection either way. To
// add 3 books to 10, the caller passes all 13, or the 10 are gone.
MaybeError CollectionSession::writeImport(const QByteArray &records, Import how, bool &replaced)
{
    return replaceAll(records, how == Import::Adds ? WriteAs::importAdding() : WriteAs::importReplacing(),
                      replaced);
}

bool CollectionSession::readForRestore(std::vector<HistoryEntry> &entries, std::vector<quint64> &damaged,
                                       RestoreOutcome &outcome)
{
    // A damaged history whose other entries are sound still serves: the plan uses an entry only
    // while none after it is damaged.
    ChangeHistory::Reading reading = m_history.read(HistoryClock::now());
    if (!reading.problem.isEmpty() && reading.damaged.empty()) {
        outcome.result = RestoreOutcome::Result::Refused;
        outcome.why = reading.problem;
        return false;
    }
    if (!reading.foreignOwner.isEmpty()) {
        // Anyone who can write the folder could have made it.
        outcome.result = RestoreOutcome::Result::ForeignHistory;
        outcome.owner = reading.foreignOwner;
        return false;
    }
    entries = std::move(reading.entries);
    damaged = std::move(reading.damaged);
    return true;
}

// Gives the entries back along with the plan, because carryOut() must find the plan's change among
// the very entries it was made from.
RestoreOutcome CollectionSession::plan(quint64 id, bool collection, std::vector<HistoryEntry> &entries)
{
    RestoreOutcome outcome;
    std::vector<quint64> damaged;
    if (!readForRestore(entries, damaged, outcome))
        return outcome;
    // The qualifier is needed: inside the class, the plain name finds the member function instead.
    outcome.plan = shelvex::planRestore(entries, id, collection, damaged);
    outcome.result = outcome.plan.action == RestorePlan::Action::Refuse ? RestoreOutcome::Result::Refused
                                                                        : RestoreOutcome::Result::Planned;
    outcome.why = outcome.plan.why;
    return outcome;
}

RestoreOutcome CollectionSession::planRestore(quint64 id, bool collection)
{
    std::vector<HistoryEntry> entries;
    return plan(id, collection, entries);
}

RestoreOutcome CollectionSession::restore(quint64 id, bool collection)
{
    if (const MaybeError &busy = m_store.readOnly())
        return failed({}, busy);
    std::vector<HistoryEntry> entries;
    return carryOut(plan(id, collection, entries), entries);
}

RestoreOutcome CollectionSession::restore(const RestorePlan &agreed)
{
    if (const MaybeError &busy = m_store.readOnly())
        return failed({}, busy);
    // Made again under the lock: another program may have changed the collection since.
    std::vector<HistoryEntry> entries;
    // Asked for by the agreed change's id with the collection flag off, so that a newer import is
    // not picked in its place.
    RestoreOutcome outcome = plan(agreed.of, false, entries);
    // Only a plan that can be done but differs counts as moved. A refusal or a foreign history
    // passes through carryOut() unchanged, with its own reason.
    if (outcome.result == RestoreOutcome::Result::Planned && !(outcome.plan == agreed)) {
        outcome.result = RestoreOutcome::Result::HistoryMoved;
        outcome.why = QStringLiteral("the history of changes has changed since change #%1 was chosen to be "
                                     "brought back")
                          .arg(agreed.of);
        return outcome;
    }
    return carryOut(std::move(outcome), entries);
}

RestoreOutcome CollectionSession::carryOut(RestoreOutcome outcome, const std::vector<HistoryEntry> &entries)
{
    if (outcome.result != RestoreOutcome::Result::Planned)
        return outcome;
    const RestorePlan &plan = outcome.plan;
    switch (plan.action) {
    case RestorePlan::Action::Refuse:
        outcome.result = RestoreOutcome::Result::Refused;
        return outcome;
    case RestorePlan::Action::AppendBook: {
        DataFileGuard file(m_store); // recounts gItemCount
        if (!file)
            return failed(outcome, file.close());
        // WriteRecord() saves whatever gCurrentBook holds, so the book is put there first.
        m_store.gCurrentBook = BookRecord::fromBytes(plan.bytes.constData());
        // One past the count just taken: with 12 books the restored one becomes number 13.
        outcome.position = m_store.gItemCount + 1;
        if (!file.keep(m_store.WriteRecord(outcome.position, WriteAs::restoreOf(plan.of))))
            return failed(outcome, file.close());
        outcome.error = file.close(); // the book is in the file all the same
        break;
    }
    case RestorePlan::Action::RewriteBook:
    case RestorePlan::Action::RemoveBook:
        rewriteOrRemove(outcome);
        break;
    case RestorePlan::Action::PutBackCollection: {
        const auto of = std::find_if(entries.begin(), entries.end(),
                                     [&](const HistoryEntry &e) { return e.id == plan.of; });
        putBackCollection(outcome, *of); // the plan was made from these entries: it is there
        break;
    }
    }
    // Still Planned means that no step recorded a failure or a changed book.
    if (outcome.result == RestoreOutcome::Result::Planned) {
        outcome.result = RestoreOutcome::Result::Done;
        outcome.entry = m_history.lastId();
        outcome.notice = m_history.takeNotice();
    }
    return outcome;
}

void CollectionSession::rewriteOrRemove(RestoreOutcome &outcome)
{
    const RestorePlan &plan = outcome.plan;
    // The book must still hold what the change left: otherwise it was changed since, by Shelvex
    // or by something that keeps no history, and nothing is touched.
    DataFileGuard file(m_store);
    if (!file.stillHolds(plan.position, BookRecord::fromBytes(plan.expected.constData()))) {
        // stillHolds() is false for a read error as well as for a changed book; only the guard's
        // state tells them apart.
        if (!file) {
            outcome = failed(outcome, file.close());
            return;
        }
        outcome.result = RestoreOutcome::Result::ChangedSince;
        outcome.books = m_store.gItemCount;
        // Within the count, stillHolds() has just read the record into gCurrentBook. For position
        // 8 in a file of 6 books nothing was read: `found` stays empty and `books` is 6.
        if (plan.position <= m_store.gItemCount) {
            outcome.found.resize(RecordLength);
            m_store.gCurrentBook.toBytes(outcome.found.data());
        }
        return;
    }
    outcome.position = plan.position;
    if (plan.action == RestorePlan::Action::RewriteBook) {
        m_store.gCurrentBook = BookRecord::fromBytes(plan.bytes.constData());
        if (!file.keep(m_store.WriteRecord(plan.position, WriteAs::restoreOf(plan.of))))
            outcome = failed(outcome, file.close());
        else
            outcome.error = file.close(); // the old values are in the file all the same
        return;
    }
    // Closed before the removal, since RemoveRecord() opens the file itself and puts a new one in
    // its place. An error here still leaves the collection untouched.
    if (const MaybeError &err = file.close()) {
        outcome = failed(outcome, err);
        return;
    }
    // Stays -1 until the removal is in place, so it tells more than the error does: removing the
    // only book gives 0, a success.
    int kept = -1;
    MaybeError err = m_store.RemoveRecord(plan.position, kept, WriteAs::restoreOf(plan.of));
    if (err && kept < 0) {
        outcome = failed(outcome, err);
        return;
    }
    outcome.error = err; // removed, but the folder could not be synced afterwards
    outcome.books = kept;
}

// The backup is read into memory before the replace, which may give the backup's name to the
// collection being replaced.
void CollectionSession::putBackCollection(RestoreOutcome &outcome, const HistoryEntry &of)
{
    QByteArray records;
    // Without a backup to read, the records stay empty, and the replace then removes the data
    // file.
    if (of.backupSize > 0) {
        if (auto err = m_history.readBackup(of, records)) {
            outcome = failed(outcome, err);
            return;
        }
    }
    // ReplaceAllRecords() asserts a multiple of RecordLength; three and a half records are cut to
    // three.
    records.truncate(records.size() / RecordLength * RecordLength); // whole books only
    bool replaced = false;
    MaybeError err = replaceAll(records, WriteAs::restoreOf(of.id), replaced);
    if (err && !replaced) {
        outcome = failed(outcome, err);
        return;
    }
    outcome.error = err;
    outcome.books = int(records.size() / RecordLength);
    if (m_history.madeBackup())
        outcome.backup = m_history.backupPath();
}

} // namespace shelvex
