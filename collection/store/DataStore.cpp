#include "DataStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

namespace shelvex {

namespace {

constexpr int MaxCount = 32767; // what gItemCount, a 16-bit signed number, can hold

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

MaybeError writeAll(FileSystem &fs, int fd, const char *bytes, qint64 length, qint64 offset,
                    const QString &file)
{
    while (length > 0) {
        const ssize_t written = fs.pwrite(fd, bytes, size_t(length), off_t(offset));
        if (written < 0)
            return failure(FileAction::Write, file, int(-written));
        if (written == 0) // no progress and no reason given: as good as a full disk
            return failure(FileAction::Write, file, ENOSPC);
        bytes += written;
        length -= written;
        offset += written;
    }
    return {};
}

// Up to `length` bytes; fewer only where the file ends.
MaybeError readAll(FileSystem &fs, int fd, char *bytes, qint64 length, qint64 offset, qint64 &got,
                   const QString &file)
{
    got = 0;
    while (got < length) {
        const ssize_t n = fs.pread(fd, bytes + got, size_t(length - got), off_t(offset + got));
        if (n < 0)
            return failure(FileAction::Read, file, int(-n));
        if (n == 0)
            break;
        got += n;
    }
    return {};
}

// The Title of a record that an interrupted delete of an older version left marked: the
// marker alone, padded with spaces. A user's title that merely contains it is a title.
bool isLeftoverMarker(const char *record)
{
    static const QByteArray marker = QByteArray(DeleteMarker).leftJustified(BookRecord::TitleWidth, ' ');
    return std::memcmp(record, marker.constData(), BookRecord::TitleWidth) == 0;
}

} // namespace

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

MaybeError DataStore::openFile(int flags)
{
    if (m_fd >= 0)
        closeFile();
    const int fd = m_fs.open(m_dataPath.constData(), flags, 0666);
    if (fd < 0) {
        gItemCount = 0;
        return failure(FileAction::Open, m_files.data, -fd);
    }
    m_fd = fd;
    gDataFileNumber = 1; // the lowest free file number: the store opens one file at a time
    if (auto err = recount()) {
        // A file that cannot be counted is not used at all, and is left as it is.
        closeFile();
        gItemCount = 0;
        deleteIfEmpty();
        return err;
    }
    return {};
}

MaybeError DataStore::recount()
{
    struct stat info;
    if (const int r = m_fs.fstat(m_fd, &info); r < 0)
        return failure(FileAction::Read, m_files.data, -r);
    const int count = countOf(info.st_size);
    if (count < 0)
        return refusal(FileAction::Count, m_files.data,
                       QStringLiteral("it holds more than 32,767 records, more than Shelvex can count; "
                                      "it is left as it is"));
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
    if (countOf(info.st_size) != 0)
        return {};
    if (const int u = m_fs.unlink(m_dataPath.constData()); u < 0)
        return failure(FileAction::Delete, m_files.data, -u);
    return {};
}

MaybeError DataStore::OpenDataFile()
{
    return openFile(O_RDWR | O_CREAT);
}

MaybeError DataStore::CloseDataFile()
{
    if (m_fd < 0)
        return {};
    MaybeError err = recount();
    if (auto closed = closeFile(); closed && !err)
        err = closed;
    if (!err && gItemCount == 0)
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
    if (auto err = readAll(m_fs, m_fd, bytes, RecordLength, qint64(n - 1) * RecordLength, got, m_files.data))
        return err;
    // A trailing part-record reads as its bytes padded with spaces.
    std::memset(bytes + got, ' ', size_t(RecordLength - got));
    gCurrentBook = BookRecord::fromBytes(bytes);
    return {};
}

MaybeError DataStore::WriteRecord(int n)
{
    if (m_fd < 0)
        return refusal(FileAction::Write, m_files.data, QStringLiteral("the file is not open"));
    if (n < 1 || n > m_count + 1)
        return refusal(FileAction::Write, m_files.data, QStringLiteral("it has no record %1").arg(n));
    if (n > m_count && n > MaxItems)
        return refusal(FileAction::Write, m_files.data,
                       QStringLiteral("it already holds the most books Shelvex keeps (32,000)"));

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

    MaybeError err = writeAll(m_fs, m_fd, bytes.constData(), bytes.size(), offset - pad, m_files.data);
    if (!err) {
        if (const int s = m_fs.fsync(m_fd); s < 0)
            err = failure(FileAction::Sync, m_files.data, -s);
    }
    if (err) {
        // Put the file back as it was: the old length, the replaced bytes.
        if (size < offset + RecordLength)
            m_fs.ftruncate(m_fd, off_t(size));
        if (got > 0)
            writeAll(m_fs, m_fd, previous, got, offset, m_files.data);
        m_fs.fsync(m_fd);
        return err;
    }
    m_size = std::max(size, offset + RecordLength);
    m_count = std::max(m_count, n);
    return {};
}

MaybeError DataStore::readWholeFile(QByteArray &bytes)
{
    bytes = QByteArray(m_size, Qt::Uninitialized);
    qint64 got = 0;
    if (auto err = readAll(m_fs, m_fd, bytes.data(), m_size, 0, got, m_files.data))
        return err;
    // A trailing part-record reads as its bytes padded with spaces; bytes the count does
    // not take in are not read.
    bytes.resize(got);
    bytes.resize(qint64(m_count) * RecordLength, ' ');
    return {};
}

MaybeError DataStore::ReadAllRecords(std::vector<BookRecord> &records)
{
    records.clear();
    // Read-only, so that a collection on a read-only medium can still be listed. A missing
    // file reads as none, and (as opening and closing would) leaves no file behind.
    if (auto err = openFile(O_RDONLY))
        return err->error == ENOENT ? MaybeError() : err;
    QByteArray bytes;
    if (auto err = readWholeFile(bytes)) {
        closeFile();
        return err;
    }
    records.reserve(size_t(m_count));
    for (int i = 0; i < m_count; ++i)
        records.push_back(BookRecord::fromBytes(bytes.constData() + qint64(i) * RecordLength));
    if (!records.empty())
        gCurrentBook = records.back();
    return CloseDataFile();
}

MaybeError DataStore::removeLeftoverTemp()
{
    // A leftover TempFile.Dat is only a partial copy (Shelvex.Dat is whole): it goes first,
    // and for good, before a new one is written.
    if (const int u = m_fs.unlink(m_tempPath.constData()); u == 0) {
        if (const int s = m_fs.syncFolder(m_folderPath.constData()); s < 0)
            return failure(FileAction::Sync, absoluteFolder(m_files.folder), -s);
    } else if (u != -ENOENT) {
        return failure(FileAction::Delete, m_files.temp, -u);
    }
    return {};
}

MaybeError DataStore::replaceFile(const QByteArray &bytes, bool &replaced)
{
    replaced = false;
    if (bytes.isEmpty()) {
        if (const int u = m_fs.unlink(m_dataPath.constData()); u < 0 && u != -ENOENT)
            return failure(FileAction::Delete, m_files.data, -u);
        replaced = true;
        if (const int s = m_fs.syncFolder(m_folderPath.constData()); s < 0)
            return failure(FileAction::Sync, absoluteFolder(m_files.folder), -s);
        return {};
    }

    // The records go to TempFile.Dat, onto the disk, and only then over Shelvex.Dat: until
    // the rename, Shelvex.Dat is the collection as it was.
    const int fd = m_fs.open(m_tempPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return failure(FileAction::Open, m_files.temp, -fd);
    MaybeError err = writeAll(m_fs, fd, bytes.constData(), bytes.size(), 0, m_files.temp);
    if (!err) {
        if (const int s = m_fs.fsync(fd); s < 0)
            err = failure(FileAction::Sync, m_files.temp, -s);
    }
    if (const int c = m_fs.close(fd); c < 0 && !err)
        err = failure(FileAction::Close, m_files.temp, -c);
    if (!err) {
        if (const int m = m_fs.rename(m_tempPath.constData(), m_dataPath.constData()); m < 0)
            err = failure(FileAction::Rename, m_files.temp, -m);
    }
    if (err) {
        m_fs.unlink(m_tempPath.constData());
        return err;
    }
    replaced = true;
    if (const int s = m_fs.syncFolder(m_folderPath.constData()); s < 0)
        return failure(FileAction::Sync, absoluteFolder(m_files.folder), -s);
    return {};
}

MaybeError DataStore::RemoveRecord(int r, int &kept)
{
    kept = -1;
    if (m_fd >= 0)
        closeFile();
    if (auto err = removeLeftoverTemp())
        return err;

    if (auto err = openFile(O_RDONLY))
        return err;
    if (r < 1 || r > m_count) {
        closeFile();
        return refusal(FileAction::Read, m_files.data, QStringLiteral("it has no record %1").arg(r));
    }
    QByteArray bytes;
    MaybeError err = readWholeFile(bytes);
    closeFile(); // read-only: nothing of ours can be lost in closing it
    if (err)
        return err;

    // The kept records close up in place, in their order.
    char *base = bytes.data();
    qint64 end = 0;
    for (int i = 0; i < m_count; ++i) {
        const char *record = base + qint64(i) * RecordLength;
        if (i + 1 == r || isLeftoverMarker(record))
            continue;
        if (record != base + end)
            std::memmove(base + end, record, RecordLength);
        end += RecordLength;
    }
    bytes.truncate(end);

    bool replaced = false;
    err = replaceFile(bytes, replaced);
    if (replaced)
        kept = int(end / RecordLength);
    return err;
}

MaybeError DataStore::ReplaceAllRecords(const std::vector<BookRecord> &records, bool &replaced)
{
    replaced = false;
    if (m_fd >= 0)
        closeFile();
    if (records.size() > size_t(MaxItems))
        return refusal(FileAction::Write, m_files.data,
                       QStringLiteral("%1 books are more than Shelvex keeps (32,000)").arg(records.size()));
    if (auto err = removeLeftoverTemp())
        return err;
    QByteArray bytes(qsizetype(records.size()) * RecordLength, Qt::Uninitialized);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].toBytes(bytes.data() + qsizetype(i) * RecordLength);
    return replaceFile(bytes, replaced);
}

MaybeError DataStore::RecoverInterruptedDelete(bool &restored, FileSystem &fs)
{
    restored = false;
    struct stat info;
    int r = fs.stat(DataFile, &info);
    if (r == 0)
        return {}; // a leftover beside the data file is a partial copy; the next delete removes it
    if (r != -ENOENT)
        return failure(FileAction::LookUp, DataFileName, -r);
    r = fs.stat(TempFile, &info);
    if (r == -ENOENT)
        return {};
    if (r < 0)
        return failure(FileAction::LookUp, TempFileName, -r);
    if (info.st_size == 0) {
        // The interrupted delete removed the last book: there is nothing to restore.
        if (const int u = fs.unlink(TempFile); u < 0)
            return failure(FileAction::Delete, TempFileName, -u);
    } else {
        if (const int m = fs.rename(TempFile, DataFile); m < 0)
            return failure(FileAction::Rename, TempFileName, -m);
        restored = true;
    }
    if (const int s = fs.syncFolder("."); s < 0)
        return failure(FileAction::Sync, QDir::currentPath(), -s);
    return {};
}

} // namespace shelvex
