#pragma once

// The history of changes kept beside the collection: before a book is overwritten or removed,
// its old 500 bytes go here, with the time, the user, the action and where the book was, so
// that a mistaken modify, delete or import can be undone. Shelvex.Dat itself is untouched by
// it: a reader that knows nothing of the history still reads the books. No widget code here.
//
// Format, version 1, all numbers little-endian, from the history's first byte on:
//   two header copies of one 512-byte sector each, written alternately (by the newest
//   entry's id, odd or even), each ending in a CRC-32 of its first 508 bytes:
//     "SHVXHIST", version, slot size, capacity (slots), newest id, firstKept
//   then `capacity` slots of SlotSize bytes, used as a ring: entry `id` (from 1) lies in
//   slot (id - 1) % capacity. A slot ends in a CRC-32 of all its other bytes.
// An add or a modify writes one slot and one header sector, made durable by the same fsync
// as the rest of the write; a header lost in a crash is found again from the slot after it,
// and a slot torn in a crash (the newest, never an older one) is cut off.

#include "collection/store/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace shelvex {

enum class ChangeKind : quint8 {
    Added = 1,    // a book appended (an add, or a deleted book brought back)
    Changed = 2,  // a book rewritten in place (a modify, or old values put back)
    Deleted = 3,  // a book removed
    Imported = 4, // books appended by an import; the collection before it is Shelvex.Bak
    Replaced = 5, // the whole collection replaced (import --replace, restore --collection)
};

// What happened to which book, as the history keeps it.
struct HistoryEntry
{
    quint64 id = 0;  // from 1, one more for each change; what `restore ID` names
    qint64 when = 0; // milliseconds since 1970 (UTC)
    ChangeKind kind = ChangeKind::Added;
    int position = 0;     // the book's record number (from 1) when it changed; Imported: the first added
    int count = 1;        // Imported: books added; Replaced: books of the new collection
    int before = 0;       // books in the collection before the change
    quint64 undoes = 0;   // the entry this change was a restore of; 0 for none
    bool restore = false; // a restore (undoes 0: of an entry in a history set aside since)
    quint32 uid = 0;
    QString user;
    QByteArray oldRecord; // the 500 bytes before (Changed, Deleted), else empty
    QByteArray newRecord; // the 500 bytes after (Added, Changed), else empty
    // Imported, Replaced: the collection it replaced, as kept in Shelvex.Bak: its size (0: none
    // was kept, the collection was empty) and the CRC-32 of all its bytes.
    qint64 backupSize = 0;
    quint64 backupDigest = 0;
};

// The most slots a history has: with its header, 4 MiB (History::MaxBytes). A header that
// names more is damage.
inline constexpr quint32 HistoryCapacityBound = 2730;

// The rules of what is kept: the last `keepCount` changes, and older ones while they are
// younger than `keepDays`, but never more than `capacity` (the history's size is then at most
// HeaderBytes + capacity * SlotSize). Entries past them are dropped one write at a time.
struct HistoryLimits
{
    int keepCount = 1000;
    int keepDays = 90;
    quint32 capacity = HistoryCapacityBound;
};

// The user and the clock a change is recorded with; tests set both.
struct HistoryClock
{
    static qint64 now(); // milliseconds since 1970 (UTC), or the time a test set
    static void setForTests(std::optional<qint64> msSinceEpoch);
};
struct HistoryUser
{
    quint32 uid = 0;
    QString name;
    static HistoryUser current();
};

// A history, for one operation, on the file descriptor its caller opened (and fsyncs, and
// closes): every offset is counted from `base`, the history's first byte. Calls return 0, or
// the errno of a read or write that failed.
class History
{
public:
    static constexpr int HeaderSector = 512;
    static constexpr int HeaderBytes = 2 * HeaderSector;
    static constexpr int SlotSize = 1536;
    static constexpr quint32 Version = 1;
    // All a history can hold, from its first byte: nothing reads or keeps more of a file.
    static constexpr qint64 MaxBytes = HeaderBytes + qint64(HistoryCapacityBound) * SlotSize;
    // The newest id a history reaches: the journal's intent names an entry by 32 bits of it.
    static constexpr quint64 MaxId = 0xFFFFFFFFu;

