#pragma once

// The collection's data file: fixed 500-byte book records in Shelvex.Dat, in the working
// folder. No widget code here.

#include "collection/store/BookRecord.h"
#include "collection/store/CollectionLock.h"
#include "collection/store/FileSystem.h"
#include "collection/store/Journal.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace shelvex {

// What a failed file operation was doing.
// Damaged: the file holds bytes but not one whole book. Change: a write refused because the
// collection is read-only (locked by another program, or its file, folder or medium).
enum class FileAction { Open, Read, Write, Sync, Close, Rename, Delete, LookUp, Count, Damaged, Change };

// A failed file operation: what failed, on which file, and the system's reason.
struct FileError
{
    FileAction action;
    QString file;   // "Shelvex.Dat", "TempFile.Dat", the folder, or the data file's full path
    int error = 0;  // errno, 0 when the fault is not the system's (a file too large to count)
    QString reason; // strerror(errno) or our own words
    // One sentence for a message box: what failed, the file and the reason.
    QString message() const;
};
using MaybeError = std::optional<FileError>;

// The data files in the working folder: the collection, and the copy a delete writes first.
inline constexpr const char *DataFile = "Shelvex.Dat";
inline constexpr const char *TempFile = "TempFile.Dat";
inline const QString DataFileName = QString::fromLatin1(DataFile);
inline const QString TempFileName = QString::fromLatin1(TempFile);
constexpr int RecordLength = BookRecord::Size;
constexpr int MaxItems = 32000; // the most books a collection takes: no add beyond it
constexpr int MaxCount = 32767; // the most records gItemCount, a 16-bit signed number, can count
// A count as messages write it, the thousands set apart by commas: "32,000".
QString countText(qint64 n);

// Where a collection's files lie: Shelvex.Dat and TempFile.Dat in the working folder, or a
// data file named by its path with its TempFile.Dat beside it, in the same folder.
struct CollectionFiles
{
    QString data = DataFileName; // also the name messages give
    QString temp = TempFileName;
    QString folder = QStringLiteral(".");
    static CollectionFiles forDataFile(const QString &path);
};

// What a write is, as the history of changes keeps it: a user's edit (a book added, changed or
// deleted, told by where it goes; a whole collection written is a new one), an import's books
// added after the ones there or put in their place, or the restore of a change of the history.
struct WriteAs
{
    enum class What { Edit, ImportAdds, ImportReplaces, Restore };
    What what = What::Edit;
    quint64 restores = 0; // Restore: the id of the change it undoes

    static WriteAs importAdding() { return {What::ImportAdds, 0}; }
    static WriteAs importReplacing() { return {What::ImportReplaces, 0}; }
    static WriteAs restoreOf(quint64 change) { return {What::Restore, change}; }
};

// A change as the history of changes is told of it, with the journal it goes into.
struct JournalChange
{
    enum class Kind { Write, Remove, ReplaceAll };
    Kind kind = Kind::Write;
    WriteAs as;            // what the caller said the change is
    int record = 0;        // from 1: the record written or removed; 0 for ReplaceAll
    qint64 offset = 0;     // Write: where newBytes go (a part-record's padding first)
    QByteArray oldBytes;   // Write: the bytes replaced; Remove: the record removed
    QByteArray newBytes;   // Write: the bytes written
    qint64 sizeBefore = 0; // of the data file (all kinds)
    // Remove, ReplaceAll: TempFile.Dat as written and synced (st_ino 0: no data file is left),
    // and the real data file and its folder (after a followed link).
    struct stat newFile
    {
    };
    QByteArray dataPath;
    QByteArray folderPath;
};

// The history of changes, kept from JournalHistoryOffset on in the journal: told of every
// change before the journal's fsync that makes the change's intent durable, so that one
// fsync covers both.
class JournalHistory
{
public:
    virtual ~JournalHistory() = default;
    // Writes the change's entry (at JournalHistoryOffset or beyond; no fsync, no close).
    virtual MaybeError record(FileSystem &fs, int journalFd, const JournalChange &change) = 0;
    // The change failed and the data file was put back: its entry goes again (before the sync).
    virtual void cancel(FileSystem &, int /*journalFd*/, const JournalChange &) {}
    // What names the entry the last record() wrote, for the journal's intent (0: none written:
    // the store checks that the journal holds that entry whole before it completes the intent).
    virtual quint64 tag() const { return 0; }
};

