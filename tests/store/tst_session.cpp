// A collection session: its lock, what each write it makes records in the history, and
// restoring a change through it, in-process, judged by the bytes of Shelvex.Dat.

#include "collection/store/CollectionSession.h"
#include "tests/support/Books.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace shelvex;
using namespace fixture;

namespace {

// The changes a window makes, through a session's store.
void add(CollectionSession &s, const BookRecord &book)
{
    DataStore &store = s.store();
    QVERIFY(!store.OpenDataFile());
    store.gCurrentBook = book;
    QVERIFY(!store.WriteRecord(store.gItemCount + 1));
    QVERIFY(!store.CloseDataFile());
}

void modify(CollectionSession &s, int n, const QString &title)
{
    DataStore &store = s.store();
    QVERIFY(!store.OpenDataFile());
    QVERIFY(!store.ReadRecord(n));
    store.gCurrentBook.Title = title;
    QVERIFY(!store.WriteRecord(n));
    QVERIFY(!store.CloseDataFile());
}

void remove(CollectionSession &s, int r)
{
    int kept = -1;
    QVERIFY(!s.store().RemoveRecord(r, kept));
}

// A program that keeps no history changes the collection.
void writeWithoutHistory(int n, const BookRecord &book)
{
    DataStore plain;
    QVERIFY(!plain.OpenDataFile());
    plain.gCurrentBook = book;
    QVERIFY(!plain.WriteRecord(n));
    QVERIFY(!plain.CloseDataFile());
}

std::vector<HistoryEntry> entries(CollectionSession &s)
{
    const ChangeHistory::Reading reading = s.history().read(HistoryClock::now());
    [&] { QVERIFY2(reading.problem.isEmpty(), qPrintable(reading.problem)); }();
    return reading.entries;
}

} // namespace

class SessionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void oneSessionChangesTheCollectionAtATime();
    void aWriteRecordsWhatItIs_data();
    void aWriteRecordsWhatItIs();
    void restoreThroughTheStore_data();
    void restoreThroughTheStore();
    void restoreRefusedWhenTheCollectionChanged_data();
    void restoreRefusedWhenTheCollectionChanged();
    void anAgreedPlanIsDoneOnlyWhileTheHistoryTellsIt();
};

// The lock is the session's: a second one may read but not write, and nothing it tries lands.
void SessionTest::oneSessionChangesTheCollectionAtATime()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    auto first = std::make_unique<CollectionSession>();
    first->open(QStringLiteral("Shelvex"));
    QVERIFY(!first->readOnly());
    QVERIFY(first->store().lock().isHeld());
    modify(*first, 2, QStringLiteral("Renamed"));
    const QByteArray changed = dataFile();

    {
        CollectionSession second;
        second.open(QStringLiteral("Recent Changes"));
        QVERIFY(second.readOnly());
        QCOMPARE(second.readOnly()->action, FileAction::Change);
        QVERIFY2(second.readOnly()->message().contains(QLatin1String("in use by Shelvex")),
                 qPrintable(second.readOnly()->message()));
        QVERIFY(second.store().lock().holder());
        // Refused before the history is even read: the restore of the first one's change too.
        const RestoreOutcome r = second.restore(1);
        QCOMPARE(r.result, RestoreOutcome::Result::Failed);
        QCOMPARE(r.error->action, FileAction::Change);
        bool replaced = true;
        QVERIFY(second.writeImport(bytes(numberedBooks(1)), CollectionSession::Import::Replaces, replaced));
        QVERIFY(!replaced);
        // What it may do: read the books and plan.
        std::vector<BookRecord> books;
        QVERIFY(!second.store().ReadAllRecords(books));
        QCOMPARE(books.size(), size_t(3));
        QCOMPARE(second.planRestore(1).result, RestoreOutcome::Result::Planned);
    }
    QCOMPARE(dataFile(), changed);
    QVERIFY(!QFile::exists(QStringLiteral("Shelvex.Bak")));

    // A session that only reads takes no lock: the first keeps writing.
    {
        CollectionSession reader;
        reader.read();
        QVERIFY(!reader.store().lock().isHeld());
        modify(*first, 1, QStringLiteral("Renamed too"));
    }
    // The lock goes with the session: the next one may write.
    first.reset();
    CollectionSession next;
    next.open(QStringLiteral("Shelvex"));
    QVERIFY(!next.readOnly());
    QCOMPARE(entries(next).size(), size_t(2));
}

