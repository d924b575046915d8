// The history's own format: what it keeps, how it finds its newest entry after a crash, and
// what damage sets it aside. The store's writes that fill it are tested with the store.

#include "collection/store/History.h"
#include "collection/store/Restore.h"
#include "tests/support/Books.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

using namespace shelvex;
using namespace fixture;

namespace {

// A test's history file is laid out as the journal's would be: Base bytes that are not the
// history's, then two header copies, then the ring of fixed-size slots. slotAt and the pokes and
// peeks use absolute file offsets, so Base is part of each of them.
constexpr qint64 Base = 4096; // where the journal's own bytes end
constexpr qint64 Day = 24LL * 60 * 60 * 1000;
// Fixed, in milliseconds like Day, and handed to the history in place of the clock, so ages in the
// tests are exact and a run gives the same result on any date.
constexpr qint64 Now = 1'800'000'000'000LL;

QByteArray recordBytes(const QString &title)
{
    // The buffer starts out indeterminate, so toBytes has to fill all Size bytes: the tests
    // compare arrays built by separate calls for the same title.
    QByteArray bytes(BookRecord::Size, Qt::Uninitialized);
    book(title).toBytes(bytes.data());
    return bytes;
}

HistoryEntry change(ChangeKind kind, int position, const QString &oldTitle, const QString &newTitle,
                    qint64 when = Now)
{
    // The id stays unset here. For entries that go to a file append gives it; tests that build a
    // history in memory number the entries themselves.
    HistoryEntry e;
    e.kind = kind;
    e.position = position;
    e.when = when;
    e.uid = 1000;
    e.user = QStringLiteral("ann");
    // An empty title stands for no record on that side: an add has no old one, a delete no new
    // one, and a replace made with two empty titles has neither.
    if (!oldTitle.isEmpty())
        e.oldRecord = recordBytes(oldTitle);
    if (!newTitle.isEmpty())
        e.newRecord = recordBytes(newTitle);
    return e;
}

// A history file of its own in the test's folder, opened as the journal's would be.
struct HistoryFile
{
    int fd = -1;
    // The name is relative, so a test makes its WorkDir before its HistoryFile. There is no
    // O_TRUNC: opening an existing name keeps its content.
    explicit HistoryFile(const QString &name = QStringLiteral("history"))
    {
        fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    // The tests declare each History after its HistoryFile, so it is gone before the descriptor
    // closes.
    ~HistoryFile() { ::close(fd); }
    History open(const HistoryLimits &limits = {}) const
    {
        // Each call makes a new History on the same descriptor, which stands for another start of
        // the program: it has only the file's bytes to go by, not what an earlier History held in
        // memory.
        return History(FileSystem::real(), fd, Base, limits);
    }
    void poke(qint64 offset, const QByteArray &bytes) const
    {
        // A write past the end grows the file, and the gap reads as zeros. A failed QCOMPARE
        // leaves only this helper: the calling test runs on, already marked as failed.
        QCOMPARE(::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)), ssize_t(bytes.size()));
    }
    QByteArray peek(qint64 offset, int length) const
    {
        QByteArray bytes(length, '\0');
        const ssize_t got = ::pread(fd, bytes.data(), size_t(length), off_t(offset));
        // Near the end of the file the result is shorter than asked, and it is empty on an error.
        // It is not padded with zeros, so a missing stretch cannot pass for a zeroed one in a
        // comparison.
        bytes.resize(got < 0 ? 0 : got);
        return bytes;
    }
    // This moves the descriptor's offset, which poke and peek do not depend on because they use
    // pwrite and pread.
    qint64 size() const { return ::lseek(fd, 0, SEEK_END); }
    // Appends `n` entries, changes of books titled "Book <id>".
    void fill(int n, qint64 when = Now, const HistoryLimits &limits = {}) const
    {
        History h = open(limits);
        for (int i = 0; i < n; ++i) {
            // The n entries are the same change at position 1 and differ only in the id append
            // gives them. A later fill goes on counting: fill(4) and then fill(1) writes entry 5.
            HistoryEntry e =
                change(ChangeKind::Changed, 1, QStringLiteral("Old"), QStringLiteral("New"), when);
            // The time given to append is the entry's own, not Now. A fill dated 91 days back is
            // thus written as if on that day, and its age shows only when the history is read at
            // Now.
            QCOMPARE(h.append(e, when), 0);
        }
    }
    std::vector<HistoryEntry> entries(qint64 now = Now, History::State expected = History::State::Sound) const
    {
        History h = open();
        std::vector<HistoryEntry> out;
        // The order matters: load comes first, and entries is not called if it fails. Failures
        // here and a wrong state only warn, so callers must compare what they get back.
        if (h.load() != 0 || h.entries(now, out) != 0)
            qWarning("reading the history failed");
        if (h.state() != expected)
            qWarning("history state %d, not %d: %s", int(h.state()), int(expected), qPrintable(h.why()));
        return out;
    }
};

