/*
 * Runs changes to a collection through a recording file system, then opens the states a power cut
 * could have left as a later start would. Each test prepares a live folder, makes its change there
 * through PowerCutRecorder, and then goes cut by cut: the callback given to powerCutStates writes
 * one state into the next folder, opens it through PowerCutDisk and judges the books read back.
 * The first failure is kept in a string and reported once powerCutStates has returned. Counters
 * kept over the states show at the end that the cuts reached the outcome the test is about.
 */
#include "collection/store/ChangeHistory.h"
#include "collection/store/CollectionSession.h"
#include "collection/store/DataStore.h"
#include "tests/support/Books.h"
#include "tests/support/PowerCut.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace shelvex;
using namespace fixture;

namespace {

// The four changes, each as the program makes it after OpenCollection.
enum class Change { Add, AddFirst, Modify, Delete, Import };

// What the data file should hold on either side of one change. The tests compare the bytes of
// these two lists with what a start reads, so any third content counts as a mix.
struct Case
{
    // Both lists are in file order: book n stands at index n - 1 and its record begins at byte (n
    // - 1) * RecordLength.
    std::vector<BookRecord> before;
    std::vector<BookRecord> after;
    bool journal = false; // a journal from earlier saves lies beside the collection
};

// Fixtures of a few books; record 2 of a modify crosses the first 512-byte sector.
Case caseOf(Change change, int imported)
{
    // Starts from three books with nothing changed; each case below then edits one or both lists.
    // The number of imported books matters to Import alone.
    Case c;
    c.before = numberedBooks(3);
    c.after = c.before;
    switch (change) {
    case Change::Add:
        c.after.push_back(book(QStringLiteral("Added"), QStringLiteral("New author")));
        break;
    case Change::AddFirst: // no data file yet
        c.before.clear();
        c.after = {book(QStringLiteral("Added"), QStringLiteral("New author"))};
        break;
    // Book 2 fills bytes 500 to 999, so 12 of its bytes lie in the first sector and 488 in the
    // second. A cut can therefore leave one part new and the other old.
    case Change::Modify:
        c.after[1] = book(QStringLiteral("Changed title"), QStringLiteral("Changed author"));
        break;
    // Four books to begin with, so that three remain: 1, 2, 3, 4 becomes 1, 3, 4. Books 3 and 4
    // both move down by one record, which makes this more than a shortening of the file.
    case Change::Delete:
        c.before = numberedBooks(4);
        c.after = c.before;
        c.after.erase(c.after.begin() + 1);
        break;
    case Change::Import:
        c.after.clear();
        for (int i = 1; i <= imported; ++i)
            c.after.push_back(book(QStringLiteral("Imported %1").arg(i)));
        break;
    }
    return c;
}

// Makes the change on a store whose collection is already open and returns the first error. Delete
// and import are single calls that are given no opened data file; adding and modifying need
// OpenDataFile before the record is written and CloseDataFile after it.
MaybeError makeChange(DataStore &store, Change change, const Case &c)
{
    if (change == Change::Delete) {
        int kept = 0;
        return store.RemoveRecord(2, kept);
    }
    if (change == Change::Import) {
        bool replaced = false;
        return store.ReplaceAllRecords(c.after, replaced);
    }
    if (auto err = store.OpenDataFile())
        return err;
    // An added book goes one past the last: with three books n is 4 and the record comes from
    // c.after[3], with none n is 1 and it comes from c.after[0]. A modify is for book 2, the one
    // caseOf changes.
    const int n = change == Change::Add || change == Change::AddFirst ? store.gItemCount + 1 : 2;
    store.gCurrentBook = c.after[size_t(n - 1)];
    MaybeError err = store.WriteRecord(n);
    // The file is closed even when the write failed, and the error of the write wins over that of
    // the close. An error from the close alone still fails the change.
    if (auto closed = store.CloseDataFile(); !err)
        err = closed;
    return err;
}

// The kind the history entry of a change must carry. Both ways of adding give the same kind, and
// Import leaves the switch for the return at the end. With no default label, a compiler can warn
// when an enumerator is added and not handled here.
ChangeKind kindOf(Change change)
{
    switch (change) {
    case Change::Add:
    case Change::AddFirst:
        return ChangeKind::Added;
    case Change::Modify:
        return ChangeKind::Changed;
    case Change::Delete:
        return ChangeKind::Deleted;
    case Change::Import:
        break;
    }
    return ChangeKind::Replaced;
}

// Makes the folder hold exactly the files of the state. It is removed first because states differ
// in which files exist: a journal or backup left over from the state before would otherwise be
// found by the next start and spoil the verdict.
void writeState(const QString &folder, const PowerCutState &state)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const auto &[name, file] : state)
        testenv::writeFile(folder + QLatin1Char('/') + QFile::decodeName(name), file.bytes);
}

} // namespace

