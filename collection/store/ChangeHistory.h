#pragma once

// The history of one collection's changes, kept in its journal (Shelvex.Jnl) from
// JournalHistoryOffset on: the store tells it of each change before the journal's fsync, so
// that the change and its entry reach the disk together; listings and restores read it back.
// An import keeps the collection it replaces as Shelvex.Bak beside the data file. A history
// that cannot be read or written never stops a change: it is told once, and the change is
// made without it. No widget code here.

#include "collection/store/DataStore.h"
#include "collection/store/History.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace shelvex {

inline constexpr const char *BackupFile = "Shelvex.Bak";
inline const QString BackupFileName = QString::fromLatin1(BackupFile);

class ChangeHistory : public JournalHistory
{
public:
    ChangeHistory(FileSystem &fs, DataStore &store, const HistoryLimits &limits = {});

    MaybeError record(FileSystem &fs, int journalFd, const JournalChange &change) override;
    // The write failed and the data file is as it was: what was told of its entry is not.
    void cancel(FileSystem &fs, int journalFd, const JournalChange &change) override;
    // The entry the last change wrote: its id and its slot's checksum (History::holdsTag).
    quint64 tag() const override { return m_tag; }

    // The id the last change was recorded under; 0 when it was not.
    quint64 lastId() const { return m_lastId; }
    // What went wrong with the history since the last call (damaged and set aside, cannot be
    // written), in sentences for the user; empty when nothing did. Each trouble is told once.
    QString takeNotice();

    // The history as a listing or a restore reads it, without writing anything.
    struct Reading
    {
        std::vector<HistoryEntry> entries; // the sound ones kept as of now, oldest first
        QString problem;                   // why it cannot be read whole (empty: it can)
        std::vector<quint64> damaged;      // the entries it cannot read, when the others are listed
        QString foreignOwner;              // a history of another user's (not trusted for a restore)
    };
    Reading read(qint64 now);

    // After an import: the collection it replaced takes the name Shelvex.Bak (or, when the
    // import did not happen, the link made for it goes). Also done before the next import.
    MaybeError settleBackup();
    // At a writer's start: the Shelvex.Bak.new of an import, or a collection put back, cut short
    // between its two renames (the new collection in place, the one it replaced not yet named)
    // becomes Shelvex.Bak, when the newest change is that one and the file is the collection
    // its entry kept (its size and CRC-32). What failed is told (takeNotice()).
    void settleLeftBackup();
    QString backupPath() const;
    // The last change made a backup (the collection it replaced held books).
    bool madeBackup() const { return m_madeBackup; }
    // The backup as entry `of` left it, read through no link and only when it belongs to the
    // user or to the data file's owner: its records, or why not.
    MaybeError readBackup(const HistoryEntry &of, QByteArray &bytes);

    // Whether the change of `entry` is in the collection (only the newest entry is asked:
    // a write that failed, or a rename a crash prevented, left the collection without it).
    // `now`: the change being made, whose old bytes and size tell what the file holds
    // without reading it.
    bool happened(const HistoryEntry &entry, const JournalChange *now = nullptr);

private:
    QByteArray path(const QString &name) const;
    // A file of the collection's folder (made by path()) as messages show it.
    QString shown(const QByteArray &path) const;
    QByteArray dataPath() const;
    void tell(const QString &text);
    MaybeError makeBackup(HistoryEntry &entry);
    // Shelvex.Bak.new as Shelvex.Bak, when it is the file `expected` (st_ino 0: none made
    // here, one left may be trusted) and the import happened; `kept`: it now is. `linked`:
    // `expected` is a second name of the collection it keeps, not a copy.
    MaybeError nameBackup(const struct stat &expected, bool linked, bool &kept);
    // `bytes` as a new file `to`, with the mode and group of `like`, synced: 0 or -errno.
    // `made`: its fstat.
    int copyOf(const QByteArray &bytes, const struct stat &like, const QByteArray &to,
               struct stat *made = nullptr);
    // A file opened through no link, when it is a regular file, for `read` (0 or an errno): 0
    // or the errno; `info` its fstat.
    int readFile(const QByteArray &file, struct stat *info,
                 const std::function<int(int fd, const struct stat &info)> &read);
    // A whole file read through no link: its bytes, or the errno.
    int readAll(const QByteArray &file, QByteArray &bytes, struct stat *info = nullptr);
    // The same file's size and CRC-32, read a piece at a time (a collection is megabytes).
    int digestOf(const QByteArray &file, qint64 &size, quint32 &crc, struct stat *info = nullptr);
    // A damaged history's bytes go to a file of their own; the journal gets an empty one. False
    // (and said): they could not be kept elsewhere, and stay as they are, not written to.
    bool setAside(int journalFd, History &history);
    // Whether the history in `journalFd` was read whole by this program up to entry `newest`
    // (checked once in a run, then at each write only its newest entries are read).
    bool checkedThrough(int journalFd, quint64 newest);
    void checked(int journalFd, quint64 newest);

    FileSystem &m_fs;
    DataStore &m_store;
    HistoryLimits m_limits;
    quint64 m_lastId = 0;
    quint64 m_tag = 0;
    bool m_madeBackup = false;
    struct stat m_backupMade
    {
    };                           // the file the last import's backup link names (st_ino 0: none made)
    bool m_backupLinked = false; // that file is the replaced collection itself, not a copy of it
    HistoryUser m_user = HistoryUser::current(); // looked up once, not at every change
    QStringList m_notices;
    QStringList m_told;
    qsizetype m_noticesBefore = 0; // of the change being recorded
    // The data file's CRC-32 as the replace being recorded found it (read for its backup).
    std::optional<quint32> m_replacedDigest;
    struct
    {
        dev_t dev = 0;
        ino_t ino = 0;
        quint64 through = 0;
        bool done = false;
    } m_checked;
};

} // namespace shelvex
