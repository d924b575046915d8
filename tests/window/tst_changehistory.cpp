// The window's changes kept in the history of changes: a damaged history is told once, and
// the change is made all the same.

#include "tests/support/Books.h"
#include "tests/window/WindowSession.h"

#include "collection/store/ChangeHistory.h"
#include "collection/store/History.h"
#include "collection/store/Journal.h"
#include "tests/support/FaultyFileSystem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

using namespace shelvex;

namespace {

// Three books seed the data file. C is also the book typed in the save test, and the one the
// delete test expects to be removed last.
const fixture::Book A{"Alpha", "Adams", "Fiction"};
const fixture::Book B{"Beta", "Brown", "Fiction"};
const fixture::Book C{"Gamma", "Clarke", "Science Fiction"};
// A fixed time for HistoryClock, so that a file name containing the time can be worked out in
// advance.
constexpr qint64 Now = 1'800'000'000'000LL;

} // namespace

// Both tests alter the journal on disk behind the window's back, then make an ordinary change
// through the window and read the history with a ChangeHistory of their own.
class ChangeHistoryWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of the rows that stretch the journal to gigabytes and terabytes.
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    // Runs after every test and every data row, failed ones included, so a time fixed by one row
    // cannot reach the next.
    void cleanup() { HistoryClock::setForTests(std::nullopt); }
    void aDamagedHistoryIsToldOnceAndTheBookStillGoes();
    void aSaveOverAHostileJournalKeepsTheTypedBook_data();
    void aSaveOverAHostileJournalKeepsTheTypedBook();
};

void ChangeHistoryWindowTest::aDamagedHistoryIsToldOnceAndTheBookStillGoes()
{
    WindowSession s;
    fixture::writeDataFile({A, B, C});
    s.open();
    s.clickLine(0);
    s.expectDeleteQuestion(rt::vbYes);
    s.click(QStringLiteral("cmdDeleteItem")); // the journal and the history begin
    VERIFY_SCRIPT(s.boxes);
    {
        // Something scribbles over the history's headers.
        QFile journal(JournalFileName);
        // ReadWrite keeps what the file holds, whereas WriteOnly would truncate it. The enclosing
        // block closes the file, so the damage is on disk before the next delete.
        QVERIFY(journal.open(QIODevice::ReadWrite));
        // What lies before this offset is left intact, so only the history is damaged.
        journal.seek(JournalHistoryOffset);
        journal.write(QByteArray(History::HeaderBytes, 'x'));
    }
    s.clickLine(0);
    s.expectDeleteQuestion(rt::vbYes);
    // The time in the aside name is matched by its digits alone, because the clock is not fixed in
    // this test.
    s.boxes.expectBoxMatching(
        QStringLiteral("Shelvex"),
        QRegularExpression(
            QStringLiteral("^The history of changes was damaged \\(its header is damaged\\): it is kept "
                           "as .*Shelvex\\.Jnl\\.damaged-\\d{8}-\\d{6}, and a new one has been begun\\.$")),
        rt::vbExclamation, rt::vbOK);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.lines().size(), 1);

    // Told once: the next change is kept in the new history without a word.
    s.clickLine(0);
    s.expectDeleteQuestion(rt::vbYes);
    // Removing the last book brings up the box about the empty database. No box about the history
    // is announced for this click.
    s.boxes.expectBox(QString(), QStringLiteral("The database is now empty!"), rt::vbInformation, rt::vbOK);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    ChangeHistory history(FileSystem::real(), s.program.store);
    const ChangeHistory::Reading reading = history.read(HistoryClock::now());
    QVERIFY2(reading.problem.isEmpty(), qPrintable(reading.problem));
    // The removals of B and C. The removal of A was recorded in the history that has been set
    // aside.
    QCOMPARE(reading.entries.size(), size_t(2));
    QCOMPARE(reading.entries.back().kind, ChangeKind::Deleted);
    // The deleted book is kept in the entry's oldRecord. Both sides are turned into bytes, so they
    // are compared as they are stored.
    QCOMPARE(fixture::bytes(BookRecord::fromBytes(reading.entries.back().oldRecord.constData())),
             fixture::bytes(fixture::record(C)));
}