qint64 slotAt(quint64 id, quint32 capacity = HistoryLimits().capacity)
{
    // Ids start at 1; 0 would wrap around in the unsigned subtraction. Entry 1 is right behind the
    // headers and entry 5 four slots further. With a capacity of 5, entry 6 would be in the first
    // slot again.
    return Base + History::HeaderBytes + qint64((id - 1) % capacity) * History::SlotSize;
}

} // namespace

class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void entriesComeBackAsWritten();
    void aTornNewestEntryIsCutAndItsIdUsedAgain_data();
    void aTornNewestEntryIsCutAndItsIdUsedAgain();
    void aLostHeaderIsFoundFromTheSlot();
    void damage_data();
    void damage();
    void aForgedHeaderIsDamage_data();
    void aForgedHeaderIsDamage();
    void aChangeThatNeverHappenedIsLeftOut();
    void bound_data();
    void bound();
    void theRingNeverGrowsPastItsCapacity();
    void whereNowFollowsLaterChanges_data();
    void whereNowFollowsLaterChanges();
    void plans_data();
    void plans();
};

void HistoryTest::entriesComeBackAsWritten()
{
    testenv::WorkDir dir;
    HistoryFile file;
    History h = file.open();
    QCOMPARE(h.load(), 0);
    // An empty file is a state of its own, neither an error nor Sound.
    QCOMPARE(h.state(), History::State::Empty);

    HistoryEntry changed = change(ChangeKind::Changed, 3, QStringLiteral("Dun"), QStringLiteral("Dune"));
    HistoryEntry deleted = change(ChangeKind::Deleted, 2, QStringLiteral("Emma"), {}, Now + 1);
    deleted.before = 5;
    deleted.restore = true; // of an entry that is no longer in this history
    HistoryEntry replaced = change(ChangeKind::Replaced, 0, {}, {}, Now + 2);
    replaced.count = 120;
    replaced.backupSize = 59000;
    replaced.backupDigest = 0xfeedfacecafebeefULL;
    // restore is not set here, yet it is expected back as true below: an entry that names the one
    // it undoes counts as a restore. The deleted entry is the other case, a restore with no id to
    // name.
    replaced.undoes = 1;
    replaced.user = QStringLiteral("zoë-with-a-name-far-longer-than-its-field-of-32");
    // Pointers, because append writes the new id into the entry it is given, and the id of
    // replaced is checked after the loop.
    for (HistoryEntry *e : {&changed, &deleted, &replaced})
        QCOMPARE(h.append(*e, e->when), 0);
    QCOMPARE(replaced.id, quint64(3));

    const std::vector<HistoryEntry> back = file.entries();
    QCOMPARE(back.size(), size_t(3));
    QCOMPARE(back[0].id, quint64(1));
    QCOMPARE(back[0].kind, ChangeKind::Changed);
    QCOMPARE(back[0].position, 3);
    QCOMPARE(back[0].oldRecord, recordBytes(QStringLiteral("Dun")));
    QCOMPARE(back[0].newRecord, recordBytes(QStringLiteral("Dune")));
    QCOMPARE(back[0].user, QStringLiteral("ann"));
    QCOMPARE(back[0].uid, 1000u);
    QCOMPARE(back[1].kind, ChangeKind::Deleted);
    QVERIFY(back[1].newRecord.isEmpty());
    QCOMPARE(back[1].before, 5);
    QCOMPARE(back[1].when, Now + 1);
    QVERIFY(back[1].restore && back[1].undoes == 0);
    QVERIFY(!back[0].restore && back[2].restore);
    QCOMPARE(back[2].count, 120);
    QCOMPARE(back[2].backupSize, qint64(59000));
    QCOMPARE(back[2].backupDigest, 0xfeedfacecafebeefULL);
    QCOMPARE(back[2].undoes, quint64(1));
    // The limit counts UTF-8 bytes, not characters: the ë takes two, so at most 31 characters of
    // this name fit into 32 bytes. The cut name must still be a beginning of the full one.
    QVERIFY(back[2].user.toUtf8().size() <= 32);
    QVERIFY(replaced.user.startsWith(back[2].user));
    // Nothing is written below the history's first byte: the journal's own bytes stay.
    QCOMPARE(file.peek(0, int(Base)), QByteArray(int(Base), '\0'));
}