// Lets a QVariant carry a Change, as the test table stores its cells that way. The macro has to
// stand at global scope, outside the unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(Change)

class PowerCutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void everyStateIsOldOrNew_data();
    void everyStateIsOldOrNew();
    // Qt Test finds the rows of a test by the _data suffix of its name, so the second test needs a
    // slot of its own to run over the same table.
    void noStateHasTheChangeWithoutItsEntry_data() { everyStateIsOldOrNew_data(); }
    void noStateHasTheChangeWithoutItsEntry();
    void noStateLosesAHistorySetAsideOrTakenOver_data();
    void noStateLosesAHistorySetAsideOrTakenOver();
    void replacedCollectionIsKeptInEveryState_data();
    void replacedCollectionIsKeptInEveryState();
};

void PowerCutTest::everyStateIsOldOrNew_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("journal");
    // Books an import brings in, 0 for the other changes. The 40 of the last row take 20,000
    // bytes: 39 full sectors of 512 bytes and 32 bytes of a fortieth.
    QTest::addColumn<int>("imported");
    QTest::newRow("add the first book, no data file yet") << Change::AddFirst << false << 0;
    QTest::newRow("add, first save") << Change::Add << false << 0;
    QTest::newRow("add, journal in place") << Change::Add << true << 0;
    QTest::newRow("modify book 2 (crosses a sector), first save") << Change::Modify << false << 0;
    QTest::newRow("modify book 2 (crosses a sector), journal in place") << Change::Modify << true << 0;
    QTest::newRow("delete book 2 of 4") << Change::Delete << true << 0;
    QTest::newRow("import of 2 over 3 books") << Change::Import << true << 2;
    // 40 sectors unsynced at once: sampled.
    QTest::newRow("import of 40 over 3 books") << Change::Import << true << 40;
}

