#include "tool/WholeFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvex::tool {

namespace {

QString reason(int r)
{
    return QString::fromLocal8Bit(std::strerror(-r));
}

// The written file `temporary` under the name `name`, which it must not take from another:
// 0 or -errno. Where the file system has no second names (a FAT stick), it is renamed to the
// name while that is free.
int nameNew(FileSystem &fs, const QByteArray &temporary, const QByteArray &name)
{
    int r = fs.link(temporary.constData(), name.constData());
    if (r == -EPERM || r == -EOPNOTSUPP || r == -EMLINK || r == -ENOSYS) {
        struct stat info;
        r = fs.lstat(name.constData(), &info);
        r = r == 0 ? -EEXIST : r == -ENOENT ? fs.rename(temporary.constData(), name.constData()) : r;
        return r;
    }
    if (r == 0)
        fs.unlink(temporary.constData()); // the file keeps its name
    return r;
}

} // namespace

std::optional<QString> writeWhole(FileSystem &fs, const QString &path, const QByteArray &bytes,
                                  Existing existing)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (fs.lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link, which shelvex-tool does not write through (someone may "
                              "have put it there to make it write into another file); remove it, or name "
                              "another FILE");
    QByteArray temporary = name + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // O_CREAT|O_EXCL: made new, through no link
    if (fd < 0)
        return reason(-errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int r = fs.fchmod(fd, 0666 & ~mask);
    if (r == 0)
        r = fs.writeAll(fd, bytes.constData(), bytes.size(), 0);
    if (r == 0)
        r = fs.fsync(fd);
    if (const int closed = fs.close(fd); r == 0)
        r = closed;
    if (r == 0)
        r = existing == Existing::Replace ? fs.rename(temporary.constData(), name.constData())
                                          : nameNew(fs, temporary, name);
    if (r == 0)
        return std::nullopt;
    fs.unlink(temporary.constData());
    return reason(r);
}

} // namespace shelvex::tool