// A power cut tears the write in flight at 512-byte sectors: any of the slot's three sectors
// may be old, and its header sector old or new.
void HistoryTest::aTornNewestEntryIsCutAndItsIdUsedAgain_data()
{
    // The value 7, all three sectors, is left out on purpose of this table: a whole slot counts as
    // an entry even without its header, which aLostHeaderIsFoundFromTheSlot covers.
    QTest::addColumn<int>("keptSectors"); // bit i: sector i of the newest slot reached the disk
    QTest::addColumn<bool>("headerKept");
    QTest::newRow("no sector, header kept") << 0 << true;
    QTest::newRow("first sector only") << 1 << true;
    QTest::newRow("last sector only") << 4 << false;
    QTest::newRow("first two, no header") << 3 << false;
    // 5 is binary 101: sectors 0 and 2 are there and the middle one is zeros, so looking at the
    // slot's two ends would not show the tear.
    QTest::newRow("first and last") << 5 << true;
}

void HistoryTest::aTornNewestEntryIsCutAndItsIdUsedAgain()
{
    QFETCH(int, keptSectors);
    QFETCH(bool, headerKept);
    testenv::WorkDir dir;
    HistoryFile file;
    file.fill(4);
    const QByteArray before3 = file.peek(slotAt(3), History::SlotSize);
    // The header copies take turns. After four entries the first copy is from entry 4 and the
    // second from entry 3; entry 5 overwrites the second, so the first must come through
    // unchanged.
    const QByteArray header0 = file.peek(Base, History::HeaderSector);
    const QByteArray header1 = file.peek(Base + History::HeaderSector, History::HeaderSector);

    // Entry 5 goes where nothing was: its slot reads as zeros where its sectors did not land.
    file.fill(1);
    // The slot is read back whole first, so that the torn one is made of the very bytes append
    // wrote.
    const QByteArray slot5 = file.peek(slotAt(5), History::SlotSize);
    QByteArray torn(History::SlotSize, '\0');
    for (int s = 0; s < 3; ++s)
        if (keptSectors & (1 << s))
            torn.replace(s * 512, 512, slot5.mid(s * 512, 512));
    file.poke(slotAt(5), torn);
    if (!headerKept) // the header copy entry 5 wrote (odd ids: the second) as entry 3 left it
        file.poke(Base + History::HeaderSector, header1);

    History h = file.open();
    QCOMPARE(h.load(), 0);
    QCOMPARE(h.state(), History::State::Sound);
    // With the header kept, it names entry 5 but the slot does not hold up, so the newest falls
    // back to 4. With the header lost, the copies name 4 and 3, and the remains in slot 5 must not
    // count.
    QCOMPARE(h.newest(), quint64(4));
    QCOMPARE(file.entries().size(), size_t(4));
    QCOMPARE(file.peek(slotAt(3), History::SlotSize), before3);
    QCOMPARE(file.peek(Base, History::HeaderSector), header0);

    // A delete, where the torn entry was a change, so the kind of the last entry tells which of
    // the two is in slot 5 at the end.
    HistoryEntry next = change(ChangeKind::Deleted, 1, QStringLiteral("Again"), {});
    QCOMPARE(h.append(next, Now), 0);
    QCOMPARE(next.id, quint64(5));
    const auto all = file.entries();
    QCOMPARE(all.size(), size_t(5));
    QCOMPARE(all.back().kind, ChangeKind::Deleted);
}