// The globals of the data file and the routines that open, close, count, read and write
// it. Every operation opens the file, does its work and closes it again; nothing is held
// open between two user actions. All file access goes through the FileSystem seam.
class DataStore
{
public:
    explicit DataStore(FileSystem &fs = FileSystem::real(), const CollectionFiles &files = {});
    const CollectionFiles &files() const { return m_files; }

    // Opens the collection of the working folder for this program run, before anything else
    // touches it: takes the collection's lock (CollectionLock, named `program` for others to
    // see) and finds out whether the data file, its folder and its medium can be written.
    // When another program holds the lock, or writing is not possible, the store is
    // read-only for the rest of the run: counting, reading and listing work as usual (no
    // file is created or deleted), and every routine that would write (WriteRecord, in
    // place or appending, RemoveRecord, RecoverInterruptedDelete) writes nothing and
    // returns readOnly(). A store never opened this way writes without a lock (tests).
    // An interrupted write the journal holds is completed here and told by recovery().
    void OpenCollection(const QString &program);
    // Opens the collection for reading only, as a program that only exports or checks it:
    // no lock is taken, nothing is written, and a write cut short is seen completed.
    void ReadCollection();
    // Why the collection cannot be changed, as the error every write returns (FileAction::
    // Change, "The collection in /x cannot be changed: it is in use by ..."); empty while it
    // can be changed.
    const MaybeError &readOnly() const { return m_readOnly; }
    // The lock, to tell who holds it.
    const CollectionLock &lock() const { return m_lock; }
    // The folder the collection lives in: the working folder (the data file's folder), or
    // the folder of the file a linked Shelvex.Dat leads to.
    static QString collectionFolder(const QString &dataFile = DataFileName);
    // The same for this store, as the operation in progress found it: as shown to the user, and
    // as the system takes it (the folder's own bytes, whatever their encoding), to build the paths
    // of the collection's other files from. And the data file itself, a followed link's file.
    QString shownFolder() const;
    QByteArray folderPath() const;
    QByteArray resolvedDataPath() const;
    // What the journal told about a write cut short (a crash, a power cut), in one line:
    // that it has been completed (by OpenCollection), or, where nothing may be written, that
    // the collection is read as its completion will leave it and the completion is pending.
    // Empty when there was none.
    const QString &recovery() const { return m_recovery; }
    // Why writes go on without the journal (something that cannot be replaced, such as a
    // directory, lies in its place), once it is so; empty otherwise. Told once by the caller.
    const QString &journalOff() const { return m_journalOff; }
    // What was done with a journal that could not be written in place (another name led to it,
    // or it was larger than any journal), in a sentence; empty when nothing was. Told once.
    const QString &journalNotice() const { return m_journalNotice; }
    // The history of changes to tell of each change (not owned; none: no history).
    void setHistory(JournalHistory *history) { m_history = history; }

    BookRecord gCurrentBook;
    qint16 gItemCount = 0;
    quint8 gDataFileNumber = 0;

    // Opens (creating when missing) Shelvex.Dat and recounts gItemCount. A file that holds
    // bytes but not one whole book is damaged: it is refused (FileAction::Damaged) and kept.
    // Read-only: opens for reading; a missing file counts 0 and is not created.
    MaybeError OpenDataFile();
    // Recounts, closes, and deletes the file when it holds no byte. Nothing when closed.
    MaybeError CloseDataFile();
    // Recounts without creating a file; deletes a file that holds no byte.
    MaybeError RefreshItemCount();
    // While open: record n (from 1) into gCurrentBook / gCurrentBook as record n.
    // Writing record gItemCount + 1 appends. `as`: what the write is, for the history.
    MaybeError ReadRecord(int n);
    MaybeError WriteRecord(int n, WriteAs as = {});

    // Every record in file order, in one pass of large reads, with the effects of
    // OpenDataFile, reading records 1 to gItemCount and CloseDataFile: gItemCount
    // recounted, gCurrentBook left holding the last record, the file closed again.
    MaybeError ReadAllRecords(std::vector<BookRecord> &records);