// Each kind of write, and the entry it leaves: told with the write, never left over for the
// next one (a plain edit after each shows nothing of it).
void SessionTest::aWriteRecordsWhatItIs_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("kind"); // ChangeKind
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("restore");

    QTest::newRow("an add") << "add" << int(ChangeKind::Added) << 4 << 1 << false;
    QTest::newRow("a change") << "change" << int(ChangeKind::Changed) << 2 << 1 << false;
    QTest::newRow("a delete") << "delete" << int(ChangeKind::Deleted) << 2 << 1 << false;
    QTest::newRow("an import adding") << "import" << int(ChangeKind::Imported) << 4 << 2 << false;
    QTest::newRow("an import replacing")
        << "import --replace" << int(ChangeKind::Replaced) << 0 << 2 << false;
    QTest::newRow("a restore of a book") << "restore book" << int(ChangeKind::Changed) << 2 << 1 << true;
    QTest::newRow("a restore of the collection")
        << "restore collection" << int(ChangeKind::Replaced) << 0 << 3 << true;
}

void SessionTest::aWriteRecordsWhatItIs()
{
    QFETCH(QString, write);
    QFETCH(int, kind);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(bool, restore);
    testenv::WorkDir dir;
    const std::vector<BookRecord> three = numberedBooks(3);
    writeDataFile(bytes(three));
    CollectionSession s;
    s.open(QStringLiteral("Shelvex"));
    QVERIFY(!s.readOnly());
    // What a restore undoes: an earlier change to the same book, or an import.
    quint64 undone = 0;
    if (write == QLatin1String("restore book")) {
        modify(s, 2, QStringLiteral("Renamed"));
        undone = 1;
    } else if (write == QLatin1String("restore collection")) {
        bool replaced = false;
        QVERIFY(!s.writeImport(bytes(numberedBooks(5)), CollectionSession::Import::Adds, replaced));
        undone = 1;
    }

    bool replaced = false;
    if (write == QLatin1String("add"))
        add(s, book(QStringLiteral("New")));
    else if (write == QLatin1String("change"))
        modify(s, 2, QStringLiteral("Renamed"));
    else if (write == QLatin1String("delete"))
        remove(s, 2);
    else if (write == QLatin1String("import"))
        QVERIFY(!s.writeImport(bytes(numberedBooks(5)), CollectionSession::Import::Adds, replaced));
    else if (write == QLatin1String("import --replace"))
        QVERIFY(!s.writeImport(bytes(numberedBooks(2)), CollectionSession::Import::Replaces, replaced));
    else
        QCOMPARE(s.restore(undone).result, RestoreOutcome::Result::Done);
    // The next write is the user's own edit again.
    modify(s, 1, QStringLiteral("Edited after"));

    const std::vector<HistoryEntry> kept = entries(s);
    QCOMPARE(kept.size(), size_t(undone ? 3 : 2));
    const HistoryEntry &e = kept[kept.size() - 2];
    QCOMPARE(int(e.kind), kind);
    QCOMPARE(e.position, position);
    QCOMPARE(e.count, count);
    QCOMPARE(e.restore, restore);
    QCOMPARE(e.undoes, undone);
    const HistoryEntry &edit = kept.back();
    QCOMPARE(edit.kind, ChangeKind::Changed);
    QVERIFY(!edit.restore);
    QCOMPARE(edit.undoes, quint64(0));
}

// Each kind of change brought back in-process, as a window does it: the collection's bytes
// afterwards, what the outcome tells, and the restore's own entry.
void SessionTest::restoreThroughTheStore_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("action"); // RestorePlan::Action
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("books"); // the outcome's count, where it gives one
    QTest::addColumn<bool>("backup");

    QTest::newRow("a deleted book back")
        << "delete" << int(RestorePlan::Action::AppendBook) << 3 << 0 << false;
    QTest::newRow("an added book removed")
        << "add" << int(RestorePlan::Action::RemoveBook) << 4 << 3 << false;
    QTest::newRow("a changed book's values back")
        << "change" << int(RestorePlan::Action::RewriteBook) << 2 << 0 << false;
    QTest::newRow("an import's collection put back")
        << "import" << int(RestorePlan::Action::PutBackCollection) << 0 << 3 << true;
    QTest::newRow("a replacing import's collection put back")
        << "import --replace" << int(RestorePlan::Action::PutBackCollection) << 0 << 3 << true;
}

