#include "collection/store/DataStore.h"

#include "collection/store/History.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace shelvex {

namespace {

FileError failure(FileAction action, const QString &file, int error)
{
    return FileError{action, file, error, QString::fromLocal8Bit(std::strerror(error))};
}

FileError refusal(FileAction action, const QString &file, const QString &reason)
{
    return FileError{action, file, 0, reason};
}

QString absoluteFolder(const QString &folder)
{
    return QDir(folder).absolutePath();
}

// The records a whole-file read or write takes at a time: large reads and writes, a small peak.
constexpr int ChunkRecords = 2000; // a megabyte

MaybeError writeAll(FileSystem &fs, int fd, const char *bytes, qint64 length, qint64 offset,
                    const QString &file)
{
    if (const int r = fs.writeAll(fd, bytes, length, offset); r < 0)
        return failure(FileAction::Write, file, -r);
    return {};
}

// Part of a new file, handed to the disk as soon as it is written: the fsync that follows the
// last part then waits for little more than that part.
MaybeError writeOut(FileSystem &fs, int fd, const char *bytes, qint64 length, qint64 offset,
                    const QString &file)
{
    if (auto err = writeAll(fs, fd, bytes, length, offset, file))
        return err;
    fs.startWriteback(fd, offset, length); // a hint: its failure changes nothing
    return {};
}

// A new file's bytes, a part of ChunkRecords records at a time.
MaybeError writeNewFile(FileSystem &fs, int fd, const char *bytes, qint64 length, const QString &file)
{
    constexpr qint64 Part = qint64(ChunkRecords) * RecordLength;
    for (qint64 at = 0; at < length; at += Part) {
        if (auto err = writeOut(fs, fd, bytes + at, std::min(Part, length - at), at, file))
            return err;
    }
    return {};
}

// Up to `length` bytes; fewer only where the file ends.
MaybeError readAll(FileSystem &fs, int fd, char *bytes, qint64 length, qint64 offset, qint64 &got,
                   const QString &file)
{
    if (const int r = fs.readAll(fd, bytes, length, offset, got); r < 0)
        return failure(FileAction::Read, file, -r);
    return {};
}

// Whether an intent is a write the store makes: one record, after at most the spaces that pad
// a part-record before it, ending on the record grid and beginning within the file as it was.
// A forged one must not make the file grow to wherever it says.
bool fitsTheFile(const JournalIntent &w)
{
    const qint64 length = w.newBytes.size();
    const qint64 end = w.offset + length;
    const qint64 pad = length - RecordLength;
    if (pad < 0 || pad >= RecordLength || end % RecordLength != 0 || end / RecordLength > MaxCount)
        return false;
    if (pad > 0)
        return w.offset == w.sizeBefore && w.oldBytes.isEmpty();
    return w.offset <= w.sizeBefore &&
           w.oldBytes.size() == std::min<qint64>(w.sizeBefore - w.offset, RecordLength);
}

} // namespace

QString countText(qint64 n)
{
    QLocale english(QLocale::English, QLocale::UnitedStates); // "32,000" in every locale
    english.setNumberOptions({});
    return english.toString(n);
}

// A replace of everything with more books than the collection may hold.
FileError tooManyBooks(const QString &file, qint64 n)
{
    return refusal(
        FileAction::Write, file,
        QStringLiteral("%1 books are more than Shelvex keeps (%2)").arg(n).arg(countText(MaxItems)));
}