void HistoryTest::aLostHeaderIsFoundFromTheSlot()
{
    // The newest slot reached the disk, its header did not (the fsync covered both, and the
    // journal's intent with them: the change is made at the next start, so its entry counts).
    testenv::WorkDir dir;
    HistoryFile file, scratch(QStringLiteral("scratch"));
    file.fill(3);
    // Two entries leave the scratch file's second header copy as entry 1 wrote it. Put into the
    // history of three, it leaves the first copy, from entry 2, as the latest header, and entry 3
    // has to be found from its slot.
    scratch.fill(2);
    file.poke(Base + History::HeaderSector,
              scratch.peek(Base + History::HeaderSector, History::HeaderSector));
    History h = file.open();
    QCOMPARE(h.load(), 0);
    QCOMPARE(h.newest(), quint64(3));

    // The very first write: neither header yet, the first slot whole.
    HistoryFile first(QStringLiteral("first"));
    first.fill(1);
    // HeaderBytes covers both copies, so only the slot speaks for the entry. Zeros in the headers
    // are not damage here, unlike the random bytes in damage().
    first.poke(Base, QByteArray(History::HeaderBytes, '\0'));
    QCOMPARE(first.entries().size(), size_t(1));
}

void HistoryTest::damage_data()
{
    // A small script for damage(): "random" and "zeros" write raw bytes, the others start from
    // four entries. "entry" is followed by the ids to scribble on, and a last "old" dates the
    // entries 100 days back under tight limits.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("why"); // empty: no damage
    QTest::addColumn<int>("sound");   // the entries still read
    QTest::newRow("random bytes in place of it") << "random"
                                                 << "its header is damaged" << 0;
    QTest::newRow("an older entry damaged") << "entry 2"
                                            << "its entry 2 is damaged" << 3;
    QTest::newRow("older entries damaged") << "entry 1 2 3"
                                           << "its entries 1, 2, 3 are damaged" << 1;
    // The limits are then 1 entry and 90 days, and all four entries are beyond the age. The
    // damaged one is still reported, and the other three still come back.
    QTest::newRow("the oldest entry damaged, past the bound") << "entry 1 old"
                                                              << "its entry 1 is damaged" << 3;
    QTest::newRow("an unknown version") << "version"
                                        << "it is of a version this Shelvex does not know (9)" << 0;
    QTest::newRow("a first write cut short (zeros)") << "zeros"
                                                     << "" << 0;
    // The same scribble as in the rows above, but on the newest entry it reads as a write cut
    // short: the entry is dropped and the history is not set aside.
    QTest::newRow("the newest entry torn") << "entry 4"
                                           << "" << 3;
}