// A change is recorded call by call; at every call a power cut could strike, every state it
// could leave is opened as the next start would open it. The collection is then the old one
// or the new one, record for record, and once the change reported success, the new one.
void PowerCutTest::everyStateIsOldOrNew()
{
    QFETCH(Change, change);
    QFETCH(bool, journal);
    QFETCH(int, imported);
    const Case c = caseOf(change, imported);
    const QByteArray before = bytes(c.before), after = bytes(c.after);
    testenv::WorkDir dir;
    // The change is made and recorded in live; next is wiped and rewritten for each state, so the
    // opening of one state can't influence the following one or the recorded folder.
    const QString live = dir.file(QStringLiteral("live")), next = dir.file(QStringLiteral("next"));
    QVERIFY(QDir().mkpath(live));
    // Only the first-book row has nothing here, and it must start with no data file at all rather
    // than with an empty one.
    if (!before.isEmpty())
        testenv::writeFile(live + QStringLiteral("/Shelvex.Dat"), before);
    if (journal) {
        // An earlier save left the journal: this one overwrites it in place.
        DataStore earlier(FileSystem::real(),
                          CollectionFiles::forDataFile(live + QStringLiteral("/Shelvex.Dat")));
        earlier.OpenCollection(QStringLiteral("earlier"));
        QVERIFY(!earlier.OpenDataFile());
        // Book 1 is written back just as it was read. The save leaves a journal behind, yet the
        // collection keeps its bytes, so the expected old content still holds.
        QVERIFY(!earlier.ReadRecord(1));
        QVERIFY(!earlier.WriteRecord(1));
        QVERIFY(!earlier.CloseDataFile());
    }

    // Created only after the earlier save, so that save's calls are not among the cuts. Everything
    // the change itself does has to go through this object: a call made past it would not be
    // recorded and no cut would fall on it.
    PowerCutRecorder recorder(live);
    {
        // The store lives in a block of its own, so whatever it still does through the recorder
        // while being destroyed is recorded before the events are counted.
        DataStore store(recorder, CollectionFiles::forDataFile(live + QStringLiteral("/Shelvex.Dat")));
        store.OpenCollection(QStringLiteral("test"));
        QVERIFY(!store.readOnly());
        QVERIFY(!makeChange(store, change, c));
    }
    // An empty recording would leave the loop below a single cut with nothing to tell apart.
    QVERIFY(!recorder.events().empty());
    QCOMPARE(testenv::readFile(live + QStringLiteral("/Shelvex.Dat")), after);

    int states = 0, old = 0, changed = 0;
    const int cuts = int(recorder.events().size());
    // The upper bound is included: cut 0 is the state before the first call, and cut == cuts is
    // the one after the last, when the change has reported success. Ten recorded calls thus give
    // eleven rounds.
    for (int cut = 0; cut <= cuts; ++cut) {
        bool ok = true;
        QString failure;
        // The callback returns nothing, so it can't end the walk; after a failure it skips the
        // remaining states instead. It doesn't use QVERIFY either, because that would return from
        // the lambda alone and let the test run on. The third argument depends on the cut alone,
        // so a rerun passes the same one for the same cut.
        states += powerCutStates(recorder, cut, quint32(cut) + 22, [&](const PowerCutState &state) {
            if (!ok)
                return;
            writeState(next, state);
            PowerCutDisk disk(recorder, next, state);
            DataStore store(disk, CollectionFiles::forDataFile(next + QStringLiteral("/Shelvex.Dat")));
            store.OpenCollection(QStringLiteral("next start"));
            bool restored = false;
            std::vector<BookRecord> books;
            // A store that opens read-only counts as a failure, since the next start must be able
            // to write. An interrupted delete is finished or undone before the books are read,
            // because the books may only be judged once recovery is over.
            MaybeError err = store.readOnly() ? store.readOnly() : store.RecoverInterruptedDelete(restored);
            if (!err)
                err = store.ReadAllRecords(books);
            // The tests on content come after the one on errors, as after an error the books may
            // be missing or incomplete. Before the last cut old and new are equally good; at the
            // last one only the new collection passes. For an added book that means 1500 or 2000
            // bytes earlier on, and 2000 at the end.
            const QByteArray now = bytes(books);
            if (err)
                failure = err->message();
            else if (now != before && now != after)
                failure = QStringLiteral("a mix of old and new (%1 bytes)").arg(now.size());
            else if (cut == cuts && now != after)
                failure = QStringLiteral("the change reported done is lost");
            if (!failure.isEmpty()) {
                ok = false;
                // The names and sizes of the files in the state go into the message, since the
                // folder itself is gone when the next test directory is made or the walk ends.
                QStringList files;
                for (const auto &[name, file] : state)
                    files << QStringLiteral("%1 (%2 bytes)")
                                 .arg(QFile::decodeName(name))
                                 .arg(file.bytes.size());
                failure += QStringLiteral(" after call %1 of %2; files: %3")
                               .arg(cut)
                               .arg(cuts)
                               .arg(files.join(u", "));
                return;
            }
            // Reached only by states that passed, so each is exactly one of the two collections.
            ++(now == before ? old : changed);
        });
        QVERIFY2(ok, qPrintable(failure));
    }
    qInfo("%d crash states after %d recorded calls: %d the old collection, %d the new one", states, cuts, old,
          changed);
    // Had one of the outcomes never turned up, the cuts would not have spanned the moment the
    // change takes effect, and the checks above would have shown little.
    QVERIFY(old > 0 && changed > 0);
}