    // What reading found. Damaged: a bad header (also one that names more slots or a later
    // id than a history has, or entries the file is too short to hold), an unknown version,
    // or a bad entry that is not the newest; the bytes are kept as they are.
    enum class State { Empty, Sound, Damaged };

    History(FileSystem &fs, int fd, qint64 base, const HistoryLimits &limits = {});

    // Reads the headers and finds the newest entry. `happened` says whether an entry's change
    // is in the collection: the newest entry of a change that never reached the data file (a
    // write that failed, or a crash before its rename) is left out, and its id used again.
    // Returns 0, or the errno of a read that failed; damage is a state, why() says what.
    using Happened = std::function<bool(const HistoryEntry &)>;
    int load(const Happened &happened = {});
    State state() const { return m_state; }
    const QString &why() const { return m_why; }
    quint64 newest() const { return m_newest; }
    // The oldest id kept, as the newest entry left it.
    quint64 firstKept() const { return m_firstKept; }

    // Every sound entry kept as of `now`, oldest first. A bad entry among them makes the
    // history Damaged: damaged() names the bad ones, why() says it, the sound ones are still
    // returned. (A history found Damaged by load() returns none.)
    int entries(qint64 now, std::vector<HistoryEntry> &out);
    // The same reading, keeping nothing: whether every entry kept is sound.
    int check(qint64 now);
    const std::vector<quint64> &damaged() const { return m_damaged; }

    // Writes `entry` as the next one (its id is set), and the header that finds it; drops
    // what the limits no longer keep. No fsync: the caller's makes it durable with the rest.
    // A Damaged or unloaded history is not written to.
    int append(HistoryEntry &entry, qint64 now);

    // The checksum of the slot the last append() wrote.
    quint32 lastChecksum() const { return m_lastChecksum; }
    // Whether entry `id` lies whole in its slot, with that checksum (after load()).
    bool holds(quint64 id, quint32 checksum);
    // An entry and its slot's checksum in one number, as the journal's intent names its entry;
    // and whether the history from `base` in `fd` holds that entry whole.
    static quint64 tagOf(quint64 id, quint32 checksum) { return id << 32 | checksum; }
    static bool holdsTag(FileSystem &fs, int fd, qint64 base, quint64 tag);

    // Begins an empty history in place of whatever the file holds from `base` on.
    int reset();

    // The CRC-32 of any bytes; of bytes in pieces, each piece's given the one before it.
    static quint32 crc(const QByteArray &bytes);
    static quint32 crc(const char *bytes, qint64 length, quint32 before = 0);

    // The entry's bytes in a slot, and back (nullopt: not a sound entry).
    static QByteArray encode(const HistoryEntry &entry, quint64 firstKept);
    static std::optional<HistoryEntry> decode(const char *slot, quint64 *firstKept = nullptr);

private:
    // What is known of a history with no entry: its state before load() reads the file, and
    // after reset().
    void forgetEntries();
    qint64 slotOffset(quint64 id) const;
    int readSlot(quint64 id, std::optional<HistoryEntry> &entry, quint64 *firstKept);
    QByteArray header(quint64 newest, quint64 firstKept) const;
    int trim(quint64 newest, qint64 now, quint64 &firstKept);
    int scan(qint64 now, std::vector<HistoryEntry> *out);
    void damagedAt(quint64 id);

    FileSystem &m_fs;
    int m_fd;
    qint64 m_base;
    HistoryLimits m_limits;
    State m_state = State::Empty;
    QString m_why;
    std::vector<quint64> m_damaged; // the bad entries scan() found
    quint32 m_capacity = 0;
    quint64 m_newest = 0;
    quint64 m_firstKept = 1;
    bool m_loaded = false;
    quint32 m_lastChecksum = 0;
};

} // namespace shelvex