void ChangeHistoryWindowTest::aSaveOverAHostileJournalKeepsTheTypedBook_data()
{
    // A small command that the test takes apart: "forged", "linked" and "fifo" stand alone, while
    // "damaged", "sparse" with a size, and "full" can be combined.
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("told"); // the box the save shows, as a pattern
    // 2 when the earlier removal survives and the save joins it, 1 when the history starts anew
    // and holds the save alone.
    QTest::addColumn<int>("entries");  // the history's afterwards
    QTest::newRow("a forged history header")
        << "forged"
        << "^The history of changes was damaged \\(its header is damaged \\(it names 4294967295 slots.*\\): "
           "it is kept as .*Shelvex\\.Jnl\\.damaged-\\d{8}-\\d{6}, and a new one has been begun\\.$"
        << 1;
    QTest::newRow("a journal made sparse to 10 GB")
        << "sparse 10000000000"
        << "^Shelvex\\.Jnl was larger than any journal \\(made sparse, or written by another program\\): it "
           "is kept whole as .*Shelvex\\.Jnl\\.large-\\d{8}-\\d{6}, and its first 4,198,400 bytes, all a "
           "journal "
           "holds, go on as the journal and history\\.$"
        << 2;
    // 15 TiB is 15 * 2^40 = 16492674416640 bytes. Both faults have to be told in one box, and the
    // damage costs the earlier entry, hence 1.
    QTest::newRow("a journal made sparse to 15 TiB, its history damaged")
        << "damaged sparse 16492674416640"
        << "^Shelvex\\.Jnl was larger than any journal .*\\. The history of changes was damaged \\(its "
           "header "
           "is damaged\\): it is kept as .*Shelvex\\.Jnl\\.damaged-\\d{8}-\\d{6}, and a new one has been "
           "begun\\.$"
        << 1;
    QTest::newRow("a second name (a snapshot of the folder made with hard links)")
        << "linked"
        << "^Shelvex\\.Jnl had other names \\(hard links, as a snapshot of the folder makes\\): it is now a "
           "file of its own, its history kept\\.$"
        << 2;
    // Anyone could have made it: it is replaced by a journal of the user's own, without a word.
    QTest::newRow("a FIFO in place of the journal") << "fifo"
                                                    << "" << 1;
    // Not wiped: left as it is (-1: the history still reads as damaged, byte for byte as before).
    QTest::newRow("a damaged history, no room to set it aside")
        << "damaged full"
        << "^The history of changes is damaged \\(its header is damaged\\) and cannot be set aside \\(No "
           "space "
           "left on device\\): it is left as it is in .*Shelvex\\.Jnl, and changes are saved without it "
           "until "
           "it can be\\.$"
        << -1;
}