    // A record as it lies on disk: RecordLength bytes, a trailing part-record padded with
    // spaces. Valid only during the call that hands it over.
    using RecordVisitor = std::function<void(int n, const char *record)>;
    // Every record in file order, each handed over with its number (from 1), read in one
    // pass of chunks of about a megabyte, so that a whole-file operation holds neither the
    // whole file nor every decoded record. Effects as ReadAllRecords, but gCurrentBook is
    // left as it was. A missing file has no records and is not created.
    MaybeError ForEachRecord(const RecordVisitor &visit);

    // Removes record r (from 1), keeping the order of the rest, safely: the collection is
    // never left only in TempFile.Dat. `kept` is the number of records that remain.
    // gItemCount is not recounted (the caller's rebuild does that). Only record r goes: a
    // record an older version left marked "$Killed$" is a book like any other. The new file
    // keeps the old one's mode, owner and group (as far as permitted); a Shelvex.Dat that is
    // a symbolic link stays one, and the file it leads to is compacted in its own folder.
    // On an error Shelvex.Dat is as before and `kept` is -1; only when the removal is done
    // but the folder could not be synced afterwards is the error returned with `kept` set.
    // Either way the caller's rebuild shows what the file holds.
    MaybeError RemoveRecord(int r, int &kept, WriteAs as = {});

    // Replaces the whole collection with `records` (none: the data file goes) by the same
    // safe replace as a removal: a crash leaves the old collection or the new one, never a
    // mix. At most MaxItems records. `replaced` says whether the new collection is in place
    // (an error with it set: only the folder could not be synced afterwards).
    MaybeError ReplaceAllRecords(const std::vector<BookRecord> &records, bool &replaced, WriteAs as = {});
    // The same for records already as the file holds them (RecordLength bytes each), as a
    // bulk import makes them: no BookRecord is built for them.
    MaybeError ReplaceAllRecords(const QByteArray &recordBytes, bool &replaced, WriteAs as = {});

    // At start-up: a TempFile.Dat beside a missing or empty Shelvex.Dat is a collection
    // interrupted mid-delete by an older version; it becomes Shelvex.Dat again. `restored`
    // tells the caller to tell the user: true when it holds at least one book. A leftover too
    // short for one book is moved in all the same, so that its bytes are kept; the data file
    // is then damaged, and opening it says so. An empty leftover is removed.
    MaybeError RecoverInterruptedDelete(bool &restored);

    // Each program's main() calls this first: a write past a file-size limit then fails
    // with EFBIG, reported like a full disk, instead of ending the program.
    static void ignoreFileSizeSignal();

    // The record count of a file of `bytes` bytes: to the nearest whole record, a half to
    // the even count. -1 when it exceeds what gItemCount can hold.
    static int countOf(qint64 bytes);

