// Every state a power cut can leave during a change, opened as the next start opens it: the
// book is wholly old or wholly new, and the history holds the change's entry exactly when the
// collection holds the change.

#include "Books.h"
#include "ChangeHistory.h"
#include "DataStore.h"
#include "History.h"
#include "PowerCut.h"
#include "TestEnv.h"

#include <QDir>
#include <QTemporaryDir>

using namespace shelvex;
using namespace fixture;

namespace {

// A store as the window has it, on `fs`, holding the collection's lock.
struct Session
{
    DataStore store;
    ChangeHistory history;
    explicit Session(FileSystem &fs) : store(fs), history(fs, store)
    {
        store.setHistory(&history);
        store.OpenCollection(QStringLiteral("Shelvex"));
    }
};

// The change, as each program makes it.
void make(Session &s, const QString &change)
{
    DataStore &store = s.store;
    int kept = -1;
    bool replaced = false;
    if (change == QLatin1String("add")) {
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = book(QStringLiteral("Added"));
        QVERIFY(!store.WriteRecord(store.gItemCount + 1));
        QVERIFY(!store.CloseDataFile());
    } else if (change == QLatin1String("modify")) {
        // Record 2 lies across the first two sectors: a cut can tear it.
        QVERIFY(!store.OpenDataFile());
        QVERIFY(!store.ReadRecord(2));
        store.gCurrentBook.Title = QStringLiteral("Changed");
        QVERIFY(!store.WriteRecord(2));
        QVERIFY(!store.CloseDataFile());
    } else if (change == QLatin1String("delete")) {
        QVERIFY(!store.RemoveRecord(store.gItemCount > 1 ? 2 : 1, kept));
    } else {
        s.history.nextReplaceIs(change == QLatin1String("import") ? ChangeKind::Imported
                                                                  : ChangeKind::Replaced);
        std::vector<BookRecord> books;
        if (change == QLatin1String("import"))
            QVERIFY(!store.ReadAllRecords(books));
        books.push_back(book(QStringLiteral("Imported")));
        QVERIFY(!store.ReplaceAllRecords(books, replaced));
        QVERIFY(!s.history.settleBackup());
    }
}

ChangeKind kindOf(const QString &change)
{
    return change == QLatin1String("add")      ? ChangeKind::Added
           : change == QLatin1String("modify") ? ChangeKind::Changed
           : change == QLatin1String("delete") ? ChangeKind::Deleted
           : change == QLatin1String("import") ? ChangeKind::Imported
                                               : ChangeKind::Replaced;
}

// The history as the next start reads it, after the collection was opened (and a write cut
// short completed); the data file's bytes then.
std::vector<HistoryEntry> nextStart(const PowerCutFileSystem::State &state, QByteArray &data)
{
    LaidOutFileSystem disk(state, QDir::currentPath());
    Session s(disk);
    data = dataFile();
    return s.history.read(HistoryClock::now()).entries;
}

} // namespace

class PowerCutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void noStateHasTheChangeWithoutItsEntry_data();
    void noStateHasTheChangeWithoutItsEntry();
};

void PowerCutTest::noStateHasTheChangeWithoutItsEntry_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("books");
    QTest::addColumn<bool>("history"); // a change before it: the journal and the history exist
    QTest::newRow("the first add, no journal yet") << "add" << 3 << false;
    QTest::newRow("add") << "add" << 3 << true;
    QTest::newRow("modify across a sector") << "modify" << 3 << true;
    QTest::newRow("delete") << "delete" << 3 << true;
    QTest::newRow("delete the only book") << "delete" << 1 << true;
    QTest::newRow("import") << "import" << 2 << true;
    QTest::newRow("import --replace") << "replace" << 2 << true;
}

void PowerCutTest::noStateHasTheChangeWithoutItsEntry()
{
    QFETCH(QString, change);
    QFETCH(int, books);
    QFETCH(bool, history);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(books)));
    if (history) {
        Session s(FileSystem::real());
        QVERIFY(!s.store.OpenDataFile());
        QVERIFY(!s.store.ReadRecord(1));
        s.store.gCurrentBook.Comments = QStringLiteral("A change before");
        QVERIFY(!s.store.WriteRecord(1));
        QVERIFY(!s.store.CloseDataFile());
    }
    const QByteArray before = dataFile();
    const size_t entriesBefore = history ? 1 : 0;

    PowerCutFileSystem disk(dir.path());
    {
        Session s(disk);
        make(s, change);
        if (QTest::currentTestFailed())
            return;
    }
    const QByteArray after = dataFile();
    QVERIFY(after != before);

    int states = 0;
    for (int call : disk.moments()) {
        for (const PowerCutFileSystem::State &state : disk.statesAfter(call, 10, 24)) {
            QTemporaryDir cut;
            PowerCutFileSystem::layOut(state, cut.path());
            QDir::setCurrent(cut.path());
            QByteArray data;
            const std::vector<HistoryEntry> entries = nextStart(state, data);
            QDir::setCurrent(dir.path());
            QVERIFY2(data == before || data == after, qPrintable(state.how + QStringLiteral(": a mix")));
            const bool changed = data == after;
            const bool recorded =
                entries.size() == entriesBefore + 1 && entries.back().kind == kindOf(change);
            QVERIFY2(recorded || entries.size() == entriesBefore,
                     qPrintable(state.how + QStringLiteral(": %1 entries").arg(entries.size())));
            QVERIFY2(changed == recorded,
                     qPrintable(state.how + (changed ? QStringLiteral(": the change, no entry")
                                                     : QStringLiteral(": an entry, no change"))));
            ++states;
        }
    }
    qInfo("%s: %d crash states after %d moments of %d calls, all whole and recorded", qPrintable(change),
          states, int(disk.moments().size()), disk.calls());
}

RT_TEST_MAIN(PowerCutTest)
#include "tst_powercut.moc"
