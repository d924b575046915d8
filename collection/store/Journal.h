#pragma once

// The collection's journal, Shelvex.Jnl beside the lock file: it holds the one record write
// in progress (its place, its old and new bytes, the file it is for), on the disk before the
// write itself, so that a write a power cut tears is completed at the next start. The file
// is kept and overwritten in place; from JournalHistoryOffset on it belongs to the history of
// changes, which this class never touches. No widget code here.

#include "collection/store/FileSystem.h"
#include "collection/store/History.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace shelvex {

inline constexpr const char *JournalFile = "Shelvex.Jnl";
inline const QString JournalFileName = QString::fromLatin1(JournalFile);
inline constexpr int JournalVersion = 1;
inline constexpr qint64 JournalSlotOffset = 512;
inline constexpr qint64 JournalSlotSize = 3584;
// Where the history of changes begins; nothing below it is the history's.
inline constexpr qint64 JournalHistoryOffset = JournalSlotOffset + JournalSlotSize;
// The most a journal holds: its own bytes, then all a history can hold.
inline constexpr qint64 JournalMaxSize = JournalHistoryOffset + History::MaxBytes;

// The name, beside the journal, that a journal or the history in it is kept under when it is
// set aside, and why: Shelvex.Jnl.damaged-20270103-161500 (UTC, by HistoryClock).
QString asideJournalName(const char *why);

// Whether a file of the collection's that its history or recovery reads (the journal,
// Shelvex.Bak), described by `file`, may drive a recovery or a restore: it is the user's own
// or the data file's owner's (`data`; none: the user's only), or that of a member of the data
// file's group while that group may rewrite the data file anyway (it is group-writable, `file`
// is of that group and not writable by others). Anyone else could have planted it there.
bool mayTrust(const struct stat &file, const struct stat *data);

// One write of the data file: `newBytes` at `offset`, over `oldBytes` (what the file held
// there before; shorter, or none, where the write extends the file).
struct JournalIntent
{
    quint64 sequence = 0;
    quint64 device = 0; // the data file it is for
    quint64 inode = 0;
    qint64 sizeBefore = 0;
    qint64 offset = 0;
    QByteArray oldBytes;
    QByteArray newBytes;
    // The history's entry written with it (0: none). One fsync makes both durable, so a write
    // whose entry is not whole never began: it is not completed, and no change lacks its entry.
    quint64 historyTag = 0;

    qint64 sizeAfter() const { return std::max(sizeBefore, offset + newBytes.size()); }
    // Whether `data` is the file this write was for, at a size the write can have left it.
    bool isFor(const struct stat &data) const;
    // Whether `now`, what the file holds from `offset` on (shorter where the file ends), is what
    // this write cut short can have left: each sector it touches holding its old bytes (nothing,
    // or zeros, past the old end) or its new ones. Anything else was put there since.
    bool couldHaveLeft(const QByteArray &now) const;
};

class Journal
{
public:
    explicit Journal(FileSystem &fs = FileSystem::real()) : m_fs(fs) {}
    ~Journal() { close(); }
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // Opens the journal at `path` without following a link and without waiting on a FIFO;
    // -ENOENT when there is none, -EINVAL when the name is not a regular file (something
    // planted there: it is never read or written). `forWriting`: read-write, and only a file
    // that may be written in place: -EMLINK when it has other names (a snapshot of the folder
    // made with hard links shares its bytes), -EFBIG when it is larger than any journal (made
    // sparse: never read whole). Read, either is read as any journal is (no more than a journal
    // holds): takeOver() makes it one that may be written.
    int open(const QByteArray &path, bool forWriting);
    // Makes a new journal at `path` (nothing of that name may exist), with the permission bits
    // and group of `data` (none: a new file's bits and the group of `folder`), its header and
    // an empty slot on the disk, its name synced into `folder`.
    int create(const QByteArray &path, const QByteArray &folder, const struct stat *data);
    // A journal that is not trusted, or not a file of its own, is replaced by a new one made
    // under another name and renamed over it (the history of the old one is not carried over:
    // it could have been written by anyone).
    int replace(const QByteArray &path, const QByteArray &folder, const struct stat *data);
    // A journal that open() refused for writing with -EMLINK or -EFBIG, when it may be trusted
    // (see mayTrust()) and is a journal (its header ours; -EINVAL when not, as for anything
    // planted): what a journal holds of it, its write in progress and its history, goes into a
    // new file that takes its name, opened for writing. Its other names keep the old file;
    // `aside` (not empty), a name beside it, keeps it too (`keptAside`: it does), so that a file
    // too large is kept whole, unread.
    int takeOver(const QByteArray &path, const QByteArray &folder, const struct stat *data,
                 const QByteArray &aside, bool &keptAside);
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const struct stat &info() const { return m_info; }
    // Its header is ours, of a version this program knows.
    bool headerValid() const { return m_headerValid; }
    // It may drive a recovery (or a restore): see mayTrust().
    bool trusted(const struct stat *data) const;

    // The write the slot holds as in progress, when the slot is whole; none otherwise.
    int readPending(std::optional<JournalIntent> &intent);
    // Puts `intent` into the slot as in progress (its sequence number assigned); not synced.
    int writeIntent(JournalIntent &intent);
    // Marks the slot's write done; not synced.
    int markDone();
    // Makes what was written durable.
    int sync();
    // No write left in progress (marked done), durably.
    int settle();
    // Nothing of the journal's own written since the last sync.
    bool settled() const { return m_settled; }

private:
    int useOpened(int fd, bool forWriting);
    int writeHeader();

    FileSystem &m_fs;
    int m_fd = -1;
    struct stat m_info
    {
    };
    bool m_headerValid = false;
    quint64 m_sequence = 0;
    bool m_settled = true;     // nothing written since the last sync
    bool m_inProgress = false; // the slot says PEND
};

} // namespace shelvex
