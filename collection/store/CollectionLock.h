#pragma once

// One program at a time changes a collection: an advisory lock (flock) on a lock file in
// the collection's folder, held while a program has the collection open. The kernel
// releases it when the program ends, however it ends, so a lock left behind never stops
// anybody; the file itself only says who holds the lock. No widget code here.

#include "collection/store/FileSystem.h"

#include <QFile>
#include <QString>

#include <optional>

namespace shelvex {

inline constexpr const char *LockFile = "Shelvex.Lck";
inline const QString LockFileName = QString::fromLatin1(LockFile);

// Who holds a collection's lock, as its lock file tells (a holder that has not written it
// yet, or cannot, is known by nothing).
struct LockHolder
{
    qint64 pid = 0;
    QString user;
    QString host;
    QString program;
    // "Shelvex (process 1234 of user ann on desk)", or "another program" when nothing is known.
    QString describe() const;
};

class CollectionLock
{
public:
    explicit CollectionLock(FileSystem &fs = FileSystem::real());
    ~CollectionLock(); // releases the lock
    CollectionLock(const CollectionLock &) = delete;
    CollectionLock &operator=(const CollectionLock &) = delete;

    // Takes the lock of the collection in `folder` for `program` (the name the lock file
    // shows to others), without waiting. True when this object now holds it. Otherwise
    // holder() says who holds it, or error() why there is no lock to take (a folder that
    // cannot be written and holds no lock file); whyNot() says either in one sentence.
    // The lock file is never followed as a link and used only when it is a regular file with
    // one name; one made here gets the permission bits and group of `like` (the data file),
    // or with none the folder's group, so that any member may lock it after a kill.
    // `folder` as the system takes it (its own bytes), and as messages show it.
    bool acquire(const QByteArray &folder, const QString &shownFolder, const QString &program,
                 const struct stat *like = nullptr);
    // A folder named in text (one whose name is UTF-8).
    bool acquire(const QString &folder, const QString &program, const struct stat *like = nullptr)
    {
        return acquire(QFile::encodeName(folder), folder, program, like);
    }
    bool isHeld() const { return m_fd >= 0; }
    // Another program holds the lock (after a failed acquire).
    const std::optional<LockHolder> &holder() const { return m_holder; }
    // errno of the lock file that could not be opened (after a failed acquire), else 0.
    int error() const { return m_error; }
    // "it is in use by Shelvex (process 1234 of user ann on desk)", "its lock file
    // /x/Shelvex.Lck cannot be opened: Read-only file system" or "... cannot be locked: No
    // locks available"; empty while the lock is held.
    QString whyNot() const;
    QString path() const { return m_path; }
    // There is no lock file, and none can be made: the folder cannot be written.
    bool folderUnwritable() const { return m_folderUnwritable; }

    // Gives the lock up and removes the lock file. Nothing when not held.
    void release();
    // Whether the lock file's name still leads to the file locked: someone may have removed it
    // (as a lock file left behind is removed) and another program locked a new one. Held only.
    bool stillNamed() const;
    // Gives up a lock whose name no longer leads to it, leaving the name to whoever has it now.
    void forsake();

    // Who holds the lock of the collection in `folder`, looked at without taking it, so that a
    // program that only looks never stops one that would write (Linux's /proc/locks tells
    // which files are locked). Nothing when it is free, or when it cannot be told: only
    // acquire() decides.
    static std::optional<LockHolder> holderOf(const QString &folder, FileSystem &fs = FileSystem::real());

private:
    FileSystem &m_fs;
    QString m_path;  // as messages show it
    QByteArray m_at; // as the system takes it
    int m_fd = -1;
    int m_error = 0;
    bool m_lockRefused = false; // m_error came from the lock itself, not from opening its file
    bool m_folderUnwritable = false;
    QString m_refusal; // why a lock file found there is not used
    std::optional<LockHolder> m_holder;
};

} // namespace shelvex