void SessionTest::restoreThroughTheStore()
{
    QFETCH(QString, change);
    QFETCH(int, action);
    QFETCH(int, position);
    QFETCH(int, books);
    QFETCH(bool, backup);
    testenv::WorkDir dir;
    const std::vector<BookRecord> three = numberedBooks(3);
    writeDataFile(bytes(three));
    std::vector<BookRecord> expected = three;
    CollectionSession s;
    s.open(QStringLiteral("Shelvex"));
    bool replaced = false;
    if (change == QLatin1String("delete")) {
        remove(s, 2);
        expected = {three[0], three[2], three[1]}; // back at the end, as an add puts it
    } else if (change == QLatin1String("add")) {
        add(s, book(QStringLiteral("Added by mistake")));
    } else if (change == QLatin1String("change")) {
        modify(s, 2, QStringLiteral("Renamed"));
    } else {
        const bool adds = change == QLatin1String("import");
        QVERIFY(!s.writeImport(bytes(numberedBooks(adds ? 5 : 2)),
                               adds ? CollectionSession::Import::Adds : CollectionSession::Import::Replaces,
                               replaced));
    }
    const QByteArray changed = dataFile();
    QVERIFY(changed != bytes(three));

    const bool collection = action == int(RestorePlan::Action::PutBackCollection);
    const RestoreOutcome r = s.restore(collection ? 0 : 1, collection);
    QVERIFY2(r.result == RestoreOutcome::Result::Done, qPrintable(r.why));
    QVERIFY(!r.error);
    QCOMPARE(int(r.plan.action), action);
    QCOMPARE(r.plan.of, quint64(1));
    QCOMPARE(r.position, position);
    QCOMPARE(r.books, books);
    QCOMPARE(r.entry, quint64(2));
    QCOMPARE(!r.backup.isEmpty(), backup);
    QCOMPARE(dataFile(), bytes(expected));
    if (backup) // the collection put back replaced the import's, which is kept in its turn
        QCOMPARE(testenv::readFile(r.backup), changed);
    const std::vector<HistoryEntry> kept = entries(s);
    QCOMPARE(kept.back().undoes, quint64(1));

    // And the restore itself undone, by its own id.
    const RestoreOutcome again = s.restore(r.entry);
    QVERIFY2(again.result == RestoreOutcome::Result::Done, qPrintable(again.why));
    QCOMPARE(dataFile(), changed);
}

// The book is not as the change left it any more: nothing is written, and the outcome says
// what is there now.
void SessionTest::restoreRefusedWhenTheCollectionChanged_data()
{
    QTest::addColumn<bool>("shorter"); // the book is gone, rather than changed
    QTest::newRow("changed since by a program without history") << false;
    QTest::newRow("the collection is shorter now") << true;
}

void SessionTest::restoreRefusedWhenTheCollectionChanged()
{
    QFETCH(bool, shorter);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    CollectionSession s;
    s.open(QStringLiteral("Shelvex"));
    modify(s, 3, QStringLiteral("Renamed"));
    const BookRecord elsewhere = book(QStringLiteral("Changed elsewhere"));
    if (shorter) {
        QByteArray two = dataFile().left(2 * RecordLength);
        writeDataFile(two);
    } else {
        writeWithoutHistory(3, elsewhere);
    }
    const QByteArray now = dataFile();

    const RestoreOutcome r = s.restore(1);
    QCOMPARE(r.result, RestoreOutcome::Result::ChangedSince);
    QCOMPARE(r.plan.position, 3);
    QCOMPARE(r.books, shorter ? 2 : 3);
    QCOMPARE(r.found, shorter ? QByteArray() : bytes(elsewhere));
    QCOMPARE(dataFile(), now);
    QCOMPARE(entries(s).size(), size_t(1)); // no entry for what was not done
}

// A window plans without the lock, asks, then restores under it: a change made meanwhile that
// moves the book makes the agreed plan stale, and nothing is done until the new one is agreed.
void SessionTest::anAgreedPlanIsDoneOnlyWhileTheHistoryTellsIt()
{
    testenv::WorkDir dir;
    const std::vector<BookRecord> three = numberedBooks(3);
    writeDataFile(bytes(three));
    {
        CollectionSession shelvex;
        shelvex.open(QStringLiteral("Shelvex"));
        modify(shelvex, 3, QStringLiteral("Renamed"));
    }
    CollectionSession reading;
    reading.read();
    const RestoreOutcome asked = reading.planRestore(1);
    QCOMPARE(asked.result, RestoreOutcome::Result::Planned);
    QCOMPARE(asked.plan.action, RestorePlan::Action::RewriteBook);
    QCOMPARE(asked.plan.position, 3);
    QCOMPARE(asked.plan.later, size_t(0));

    {
        CollectionSession shelvex; // meanwhile: a book before it is deleted
        shelvex.open(QStringLiteral("Shelvex"));
        remove(shelvex, 1);
    }
    const QByteArray now = dataFile();
    CollectionSession writing;
    writing.open(QStringLiteral("Recent Changes"));
    const RestoreOutcome stale = writing.restore(asked.plan);
    QCOMPARE(stale.result, RestoreOutcome::Result::HistoryMoved);
    QVERIFY(!stale.why.isEmpty());
    QCOMPARE(stale.plan.position, 2);
    QCOMPARE(stale.plan.later, size_t(1));
    QCOMPARE(dataFile(), now);

    const RestoreOutcome done = writing.restore(stale.plan);
    QVERIFY2(done.result == RestoreOutcome::Result::Done, qPrintable(done.why));
    QCOMPARE(dataFile(), bytes({three[1], three[2]}));
}

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