QString FileError::message() const
{
    QString what;
    switch (action) {
    case FileAction::Open:
        what = QStringLiteral("Could not open %1");
        break;
    case FileAction::Read:
        what = QStringLiteral("Could not read %1");
        break;
    case FileAction::Write:
        what = QStringLiteral("Could not write to %1");
        break;
    case FileAction::Sync:
        what = QStringLiteral("Could not save %1 to the disk");
        break;
    case FileAction::Close:
        what = QStringLiteral("Could not close %1");
        break;
    case FileAction::Rename:
        what = QStringLiteral("Could not rename %1 to ") + DataFileName;
        break;
    case FileAction::Delete:
        what = QStringLiteral("Could not delete %1");
        break;
    case FileAction::LookUp:
        what = QStringLiteral("Could not look up %1");
        break;
    case FileAction::Count:
        what = QStringLiteral("Could not count the records of %1");
        break;
    case FileAction::Damaged:
        what = QStringLiteral("%1 is damaged");
        break;
    case FileAction::Change:
        what = QStringLiteral("The collection in %1 cannot be changed");
        break;
    }
    QString text = what.arg(file) + QStringLiteral(": ") + reason;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

CollectionFiles CollectionFiles::forDataFile(const QString &path)
{
    CollectionFiles files;
    files.data = path;
    files.folder = QFileInfo(path).path();
    files.temp =
        files.folder == QLatin1String(".") ? TempFileName : files.folder + QLatin1Char('/') + TempFileName;
    return files;
}

DataStore::DataStore(FileSystem &fs, const CollectionFiles &files)
    : m_fs(fs), m_files(files), m_dataPath(QFile::encodeName(files.data)),
      m_tempPath(QFile::encodeName(files.temp)), m_folderPath(QFile::encodeName(files.folder))
{
}

namespace {

// "user bob", from an owner's number.
QString userCalled(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QStringLiteral("user ") + QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

// The folder a path names its file in ("." for a bare name), from the path's own bytes: a name
// that is not UTF-8 stays the name it is.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

const DataStore::Paths &DataStore::paths() const
{
    if (!m_paths)
        m_paths = lookAtPaths();
    return *m_paths;
}

const DataStore::Paths &DataStore::resolvePaths()
{
    m_paths = lookAtPaths();
    return *m_paths;
}

DataStore::Paths DataStore::lookAtPaths() const
{
    Paths here{m_dataPath, m_tempPath, m_folderPath, m_folderPath + '/' + JournalFile, {}, 0, {}};
    // The name is looked at once, as itself: a link is decided on and read through the same
    // descriptor, and only what it names is opened afterwards.
    const int fd = m_fs.openPath(m_dataPath.constData());
    if (fd == -ENOENT)
        return here;
    if (fd < 0) {
        here.error = -fd;
        return here;
    }
    struct stat link, folder;
    char said[4096];
    ssize_t length = 0;
    if (int r = m_fs.fstat(fd, &link); r < 0) {
        here.error = -r;
    } else if (S_ISLNK(link.st_mode)) {
        length = m_fs.readlinkat(fd, "", said, sizeof said);
        if (const int f = m_fs.stat(m_folderPath.constData(), &folder); f < 0)
            here.error = -f;
        else if (length < 0)
            here.error = int(-length);
        else if (length == qsizetype(sizeof said))
            here.error = ENAMETOOLONG;
    }
    if (const int c = m_fs.close(fd); c < 0 && !here.error)
        here.error = -c;
    if (here.error || !S_ISLNK(link.st_mode))
        return here;
    // Where it leads, from the bytes it holds and the folder's own.
    const QByteArray leads(said, qsizetype(length));
    const QByteArray target = leads.startsWith('/') ? leads : m_folderPath + '/' + leads;
    if (link.st_uid == ::geteuid()) {
        // The user's own: the collection is where it leads, with its journal, lock and copies.
        const QByteArray targetFolder = folderOf(target);
        return {target, targetFolder + '/' + TempFile, targetFolder, targetFolder + '/' + JournalFile, {}, 0,
                {}};
    }
    if (const QString why = whyNotFollowed(link, folder, target); !why.isEmpty()) {
        here.foreignLink =
            QStringLiteral("it is a symbolic link of %1 leading to %2, %3, so nothing is read or "
                           "written through it. Remove it (or ask its owner to), and start "
                           "Shelvex again")
                .arg(userCalled(link.st_uid), shownPath(target), why);
        return here;
    }
    // Another's link to a file of their own beside it: the file is named from this folder, so
    // that no folder on the way can be swapped, and must still be theirs once opened.
    here.data = m_folderPath + '/' + target.mid(target.lastIndexOf('/') + 1);
    here.linkOwner = link.st_uid;
    return here;
}

QString DataStore::whyNotFollowed(const struct stat &link, const struct stat &folder,
                                  const QByteArray &target) const
{
    // The rule the kernel applies to links in sticky folders (only the folder owner's are
    // followed), and more: a link leads only to a file of its maker's, so that it lets nobody
    // write what its maker could not; and not out of the folder, so that no journal, lock or
    // copy is made in a folder of someone else's choosing.
    if (link.st_uid != folder.st_uid)
        return QStringLiteral("and Shelvex follows only your own links and those of the folder's owner");
    struct stat leads, leadsFolder;
    if (const int r = m_fs.stat(target.constData(), &leads); r < 0)
        return QStringLiteral("which cannot be looked up (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(-r)));
    if (leads.st_uid != link.st_uid)
        return QStringLiteral("a file of %1, and Shelvex follows another user's link only to a file of "
                              "their own")
            .arg(userCalled(leads.st_uid));
    if (m_fs.stat(folderOf(target).constData(), &leadsFolder) < 0 || !sameFile(leadsFolder, folder))
        return QStringLiteral("out of the collection's folder, and Shelvex follows another user's link only "
                              "to a file beside it");
    return {};
}

QString DataStore::shownPath(const QByteArray &path) const
{
    const QString name = QFile::decodeName(path);
    return QDir::cleanPath(QDir::isAbsolutePath(name) ? name : QDir::current().absoluteFilePath(name));
}

QByteArray DataStore::folderPath() const
{
    return paths().folder;
}

QString DataStore::shownFolder() const
{
    return shownPath(paths().folder);
}

QByteArray DataStore::resolvedDataPath() const
{
    return paths().data;
}

MaybeError DataStore::ownedAsFollowed(const Paths &where, const struct stat &opened) const
{
    if (where.linkOwner && opened.st_uid != *where.linkOwner)
        return refusal(FileAction::Open, m_files.data,
                       QStringLiteral("the file its link leads to was replaced by a file of %1 while it was "
                                      "opened, so nothing is read or written there")
                           .arg(userCalled(opened.st_uid)));
    return {};
}

MaybeError DataStore::refusedPaths(const Paths &where) const
{
    if (where.error)
        return failure(FileAction::LookUp, m_files.data, where.error);
    if (!where.foreignLink.isEmpty())
        return refusal(FileAction::Open, m_files.data, where.foreignLink);
    return {};
}

QString DataStore::collectionFolder(const QString &dataFile)
{
    return DataStore(FileSystem::real(), CollectionFiles::forDataFile(dataFile)).shownFolder();
}

void DataStore::OpenCollection(const QString &program)
{
    m_program = program;
    takeLock(program);
    m_opened = !m_readOnly;
    if (m_opened) {
        if (auto err = recoverWrite()) {
            m_readOnly = err->action == FileAction::Change
                             ? *err // it says why itself
                             : refusal(FileAction::Change, shownFolder(),
                                       QStringLiteral("a write cut short could not be completed (%1)")
                                           .arg(err->message()));
            m_lock.release();
            m_opened = false;
        }
    }
    if (!m_opened)
        recoverWrite(); // read-only: only seen completed
}

void DataStore::takeLock(const QString &program)
{
    m_readOnly.reset();
    const QString folder = shownFolder();
    const auto cannotChange = [&](const QString &why) {
        m_readOnly = refusal(FileAction::Change, folder, why);
        // A program that only reads does not keep one that could write from the collection.
        m_lock.release();
    };
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const Paths where = resolvePaths();
    if (auto refused = refusedPaths(where)) {
        // Another user's link: no lock is taken where it leads, nothing is written there.
        m_readOnly =
            refusal(FileAction::Change, folder, QStringLiteral("%1: %2").arg(m_files.data, refused->reason));
        return;
    }
    struct stat data;
    const bool haveData = m_fs.stat(where.data.constData(), &data) == 0 && S_ISREG(data.st_mode);
    if (!m_lock.acquire(where.folder, folder, program, haveData ? &data : nullptr)) {
        const int error = m_lock.error();
        if (m_lock.folderUnwritable())
            cannotChange(QStringLiteral("its folder cannot be written (%1)").arg(reason(error)));
        else
            cannotChange(m_lock.whyNot());
        return;
    }
    // Held: whether this program may write there (read-only media, folders and files).
    if (const int r = m_fs.access(where.folder.constData(), W_OK); r < 0)
        cannotChange(QStringLiteral("its folder cannot be written (%1)").arg(reason(-r)));
    else if (const int f = m_fs.access(where.data.constData(), W_OK); f < 0 && f != -ENOENT)
        cannotChange(QStringLiteral("%1 cannot be written (%2)").arg(m_files.data, reason(-f)));
}

MaybeError DataStore::keepLock()
{
    if (!m_opened || !m_lock.isHeld() || m_lock.stillNamed())
        return {};
    const QString lockFile = m_lock.path();
    m_lock.forsake();
    OpenCollection(m_program);
    const QString now =
        m_readOnly
            ? QStringLiteral("and the collection cannot be changed here now: %1").arg(m_readOnly->reason)
            : QStringLiteral("the lock has been taken again: save again");
    return refusal(FileAction::Change, shownFolder(),
                   QStringLiteral("its lock file %1 was removed or replaced while %2 held it, so another "
                                  "program may have changed the collection since; nothing was written, %3")
                       .arg(lockFile, m_program, now));
}

void DataStore::ReadCollection()
{
    m_readOnly = refusal(FileAction::Change, shownFolder(), QStringLiteral("it is opened for reading only"));
    m_opened = false;
    recoverWrite();
}

QString DataStore::journalName() const
{
    return m_files.folder == QLatin1String(".") && !QFileInfo(m_files.data).isSymLink()
               ? JournalFileName
               : QFile::decodeName(paths().journal);
}

QString DataStore::recoveryText(const JournalIntent &intent, Pending found, bool done) const
{
    const qint64 end = intent.offset + intent.newBytes.size();
    const QString book = QStringLiteral("book %1").arg((end - 1) / RecordLength + 1);
    const QString what = intent.sizeAfter() > intent.sizeBefore ? QStringLiteral("The adding of ") + book
                                                                : QStringLiteral("A change to ") + book;
    const QString cut =
        what + QStringLiteral(" in %1 was cut short (by a crash or a power cut)").arg(m_files.data);
    const QString kept = done ? QStringLiteral("left as it is") : QStringLiteral("read as it is");
    if (found == Pending::SetAside && !fitsTheFile(intent))
        return QStringLiteral(
                   "The journal %1 holds a write cut short that no save makes (%2 bytes at byte %3 of "
                   "%4, which held %5 bytes): the file is %6, and the change is not made.")
            .arg(journalName())
            .arg(intent.newBytes.size())
            .arg(intent.offset)
            .arg(m_files.data)
            .arg(intent.sizeBefore)
            .arg(kept);
    if (found == Pending::SetAside)
        return cut +
               QStringLiteral(", but the file no longer holds there what it held then nor what was being "
                              "saved (it was replaced or changed since): the file is %1, and the change "
                              "is not made.")
                   .arg(kept);
    if (done)
        return cut + QStringLiteral("; it has been completed.");
    return cut +
           QStringLiteral("; it is shown completed, and recovery is pending until Shelvex can change the "
                          "collection.");
}

int DataStore::openJournalFile(const Paths &where, const struct stat *data)
{
    const int r = m_journal.open(where.journal, true);
    if (r != -EMLINK && r != -EFBIG)
        return r;
    // A trusted journal that may not be written in place goes on in a file of its own, its
    // write in progress and its history kept; one too large stays whole beside it.
    const QString aside = asideJournalName("large");
    bool kept = false;
    const int t =
        m_journal.takeOver(where.journal, where.folder, data,
                           r == -EFBIG ? where.folder + '/' + QFile::encodeName(aside) : QByteArray(), kept);
    if (t < 0)
        return t;
    if (r == -EMLINK)
        m_journalNotice =
            QStringLiteral("%1 had other names (hard links, as a snapshot of the folder makes): it "
                           "is now a file of its own, its history kept.")
                .arg(journalName());
    else
        m_journalNotice =
            QStringLiteral("%1 was larger than any journal (made sparse, or written by another program): %2, "
                           "and its first %3 bytes, all a journal holds, go on as the journal and history.")
                .arg(journalName(),
                     kept ? QStringLiteral("it is kept whole as %1/%2").arg(shownFolder(), aside)
                          : QStringLiteral("it could not be kept whole"))
                .arg(countText(JournalMaxSize));
    return 0;
}

MaybeError DataStore::openJournal(const struct stat *data)
{
    if (m_journal.isOpen())
        return {};
    const Paths where = paths();
    int r = openJournalFile(where, data);
    if (r == -ENOENT) {
        r = m_journal.create(where.journal, where.folder, data);
        if (r == -EEXIST)
            r = m_journal.open(where.journal, true);
    }
    // Something planted in its place, another user's journal, or one not ours to read: a new
    // one of our own, so that the next start may trust what it says.
    const bool planted = r == -EINVAL || r == -EISDIR || r == -ENXIO || r == -ELOOP;
    if (planted || r == -EACCES || r == -EPERM ||
        (r == 0 && (!m_journal.trusted(data) || !m_journal.headerValid())))
        r = m_journal.replace(where.journal, where.folder, data);
    if (planted && (r == -EISDIR || r == -ENOTEMPTY || r == -EEXIST)) {
        // One directory must not stop every member's saves: they go on unprotected, and say so.
        m_journalOff = QStringLiteral("%1 is not a file (a directory or the like lies there), so books are "
                                      "saved without the protection against power cuts and without a "
                                      "history of changes; remove it to have them again")
                           .arg(journalName());
        return {};
    }
    if (r < 0)
        return failure(FileAction::Open, journalName(), -r);
    return {};
}

void DataStore::alignJournal(const struct stat &data)
{
    // Its owner keeps it as open to the group as the data file, which may have been made
    // group-writable since the journal was made: every member who may write the one must be
    // able to write the other.
    const struct stat &journal = m_journal.info();
    if (journal.st_uid != ::geteuid())
        return;
    if (journal.st_gid != data.st_gid)
        m_fs.fchown(m_journal.fd(), uid_t(-1), data.st_gid); // not permitted: left as it is
    if ((journal.st_mode & 0666) != (data.st_mode & 0666))
        m_fs.fchmod(m_journal.fd(), data.st_mode & 0666);
}

DataStore::Pending DataStore::judgePending(Journal &journal, int dataFd, const struct stat &data,
                                           std::optional<JournalIntent> &intent, MaybeError &err)
{
    intent.reset();
    if (!journal.trusted(&data) || !journal.headerValid())
        return Pending::None; // never applied; replaced at the first write
    if (const int p = journal.readPending(intent); p < 0) {
        err = failure(FileAction::Read, journalName(), -p);
        return Pending::None;
    }
    // One for a file no longer there, or one whose history entry did not reach the disk whole
    // (nor did the intent's sync: the write never began), is not used.
    if (!intent || !intent->isFor(data) ||
        (intent->historyTag &&
         !History::holdsTag(m_fs, journal.fd(), JournalHistoryOffset, intent->historyTag)))
        return Pending::None;
    if (!fitsTheFile(*intent))
        return Pending::SetAside;
    QByteArray now(intent->newBytes.size(), Qt::Uninitialized);
    qint64 got = 0;
    if ((err = readAll(m_fs, dataFd, now.data(), now.size(), intent->offset, got, m_files.data)))
        return Pending::None;
    now.truncate(got);
    if (now == intent->newBytes && data.st_size == intent->sizeAfter())
        return Pending::Whole;
    // Only what the cut write can have left is written over: a backup copied over the file since
    // (the same file, the same size) is not.
    return intent->couldHaveLeft(now) ? Pending::Complete : Pending::SetAside;
}

void DataStore::lookForPendingWrite(const struct stat &data, int dataFd)
{
    m_pending.reset();
    m_recovery.clear();
    Journal journal(m_fs);
    if (journal.open(paths().journal, false) < 0)
        return;
    const int fd =
        dataFd >= 0 ? dataFd : m_fs.open(paths().data.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0)
        return;
    std::optional<JournalIntent> intent;
    MaybeError err;
    const Pending found = judgePending(journal, fd, data, intent, err);
    if (dataFd < 0)
        m_fs.close(fd);
    if (found == Pending::Whole || found == Pending::Complete)
        m_pending = intent;
    if (found != Pending::None)
        m_recovery = recoveryText(*intent, found, false);
}

MaybeError DataStore::recoverWrite()
{
    m_recovery.clear();
    struct stat data;
    const Paths where = paths();
    if (where.error || !where.foreignLink.isEmpty())
        return {}; // nothing is read through another user's link (opening it says so)
    if (const int r = m_fs.stat(where.data.constData(), &data); r < 0)
        return r == -ENOENT ? MaybeError() : failure(FileAction::LookUp, m_files.data, -r);
    if (m_readOnly) {
        lookForPendingWrite(data, -1);
        return {};
    }
    const int r = openJournalFile(where, &data);
    if (r == -ENOENT || r == -EINVAL || r == -EISDIR || r == -ENXIO || r == -ELOOP)
        return {}; // none, or not a journal at all (a directory, say): the first write makes one, or goes
                   // without
    if (r == -EACCES || r == -EPERM) {
        // One that could hold a write of ours cut short is not replaced unread; a stranger's
        // would never be applied: the first write replaces it.
        struct stat journal;
        if (m_fs.lstat(where.journal.constData(), &journal) < 0 || !S_ISREG(journal.st_mode) ||
            !mayTrust(journal, &data))
            return {}; // a FIFO or the like holds no write of ours: the first write replaces it
        return refusal(FileAction::Change, shownFolder(),
                       QStringLiteral("its journal %1 cannot be opened (%2); it belongs to %3. Ask them to "
                                      "start Shelvex once (it then gives the journal the permissions of %4), "
                                      "or to make it as writable as %4 is (chmod g+rw %1)")
                           .arg(journalName(), QString::fromLocal8Bit(std::strerror(-r)),
                                userCalled(journal.st_uid), m_files.data));
    }
    if (r < 0)
        return failure(FileAction::Open, journalName(), -r);
    alignJournal(data);
    if (!m_journal.trusted(&data) || !m_journal.headerValid())
        return {}; // never applied; replaced at the first write
    std::optional<JournalIntent> intent;
    if (const int p = m_journal.readPending(intent); p < 0)
        return failure(FileAction::Read, journalName(), -p);
    if (!intent || !intent->isFor(data)) {
        // Nothing in progress, or a write for a file no longer there: the data file is not opened.
        if (const int d = m_journal.settle(); d < 0)
            return failure(FileAction::Sync, journalName(), -d);
        return {};
    }
    // Completed, never undone: the new bytes are in the journal, and a history entry made
    // with the intent then always matches what the file holds.
    const int fd = m_fs.open(where.data.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0)
        return failure(FileAction::Open, m_files.data, -fd);
    MaybeError err;
    if (const int f = m_fs.fstat(fd, &data); f < 0)
        err = failure(FileAction::LookUp, m_files.data, -f);
    else
        err = ownedAsFollowed(where, data);
    const Pending found = err ? Pending::None : judgePending(m_journal, fd, data, intent, err);
    if (!err && found == Pending::Complete) {
        err = writeAll(m_fs, fd, intent->newBytes.constData(), intent->newBytes.size(), intent->offset,
                       m_files.data);
        if (!err) {
            if (const int s = m_fs.fsync(fd); s < 0)
                err = failure(FileAction::Sync, m_files.data, -s);
        }
    }
    m_fs.close(fd);
    if (err)
        return err;
    // Nothing left in progress: done, never begun, or set aside (the file left as it is).
    if (const int d = m_journal.settle(); d < 0)
        return failure(FileAction::Sync, journalName(), -d);
    if (found == Pending::Complete || found == Pending::SetAside)
        m_recovery = recoveryText(*intent, found, true);
    return {};
}

QString DataStore::kindOf(mode_t mode)
{
    return S_ISDIR(mode)    ? QStringLiteral("a directory")
           : S_ISLNK(mode)  ? QStringLiteral("a symbolic link")
           : S_ISFIFO(mode) ? QStringLiteral("a FIFO")
           : S_ISSOCK(mode) ? QStringLiteral("a socket")
                            : QStringLiteral("a device");
}

FileError DataStore::notACollectionFile(const QString &file, const struct stat &info)
{
    const QString kind = kindOf(info.st_mode);
    return refusal(FileAction::Open, file,
                   QStringLiteral("it is %1, not a file of books; nothing was moved or changed. Move it "
                                  "away, and start Shelvex again")
                       .arg(kind));
}

void DataStore::ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int DataStore::countOf(qint64 bytes)
{
    qint64 count = bytes / RecordLength;
    const qint64 rest = bytes % RecordLength;
    if (rest > RecordLength / 2 || (rest == RecordLength / 2 && count % 2 == 1))
        ++count;
    return count > MaxCount ? -1 : int(count);
}

MaybeError DataStore::openFile(int flags, bool resolve)
{
    if (m_fd >= 0)
        closeFile();
    // What the name is decided once (paths()); then what it names is opened, never through a
    // further link, and without waiting: a FIFO of that name must not hang the program.
    const Paths &where = resolve ? resolvePaths() : paths();
    if (auto refused = refusedPaths(where))
        return refused;
    const int fd = m_fs.open(where.data.constData(), flags | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        // A missing file holds no book; one that cannot be opened now still holds the books
        // last counted, which the window goes on showing.
        if (fd == -ENOENT)
            gItemCount = 0;
        return failure(FileAction::Open, m_files.data, -fd);
    }
    m_fd = fd;
    gDataFileNumber = 1; // the lowest free file number: the store opens one file at a time
    if (m_readOnly) {
        // What the journal holds may change while another program has the collection.
        struct stat info;
        m_pending.reset();
        m_recovery.clear();
        if (m_fs.fstat(fd, &info) == 0)
            lookForPendingWrite(info, fd);
    }
    MaybeError err = recount();
    if (!err)
        err = ownedAsFollowed(where, m_info);
    if (!err && !S_ISREG(m_info.st_mode))
        err = notACollectionFile(m_files.data, m_info);
    else if (!err && m_count == 0 && m_size > 0)
        err = refusal(FileAction::Damaged, QDir::current().absoluteFilePath(m_files.data),
                      QStringLiteral("it holds %1 bytes, less than one book (%2 bytes), and Shelvex cannot "
                                     "use it. It is kept as it is; move it away, and Shelvex begins a new "
                                     "collection at its next start")
                          .arg(m_size)
                          .arg(RecordLength));
    if (err) {
        // A file that cannot be counted, or holds no whole book, is not used at all, and is
        // left as it is.
        closeFile();
        gItemCount = 0;
        if (!m_readOnly)
            deleteIfEmpty(); // only one this open created: a damaged file holds bytes
        return err;
    }
    return {};
}

MaybeError DataStore::recount()
{
    struct stat info;
    if (const int r = m_fs.fstat(m_fd, &info); r < 0)
        return failure(FileAction::Read, m_files.data, -r);
    // Read-only, a pending write is seen completed: its size, and its bytes (readData).
    m_overlay = m_readOnly && m_pending && m_pending->isFor(info);
    if (m_overlay)
        info.st_size = m_pending->sizeAfter();
    const int count = countOf(info.st_size);
    if (count < 0)
        return refusal(FileAction::Count, m_files.data,
                       QStringLiteral("it holds more than %1 records, more than Shelvex can count; "
                                      "it is left as it is")
                           .arg(countText(MaxCount)));
    m_info = info;
    m_size = info.st_size;
    m_count = count;
    gItemCount = qint16(count);
    return {};
}

MaybeError DataStore::closeFile()
{
    const int r = m_fs.close(m_fd);
    m_fd = -1;
    gDataFileNumber = 0;
    if (r < 0)
        return failure(FileAction::Close, m_files.data, -r);
    return {};
}

MaybeError DataStore::deleteIfEmpty()
{
    struct stat info;
    const int r = m_fs.stat(m_dataPath.constData(), &info);
    if (r == -ENOENT)
        return {};
    if (r < 0)
        return failure(FileAction::LookUp, m_files.data, -r);
    // Only a file without a single byte: one that holds part of a book is damaged, and kept;
    // a FIFO, a directory or the like is no file of ours. The file goes, a link to it stays
    // (as after a delete of the last book).
    if (info.st_size != 0 || !S_ISREG(info.st_mode))
        return {};
    if (const int u = m_fs.unlink(paths().data.constData()); u < 0)
        return failure(FileAction::Delete, m_files.data, -u);
    return {};
}

MaybeError DataStore::OpenDataFile()
{
    if (!m_readOnly)
        return openFile(O_RDWR | O_CREAT);
    // Read-only: nothing is created; a missing file is an empty collection.
    MaybeError err = openFile(O_RDONLY);
    if (err && err->action == FileAction::Open && err->error == ENOENT)
        return {};
    return err;
}

MaybeError DataStore::CloseDataFile()
{
    if (m_fd < 0)
        return {};
    MaybeError err = recount();
    if (auto closed = closeFile(); closed && !err)
        err = closed;
    if (!err && gItemCount == 0 && !m_readOnly)
        err = deleteIfEmpty();
    return err;
}

MaybeError DataStore::RefreshItemCount()
{
    struct stat info;
    const int r = m_fs.stat(m_dataPath.constData(), &info);
    if (r == -ENOENT) {
        gItemCount = 0;
        return {};
    }
    if (r < 0)
        return failure(FileAction::LookUp, m_files.data, -r);
    if (auto err = OpenDataFile())
        return err;
    return CloseDataFile();
}

MaybeError DataStore::ReadRecord(int n)
{
    if (m_fd < 0)
        return refusal(FileAction::Read, m_files.data, QStringLiteral("the file is not open"));
    if (n < 1 || n > m_count)
        return refusal(FileAction::Read, m_files.data, QStringLiteral("it has no record %1").arg(n));
    char bytes[RecordLength];
    qint64 got = 0;
    if (auto err = readData(bytes, RecordLength, qint64(n - 1) * RecordLength, got))
        return err;
    // A trailing part-record reads as its bytes padded with spaces.
    std::memset(bytes + got, ' ', size_t(RecordLength - got));
    gCurrentBook = BookRecord::fromBytes(bytes);
    return {};
}

MaybeError DataStore::WriteRecord(int n, WriteAs as)
{
    if (m_readOnly)
        return m_readOnly;
    if (auto lost = keepLock())
        return lost;
    if (m_fd < 0)
        return refusal(FileAction::Write, m_files.data, QStringLiteral("the file is not open"));
    if (n < 1 || n > m_count + 1)
        return refusal(FileAction::Write, m_files.data, QStringLiteral("it has no record %1").arg(n));
    if (n > m_count && n > MaxItems)
        return refusal(
            FileAction::Write, m_files.data,
            QStringLiteral("it already holds the most books Shelvex keeps (%1)").arg(countText(MaxItems)));

    struct stat info;
    if (const int r = m_fs.fstat(m_fd, &info); r < 0)
        return failure(FileAction::Write, m_files.data, -r);
    const qint64 size = info.st_size;
    const qint64 offset = qint64(n - 1) * RecordLength;

    // The bytes this write replaces, so that a failure can put them back.
    const qint64 replaced = std::clamp<qint64>(size - offset, 0, RecordLength);
    char previous[RecordLength];
    qint64 got = 0;
    if (replaced > 0) {
        if (auto err = readAll(m_fs, m_fd, previous, replaced, offset, got, m_files.data))
            return err;
    }

    // A counted part-record before an append is first padded to a whole one with spaces.
    const qint64 pad = std::max<qint64>(offset - size, 0);
    QByteArray bytes(pad, ' ');
    bytes.resize(pad + RecordLength);
    gCurrentBook.toBytes(bytes.data() + pad);

    // The write goes into the journal, onto the disk, before it goes into the file: a power
    // cut that tears the write in the file (a record crosses 512-byte sectors) then leaves
    // what the next start needs to complete it.
    JournalIntent intent;
    intent.device = quint64(info.st_dev);
    intent.inode = quint64(info.st_ino);
    intent.sizeBefore = size;
    intent.offset = offset - pad;
    intent.oldBytes = pad > 0 ? QByteArray() : QByteArray(previous, got);
    intent.newBytes = bytes;
    JournalChange change;
    change.as = as;
    change.record = n;
    change.offset = intent.offset;
    change.oldBytes = intent.oldBytes;
    change.newBytes = bytes;
    change.sizeBefore = size;
    if (auto err = openJournal(&info))
        return err;
    const bool journaled = m_journal.isOpen();
    if (journaled) {
        if (m_history) {
            if (auto err = m_history->record(m_fs, m_journal.fd(), change))
                return err;
            intent.historyTag = m_history->tag();
        }
        MaybeError failed;
        if (const int j = m_journal.writeIntent(intent); j < 0)
            failed = failure(FileAction::Write, journalName(), -j);
        else if (const int s = m_journal.sync(); s < 0)
            failed = failure(FileAction::Sync, journalName(), -s);
        if (failed) {
            // Nothing was written to the data file: the change, and its entry, never happened.
            // An intent that reached the file but not the disk must not be completed at the
            // next start either (the user was told the book is not saved).
            m_journal.markDone();
            if (m_history)
                m_history->cancel(m_fs, m_journal.fd(), change);
            return failed;
        }
    }

    MaybeError err = writeAll(m_fs, m_fd, bytes.constData(), bytes.size(), offset - pad, m_files.data);
    if (!err) {
        if (const int s = m_fs.fsync(m_fd); s < 0)
            err = failure(FileAction::Sync, m_files.data, -s);
    }
    if (!err && size == 0) {
        // The first book of a new file: its name must survive a crash as well as its bytes.
        if (const int s = m_fs.syncFolder(paths().folder.constData()); s < 0)
            err = failure(FileAction::Sync, m_files.data, -s); // its name in the folder
    }
    if (err) {
        // Put the file back as it was: the old length, the replaced bytes; the journal then
        // holds no write in progress (should this not reach the disk, the next start
        // completes the write: whole, never torn).
        if (size < offset + RecordLength)
            m_fs.ftruncate(m_fd, off_t(size));
        if (got > 0)
            writeAll(m_fs, m_fd, previous, got, offset, m_files.data);
        m_fs.fsync(m_fd);
        if (journaled) {
            m_journal.markDone();
            if (m_history)
                m_history->cancel(m_fs, m_journal.fd(), change);
            m_journal.sync();
        }
        return err;
    }
    // Saved. The done mark needs no sync of its own: completing the write again changes nothing,
    // and a whole-file replace settles the journal before it renames.
    if (journaled)
        m_journal.markDone();
    m_size = std::max(size, offset + RecordLength);
    m_count = std::max(m_count, n);
    return {};
}

MaybeError DataStore::readWholeFile(QByteArray &bytes)
{
    bytes = QByteArray(m_size, Qt::Uninitialized);
    qint64 got = 0;
    if (auto err = readData(bytes.data(), m_size, 0, got))
        return err;
    // A trailing part-record reads as its bytes padded with spaces; bytes the count does
    // not take in are not read.
    bytes.resize(got);
    bytes.resize(qint64(m_count) * RecordLength, ' ');
    return {};
}

MaybeError DataStore::readData(char *bytes, qint64 length, qint64 offset, qint64 &got)
{
    if (auto err = readAll(m_fs, m_fd, bytes, length, offset, got, m_files.data))
        return err;
    if (!m_overlay)
        return {};
    // As the pending write's completion will leave the file.
    const JournalIntent &w = *m_pending;
    const qint64 from = std::max(offset, w.offset);
    const qint64 to = std::min(offset + length, w.offset + qint64(w.newBytes.size()));
    if (from < to) {
        if (got < from - offset)
            std::memset(bytes + got, ' ', size_t(from - offset - got));
        std::memcpy(bytes + (from - offset), w.newBytes.constData() + (from - w.offset), size_t(to - from));
        got = std::max(got, to - offset);
    }
    return {};
}

MaybeError DataStore::ReadAllRecords(std::vector<BookRecord> &records)
{
    records.clear();
    MaybeError err = ForEachRecord([&](int, const char *record) {
        if (records.empty())
            records.reserve(size_t(m_count)); // counted by the open
        records.push_back(BookRecord::fromBytes(record));
    });
    if (err)
        records.clear();
    else if (!records.empty())
        gCurrentBook = records.back();
    return err;
}

MaybeError DataStore::ForEachRecord(const RecordVisitor &visit)
{
    // Read-only, so that a collection on a read-only medium can still be listed. A missing
    // file reads as none, and (as opening and closing would) leaves no file behind.
    if (auto err = openFile(O_RDONLY))
        return err->error == ENOENT ? MaybeError() : err;
    const int count = m_count;
    std::vector<char> chunk(size_t(std::min(count, ChunkRecords)) * RecordLength);
    for (int first = 0; first < count; first += ChunkRecords) {
        const int records = std::min(ChunkRecords, count - first);
        const qint64 offset = qint64(first) * RecordLength;
        const qint64 length = qint64(records) * RecordLength;
        qint64 got = 0;
        // No read past the end that the size already tells.
        const qint64 inFile = std::clamp<qint64>(m_size - offset, 0, length);
        if (auto err = readData(chunk.data(), inFile, offset, got)) {
            closeFile();
            return err;
        }
        // A trailing part-record reads as its bytes padded with spaces; bytes the count does
        // not take in are not read.
        std::memset(chunk.data() + got, ' ', size_t(length - got));
        for (int i = 0; i < records; ++i)
            visit(first + i + 1, chunk.data() + qint64(i) * RecordLength);
    }
    return CloseDataFile();
}

MaybeError DataStore::removeLeftoverTemp(const Paths &where)
{
    // A leftover TempFile.Dat is only a partial copy (Shelvex.Dat is whole): it goes first,
    // and for good, before a new one is written.
    if (const int u = m_fs.unlink(where.temp.constData()); u == 0) {
        if (const int s = m_fs.syncFolder(where.folder.constData()); s < 0)
            return failure(FileAction::Sync, shownFolder(), -s);
    } else if (u != -ENOENT) {
        return failure(FileAction::Delete, m_files.temp, -u);
    }
    return {};
}

MaybeError DataStore::settleJournal(const JournalChange &change, const struct stat *old)
{
    if (!m_journal.isOpen()) {
        struct stat info;
        if (!m_history) {
            const int l = m_fs.lstat(paths().journal.constData(), &info);
            if (l == -ENOENT)
                return {}; // no journal, and no history to start one
            if (l < 0)
                return failure(FileAction::LookUp, journalName(), -l);
        }
        if (auto err = openJournal(old))
            return err;
        if (!m_journal.isOpen())
            return {}; // off: see journalOff()
    }
    if (m_history) {
        if (auto err = m_history->record(m_fs, m_journal.fd(), change))
            return err;
        // The history's entry went into the journal behind its back: it must reach the disk
        // before the rename that makes its change, by the one fsync settle() makes, or this one.
        if (m_journal.settled()) {
            if (const int j = m_journal.sync(); j < 0)
                return failure(FileAction::Sync, journalName(), -j);
            return {};
        }
    }
    if (const int j = m_journal.settle(); j < 0)
        return failure(FileAction::Sync, journalName(), -j);
    return {};
}

MaybeError DataStore::replaceFile(const Paths &where, qint64 size, const ContentsWriter &write,
                                  const struct stat *old, JournalChange change, bool &replaced)
{
    replaced = false;
    change.sizeBefore = old ? old->st_size : 0;
    change.dataPath = where.data;
    change.folderPath = where.folder;
    const QString folder = shownFolder();
    if (size == 0) {
        // No book left: the file goes. A link to it stays, so the next book is saved where
        // the link leads.
        if (auto err = settleJournal(change, old)) {
            if (m_history)
                m_history->cancel(m_fs, m_journal.fd(), change);
            return err;
        }
        if (const int u = m_fs.unlink(where.data.constData()); u < 0 && !(u == -ENOENT && !old)) {
            if (m_history)
                m_history->cancel(m_fs, m_journal.fd(), change);
            return failure(FileAction::Delete, m_files.data, -u);
        }
        replaced = true;
        if (const int s = m_fs.syncFolder(where.folder.constData()); s < 0)
            return failure(FileAction::Sync, folder, -s);
        return {};
    }

    // The records go to TempFile.Dat, onto the disk, and only then over Shelvex.Dat: until
    // the rename, Shelvex.Dat is the collection as it was. The copy is made private first
    // and then given the old file's owner, group and mode, so a private collection never
    // shows, and a shared one stays shared. A new collection gets a new file's mode.
    // Made exclusively, never through a link: another user of a shared folder may have put
    // something of that name there since the leftover went.
    const int fd = m_fs.open(where.temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK,
                             old ? 0600 : 0666);
    if (fd == -EEXIST || fd == -ELOOP)
        return refusal(FileAction::Open, m_files.temp,
                       QStringLiteral("it appeared again just after the leftover was removed (another "
                                      "program, or another user of the folder, made it); nothing was "
                                      "changed. Remove it and try again"));
    if (fd < 0)
        return failure(FileAction::Open, m_files.temp, -fd);
    struct stat written;
    MaybeError err;
    if (const int f = m_fs.fstat(fd, &written); f < 0) {
        m_fs.close(fd);
        m_fs.unlink(where.temp.constData()); // just made, exclusively: ours
        return failure(FileAction::LookUp, m_files.temp, -f);
    }
    if (old) {
        if (m_fs.fchown(fd, old->st_uid, old->st_gid) < 0)
            m_fs.fchown(fd, uid_t(-1), old->st_gid); // not permitted: the group at least, where we belong
        if (const int c = m_fs.fchmod(fd, old->st_mode & 07777); c < 0)
            err = failure(FileAction::Write, m_files.temp, -c);
    }
    if (!err)
        err = write(fd);
    if (!err) {
        if (const int s = m_fs.fsync(fd); s < 0)
            err = failure(FileAction::Sync, m_files.temp, -s);
    }
    // The name must still lead to the file written: not to one put in its place meanwhile.
    struct stat named;
    if (!err) {
        const int l = m_fs.lstat(where.temp.constData(), &named);
        if (l < 0)
            err = failure(FileAction::LookUp, m_files.temp, -l);
        else if (named.st_dev != written.st_dev || named.st_ino != written.st_ino)
            err = refusal(FileAction::Rename, m_files.temp,
                          QStringLiteral("it was replaced by another file while the books were written "
                                         "to it (another user of the folder?); nothing was changed"));
    }
    if (const int c = m_fs.close(fd); c < 0 && !err)
        err = failure(FileAction::Close, m_files.temp, -c);
    if (!err)
        change.newFile = named; // as written and synced (the same file, by the check above)
    if (!err)
        err = settleJournal(change, old);
    if (!err) {
        if (const int m = m_fs.rename(where.temp.constData(), where.data.constData()); m < 0)
            err = failure(FileAction::Rename, m_files.temp, -m);
    }
    if (err) {
        if (m_history)
            m_history->cancel(m_fs, m_journal.fd(), change); // no change: its entry is left out
        // Only our own file goes: a name someone else put there is left to them.
        struct stat now;
        if (m_fs.lstat(where.temp.constData(), &now) == 0 && now.st_dev == written.st_dev &&
            now.st_ino == written.st_ino)
            m_fs.unlink(where.temp.constData());
        return err;
    }
    replaced = true;
    if (const int s = m_fs.syncFolder(where.folder.constData()); s < 0)
        return failure(FileAction::Sync, folder, -s);
    return {};
}

MaybeError DataStore::RemoveRecord(int r, int &kept, WriteAs as)
{
    kept = -1;
    if (m_readOnly)
        return m_readOnly;
    if (auto lost = keepLock())
        return lost;
    if (m_fd >= 0)
        closeFile();
    const Paths where = resolvePaths();
    if (auto refused = refusedPaths(where))
        return refused;
    if (auto err = removeLeftoverTemp(where))
        return err;

    if (auto err = openFile(O_RDONLY, false))
        return err;
    if (r < 1 || r > m_count) {
        closeFile();
        return refusal(FileAction::Read, m_files.data, QStringLiteral("it has no record %1").arg(r));
    }
    QByteArray bytes;
    MaybeError err = readWholeFile(bytes);
    const struct stat old = m_info; // the new file takes its mode, owner and group
    closeFile();                    // read-only: nothing of ours can be lost in closing it
    if (err)
        return err;

    JournalChange change;
    change.kind = JournalChange::Kind::Remove;
    change.as = as;
    change.record = r;
    change.offset = qint64(r - 1) * RecordLength;
    change.oldBytes = bytes.mid(change.offset, RecordLength);
    // The kept records close up in place, in their order.
    char *base = bytes.data();
    qint64 end = 0;
    for (int i = 0; i < m_count; ++i) {
        const char *record = base + qint64(i) * RecordLength;
        if (i + 1 == r)
            continue;
        if (record != base + end)
            std::memmove(base + end, record, RecordLength);
        end += RecordLength;
    }
    bytes.truncate(end);

    bool replaced = false;
    err = replaceFile(
        where, bytes.size(),
        [&](int fd) { return writeNewFile(m_fs, fd, bytes.constData(), bytes.size(), m_files.temp); }, &old,
        change, replaced);
    if (replaced)
        kept = int(end / RecordLength);
    return err;
}

MaybeError DataStore::ReplaceAllRecords(const std::vector<BookRecord> &records, bool &replaced, WriteAs as)
{
    // The records are encoded a chunk at a time, each written while it is still in the cache.
    const auto write = [&](int fd) -> MaybeError {
        const int count = int(records.size());
        std::vector<char> chunk(size_t(std::min(count, ChunkRecords)) * RecordLength);
        for (int first = 0; first < count; first += ChunkRecords) {
            const int n = std::min(ChunkRecords, count - first);
            for (int i = 0; i < n; ++i)
                records[size_t(first + i)].toBytes(chunk.data() + qint64(i) * RecordLength);
            if (auto err = writeOut(m_fs, fd, chunk.data(), qint64(n) * RecordLength,
                                    qint64(first) * RecordLength, m_files.temp))
                return err;
        }
        return {};
    };
    return replaceAll(qint64(records.size()), write, replaced, as);
}

MaybeError DataStore::ReplaceAllRecords(const QByteArray &bytes, bool &replaced, WriteAs as)
{
    Q_ASSERT(bytes.size() % RecordLength == 0);
    return replaceAll(
        bytes.size() / RecordLength,
        [&](int fd) { return writeNewFile(m_fs, fd, bytes.constData(), bytes.size(), m_files.temp); },
        replaced, as);
}

MaybeError DataStore::replaceAll(qint64 count, const ContentsWriter &write, bool &replaced, WriteAs as)
{
    replaced = false;
    if (m_readOnly)
        return m_readOnly;
    if (auto lost = keepLock())
        return lost;
    if (m_fd >= 0)
        closeFile();
    if (count > MaxItems)
        return tooManyBooks(m_files.data, count);
    const Paths where = resolvePaths();
    if (auto refused = refusedPaths(where))
        return refused;
    if (auto err = removeLeftoverTemp(where))
        return err;
    struct stat old;
    const int r = m_fs.stat(where.data.constData(), &old);
    if (r < 0 && r != -ENOENT)
        return failure(FileAction::LookUp, m_files.data, -r);
    JournalChange change;
    change.kind = JournalChange::Kind::ReplaceAll;
    change.as = as;
    return replaceFile(where, count * RecordLength, write, r == 0 ? &old : nullptr, change, replaced);
}

MaybeError DataStore::RecoverInterruptedDelete(bool &restored)
{
    restored = false;
    struct stat info;
    int r = m_fs.stat(m_dataPath.constData(), &info);
    if (r == 0 && (info.st_size > 0 || !S_ISREG(info.st_mode)))
        return {}; // a leftover beside the data file is a partial copy; the next delete removes it
                   // (a data file that is no file at all: opening it says what it is)
    if (r < 0 && r != -ENOENT)
        return failure(FileAction::LookUp, m_files.data, -r);
    // The leftover itself, never what a link of that name leads to.
    r = m_fs.lstat(m_tempPath.constData(), &info);
    if (r == -ENOENT)
        return {};
    if (r < 0)
        return failure(FileAction::LookUp, m_files.temp, -r);
    if (!S_ISREG(info.st_mode))
        return notACollectionFile(m_files.temp, info);
    if (m_readOnly) {
        // Nothing can be moved. A program holding the collection restored it when it started;
        // on a medium nobody can write, the user must hear where the books are.
        if (m_lock.holder() || info.st_size == 0)
            return {};
        return refusal(FileAction::Rename, m_files.temp,
                       QStringLiteral("the books an interrupted delete left in it cannot be put back, "
                                      "because %1. They are kept there")
                           .arg(m_readOnly->reason));
    }
    if (info.st_size == 0) {
        // The interrupted delete removed the last book: there is nothing to restore.
        if (const int u = m_fs.unlink(m_tempPath.constData()); u < 0)
            return failure(FileAction::Delete, m_files.temp, -u);
    } else {
        // Over an empty Shelvex.Dat too: the leftover holds all there is. One too short for
        // a book is moved all the same, so that its bytes stay; the damaged file then says so.
        if (const int m = m_fs.rename(m_tempPath.constData(), m_dataPath.constData()); m < 0)
            return failure(FileAction::Rename, m_files.temp, -m);
        restored = countOf(info.st_size) > 0;
    }
    if (const int s = m_fs.syncFolder(m_folderPath.constData()); s < 0)
        return failure(FileAction::Sync, absoluteFolder(m_files.folder), -s);
    return {};
}

} // namespace shelvex