void HistoryTest::damage()
{
    QFETCH(QString, what);
    QFETCH(QString, why);
    QFETCH(int, sound);
    testenv::WorkDir dir;
    HistoryFile file;
    // Past the bound, an entry older than 90 days is read to be dropped.
    const bool old = what.endsWith(QLatin1String(" old"));
    const HistoryLimits limits = old ? HistoryLimits{1, 90, HistoryLimits().capacity} : HistoryLimits();
    if (what == QLatin1String("random")) {
        QByteArray noise(6000, '\0');
        // A fixed pattern rather than real randomness, so a failure repeats: the first bytes are
        // 13 and 151, and the values stay within 0 to 250.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        file.poke(Base, noise);
    } else if (what == QLatin1String("zeros")) {
        // 700 bytes end inside the second header sector (512 + 188), so the file is also too short
        // for two full headers.
        file.poke(Base, QByteArray(700, '\0'));
    } else {
        file.fill(4, old ? Now - 100 * Day : Now, limits);
        if (what == QLatin1String("version")) {
            // A header copy of a later version, with its checksum right.
            QByteArray header = file.peek(Base + History::HeaderSector, History::HeaderSector);
            // This copy is from entry 3 and the other, from entry 4, is newer and intact. One copy
            // of an unknown version is still enough to set the whole history aside.
            header[8] = 9;
            // The checksum covers the sector's first 508 bytes and fills the last 4. Left stale,
            // it would make this a row about a broken header, not about a version.
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(header.constData()), 508));
            qToLittleEndian(crc, header.data() + 508);
            file.poke(Base + History::HeaderSector, header);
        } else {
            // mid(6) drops "entry ", so "entry 1 old" gives "1" and "old". Offset 600 is in the
            // slot's second 512-byte sector, so the damage sits behind an intact first sector.
            for (const QString &id : what.mid(6).split(u' '))
                if (id != QLatin1String("old"))
                    file.poke(slotAt(id.toULongLong()) + 600, QByteArray("scribbled"));
        }
    }
    // Taken before any History sees the damaged file, so the comparison below also covers what
    // load and entries might write.
    const QByteArray bytes = file.peek(0, int(file.size()));

    History h = file.open(limits);
    // Damage is not an error: load and entries return 0, and only state() and why() tell of it.
    QCOMPARE(h.load(), 0);
    std::vector<HistoryEntry> out;
    QCOMPARE(h.entries(Now, out), 0);
    QCOMPARE(int(out.size()), sound);
    if (why.isEmpty()) {
        // Not compared with Sound, because the row of zeros holds no entry at all.
        QVERIFY2(h.state() != History::State::Damaged, qPrintable(h.why()));
    } else {
        QCOMPARE(h.state(), History::State::Damaged);
        QCOMPARE(h.why(), why);
        // The writer judges as the reader does.
        History writer = file.open(limits);
        QCOMPARE(writer.load(), 0);
        // The writer calls check where the reader calls entries. Both must reach the same state
        // and the same list of damaged ids for the same time, or a write could go on in a history
        // that reads as damaged.
        QCOMPARE(writer.check(Now), 0);
        QCOMPARE(writer.state(), History::State::Damaged);
        QCOMPARE(writer.damaged(), h.damaged());
        // A damaged history is not written to; its bytes stay for a look.
        HistoryEntry e = change(ChangeKind::Added, 1, {}, QStringLiteral("New"));
        // append returns 0 although it writes nothing, so a damaged history does not make the
        // caller's own change fail. The result alone does not tell whether the entry was kept.
        QCOMPARE(h.append(e, Now), 0);
        QCOMPARE(file.peek(0, int(file.size())), bytes);
        // A new one is begun in its place.
        QCOMPARE(h.reset(), 0);
        // The same History goes on after reset without another load, and the numbering starts
        // again at 1.
        QCOMPARE(h.append(e, Now), 0);
        QCOMPARE(e.id, quint64(1));
        QCOMPARE(file.entries().size(), size_t(1));
    }
}

// Both header copies forged with their checksums right, and where it helps the forgery, a
// sound entry in the slot they point to: reading is damage, found within a few reads and
// megabytes, and nothing is written.
void HistoryTest::aForgedHeaderIsDamage_data()
{
    QTest::addColumn<quint32>("capacity");
    QTest::addColumn<quint64>("newest");
    QTest::addColumn<int>("slot"); // where a sound entry #newest is put; -1: none
    QTest::newRow("4 billion slots, newest 2^32") << 0xFFFFFFFFu << (quint64(1) << 32) << 0;
    QTest::newRow("one slot past the bound") << HistoryCapacityBound + 1 << quint64(3) << -1;
    QTest::newRow("an id past any a history reaches") << HistoryCapacityBound << (quint64(1) << 40) << -1;
    QTest::newRow("more changes than the file holds") << HistoryCapacityBound << quint64(2800) << 69;
}

