#include "collection/store/Journal.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace shelvex {

namespace {

// The header (offset 0, one sector of its own) and the slot (JournalSlotOffset); the byte
// layout is described in the developers' notes on the journal.
const QByteArray Magic = QByteArrayLiteral("ShvxJnl\n");
constexpr int HeaderChecked = 24; // bytes the header's checksum covers
constexpr int SlotFields = 64;    // the slot's fixed part; then the old bytes, then the new
// Where each field of the slot lies in it.
enum SlotAt {
    StateAt = 0,
    ChecksumAt = 4,
    SequenceAt = 8,
    DeviceAt = 16,
    InodeAt = 24,
    SizeAt = 32,
    OffsetAt = 40,
    OldLengthAt = 48,
    NewLengthAt = 52,
    HistoryTagAt = 56
};
constexpr int ChecksumFrom = SequenceAt; // the checksum covers the rest of the slot's bytes
const QByteArray Pending = QByteArrayLiteral("PEND");
const QByteArray Done = QByteArrayLiteral("DONE");
// The most bytes one write can put down: a record and the spaces that pad a part-record.
constexpr int MaxWrite = 1000;
// What a disk writes whole or not at all: a power cut tears a write only between two of them.
constexpr qint64 SectorSize = 512;

quint32 checksum(const char *bytes, qsizetype length)
{
    return quint32(::crc32(0L, reinterpret_cast<const Bytef *>(bytes), uInt(length)));
}

template <typename T> void put(QByteArray &bytes, qsizetype at, T value)
{
    qToLittleEndian(value, bytes.data() + at);
}

template <typename T> T get(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

QByteArray header()
{
    QByteArray bytes(JournalSlotOffset, '\0');
    bytes.replace(0, Magic.size(), Magic);
    put<quint32>(bytes, 8, JournalVersion);
    put<quint32>(bytes, 12, quint32(JournalSlotOffset));
    put<quint32>(bytes, 16, quint32(JournalSlotSize));
    put<quint32>(bytes, 20, quint32(JournalHistoryOffset));
    put<quint32>(bytes, HeaderChecked, checksum(bytes.constData(), HeaderChecked));
    return bytes;
}

// Whether `bytes` begin with a header of ours, of a version this program knows.
bool isJournalHeader(const QByteArray &bytes)
{
    return bytes.size() >= HeaderChecked + 4 && bytes.startsWith(Magic) &&
           get<quint32>(bytes, 8) == quint32(JournalVersion) &&
           get<quint32>(bytes, HeaderChecked) == checksum(bytes.constData(), HeaderChecked);
}

int writeAt(FileSystem &fs, int fd, const QByteArray &bytes, qint64 offset)
{
    return fs.writeAll(fd, bytes.constData(), bytes.size(), offset);
}

// Up to bytes.size() bytes; it is cut to what the file holds.
int readAt(FileSystem &fs, int fd, QByteArray &bytes, qint64 offset)
{
    qint64 got = 0;
    const int r = fs.readAll(fd, bytes.data(), bytes.size(), offset, got);
    bytes.truncate(got);
    return r;
}

// Whether `user` belongs to `group`, as its primary group or a listed one.
bool isMember(uid_t user, gid_t group)
{
    struct passwd entry, *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false; // nobody known: no member
    if (found->pw_gid == group)
        return true;
    std::vector<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

} // namespace

QString asideJournalName(const char *why)
{
    return JournalFileName + QLatin1Char('.') + QLatin1String(why) + QLatin1Char('-') +
           QDateTime::fromMSecsSinceEpoch(HistoryClock::now(), Qt::UTC)
               .toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

bool mayTrust(const struct stat &file, const struct stat *data)
{
    if (file.st_uid == ::geteuid())
        return true;
    if (!data)
        return false;
    if (file.st_uid == data->st_uid)
        return true;
    // A member who may rewrite the data file gains nothing by planting a file beside it.
    return S_ISREG(data->st_mode) && (data->st_mode & S_IWGRP) && file.st_gid == data->st_gid &&
           !(file.st_mode & S_IWOTH) && isMember(file.st_uid, data->st_gid);
}

bool JournalIntent::isFor(const struct stat &data) const
{
    return quint64(data.st_dev) == device && quint64(data.st_ino) == inode && data.st_size >= sizeBefore &&
           data.st_size <= sizeAfter();
}

bool JournalIntent::couldHaveLeft(const QByteArray &now) const
{
    const qint64 end = offset + newBytes.size();
    for (qint64 from = offset; from < end;) {
        const qint64 to = std::min(end, (from / SectorSize + 1) * SectorSize);
        const qint64 at = from - offset;
        const qint64 present = std::clamp<qint64>(now.size() - at, 0, to - from);
        const QByteArrayView seen(now.constData() + at, present);
        bool isOld = true;
        for (qint64 i = 0; i < present && isOld; ++i)
            isOld = seen[i] == (at + i < oldBytes.size() ? oldBytes[at + i] : '\0');
        if (!isOld && seen != QByteArrayView(newBytes.constData() + at, present))
            return false;
        from = to;
    }
    return true;
}

int Journal::open(const QByteArray &path, bool forWriting)
{
    close();
    const int fd = m_fs.open(path.constData(), (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd == -ELOOP)
        return -EINVAL; // a link
    if (fd < 0)
        return fd;
    return useOpened(fd, forWriting);
}

int Journal::useOpened(int fd, bool forWriting)
{
    struct stat info;
    int r = m_fs.fstat(fd, &info);
    if (r == 0 && !S_ISREG(info.st_mode))
        r = -EINVAL;
    else if (r == 0 && forWriting && info.st_nlink != 1)
        r = -EMLINK;
    else if (r == 0 && forWriting && info.st_size > JournalMaxSize)
        r = -EFBIG;
    if (r < 0) {
        m_fs.close(fd);
        return r;
    }
    QByteArray head(JournalSlotOffset + SlotFields, Qt::Uninitialized);
    if (const int r = readAt(m_fs, fd, head, 0); r < 0) {
        m_fs.close(fd);
        return r;
    }
    m_fd = fd;
    m_info = info;
    m_headerValid = isJournalHeader(head);
    const bool slotRead = head.size() == JournalSlotOffset + SlotFields;
    m_sequence = slotRead ? get<quint64>(head, JournalSlotOffset + SequenceAt) : 0;
    m_inProgress = slotRead && head.mid(JournalSlotOffset + StateAt, Pending.size()) == Pending;
    m_settled = true;
    return 0;
}

int Journal::writeHeader()
{
    // The header alone: a slot beyond the end holds no write in progress.
    if (const int r = writeAt(m_fs, m_fd, header(), 0); r < 0)
        return r;
    m_headerValid = true;
    m_settled = false;
    return 0;
}

int Journal::create(const QByteArray &path, const QByteArray &folder, const struct stat *data)
{
    close();
    const int fd =
        m_fs.open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, data ? 0600 : 0666);
    if (fd < 0)
        return fd;
    // Every member who may write the collection may write its journal: the data file's group
    // and permission bits, or (no data file yet) the folder's group.
    struct stat folderInfo;
    if (data)
        m_fs.fchown(fd, uid_t(-1), data->st_gid);
    else if (m_fs.stat(folder.constData(), &folderInfo) == 0)
        m_fs.fchown(fd, uid_t(-1), folderInfo.st_gid);
    int r = data ? m_fs.fchmod(fd, data->st_mode & 0666) : 0;
    m_fd = fd;
    if (r == 0)
        r = writeHeader();
    if (r == 0)
        r = sync();
    if (r == 0)
        r = m_fs.fstat(fd, &m_info);
    if (r == 0)
        r = m_fs.syncFolder(folder.constData());
    if (r < 0) {
        close();
        m_fs.unlink(path.constData());
        return r;
    }
    m_sequence = 0;
    return 0;
}

int Journal::replace(const QByteArray &path, const QByteArray &folder, const struct stat *data)
{
    close();
    const QByteArray fresh = path + ".new";
    m_fs.unlink(fresh.constData()); // a leftover of ours, or a name planted to stop us
    if (const int r = create(fresh, folder, data); r < 0)
        return r;
    int r = m_fs.rename(fresh.constData(), path.constData());
    if (r == 0)
        r = m_fs.syncFolder(folder.constData());
    if (r < 0) {
        close();
        m_fs.unlink(fresh.constData());
    }
    return r;
}

int Journal::takeOver(const QByteArray &path, const QByteArray &folder, const struct stat *data,
                      const QByteArray &aside, bool &keptAside)
{
    close();
    keptAside = false;
    const int old = m_fs.open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (old < 0)
        return old == -ELOOP ? -EINVAL : old;
    struct stat info;
    int r = m_fs.fstat(old, &info);
    if (r == 0 && (!S_ISREG(info.st_mode) || !mayTrust(info, data)))
        r = -EINVAL; // anyone could have made it: nothing of it is carried over
    QByteArray bytes;
    if (r == 0) {
        bytes.resize(qsizetype(std::min<qint64>(info.st_size, JournalMaxSize)));
        qint64 got = 0;
        r = m_fs.readAll(old, bytes.data(), bytes.size(), 0, got);
        bytes.truncate(got);
    }
    m_fs.close(old);
    // Another name can be given to any file its owner may read (where the system allows links
    // to others' files): only a journal's bytes are carried over, never those of another file.
    if (r == 0 && !isJournalHeader(bytes))
        r = -EINVAL;
    if (r < 0)
        return r;
    // The copy is whole on the disk before any name changes; then the old file gets its second
    // name, and the copy takes the journal's in one rename: Shelvex.Jnl is never missing.
    const QByteArray fresh = path + ".new";
    m_fs.unlink(fresh.constData()); // a leftover of ours, or a name planted to stop us
    r = create(fresh, folder, data);
    if (r == 0)
        r = writeAt(m_fs, m_fd, bytes, 0);
    if (r == 0)
        r = sync();
    close();
    if (r == 0 && !aside.isEmpty())
        keptAside = m_fs.link(path.constData(), aside.constData()) == 0;
    if (r == 0)
        r = m_fs.rename(fresh.constData(), path.constData());
    if (r == 0)
        r = m_fs.syncFolder(folder.constData());
    if (r < 0) {
        m_fs.unlink(fresh.constData());
        return r;
    }
    return open(path, true);
}

void Journal::close()
{
    if (m_fd < 0)
        return;
    m_fs.close(m_fd);
    m_fd = -1;
    m_headerValid = false;
    m_settled = true;
    m_inProgress = false;
}

bool Journal::trusted(const struct stat *data) const
{
    return m_fd >= 0 && mayTrust(m_info, data);
}

int Journal::readPending(std::optional<JournalIntent> &intent)
{
    intent.reset();
    if (m_fd < 0 || !m_headerValid)
        return 0;
    QByteArray slot(JournalSlotSize, Qt::Uninitialized);
    if (const int r = readAt(m_fs, m_fd, slot, JournalSlotOffset); r < 0)
        return r;
    if (slot.size() < SlotFields || !slot.startsWith(Pending))
        return 0;
    const quint32 oldLength = get<quint32>(slot, OldLengthAt);
    const quint32 newLength = get<quint32>(slot, NewLengthAt);
    if (oldLength > newLength || newLength == 0 || newLength > MaxWrite ||
        SlotFields + oldLength + newLength > quint32(slot.size()))
        return 0;
    const qsizetype end = SlotFields + oldLength + newLength;
    if (get<quint32>(slot, ChecksumAt) != checksum(slot.constData() + ChecksumFrom, end - ChecksumFrom))
        return 0; // torn: it never reached the disk whole, so its write never began
    JournalIntent found;
    found.sequence = get<quint64>(slot, SequenceAt);
    found.device = get<quint64>(slot, DeviceAt);
    found.inode = get<quint64>(slot, InodeAt);
    found.sizeBefore = get<qint64>(slot, SizeAt);
    found.offset = get<qint64>(slot, OffsetAt);
    found.historyTag = get<quint64>(slot, HistoryTagAt);
    found.oldBytes = slot.mid(SlotFields, oldLength);
    found.newBytes = slot.mid(SlotFields + oldLength, newLength);
    if (found.sizeBefore < 0 || found.offset < 0)
        return 0;
    intent = found;
    return 0;
}

int Journal::writeIntent(JournalIntent &intent)
{
    intent.sequence = ++m_sequence;
    QByteArray slot(SlotFields, '\0');
    slot.replace(0, Pending.size(), Pending);
    put<quint64>(slot, SequenceAt, intent.sequence);
    put<quint64>(slot, DeviceAt, intent.device);
    put<quint64>(slot, InodeAt, intent.inode);
    put<qint64>(slot, SizeAt, intent.sizeBefore);
    put<qint64>(slot, OffsetAt, intent.offset);
    put<quint32>(slot, OldLengthAt, quint32(intent.oldBytes.size()));
    put<quint32>(slot, NewLengthAt, quint32(intent.newBytes.size()));
    put<quint64>(slot, HistoryTagAt, intent.historyTag);
    slot += intent.oldBytes;
    slot += intent.newBytes;
    m_inProgress = true;
    put<quint32>(slot, ChecksumAt, checksum(slot.constData() + ChecksumFrom, slot.size() - ChecksumFrom));
    m_settled = false;
    return writeAt(m_fs, m_fd, slot, JournalSlotOffset);
}

int Journal::markDone()
{
    m_settled = false;
    const int r = writeAt(m_fs, m_fd, Done, JournalSlotOffset);
    if (r == 0)
        m_inProgress = false;
    return r;
}

int Journal::sync()
{
    const int r = m_fs.fsync(m_fd);
    if (r == 0)
        m_settled = true;
    return r;
}

int Journal::settle()
{
    if (m_fd < 0)
        return 0;
    if (m_inProgress) {
        if (const int r = markDone(); r < 0)
            return r;
    }
    return m_settled ? 0 : sync();
}

} // namespace shelvex
