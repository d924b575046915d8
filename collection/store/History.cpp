/*
 * Keeps a change history on disk as a ring of checksummed slots behind two header copies, through
 * a descriptor that the caller opens, syncs and closes. load() finds the newest whole entry and
 * sets the capacity, the newest id and the oldest kept id, which the slot arithmetic and the other
 * methods rest on; scan() and append() run it themselves if it has not run. Reading goes through
 * readSlot() and decode(), writing through encode() and header(). Failed reads and writes come
 * back as an errno, while damage becomes a state that append() refuses to write over.
 */
#include "collection/store/History.h"

#include "collection/store/BookRecord.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>

namespace shelvex {

namespace {

constexpr char HeaderMagic[8] = {'S', 'H', 'V', 'X', 'H', 'I', 'S', 'T'};
constexpr quint32 SlotMagic = 0x45565853; // "SXVE" on disk
constexpr qint64 DayMs = 24LL * 60 * 60 * 1000;
constexpr int UserBytes = 32;
constexpr int GrowSlots = 64;
constexpr int RecordBytes = BookRecord::Size;

// Where each field of a slot lies.
namespace slot {
// These offsets are the format on disk: moving one makes decode() misread slots already written
// under the same Version. With 500-byte records the old one starts at 128, the new one at 628, and
// End is 1128; the bytes from there to the checksum at 1532 stay zero.
constexpr int Magic = 0, Kind = 4, Id = 8, FirstKept = 16, When = 24, Position = 32, Count = 36, Before = 40,
              Uid = 44, Undoes = 48, BackupSize = 56, BackupDigest = 64, User = 96,
              OldRecord = User + UserBytes, NewRecord = OldRecord + RecordBytes,
              End = NewRecord + RecordBytes;
constexpr int HasOld = 1, HasNew = 2, IsRestore = 4; // flags, the byte after Kind
} // namespace slot
static_assert(slot::End + 4 <= History::SlotSize, "an entry fits its slot with its checksum");

namespace head {
constexpr int Magic = 0, Version = 8, SlotSize = 12, Capacity = 16, Newest = 24, FirstKept = 32,
              Checksum = History::HeaderSector - 4;
}

std::optional<qint64> &testClock()
{
    static std::optional<qint64> clock;
    return clock;
}

quint32 checksum(const char *bytes, int length)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes), uInt(length)));
}

// Nothing checks the bounds here: the caller keeps `at` plus the size of T inside the buffer.
// Callers name T explicitly, because it fixes how many bytes the field takes on disk.
template <typename T> void put(QByteArray &bytes, int at, T value)
{
    qToLittleEndian(value, bytes.data() + at);
}
template <typename T> T get(const char *bytes, int at)
{
    return qFromLittleEndian<T>(bytes + at);
}

} // namespace