void HistoryTest::aForgedHeaderIsDamage()
{
    QFETCH(quint32, capacity);
    QFETCH(quint64, newest);
    QFETCH(int, slot);
    testenv::WorkDir dir;
    HistoryFile file;
    file.fill(3);
    file.poke(Base, historyHeaderSaying(capacity, newest) + historyHeaderSaying(capacity, newest));
    if (slot >= 0) {
        HistoryEntry e = change(ChangeKind::Changed, 1, QStringLiteral("Old"), QStringLiteral("Forged"));
        e.id = newest;
        file.poke(Base + History::HeaderBytes + qint64(slot) * History::SlotSize, History::encode(e, 1));
    }
    const QByteArray bytes = file.peek(0, int(file.size()));

    const int result = testenv::inBoundedChild(64 << 20, 20, [&] {
        History h = file.open();
        std::vector<HistoryEntry> out;
        HistoryEntry e = change(ChangeKind::Added, 1, {}, QStringLiteral("New"));
        if (h.load() != 0 || h.entries(Now, out) != 0 || h.check(Now) != 0 || h.append(e, Now) != 0)
            return 1;
        return h.state() == History::State::Damaged && out.empty() &&
                       h.why().startsWith(QLatin1String("its header is damaged"))
                   ? 0
                   : 2;
    });
    QCOMPARE(result, 0);
    QCOMPARE(file.peek(0, int(file.size())), bytes);
}

void HistoryTest::aChangeThatNeverHappenedIsLeftOut()
{
    testenv::WorkDir dir;
    HistoryFile file;
    file.fill(2);
    History h = file.open();
    HistoryEntry removal = change(ChangeKind::Deleted, 1, QStringLiteral("Gone"), {});
    // 42 is only a mark by which the callback below knows this entry.
    removal.before = 42;
    QCOMPARE(h.append(removal, Now), 0);

    // The data file is not the one the removal left: its rename never happened.
    History after = file.open();
    // The callback says whether an entry's change really took place. It returns false for the
    // removal, so entry 3 is cut and 2 is the newest.
    QCOMPARE(after.load([](const HistoryEntry &e) { return e.before != 42; }), 0);
    QCOMPARE(after.newest(), quint64(2));
    HistoryEntry next = change(ChangeKind::Added, 3, {}, QStringLiteral("Next"));
    QCOMPARE(after.append(next, Now), 0);
    QCOMPARE(next.id, quint64(3));
    const auto all = file.entries();
    // This read has no callback, so the removal would show up if it were still in the file: its
    // slot has been overwritten by the new entry 3.
    QCOMPARE(all.size(), size_t(3));
    QCOMPARE(all.back().kind, ChangeKind::Added);
}

void HistoryTest::bound_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<qint64>("age"); // of every change, when the history is read
    QTest::addColumn<int>("kept");
    QTest::addColumn<quint64>("firstKept");
    // An entry is dropped only if it is both beyond the last 1,000 and over 90 days old. Here that
    // holds for entry 1 alone; each of the next two rows fails one of the two conditions.
    QTest::newRow("1,001 over 90 days old keep the last 1,000") << 1001 << 91 * Day << 1000 << quint64(2);
    QTest::newRow("1,001 under 90 days old are all kept") << 1001 << 89 * Day << 1001 << quint64(1);
    QTest::newRow("a few years old are all kept") << 12 << 900 * Day << 12 << quint64(1);
}

void HistoryTest::bound()
{
    QFETCH(int, changes);
    QFETCH(qint64, age);
    QFETCH(int, kept);
    QFETCH(quint64, firstKept);
    testenv::WorkDir dir;
    HistoryFile file;
    file.fill(changes, Now - age);
    const auto all = file.entries(Now);
    QCOMPARE(int(all.size()), kept);
    QCOMPARE(all.front().id, firstKept);
    QCOMPARE(all.back().id, quint64(changes));

    // One more change, made now: what the bound dropped stays dropped, one write at a time.
    History h = file.open();
    HistoryEntry e = change(ChangeKind::Added, 1, {}, QStringLiteral("Today"));
    QCOMPARE(h.append(e, Now), 0);
    const auto after = file.entries(Now);
    QCOMPARE(after.back().id, quint64(changes + 1));
    // The rows give min(1001, 1000) = 1000, then 1002, then min(13, 1000) = 13. In the first, the
    // new entry 1002 pushes out entry 2.
    QCOMPARE(int(after.size()), std::min(kept + 1, age > 90 * Day ? 1000 : kept + 1));
}

