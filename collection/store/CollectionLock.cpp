#include "collection/store/CollectionLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace shelvex {

namespace {

QString userName()
{
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

QString hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

// The lock file's text: process, user, host and program, one a line.
QByteArray holderText(const QString &program)
{
    return QByteArray::number(qint64(::getpid())) + '\n' + userName().toLocal8Bit() + '\n' +
           hostName().toLocal8Bit() + '\n' + program.toLocal8Bit() + '\n';
}

LockHolder readHolder(FileSystem &fs, int fd)
{
    char bytes[1024];
    const ssize_t n = fs.pread(fd, bytes, sizeof bytes, 0);
    LockHolder holder;
    if (n <= 0)
        return holder;
    const QList<QByteArray> lines = QByteArray(bytes, n).split('\n');
    if (lines.size() < 4)
        return holder; // being written, or not ours: nothing is known
    holder.pid = lines[0].toLongLong();
    holder.user = QString::fromLocal8Bit(lines[1]);
    holder.host = QString::fromLocal8Bit(lines[2]);
    holder.program = QString::fromLocal8Bit(lines[3]);
    return holder;
}

// "user ann", from the file's owner as lstat tells (a link's own owner).
QString ownerOf(const QByteArray &path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("nobody known");
    if (const passwd *pw = ::getpwuid(info.st_uid))
        return QStringLiteral("user ") + QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("user %1").arg(info.st_uid);
}

// How a user sees that no program holds a lock file any more, before removing it: a program
// holding it would write into a file that no longer has a name.
QString holderGoneHint(const QString &lockFile)
{
    return QStringLiteral("\"flock -n %1 true\" succeeds only then; run by its owner, it fails while a "
                          "program holds the lock")
        .arg(lockFile);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the kernel lists a whole-file lock (flock) on the file `info` describes. Its lines
// read "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10954337 0 EOF": the device as major:minor in
// hexadecimal, then the inode.
bool kernelListsFlock(const struct stat &info)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(info.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // A line "1: -> FLOCK ..." is a request waiting for that lock, not a holder: passed over.
        if (words.size() >= 6 && words[1] == "FLOCK" && words[5] == file)
            return true;
    }
    return false;
}

} // namespace

QString LockHolder::describe() const
{
    if (pid <= 0 && program.isEmpty())
        return QStringLiteral("another program");
    QString text = program.isEmpty() ? QStringLiteral("another program") : program;
    QStringList details;
    if (pid > 0)
        details << QStringLiteral("process %1").arg(pid);
    if (!user.isEmpty())
        details << QStringLiteral("of user %1").arg(user);
    if (!host.isEmpty())
        details << QStringLiteral("on %1").arg(host);
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details.join(QLatin1Char(' ')) + QLatin1Char(')');
    return text;
}

CollectionLock::CollectionLock(FileSystem &fs) : m_fs(fs) {}

CollectionLock::~CollectionLock()
{
    release();
}

bool CollectionLock::acquire(const QByteArray &folder, const QString &shownFolder, const QString &program,
                             const struct stat *like)
{
    release();
    m_holder.reset();
    m_error = 0;
    m_lockRefused = false;
    m_refusal.clear();
    m_folderUnwritable = false;
    m_path = shownFolder + QLatin1Char('/') + LockFileName;
    m_at = folder + '/' + LockFile;
    const QByteArray &path = m_at;
    // Never through a link, never waiting on a FIFO: in a folder others may write to, the
    // name may have been planted to make us write into another file.
    constexpr int Safe = O_NOFOLLOW | O_NONBLOCK;
    // A holder that ends removes the file; one that opened it just before may then lock a
    // file that no longer has a name, so the lock counts only on the file the name leads to.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool writable = true;
        int fd = m_fs.open(path.constData(), O_RDWR | Safe, 0);
        if (fd == -ENOENT) {
            // Made by us: every member who may write the collection may open it for writing,
            // as after a kill it is left behind (the data file's bits and group; with no data
            // file, the folder's group).
            fd = m_fs.open(path.constData(), O_RDWR | O_CREAT | O_EXCL | Safe, like ? 0600 : 0666);
            if (fd == -EEXIST)
                continue;
            if (fd >= 0) {
                struct stat folderInfo;
                if (like) {
                    m_fs.fchown(fd, uid_t(-1), like->st_gid);
                    m_fs.fchmod(fd, like->st_mode & 0666);
                } else if (m_fs.stat(folder.constData(), &folderInfo) == 0) {
                    m_fs.fchown(fd, uid_t(-1), folderInfo.st_gid);
                }
            } else if (fd == -EACCES || fd == -EROFS || fd == -EPERM) {
                m_folderUnwritable = true; // there is none, and none can be made: that is the reason
            }
        } else if (fd == -EACCES || fd == -EROFS || fd == -EPERM) {
            // A lock file we may not write still takes a lock (flock needs no write access).
            writable = false;
            const int cannotWrite = fd;
            fd = m_fs.open(path.constData(), O_RDONLY | Safe, 0);
            if (fd == -ENOENT) {
                m_error = -cannotWrite;
                m_folderUnwritable = true; // there is none, and none can be made
                return false;
            }
            if (fd < 0) {
                m_error = -cannotWrite;
                m_refusal =
                    QStringLiteral("its lock file %1 cannot be opened (%2); it belongs to %3. "
                                   "Ask them, or the folder's owner, to remove it once no program holds it "
                                   "(%4)")
                        .arg(m_path, QString::fromLocal8Bit(std::strerror(-cannotWrite)), ownerOf(path),
                             holderGoneHint(m_path));
                return false;
            }
        }
        if (fd == -ELOOP) {
            m_error = ELOOP;
            m_refusal = QStringLiteral("its lock file %1 is a symbolic link, which Shelvex does not follow "
                                       "(someone may have put it there to make Shelvex write into another "
                                       "file); it belongs to %2. Remove the link, and start Shelvex again")
                            .arg(m_path, ownerOf(path));
            return false;
        }
        if (fd < 0) {
            m_error = -fd;
            return false;
        }
        struct stat opened;
        if (const int r = m_fs.fstat(fd, &opened);
            r < 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
            m_fs.close(fd);
            m_error = r < 0 ? -r : EINVAL;
            m_refusal =
                QStringLiteral("its lock file %1 is not a plain file of its own (%2), so Shelvex does "
                               "not use it; it belongs to %3. Remove it once no program holds it (%4), and "
                               "start Shelvex again")
                    .arg(m_path,
                         r < 0 ? QString::fromLocal8Bit(std::strerror(-r))
                         : !S_ISREG(opened.st_mode)
                             ? QStringLiteral("not a regular file")
                             : QStringLiteral("%1 names lead to it").arg(opened.st_nlink),
                         ownerOf(path), holderGoneHint(m_path));
            return false;
        }
        if (const int r = m_fs.flock(fd, LOCK_EX | LOCK_NB); r < 0) {
            if (r == -EWOULDBLOCK) {
                // The holder writes who it is just after it takes the lock: a file still
                // empty is given a moment (at most a tenth of a second) before nothing is known.
                for (int look = 0; look < 50; ++look) {
                    m_holder = readHolder(m_fs, fd);
                    if (m_holder->pid > 0 || !m_holder->program.isEmpty())
                        break;
                    ::usleep(2000);
                }
            } else {
                m_error = -r;         // no locks on this file system (some network shares), or on a
                m_lockRefused = true; // descriptor opened for reading only
            }
            m_fs.close(fd);
            return false;
        }
        struct stat named;
        if (m_fs.lstat(path.constData(), &named) == 0 && sameFile(opened, named)) {
            m_fd = fd;
            if (writable) {
                const QByteArray text = holderText(program);
                m_fs.ftruncate(fd, 0);
                m_fs.pwrite(fd, text.constData(), size_t(text.size()), 0);
            }
            return true;
        }
        m_fs.close(fd);
    }
    m_error = EAGAIN;
    return false;
}