// A journal that another member (or a careless hand) has made hostile: the Save completes,
// says what it did with the journal, and the typed book is in the collection.
void ChangeHistoryWindowTest::aSaveOverAHostileJournalKeepsTheTypedBook()
{
    QFETCH(QString, journal);
    QFETCH(QString, told);
    QFETCH(int, entries);
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({A, B, C});
    {
        // An earlier change began the journal and its history.
        DataStore store;
        ChangeHistory history(FileSystem::real(), store);
        store.setHistory(&history);
        store.OpenCollection(QStringLiteral("earlier"));
        int kept = 0;
        // One of the three books goes, so the save starts from two and the list ends at three
        // again. The removal is also the first entry in the history.
        QVERIFY(!store.RemoveRecord(3, kept));
    }
    QFile file(JournalFileName);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (journal == QLatin1String("forged")) {
        // 4 billion slots and change #2^32, whose sound entry lies in the first slot.
        const QByteArray header = fixture::historyHeaderSaying(0xFFFFFFFFu, quint64(1) << 32);
        HistoryEntry forged;
        forged.id = quint64(1) << 32;
        forged.position = 1;
        file.seek(JournalHistoryOffset);
        // The header is written twice in a row and the entry straight after it.
        file.write(header + header + History::encode(forged, 1));
    } else if (journal.startsWith(QLatin1String("damaged"))) {
        file.seek(JournalHistoryOffset);
        file.write(QByteArray(History::HeaderBytes, 'x'));
    }
    // Closing writes out what is buffered before the file is resized, linked or removed by name.
    file.close();
    // "sparse " is 7 characters long, so the size starts at sparse + 7; in "damaged sparse
    // 16492674416640" that is 8 + 7 = 15. Where the file system refuses such a size, the row is
    // skipped and not failed.
    if (const qsizetype sparse = journal.indexOf(QLatin1String("sparse ")); sparse >= 0)
        if (!file.resize(journal.mid(sparse + 7).toLongLong()))
            QSKIP("this file system cannot hold a sparse file that large");
    if (journal == QLatin1String("linked")) {
        QVERIFY(QDir().mkdir(QStringLiteral("snapshot")));
        QVERIFY(::link(JournalFile, "snapshot/Shelvex.Jnl") == 0);
    } else if (journal == QLatin1String("fifo")) {
        // mkfifo fails if the name exists, so the journal has to go first. The earlier entry goes
        // with it, which is why this row expects 1.
        QVERIFY(QFile::remove(JournalFileName));
        QVERIFY(::mkfifo(JournalFile, 0600) == 0);
    }
    const QByteArray before = fixture::dataFile();
    QByteArray history;
    if (journal.endsWith(QLatin1String(" full"))) {
        // Just the history part is remembered, because that is what must stay the same.
        history = testenv::readFile(JournalFileName).mid(int(JournalHistoryOffset));
        // The aside name contains the time. With the clock fixed, the name worked out on the next
        // line is the one the save will try to open; otherwise the failure would wait on a path
        // that is never used.
        HistoryClock::setForTests(Now);
        disk.failCall(QFile::encodeName(asideJournalName("damaged")), FaultyFileSystem::Op::Open, 1, ENOSPC);
    }

    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    s.typeInto(s.field(1), C.title);
    s.typeInto(s.field(2), C.author);
    s.typeInto(s.category(), C.category);
    // An empty pattern means that the save must pass without a box.
    if (!told.isEmpty())
        s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(told), rt::vbExclamation,
                                  rt::vbOK);
    s.click(QStringLiteral("cmdAddSave"));
    VERIFY_SCRIPT(s.boxes);
    // The same in every row: whatever state the journal is in, the typed book is appended whole to
    // the collection.
    QCOMPARE(fixture::dataFile(), before + fixture::bytes(fixture::record(C)));
    QCOMPARE(s.lines().size(), 3);
    // Reads through the real file system, so the failures set up on disk play no part in what is
    // found.
    ChangeHistory reader(FileSystem::real(), s.program.store);
    const ChangeHistory::Reading reading = reader.read(HistoryClock::now());
    // The history that could not be set aside must still read as damaged and be unchanged. There
    // are no entries to count, so the row ends here.
    if (entries < 0) {
        QVERIFY2(reading.problem.contains(QLatin1String("is damaged")), qPrintable(reading.problem));
        QCOMPARE(testenv::readFile(JournalFileName).mid(int(JournalHistoryOffset)), history);
        return;
    }
    QVERIFY2(reading.problem.isEmpty(), qPrintable(reading.problem));
    QCOMPARE(int(reading.entries.size()), entries);
    // The newest entry is at the back, so this is the save that was just made.
    QCOMPARE(reading.entries.back().kind, ChangeKind::Added);
}

RT_TEST_MAIN(ChangeHistoryWindowTest)
#include "tst_changehistory.moc"