void HistoryTest::theRingNeverGrowsPastItsCapacity()
{
    testenv::WorkDir dir;
    HistoryFile file;
    HistoryLimits small;
    small.keepCount = 3;
    small.capacity = 5;
    // Recent changes are kept past keepCount, but never more than the capacity.
    file.fill(12, Now, small);
    // Twelve entries leave exactly five slots, so the later ones overwrote the earlier ones in
    // place.
    QCOMPARE(file.size(), Base + History::HeaderBytes + 5 * History::SlotSize);
    History h = file.open(small);
    QCOMPARE(h.load(), 0);
    QCOMPARE(h.newest(), quint64(12));
    std::vector<HistoryEntry> out;
    QCOMPARE(h.entries(Now, out), 0);
    QCOMPARE(out.size(), size_t(5));
    // Entries 8 to 12 are left. They sit in slots 2, 3, 4, 0 and 1, counted from 0, but come back
    // in the order of their ids.
    QCOMPARE(out.front().id, quint64(8));
}

void HistoryTest::whereNowFollowsLaterChanges_data()
{
    QTest::addColumn<QList<int>>("later"); // deletes of these positions, in order (0: a replace)
    QTest::addColumn<int>("position");     // of the book changed at 5; 0: gone
    QTest::newRow("nothing after") << QList<int>{} << 5;
    QTest::newRow("a book before it deleted") << QList<int>{2} << 4;
    QTest::newRow("books after it deleted") << QList<int>{6, 7} << 5;
    // Each position is the one at the time of that delete: deleting 1 moves the book from 5 to 4,
    // so the delete of 4 hits the book itself.
    QTest::newRow("before, then itself") << QList<int>{1, 4} << 0;
    QTest::newRow("the collection replaced") << QList<int>{0} << 0;
}

void HistoryTest::whereNowFollowsLaterChanges()
{
    QFETCH(QList<int>, later);
    QFETCH(int, position);
    std::vector<HistoryEntry> entries{
        change(ChangeKind::Changed, 5, QStringLiteral("A"), QStringLiteral("B"))};
    entries.back().id = 1;
    for (int p : later) {
        entries.push_back(p == 0 ? change(ChangeKind::Replaced, 0, {}, {})
                                 : change(ChangeKind::Deleted, p, QStringLiteral("X"), {}));
        // The size is taken after the push, so ids run 1, 2, 3 as append would give them.
        entries.back().id = entries.size();
    }
    // The second argument is an index, not an id: 0 is the change at 5, whose id is 1.
    QCOMPARE(whereNow(entries, 0).position, position);
    QCOMPARE(whereNow(entries, 0).gone.isEmpty(), position != 0);
}