// The same changes made with the history of changes, as the programs make them: in every state
// the next start finds the change's entry exactly when it finds the change.
void PowerCutTest::noStateHasTheChangeWithoutItsEntry()
{
    QFETCH(Change, change);
    QFETCH(bool, journal);
    QFETCH(int, imported);
    const Case c = caseOf(change, imported);
    testenv::WorkDir dir;
    const QString live = dir.file(QStringLiteral("live")), next = dir.file(QStringLiteral("next"));
    const CollectionFiles liveFiles = CollectionFiles::forDataFile(live + QStringLiteral("/Shelvex.Dat"));
    const CollectionFiles nextFiles = CollectionFiles::forDataFile(next + QStringLiteral("/Shelvex.Dat"));
    QVERIFY(QDir().mkpath(live));
    testenv::writeFile(liveFiles.data, bytes(c.before));
    size_t entriesBefore = 0;
    if (journal) {
        // An earlier save left the journal and one entry.
        DataStore earlier(FileSystem::real(), liveFiles);
        ChangeHistory history(FileSystem::real(), earlier);
        earlier.setHistory(&history);
        earlier.OpenCollection(QStringLiteral("earlier"));
        QVERIFY(!earlier.OpenDataFile());
        // Book 3 is used because the change under test adds a book, touches book 2 or replaces
        // them all. The earlier edit thus stays recognisable next to it and can be carried over
        // into the expected lists.
        QVERIFY(!earlier.ReadRecord(3));
        earlier.gCurrentBook.Comments = QStringLiteral("Changed before");
        QVERIFY(!earlier.WriteRecord(3));
        QVERIFY(!earlier.CloseDataFile());
        QCOMPARE(history.lastId(), quint64(1));
        entriesBefore = 1;
    }
    const QByteArray start = testenv::readFile(liveFiles.data);
    Case made = c;
    if (journal) {
        // The expected lists still hold book 3 as it was before the earlier save. Its record is
        // taken from the file, bytes 1000 to 1499, so that whatever the save wrote is what the
        // comparison expects.
        made.before[2] = BookRecord::fromBytes(start.constData() + 2 * RecordLength);
        // Book 3 keeps index 2 after an add or a modify, but moves to index 1 once book 2 is
        // deleted. An import keeps none of the old books, so its list needs no correction.
        if (change != Change::Import)
            made.after[change == Change::Delete ? 1 : 2] = made.before[2];
    }
    const QByteArray old = bytes(made.before), changed = bytes(made.after);

    PowerCutRecorder recorder(live);
    {
        DataStore store(recorder, liveFiles);
        ChangeHistory history(recorder, store);
        store.setHistory(&history);
        store.OpenCollection(QStringLiteral("test"));
        QVERIFY(!makeChange(store, change, made));
        // Called while the recorder is still attached, so that whatever it does to the files is
        // open to a cut as well.
        QVERIFY(!history.settleBackup());
        QVERIFY(history.lastId() != 0);
    }
    QCOMPARE(testenv::readFile(liveFiles.data), changed);

    int states = 0, withEntry = 0;
    const int cuts = int(recorder.events().size());
    for (int cut = 0; cut <= cuts; ++cut) {
        QString failure;
        states += powerCutStates(recorder, cut, quint32(cut) + 24, [&](const PowerCutState &state) {
            if (!failure.isEmpty())
                return;
            writeState(next, state);
            PowerCutDisk disk(recorder, next, state);
            DataStore store(disk, nextFiles);
            ChangeHistory history(disk, store);
            store.setHistory(&history);
            store.OpenCollection(QStringLiteral("next start"));
            bool restored = false;
            std::vector<BookRecord> books;
            MaybeError err = store.readOnly() ? store.readOnly() : store.RecoverInterruptedDelete(restored);
            if (!err)
                err = store.ReadAllRecords(books);
            // Read after the store has opened and recovered, so the entries are those the user
            // would see next to the recovered books.
            const ChangeHistory::Reading reading = history.read(HistoryClock::now());
            const QByteArray now = bytes(books);
            const bool hasChange = now == changed;
            // Exactly one entry more than before, and the last of the right kind. With the earlier
            // save in place that means two entries; a third, or a second of another kind, is no
            // match and is caught by the count below.
            const bool hasEntry =
                reading.entries.size() == entriesBefore + 1 && reading.entries.back().kind == kindOf(change);
            // The order matters: once the errors, the mixed content and the wrong counts are out,
            // a missing entry means the history is just as it was before. The last comparison is
            // then a plain one, change and entry both there or both absent.
            if (err)
                failure = err->message();
            else if (!reading.problem.isEmpty())
                failure = reading.problem;
            else if (now != old && !hasChange)
                failure = QStringLiteral("a mix of old and new");
            else if (!hasEntry && reading.entries.size() != entriesBefore)
                failure = QStringLiteral("%1 entries").arg(reading.entries.size());
            else if (hasChange != hasEntry)
                failure = hasChange ? QStringLiteral("the change without its entry")
                                    : QStringLiteral("an entry without its change");
            if (!failure.isEmpty())
                failure += QStringLiteral(" after call %1 of %2").arg(cut).arg(cuts);
            withEntry += hasEntry ? 1 : 0;
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    qInfo("%d crash states after %d recorded calls, %d of them with the change and its entry", states, cuts,
          withEntry);
    // Some states must have the change with its entry and some must have neither; otherwise one
    // side of the rule was never put to the test.
    QVERIFY(withEntry > 0 && withEntry < states);
}

void PowerCutTest::noStateLosesAHistorySetAsideOrTakenOver_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("a damaged history, set aside by the next change") << "damaged";
    QTest::newRow("a journal with a second name, taken over by the next change") << "linked";
}

// A change made over a journal whose history must move: set aside into a file of its own (it is
// damaged), or the whole journal copied into a file of its own (another name shares it). In every
// state a power cut leaves, the collection is old or new and the history is whole somewhere:
// the damaged bytes in the journal or in the file set aside, the sound entries in the journal.
void PowerCutTest::noStateLosesAHistorySetAsideOrTakenOver()
{
    QFETCH(QString, journal);
    const bool damaged = journal == QLatin1String("damaged");
    testenv::WorkDir dir;
    const QString live = dir.file(QStringLiteral("live")), next = dir.file(QStringLiteral("next"));
    const CollectionFiles liveFiles = CollectionFiles::forDataFile(live + QStringLiteral("/Shelvex.Dat"));
    const CollectionFiles nextFiles = CollectionFiles::forDataFile(next + QStringLiteral("/Shelvex.Dat"));
    QVERIFY(QDir().mkpath(live));
    testenv::writeFile(liveFiles.data, bytes(numberedBooks(3)));
    {
        DataStore earlier(FileSystem::real(), liveFiles);
        ChangeHistory history(FileSystem::real(), earlier);
        earlier.setHistory(&history);
        earlier.OpenCollection(QStringLiteral("earlier"));
        // Two changes leave two entries, the number the row with the linked journal counts from.
        for (int n = 1; n <= 2; ++n) {
            QVERIFY(!earlier.OpenDataFile());
            QVERIFY(!earlier.ReadRecord(n));
            earlier.gCurrentBook.Comments = QStringLiteral("Changed before");
            QVERIFY(!earlier.WriteRecord(n));
            QVERIFY(!earlier.CloseDataFile());
        }
    }
    const QString journalPath = live + QLatin1Char('/') + JournalFileName;
    if (damaged) {
        QFile f(journalPath);
        // ReadWrite keeps the rest of the file, where WriteOnly would empty it. Only the header of
        // the history is overwritten: the part of the journal before it and the entries after it
        // stay as they were.
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(JournalHistoryOffset);
        f.write(QByteArray(History::HeaderBytes, 'x'));
    } else {
        // The second name lies outside the recorded folder but in the same test directory, as a
        // hard link can't cross file systems. The journal then has a link count of 2.
        QCOMPARE(::link(QFile::encodeName(journalPath).constData(),
                        QFile::encodeName(dir.file(QStringLiteral("snapshot.Jnl"))).constData()),
                 0);
    }
    // Taken after the damage, so that it is the damaged bytes that have to survive. It runs from
    // the start of the history to the end of the journal.
    const QByteArray history = testenv::readFile(journalPath).mid(int(JournalHistoryOffset));
    const QByteArray old = testenv::readFile(liveFiles.data);
    const QByteArray changed = old + bytes(book(QStringLiteral("Added")));

    PowerCutRecorder recorder(live);
    {
        DataStore store(recorder, liveFiles);
        ChangeHistory h(recorder, store);
        store.setHistory(&h);
        store.OpenCollection(QStringLiteral("test"));
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = book(QStringLiteral("Added"));
        QVERIFY(!store.WriteRecord(store.gItemCount + 1));
        QVERIFY(!store.CloseDataFile());
        // Both rows expect a notice: moving a history is something the user must be told about,
        // even when the save succeeds.
        QVERIFY2(!h.takeNotice().isEmpty(), "nothing told");
    }
    QCOMPARE(testenv::readFile(liveFiles.data), changed);

    int states = 0, moved = 0;
    const int cuts = int(recorder.events().size());
    for (int cut = 0; cut <= cuts; ++cut) {
        QString failure;
        states += powerCutStates(recorder, cut, quint32(cut) + 26, [&](const PowerCutState &state) {
            if (!failure.isEmpty())
                return;
            // The damaged bytes, byte for byte, in the journal or in a file set aside.
            bool kept = false, aside = false;
            // Looks at the state as the cut left it, before the next start can move anything. In
            // the journal the history begins at its offset, while a file set aside holds the
            // history alone and is compared from its first byte.
            for (const auto &[name, file] : state) {
                if (name == JournalFile && file.bytes.mid(int(JournalHistoryOffset)) == history)
                    kept = true;
                if (name.startsWith("Shelvex.Jnl.damaged-") && file.bytes == history)
                    kept = aside = true;
            }
            moved += aside ? 1 : 0;
            writeState(next, state);
            PowerCutDisk disk(recorder, next, state);
            DataStore store(disk, nextFiles);
            ChangeHistory h(disk, store);
            store.setHistory(&h);
            store.OpenCollection(QStringLiteral("next start"));
            std::vector<BookRecord> books;
            // The change is an added book, so there is no interrupted delete to recover before
            // reading.
            MaybeError err = store.readOnly() ? store.readOnly() : store.ReadAllRecords(books);
            const QByteArray now = bytes(books);
            const ChangeHistory::Reading reading = h.read(HistoryClock::now());
            // The two rows are judged differently. A damaged history has to be found byte for
            // byte, whatever the entries read as. A linked one has to read without a problem and
            // match the books: two entries with the old collection, three with the new.
            if (err)
                failure = err->message();
            else if (now != old && now != changed)
                failure = QStringLiteral("a mix of old and new");
            else if (damaged && !kept)
                failure = QStringLiteral("the damaged history is lost");
            else if (!damaged &&
                     (!reading.problem.isEmpty() || reading.entries.size() != (now == changed ? 3u : 2u)))
                failure = QStringLiteral("%1 entries (%2)").arg(reading.entries.size()).arg(reading.problem);
            if (!failure.isEmpty())
                failure += QStringLiteral(" after call %1 of %2").arg(cut).arg(cuts);
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    qInfo("%d crash states after %d recorded calls, %d with the history in a file set aside", states, cuts,
          moved);
    // Asked of the damaged row alone, where at least one state must show the file set aside. The
    // linked row copies the whole journal and sets no history aside.
    QVERIFY(!damaged || moved > 0);
}

void PowerCutTest::replacedCollectionIsKeptInEveryState_data()
{
    QTest::addColumn<bool>("putBack"); // restore --collection after an import (else the import)
    QTest::newRow("an import replacing 3 books by 2") << false;
    QTest::newRow("restore --collection after it") << true;
}

// An import, or a collection put back, keeps the collection it replaces under a second name,
// Shelvex.Bak.new, renames the new collection over Shelvex.Dat, and then Shelvex.Bak.new over
// Shelvex.Bak. In every state a power cut can leave, a writer's next start finds the old
// collection, or the new one with its entry and the one it replaced as Shelvex.Bak.
void PowerCutTest::replacedCollectionIsKeptInEveryState()
{
    QFETCH(bool, putBack);
    testenv::WorkDir dir;
    const QString live = dir.file(QStringLiteral("live")), next = dir.file(QStringLiteral("next"));
    const CollectionFiles liveFiles = CollectionFiles::forDataFile(live + QStringLiteral("/Shelvex.Dat"));
    const CollectionFiles nextFiles = CollectionFiles::forDataFile(next + QStringLiteral("/Shelvex.Dat"));
    QVERIFY(QDir().mkpath(live));
    const QByteArray three = bytes(numberedBooks(3)),
                     two = bytes({book(QStringLiteral("Imported 1")), book(QStringLiteral("Imported 2"))});
    testenv::writeFile(liveFiles.data, three);
    bool replaced = false;
    // Putting a collection back needs an import to undo. It is made unrecorded, and leaves the two
    // imported books as the collection and the three original ones as the backup.
    if (putBack) {
        CollectionSession earlier(FileSystem::real(), liveFiles);
        earlier.open(QStringLiteral("earlier"));
        QVERIFY(!earlier.writeImport(two, CollectionSession::Import::Replaces, replaced));
    }
    // The roles swap with the row: the import goes from three books to two, the restore from two
    // back to three.
    const QByteArray old = putBack ? two : three, changed = putBack ? three : two;

    PowerCutRecorder recorder(live);
    {
        CollectionSession session(recorder, liveFiles);
        session.open(QStringLiteral("test"));
        if (putBack)
            QCOMPARE(session.restore(0, true).result, RestoreOutcome::Result::Done);
        else
            QVERIFY(!session.writeImport(two, CollectionSession::Import::Replaces, replaced));
    }
    QCOMPARE(testenv::readFile(liveFiles.data), changed);
    // The backup has to be the collection just replaced, so after the restore it holds the two
    // imported books and no longer the three it held before.
    QCOMPARE(testenv::readFile(live + QStringLiteral("/Shelvex.Bak")), old);

    int states = 0, cutBetween = 0;
    // The earlier import has already left one entry, so a finished restore must show two and an
    // unfinished one still one.
    const size_t entriesBefore = putBack ? 1 : 0;
    const int cuts = int(recorder.events().size());
    for (int cut = 0; cut <= cuts; ++cut) {
        QString failure;
        states += powerCutStates(recorder, cut, quint32(cut) + 26, [&](const PowerCutState &state) {
            if (!failure.isEmpty())
                return;
            writeState(next, state);
            PowerCutDisk disk(recorder, next, state);
            CollectionSession session(disk, nextFiles);
            session.open(QStringLiteral("next start"));
            std::vector<BookRecord> books;
            MaybeError err = session.readOnly() ? session.readOnly() : session.store().ReadAllRecords(books);
            // Entries are read after the session has opened, when a write the journal held in
            // progress has had its chance to be completed.
            const std::vector<HistoryEntry> entries = session.history().read(HistoryClock::now()).entries;
            const QByteArray now = bytes(books);
            // The backup is read from the folder after the start, not from the state, because the
            // start may itself finish the second rename. With the old collection only the number
            // of entries is checked: the backup may then be missing or an older one.
            if (err)
                failure = err->message();
            else if (now == old && entries.size() != entriesBefore)
                failure = QStringLiteral("the old collection with %1 entries").arg(entries.size());
            else if (now == changed &&
                     (entries.size() != entriesBefore + 1 || entries.back().kind != ChangeKind::Replaced))
                failure = QStringLiteral("the new collection without its entry");
            else if (now == changed && testenv::readFile(next + QStringLiteral("/Shelvex.Bak")) != old)
                failure =
                    QStringLiteral("the new collection, and the one it replaced not kept as Shelvex.Bak");
            else if (now != old && now != changed)
                failure = QStringLiteral("a mix of old and new");
            if (!failure.isEmpty())
                failure += QStringLiteral(" after call %1 of %2").arg(cut).arg(cuts);
            // Asks the state, not the folder: Shelvex.Bak.new was still there at the cut although
            // the new collection is found, so the first rename had taken hold and the second had
            // not.
            if (now == changed && state.count("Shelvex.Bak.new"))
                ++cutBetween;
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    qInfo("%d crash states after %d recorded calls, %d of them cut between the two renames", states, cuts,
          cutBetween);
    // This window between the renames is the reason for the test, so a run that never met it does
    // not count as passed.
    QVERIFY(cutBetween > 0);
}

RT_TEST_MAIN(PowerCutTest)
#include "tst_powercut.moc"