    // What a file that is not a regular file is, as the user is told: "a directory", "a FIFO".
    static QString kindOf(mode_t mode);
    // A refusal of a collection file that is not a regular file.
    static FileError notACollectionFile(const QString &file, const struct stat &info);

private:
    void takeLock(const QString &program);
    // Before each write: the lock is still this program's. When its name leads to another file
    // now (removed while held, another program's lock since), nothing may be written: the
    // error says so, and the lock is taken again (the store is read-only when it cannot be).
    MaybeError keepLock();
    // `resolve`: the data file's name is looked at afresh (false: as the operation that
    // calls it already looked).
    MaybeError openFile(int flags, bool resolve = true);
    MaybeError recount();
    MaybeError closeFile();
    MaybeError deleteIfEmpty();
    // The whole open file in one read, cut or padded with spaces to the counted records.
    MaybeError readWholeFile(QByteArray &bytes);
    // Where the data file really is: the data file, or the file a link of that name leads to
    // (a delete replaces that file, in its own folder, and keeps the link).
    struct Paths
    {
        QByteArray data;     // the file to replace
        QByteArray temp;     // TempFile.Dat beside it
        QByteArray folder;   // their folder
        QByteArray journal;  // Shelvex.Jnl in it
        QString foreignLink; // why the data file, another user's link, is not followed
        int error = 0;       // errno of looking at the name
        // Another user's link is followed: the file opened must be theirs.
        std::optional<uid_t> linkOwner;
    };
    // As looked at by the operation in progress (resolvePaths(); once, so that the name is not
    // looked up twice).
    const Paths &paths() const;
    const Paths &resolvePaths();
    Paths lookAtPaths() const;
    // The error of using `where` (it could not be looked up, or is a link not followed).
    MaybeError refusedPaths(const Paths &where) const;
    // Why another user's link in `folder`, leading to `target`, is not followed; empty: it is.
    QString whyNotFollowed(const struct stat &link, const struct stat &folder,
                           const QByteArray &target) const;
    // The error of a file opened through another user's link that is not theirs (swapped since).
    MaybeError ownedAsFollowed(const Paths &where, const struct stat &opened) const;
    // A path as messages show it: absolute, from the working folder.
    QString shownPath(const QByteArray &path) const;
    // The two halves of every whole-file write: a leftover TempFile.Dat goes first; then the
    // new contents go to TempFile.Dat, onto the disk and over the data file by a rename (no
    // bytes: the data file is deleted), with the mode, owner and group of `old` (none: a new
    // file's). `replaced`: the new contents are in place.
    MaybeError removeLeftoverTemp(const Paths &paths);
    // The new contents, `size` bytes, written into the open TempFile.Dat by `write` (from
    // offset 0), so that they need not be made whole in memory first.
    using ContentsWriter = std::function<MaybeError(int fd)>;
    // Both ReplaceAllRecords: `count` records, written by `write`.
    MaybeError replaceAll(qint64 count, const ContentsWriter &write, bool &replaced, WriteAs as);
    MaybeError replaceFile(const Paths &paths, qint64 size, const ContentsWriter &write,
                           const struct stat *old, JournalChange change, bool &replaced);

    // The journal kept open for writing (made, or replaced when another user's, at need).
    MaybeError openJournal(const struct stat *data);
    // m_journal opened for writing, taken over first when it may not be written in place (see
    // Journal::takeOver): 0 or -errno as Journal::open.
    int openJournalFile(const Paths &where, const struct stat *data);
    // A write the journal holds as in progress: completed (writable), or laid over what is
    // read (not). Says so in m_recovery.
    MaybeError recoverWrite();
    // What a start does with the write `journal` holds as in progress (`intent`), given the data
    // file `data` open as `dataFd`; a program that may not write judges it alike.
    enum class Pending {
        None,     // none, or one that never began (for another file, its history entry not whole)
        Whole,    // done already
        Complete, // cut short: the file holds its old bytes, its new bytes, or a sector-wise mix
        SetAside, // the file holds something else there now, or the intent does not fit the file
    };
    Pending judgePending(Journal &journal, int dataFd, const struct stat &data,
                         std::optional<JournalIntent> &intent, MaybeError &err);
    // `dataFd` -1: the data file is opened for the look.
    void lookForPendingWrite(const struct stat &data, int dataFd);
    // The open journal, when it is the user's, given the data file's group and permission bits.
    void alignJournal(const struct stat &data);
    // Reads of the open data file, with a pending write laid over them.
    MaybeError readData(char *bytes, qint64 length, qint64 offset, qint64 &got);
    // Before a whole-file replace: no write left in progress, and the history told, durably.
    MaybeError settleJournal(const JournalChange &change, const struct stat *data);
    QString journalName() const;
    QString recoveryText(const JournalIntent &intent, Pending found, bool done) const;

    FileSystem &m_fs;
    CollectionFiles m_files;
    QByteArray m_dataPath, m_tempPath, m_folderPath; // m_files, as the system takes them
    CollectionLock m_lock{m_fs};
    MaybeError m_readOnly;
    bool m_opened = false; // by OpenCollection, with the lock: recovery was done there
    QString m_program;     // the name OpenCollection took the lock for
    Journal m_journal{m_fs};
    JournalHistory *m_history = nullptr;
    std::optional<JournalIntent> m_pending; // laid over reads (only where not completed)
    bool m_overlay = false;                 // m_pending is for the open file
    QString m_recovery;
    QString m_journalOff;
    QString m_journalNotice;
    mutable std::optional<Paths> m_paths;
    int m_fd = -1;
    qint64 m_size = 0; // of the open file, with our own writes
    int m_count = 0;   // records of the open file, with our own appends
    struct stat m_info
    {
    }; // of the open file as last counted: its mode, owner and group
};

} // namespace shelvex