// A history told as "kind:position" steps, then what restoring one of them plans.
void HistoryTest::plans_data()
{
    QTest::addColumn<QStringList>("steps"); // kind:position[:undoes]
    QTest::addColumn<int>("restore");       // its id; 0: restore --collection
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("position");

    using A = RestorePlan::Action;
    QTest::newRow("a delete: appended again") << QStringList{"D:2"} << 1 << int(A::AppendBook) << 0;
    QTest::newRow("a delete already undone") << QStringList{"D:2", "A:5:1"} << 1 << int(A::Refuse) << 0;
    // Undoing follows the chain: entry 3 undoes entry 2, which had undone entry 1, so entry 1 can
    // be restored again.
    QTest::newRow("a delete whose restore was undone")
        << QStringList{"D:2", "A:5:1", "D:5:2"} << 1 << int(A::AppendBook) << 0;
    QTest::newRow("a change, a book before it deleted")
        << QStringList{"C:4", "D:1"} << 1 << int(A::RewriteBook) << 3;
    QTest::newRow("a change whose book was deleted") << QStringList{"C:4", "D:4"} << 1 << int(A::Refuse) << 0;
    // The book was added at 6, and the later delete of 2 moved it to 5, where it has to be
    // removed.
    QTest::newRow("an add: removed again") << QStringList{"A:6", "D:2"} << 1 << int(A::RemoveBook) << 5;
    QTest::newRow("the newest import") << QStringList{"I:4", "C:1"} << 0 << int(A::PutBackCollection) << 0;
    // One backup is kept, that of the latest replace or import. Entry 1 can no longer be put back
    // once entry 2 has taken its place.
    QTest::newRow("an import whose backup a later one took")
        << QStringList{"R:0", "I:3"} << 1 << int(A::Refuse) << 0;
    QTest::newRow("no import at all") << QStringList{"C:1"} << 0 << int(A::Refuse) << 0;
    QTest::newRow("no such change") << QStringList{"C:1"} << 9 << int(A::Refuse) << 0;
    // The collection put back: a change from before the import is where it was then.
    QTest::newRow("a change from before an undone import")
        << QStringList{"C:3", "I:9", "D:1", "R:0:2"} << 1 << int(A::RewriteBook) << 3;
    // What lies between an import and the replace that undoes it went away with it. In the row
    // above, this is why the delete of 1 does not move the book from 3; here the change itself is
    // in between and cannot be restored.
    QTest::newRow("a change made inside an undone import")
        << QStringList{"I:9", "C:3", "R:0:1"} << 2 << int(A::Refuse) << 0;
    // X: an entry of a damaged history that cannot be read.
    QTest::newRow("a delete, a damaged entry after it")
        << QStringList{"D:2", "X"} << 1 << int(A::Refuse) << 0;
    // Only what comes after the entry can have moved or undone it, so an unreadable entry before
    // it does no harm, while one after it forces a refusal.
    QTest::newRow("a delete, a damaged entry before it")
        << QStringList{"X", "D:2"} << 2 << int(A::AppendBook) << 0;
    QTest::newRow("a change after a damaged one") << QStringList{"X", "C:4"} << 2 << int(A::RewriteBook) << 4;
    QTest::newRow("the damaged entry itself") << QStringList{"C:4", "X"} << 2 << int(A::Refuse) << 0;
    QTest::newRow("an import, a damaged entry after it")
        << QStringList{"I:4", "X"} << 0 << int(A::Refuse) << 0;
    QTest::newRow("an import after a damaged entry")
        << QStringList{"X", "I:4"} << 0 << int(A::PutBackCollection) << 0;
}

void HistoryTest::plans()
{
    QFETCH(QStringList, steps);
    QFETCH(int, restore);
    QFETCH(int, action);
    QFETCH(int, position);
    std::vector<HistoryEntry> entries;
    std::vector<quint64> damaged;
    for (const QString &step : steps) {
        const QStringList parts = step.split(u':');
        if (parts[0] == "X") {
            // An unreadable entry still uses up an id but gets no place in entries, so from then
            // on ids and indexes differ: in "X", "C:4" the change has id 2 and index 0.
            damaged.push_back(entries.size() + damaged.size() + 1);
            continue;
        }
        const ChangeKind kind = parts[0] == "A"   ? ChangeKind::Added
                                : parts[0] == "C" ? ChangeKind::Changed
                                : parts[0] == "D" ? ChangeKind::Deleted
                                : parts[0] == "I" ? ChangeKind::Imported
                                                  : ChangeKind::Replaced;
        HistoryEntry e =
            change(kind, parts[1].toInt(), kind == ChangeKind::Added ? QString() : QStringLiteral("Old"),
                   kind == ChangeKind::Deleted ? QString() : QStringLiteral("New"));
        e.id = entries.size() + damaged.size() + 1;
        // Without a third part it is 0, which no entry has as its id: the step undoes nothing.
        e.undoes = parts.size() > 2 ? parts[2].toULongLong() : 0;
        entries.push_back(e);
    }
    // A 0 in the table asks for the collection: the flag is then true and the id passed is 0.
    const RestorePlan plan = planRestore(entries, quint64(restore), restore == 0, damaged);
    // The action is checked first and with the plan's own reason as the message, so a wrong
    // refusal says why it refused.
    QVERIFY2(int(plan.action) == action, qPrintable(plan.why));
    QCOMPARE(plan.why.isEmpty(), action != int(RestorePlan::Action::Refuse));
    QCOMPARE(plan.position, position);
    if (plan.action == RestorePlan::Action::RewriteBook) {
        // A rewrite carries both sides: expected is the record the change left, to be found there
        // now, and bytes is the one from before it, to be written back.
        QCOMPARE(plan.expected, recordBytes(QStringLiteral("New")));
        QCOMPARE(plan.bytes, recordBytes(QStringLiteral("Old")));
    }
}

RT_TEST_MAIN(HistoryTest)
#include "tst_history.moc"