qint64 HistoryClock::now()
{
    if (testClock())
        return *testClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An empty optional hands the clock back to the system time.
void HistoryClock::setForTests(std::optional<qint64> msSinceEpoch)
{
    testClock() = msSinceEpoch;
}

// Takes the real uid, not the effective one. A lookup that fails, finds nobody or needs more than
// the 1024-byte buffer falls back to the number as the name, so the entry still says who.
HistoryUser HistoryUser::current()
{
    HistoryUser user;
    user.uid = quint32(::getuid());
    struct passwd entry, *found = nullptr;
    char buffer[1024];
    // pw_name points into the local buffer, so the name is copied into the QString before the
    // buffer goes out of scope.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        user.name = QString::fromLocal8Bit(found->pw_name);
    else
        user.name = QString::number(user.uid);
    return user;
}

History::History(FileSystem &fs, int fd, qint64 base, const HistoryLimits &limits)
    : m_fs(fs), m_fd(fd), m_base(base), m_limits(limits)
{
}

// Builds the slot in zeroed memory, so unused fields and an absent record are zeros under the
// checksum. A record is stored only if it is exactly RecordBytes long; one of another size is left
// out and its flag stays clear.
QByteArray History::encode(const HistoryEntry &e, quint64 firstKept)
{
    QByteArray bytes(SlotSize, '\0');
    put<quint32>(bytes, slot::Magic, SlotMagic);
    bytes[slot::Kind] = char(e.kind);
    bytes[slot::Kind + 1] = char((e.oldRecord.size() == RecordBytes ? slot::HasOld : 0) |
                                 (e.newRecord.size() == RecordBytes ? slot::HasNew : 0) |
                                 (e.restore || e.undoes ? slot::IsRestore : 0));
    put<quint64>(bytes, slot::Id, e.id);
    put<quint64>(bytes, slot::FirstKept, firstKept);
    put<qint64>(bytes, slot::When, e.when);
    put<qint32>(bytes, slot::Position, e.position);
    put<qint32>(bytes, slot::Count, e.count);
    put<qint32>(bytes, slot::Before, e.before);
    put<quint32>(bytes, slot::Uid, e.uid);
    put<quint64>(bytes, slot::Undoes, e.undoes);
    put<qint64>(bytes, slot::BackupSize, e.backupSize);
    put<quint64>(bytes, slot::BackupDigest, e.backupDigest);
    // A name cut to its field is cut between characters, not inside one.
    QByteArray user = e.user.toUtf8();
    for (QString name = e.user; user.size() > UserBytes; name.chop(1))
        user = name.toUtf8();
    // A name of exactly 32 bytes fills the field and has no terminating NUL, which is why decode()
    // bounds its search for the end.
    std::memcpy(bytes.data() + slot::User, user.constData(), size_t(user.size()));
    if (e.oldRecord.size() == RecordBytes)
        std::memcpy(bytes.data() + slot::OldRecord, e.oldRecord.constData(), RecordBytes);
    if (e.newRecord.size() == RecordBytes)
        std::memcpy(bytes.data() + slot::NewRecord, e.newRecord.constData(), RecordBytes);
    // This has to be the last field written, since it covers the 1532 bytes before it.
    put<quint32>(bytes, SlotSize - 4, checksum(bytes.constData(), SlotSize - 4));
    return bytes;
}

// Magic and checksum are tested before any field is used, so a torn or zeroed slot gives nullopt.
// Id 0 is refused because ids start at 1. `firstKept` is written only once these tests have
// passed; on nullopt it keeps the caller's value.
std::optional<HistoryEntry> History::decode(const char *bytes, quint64 *firstKept)
{
    if (get<quint32>(bytes, slot::Magic) != SlotMagic ||
        get<quint32>(bytes, SlotSize - 4) != checksum(bytes, SlotSize - 4))
        return std::nullopt;
    const auto kind = quint8(bytes[slot::Kind]);
    if (kind < quint8(ChangeKind::Added) || kind > quint8(ChangeKind::Replaced))
        return std::nullopt;
    HistoryEntry e;
    e.kind = ChangeKind(kind);
    e.id = get<quint64>(bytes, slot::Id);
    if (e.id == 0)
        return std::nullopt;
    if (firstKept)
        *firstKept = get<quint64>(bytes, slot::FirstKept);
    e.when = get<qint64>(bytes, slot::When);
    e.position = get<qint32>(bytes, slot::Position);
    e.count = get<qint32>(bytes, slot::Count);
    e.before = get<qint32>(bytes, slot::Before);
    e.uid = get<quint32>(bytes, slot::Uid);
    e.undoes = get<quint64>(bytes, slot::Undoes);
    e.backupSize = get<qint64>(bytes, slot::BackupSize);
    e.backupDigest = get<quint64>(bytes, slot::BackupDigest);
    const char *user = bytes + slot::User;
    e.user = QString::fromUtf8(user, qsizetype(strnlen(user, UserBytes)));
    const int flags = quint8(bytes[slot::Kind + 1]);
    if (flags & slot::HasOld)
        e.oldRecord = QByteArray(bytes + slot::OldRecord, RecordBytes);
    if (flags & slot::HasNew)
        e.newRecord = QByteArray(bytes + slot::NewRecord, RecordBytes);
    // A nonzero `undoes` means a restore by itself; the flag is needed for a restore whose entry
    // can no longer be named, where `undoes` is 0.
    e.restore = (flags & slot::IsRestore) || e.undoes != 0;
    return e;
}

quint32 History::crc(const QByteArray &bytes)
{
    return crc(bytes.constData(), bytes.size());
}

// For bytes in pieces, pass the previous result as `before`: crc(b, n, crc(a, m)) equals the CRC
// of a followed by b. The first piece starts from 0.
quint32 History::crc(const char *bytes, qint64 length, quint32 before)
{
    return quint32(crc32_z(before, reinterpret_cast<const Bytef *>(bytes), size_t(length)));
}

// Needs id >= 1 and a nonzero m_capacity. With capacity 2730, entry 1 lies at base + 1024, entry
// 2730 in the last slot, and entry 2731 in entry 1's place again.
qint64 History::slotOffset(quint64 id) const
{
    return m_base + HeaderBytes + qint64((id - 1) % m_capacity) * SlotSize;
}

QByteArray History::header(quint64 newest, quint64 firstKept) const
{
    QByteArray bytes(HeaderSector, '\0');
    std::memcpy(bytes.data() + head::Magic, HeaderMagic, sizeof HeaderMagic);
    put<quint32>(bytes, head::Version, Version);
    put<quint32>(bytes, head::SlotSize, SlotSize);
    put<quint32>(bytes, head::Capacity, m_capacity);
    put<quint64>(bytes, head::Newest, newest);
    put<quint64>(bytes, head::FirstKept, firstKept);
    put<quint32>(bytes, head::Checksum, checksum(bytes.constData(), head::Checksum));
    return bytes;
}

// Returns an errno only when the read itself fails. A slot past the end of the file, torn, or
// holding another id gives 0 with `entry` empty, and the caller decides whether that is damage.
int History::readSlot(quint64 id, std::optional<HistoryEntry> &entry, quint64 *firstKept)
{
    entry.reset();
    char bytes[SlotSize];
    qint64 got = 0;
    if (const int e = -m_fs.readAll(m_fd, bytes, SlotSize, slotOffset(id), got))
        return e;
    if (got == SlotSize) {
        entry = decode(bytes, firstKept);
        if (entry && entry->id != id)
            entry.reset(); // an older lap's entry in the slot: not this one
    }
    return 0;
}

// Newest 0 with firstKept 1 describes an empty range and makes the next id 1. The capacity from
// the limits holds only until load() finds a sound header, whose own capacity then decides where
// slots lie.
void History::forgetEntries()
{
    m_loaded = true;
    m_state = State::Empty;
    m_why.clear();
    m_damaged.clear();
    m_newest = 0;
    m_firstKept = 1;
    m_capacity = m_limits.capacity;
}

// Picks a header, then lets the slots correct it by one entry either way. The oldest kept id comes
// from the newest entry's slot, not from the header, so it matches the entry that was finally
// chosen.
int History::load(const Happened &happened)
{
    forgetEntries();

    char bytes[HeaderBytes];
    qint64 got = 0;
    if (const int e = -m_fs.readAll(m_fd, bytes, HeaderBytes, m_base, got))
        return e;
    if (got == 0)
        return 0; // nothing written yet
    // A file shorter than both headers is read as if zeros followed, so the loop below tests
    // defined bytes.
    std::memset(bytes + got, 0, size_t(HeaderBytes - got));

    // The sound header copy with the newest entry.
    bool anyHeader = false, allZero = true;
    quint64 newest = 0;
    for (int copy = 0; copy < 2; ++copy) {
        const char *h = bytes + copy * HeaderSector;
        allZero = allZero && std::all_of(h, h + HeaderSector, [](char c) { return c == 0; });
        if (std::memcmp(h + head::Magic, HeaderMagic, sizeof HeaderMagic) != 0 ||
            get<quint32>(h, head::Checksum) != checksum(h, head::Checksum))
            continue;
        // A capacity of 0 is refused here because slotOffset() divides by it. The state is Damaged
        // rather than Empty, so that append() does not write over a format it cannot read.
        if (get<quint32>(h, head::Version) != Version || get<quint32>(h, head::SlotSize) != SlotSize ||
            get<quint32>(h, head::Capacity) == 0) {
            m_state = State::Damaged;
            m_why = QStringLiteral("it is of a version this Shelvex does not know (%1)")
                        .arg(get<quint32>(h, head::Version));
            return 0;
        }
        // Its checksum proves only that it was written whole: every later read of the slots
        // is bounded by what it says, so what no history says is damage.
        if (get<quint32>(h, head::Capacity) > HistoryCapacityBound || get<quint64>(h, head::Newest) > MaxId) {
            m_state = State::Damaged;
            m_why = QStringLiteral("its header is damaged (it names %1 slots and change #%2; a history has "
                                   "at most %3 slots)")
                        .arg(get<quint32>(h, head::Capacity))
                        .arg(get<quint64>(h, head::Newest))
                        .arg(HistoryCapacityBound);
            return 0;
        }
        // The copies alternate, so they normally differ by one change: with 7 in one and 8 in the
        // other, 8 wins. The capacity is taken from the same copy as the id.
        if (!anyHeader || get<quint64>(h, head::Newest) > newest) {
            newest = get<quint64>(h, head::Newest);
            m_capacity = get<quint32>(h, head::Capacity);
        }
        anyHeader = true;
    }
    // Nonzero bytes without one sound copy are damage. Headers of zeros only are not: `newest`
    // stays 0 and slot 1 is tried next.
    if (!anyHeader && !allZero) {
        m_state = State::Damaged;
        m_why = QStringLiteral("its header is damaged");
        return 0;
    }
    // No header yet: the first write's header may be lost while its slot is kept.

    // The header of the newest write may have been lost with the slot kept, or the slot torn
    // with the header kept: the slot decides.
    std::optional<HistoryEntry> entry;
    quint64 kept = 1;
    // The entry before the newest was made durable by an earlier write: it must be whole.
    const auto previous = [&]() {
        if (const int e = readSlot(newest, entry, &kept))
            return e;
        if (!entry) {
            m_state = State::Damaged;
            m_why = QStringLiteral("its entry %1 is damaged").arg(newest);
        }
        return 0;
    };
    // If the header says 7 and slot 8 holds a whole entry 8, then 8 is the newest. In a full ring
    // that slot still holds an entry from one lap earlier, which readSlot() rejects by its id.
    if (const int e = readSlot(newest + 1, entry, &kept))
        return e;
    if (entry) {
        ++newest;
    } else if (newest > 0) {
        if (const int e = readSlot(newest, entry, &kept))
            return e;
        // With the header at 7 and slot 7 torn, the newest becomes 6, and 6 must then be whole. If
        // 1 was the torn one, nothing is left and the history is empty.
        if (!entry && --newest > 0)
            if (const int e = previous(); e || m_state == State::Damaged)
                return e;
    }
    // A change that never reached the collection is no change: its entry is left out.
    if (entry && happened && !happened(*entry)) {
        entry.reset();
        if (--newest > 0)
            if (const int e = previous(); e || m_state == State::Damaged)
                return e;
    }
    // The newest slot was read whole; once the ring has come round, every slot must be there.
    struct stat info;
    // Once ids exceed the capacity, each slot has been written, so the file must reach the ring's
    // end: for 2730 slots, 4194304 bytes from the base. Ids beyond 32 bits would not fit the tag
    // that holdsTag() takes apart.
    if (newest > MaxId || (newest > m_capacity && m_fs.fstat(m_fd, &info) == 0 &&
                           info.st_size < m_base + HeaderBytes + qint64(m_capacity) * SlotSize)) {
        m_state = State::Damaged;
        m_why = QStringLiteral("its header is damaged (it names change #%1, but the file does not hold the "
                               "changes before it)")
                    .arg(newest);
        return 0;
    }
    m_newest = newest;
    // The clamp keeps the range within 1 to `newest`, so loops from the oldest to the newest id do
    // not start at 0 or past the end.
    m_firstKept = newest == 0 ? 1 : std::clamp<quint64>(kept, 1, newest);
    m_state = newest == 0 ? State::Empty : State::Sound;
    return 0;
}

// Changes only the caller's `firstKept`, never m_firstKept: scan() can leave out expired entries
// without altering the history, and append() adopts the value only after its writes succeed.
int History::trim(quint64 newest, qint64 now, quint64 &firstKept)
{
    // The ring holds `capacity` entries; beyond the last keepCount, an entry goes once it is
    // older than keepDays. Entries are dropped oldest first, never one that is younger.
    if (newest >= m_capacity)
        firstKept = std::max<quint64>(firstKept, newest - m_capacity + 1);
    const qint64 cutoff = now - qint64(m_limits.keepDays) * DayMs;
    // With keepCount 1000 and newest 1005, entries 1 to 5 are candidates and 6 to 1005 stay
    // whatever their age. The first candidate younger than the cutoff ends the loop, so the kept
    // ids remain one unbroken range.
    while (firstKept + quint64(m_limits.keepCount) <= newest) {
        std::optional<HistoryEntry> oldest;
        if (const int e = readSlot(firstKept, oldest, nullptr))
            return e;
        if (!oldest) {
            damagedAt(firstKept);
            return 0; // its age is unknown: nothing younger goes
        }
        if (oldest->when >= cutoff)
            break;
        ++firstKept;
    }
    return 0;
}

// Ids arrive in ascending order, and trim() and scan() may both report the same one; comparing
// with the last id keeps it from being listed twice. The message names at most five: seven bad
// entries give five ids and "2 more".
void History::damagedAt(quint64 id)
{
    if (m_damaged.empty() || m_damaged.back() < id)
        m_damaged.push_back(id);
    m_state = State::Damaged;
    const size_t n = m_damaged.size();
    QStringList ids;
    for (size_t i = 0; i < std::min<size_t>(n, 5); ++i)
        ids << QString::number(m_damaged[i]);
    m_why = n == 1   ? QStringLiteral("its entry %1 is damaged").arg(ids.front())
            : n <= 5 ? QStringLiteral("its entries %1 are damaged").arg(ids.join(QStringLiteral(", ")))
                     : QStringLiteral("its entries %1 and %2 more are damaged")
                           .arg(ids.join(QStringLiteral(", ")))
                           .arg(n - 5);
}

// Serves both entries() and check(); a null `out` means the slots are only verified. It goes on
// past a bad entry, so all the bad ones are named and the sound ones still returned.
int History::scan(qint64 now, std::vector<HistoryEntry> *out)
{
    if (out)
        out->clear();
    // This load passes no `happened`, so a caller that wants an unfinished change left out must
    // call load() with one first.
    if (!m_loaded)
        if (const int e = load())
            return e;
    if (m_state != State::Sound)
        return 0;
    m_damaged.clear();
    quint64 first = m_firstKept;
    if (const int e = trim(m_newest, now, first))
        return e;
    if (out)
        out->reserve(size_t(m_newest - first + 1));
    for (quint64 id = first; id <= m_newest; ++id) {
        std::optional<HistoryEntry> entry;
        if (const int e = readSlot(id, entry, nullptr))
            return e;
        if (!entry)
            damagedAt(id);
        else if (out)
            out->push_back(std::move(*entry));
    }
    return 0;
}

int History::entries(qint64 now, std::vector<HistoryEntry> &out)
{
    return scan(now, &out);
}

int History::check(qint64 now)
{
    return scan(now, nullptr);
}

// Damage found by load() or trim() returns 0 with nothing written and `entry.id` untouched, so a
// result of 0 alone does not prove that the entry was stored.
int History::append(HistoryEntry &entry, qint64 now)
{
    if (!m_loaded)
        if (const int e = load())
            return e;
    if (m_state == State::Damaged)
        return 0;
    const quint64 id = m_newest + 1;
    quint64 firstKept = m_firstKept;
    if (const int e = trim(id, now, firstKept))
        return e;
    if (m_state == State::Damaged)
        return 0;
    entry.id = id;
    // The ring is laid out in zeros 64 slots at a time, ahead of its entries: an entry then
    // overwrites bytes the file already has, and the sync that makes it durable need not grow
    // the file each time.
    struct stat info;
    const qint64 end = slotOffset(id) + SlotSize;
    if (m_fs.fstat(m_fd, &info) == 0 && info.st_size < end) {
        const qint64 ringEnd = m_base + HeaderBytes + qint64(m_capacity) * SlotSize;
        // The first entry in an empty file lays out slots 1 to 64, 98304 bytes, and the next
        // growth comes at entry 65. The ring's end caps it, and starting at the current file size
        // leaves existing bytes alone.
        const qint64 grown = std::min(ringEnd, slotOffset(id) + GrowSlots * SlotSize);
        const qint64 from = std::max<qint64>(info.st_size, m_base + HeaderBytes);
        const QByteArray zeros(std::max<qint64>(grown - from, 0), '\0');
        if (const int e = -m_fs.writeAll(m_fd, zeros.constData(), zeros.size(), from))
            return e;
    }
    const QByteArray slot = encode(entry, firstKept);
    // The slot goes before the header. If only the slot is kept, load() finds it one past the
    // header's id; if only the header is kept, load() steps back one.
    if (const int e = -m_fs.writeAll(m_fd, slot.constData(), slot.size(), slotOffset(id)))
        return e;
    m_lastChecksum = get<quint32>(slot.constData(), SlotSize - 4);
    const QByteArray sector = header(id, firstKept);
    // Odd ids write the second copy and even ids the first, so the copy that names the previous
    // entry is intact if this sector is torn.
    if (const int e =
            -m_fs.writeAll(m_fd, sector.constData(), sector.size(), m_base + qint64(id % 2) * HeaderSector))
        return e;
    // The members change only after both writes succeed; after a failure the next append() takes
    // the same id and slot again.
    m_newest = id;
    m_firstKept = firstKept;
    m_state = State::Sound;
    return 0;
}

// A failed or short read counts as not held. The capacity test guards the division in
// slotOffset(), as m_capacity is 0 until load() has run.
bool History::holds(quint64 id, quint32 checksum)
{
    if (id == 0 || m_capacity == 0)
        return false;
    char bytes[SlotSize];
    qint64 got = 0;
    if (-m_fs.readAll(m_fd, bytes, SlotSize, slotOffset(id), got) != 0 || got != SlotSize)
        return false;
    const std::optional<HistoryEntry> entry = decode(bytes);
    return entry && entry->id == id && get<quint32>(bytes, SlotSize - 4) == checksum;
}

// The upper 32 bits are the id and the lower 32 the checksum: 0x000000070000ABCD asks for entry 7
// with checksum 0xABCD. load() comes first because the slot's place depends on the capacity in the
// header.
bool History::holdsTag(FileSystem &fs, int fd, qint64 base, quint64 tag)
{
    History history(fs, fd, base);
    return history.load() == 0 && history.holds(tag >> 32, quint32(tag));
}

// Cuts the file at m_base, so bytes before the history stay. Ids begin at 1 again, and as in
// append() the caller does the fsync.
int History::reset()
{
    m_capacity = m_limits.capacity;
    if (const int r = m_fs.ftruncate(m_fd, off_t(m_base)); r < 0)
        return -r;
    forgetEntries();
    return 0;
}

} // namespace shelvex
