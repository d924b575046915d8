#pragma once

// One program's use of one collection: its store, the history of changes every write of the
// store is told to, and, while the session may write, the collection's lock. Shelvex opens one
// for its whole run, shelvex-tool one for each command; a window that should hold the lock only
// while it writes opens one for each write. No widget code here.

#include "collection/store/ChangeHistory.h"
#include "collection/store/DataStore.h"
#include "collection/store/Restore.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace shelvex {

// What a restore did, or would do, or why it does nothing.
struct RestoreOutcome
{
    enum class Result {
        Planned,        // planRestore only: it can be done as `plan` says; nothing is written yet
        Done,           // the change is undone
        Refused,        // nothing written: `why` (the plan's reason, or the history cannot be read)
        ForeignHistory, // nothing written: the history belongs to `owner`, and is not trusted
        ChangedSince,   // nothing written: book plan.position no longer holds what the change left
        HistoryMoved,   // nothing written: the history tells another plan than the one agreed (`why`)
        Failed,         // nothing written: `error`
    };
    Result result = Result::Failed;
    RestorePlan plan;  // as the history tells it now
    QString why;       // Refused, HistoryMoved
    QString owner;     // ForeignHistory: the user the history belongs to
    MaybeError error;  // Failed; Done: what failed once the change was made (the folder's sync)
    int position = 0;  // Done: the book's number now (a book brought back: where it was added)
    int books = 0;     // Done, a book removed or a collection put back: the books the collection
                       // holds now; ChangedSince: the books it holds
    QByteArray found;  // ChangedSince: the book there now (empty: the collection is shorter now)
    quint64 entry = 0; // Done: the restore's own change in the history (0: not kept in it)
    QString backup;    // Done, a collection put back: where the one it replaced is kept (empty: none)
    QString notice;    // Done: what went wrong with the history meanwhile (ChangeHistory::takeNotice)
};

class CollectionSession
{
public:
    explicit CollectionSession(FileSystem &fs = FileSystem::real(), const CollectionFiles &files = {},
                               const HistoryLimits &limits = {});
    CollectionSession(const CollectionSession &) = delete;
    CollectionSession &operator=(const CollectionSession &) = delete;

    // To change the collection: takes its lock for `program` (the name other programs are
    // shown) and completes a write cut short (DataStore::OpenCollection). When it cannot be
    // changed, readOnly() says why and every write returns that. The lock goes with the session.
    // The backup an import cut short between its two renames left unnamed is named then too
    // (ChangeHistory::settleLeftBackup).
    void open(const QString &program);
    // To read it only: no lock is taken, nothing is written (DataStore::ReadCollection).
    void read();

    DataStore &store() { return m_store; }
    ChangeHistory &history() { return m_history; }
    const MaybeError &readOnly() const { return m_store.readOnly(); }

    // An import's records (RecordLength bytes each) as the new collection: the books there with
    // the import's after them (Adds), or the import's alone (Replaces). The collection it
    // replaces is kept as Shelvex.Bak, to be put back (history().madeBackup()). `replaced`: the
    // new collection is in place (with an error: only the folder could not be synced afterwards).
    enum class Import { Adds, Replaces };
    MaybeError writeImport(const QByteArray &records, Import how, bool &replaced);

    // What restoring change `id` would do (`collection`: putting back the collection the newest
    // import or put-back replaced), as the history tells it now: Planned, or why it cannot be
    // done. Only reads; no lock is needed.
    RestoreOutcome planRestore(quint64 id, bool collection = false);
    // Restores change `id` (or the collection, as above), in an opened session: the book's bytes
    // are checked against what the change left before anything is written.
    RestoreOutcome restore(quint64 id, bool collection = false);
    // Restores what `agreed` (planRestore's, shown to the user) plans, when the history still
    // tells that plan; otherwise nothing is done (HistoryMoved, with the plan it tells now).
    RestoreOutcome restore(const RestorePlan &agreed);

private:
    // The history's entries as a restore may use them, or why not (in `outcome`).
    bool readForRestore(std::vector<HistoryEntry> &entries, std::vector<quint64> &damaged,
                        RestoreOutcome &outcome);
    RestoreOutcome plan(quint64 id, bool collection, std::vector<HistoryEntry> &entries);
    RestoreOutcome carryOut(RestoreOutcome outcome, const std::vector<HistoryEntry> &entries);
    void rewriteOrRemove(RestoreOutcome &outcome);
    void putBackCollection(RestoreOutcome &outcome, const HistoryEntry &of);
    MaybeError replaceAll(const QByteArray &records, WriteAs as, bool &replaced);

    DataStore m_store;
    ChangeHistory m_history;
};

} // namespace shelvex