QString CollectionLock::whyNot() const
{
    if (isHeld())
        return QString();
    if (m_holder)
        return QStringLiteral("it is in use by ") + m_holder->describe();
    if (!m_refusal.isEmpty())
        return m_refusal;
    if (m_error)
        return QStringLiteral("its lock file %1 cannot be %2: %3")
            .arg(m_path, m_lockRefused ? QStringLiteral("locked") : QStringLiteral("opened"),
                 QString::fromLocal8Bit(std::strerror(m_error)));
    return QStringLiteral("it is not locked");
}

bool CollectionLock::stillNamed() const
{
    struct stat locked, named;
    return m_fd >= 0 && m_fs.fstat(m_fd, &locked) == 0 && m_fs.lstat(m_at.constData(), &named) == 0 &&
           sameFile(locked, named);
}

void CollectionLock::forsake()
{
    if (m_fd < 0)
        return;
    m_fs.close(m_fd);
    m_fd = -1;
}

std::optional<LockHolder> CollectionLock::holderOf(const QString &folder, FileSystem &fs)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + LockFileName);
    const int fd = fs.open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt; // none: every holder has one (or a link, which acquire() refuses)
    std::optional<LockHolder> holder;
    struct stat info;
    if (fs.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && kernelListsFlock(info))
        holder = readHolder(fs, fd);
    fs.close(fd);
    return holder;
}

void CollectionLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that nobody takes a lock on a file about to go.
    m_fs.unlink(m_at.constData());
    m_fs.close(m_fd);
    m_fd = -1;
}

} // namespace shelvex
