#include "import/ImportFiles.h"

#include "import/FileFormats.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvex::tool {

QString readImportFile(FileSystem &fs, const QString &path, QByteArray &bytes)
{
    // A FIFO or a device (a link to /dev/zero, say) planted where the file should be must not
    // hang the import nor fill the memory: only a regular file is read, and never past the
    // bound. Standard input is the user's own pipe, read up to the same bound.
    bytes.clear();
    const bool fromStdin = path == QLatin1String("-");
    int fd = STDIN_FILENO;
    if (!fromStdin) {
        fd = fs.open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0)
            return QString::fromLocal8Bit(std::strerror(-fd));
    }
    // -errno on failure, as the file-system seam returns it.
    auto read = [&](char *buffer, size_t count, off_t at) -> ssize_t {
        if (!fromStdin)
            return fs.pread(fd, buffer, count, at);
        ssize_t n;
        while ((n = ::read(fd, buffer, count)) < 0 && errno == EINTR) {
        }
        return n < 0 ? -errno : n;
    };
    QString why;
    struct stat info;
    if (!fromStdin) {
        if (const int r = fs.fstat(fd, &info); r < 0)
            why = QString::fromLocal8Bit(std::strerror(-r));
        else if (!S_ISREG(info.st_mode))
            why = QStringLiteral("it is %1, not a regular file").arg(DataStore::kindOf(info.st_mode));
    }
    const QString tooBig =
        QStringLiteral("it holds more than the %1 bytes an import reads").arg(MaxSourceBytes);
    if (why.isEmpty() && !fromStdin && info.st_size > MaxSourceBytes)
        why = tooBig;
    // The size fstat gave is not trusted: reading stops one byte past the bound whatever it said.
    for (qint64 at = 0; why.isEmpty();) {
        if (at > MaxSourceBytes) {
            why = tooBig;
            break;
        }
        bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(2 * at, 65536), MaxSourceBytes + 1)));
        const ssize_t n = read(bytes.data() + at, size_t(bytes.size() - at), off_t(at));
        if (n < 0) {
            why = QString::fromLocal8Bit(std::strerror(int(-n)));
            break;
        }
        if (n == 0) {
            bytes.truncate(qsizetype(at));
            break;
        }
        at += n;
    }
    if (!fromStdin)
        fs.close(fd);
    if (!why.isEmpty())
        bytes.clear();
    return why;
}

QByteArray refusedRowsFile(const ImportPlan &plan, const QStringList &reasons)
{
    const SourceFile &file = plan.file;
    QByteArray kept;
    if (file.delimited) {
        kept = csvRow(file.header + QStringList{QLatin1String(ReasonColumn)}, file.delimiter);
        for (size_t r = 0; r < plan.refused.size(); ++r) {
            QStringList cells = file.rows[size_t(plan.refused[r])].original;
            while (cells.size() < file.header.size())
                cells << QString();
            kept += csvRow(cells + QStringList{reasons.value(qsizetype(r))}, file.delimiter);
        }
    } else {
        kept = csvRow(columnNames() + QStringList{QLatin1String(ReasonColumn)});
        for (size_t r = 0; r < plan.refused.size(); ++r)
            kept +=
                csvRow(file.rows[size_t(plan.refused[r])].fields + QStringList{reasons.value(qsizetype(r))});
    }
    return kept;
}

} // namespace shelvex::tool
