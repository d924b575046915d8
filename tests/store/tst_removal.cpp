#include "collection/store/DataStore.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"

#include <QApplication>

using namespace shelvex;
using namespace fixture;
using Op = FaultyFileSystem::Op;

Q_DECLARE_METATYPE(std::vector<shelvex::BookRecord>)

namespace {

const QString Marker = QStringLiteral("$Killed$");

std::vector<BookRecord> pick(const std::vector<BookRecord> &books, std::initializer_list<int> numbers)
{
    std::vector<BookRecord> picked;
    for (int n : numbers)
        picked.push_back(books[size_t(n - 1)]);
    return picked;
}

} // namespace

class RemovalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void remove_data();
    void remove();
    void removeKeepsTheCountUntilTheRebuild();
    void removeRefusesAMissingRecord();
    void removeSyncsBeforeTheRename_data();
    void removeSyncsBeforeTheRename();
    void recover_data();
    void recover();
    void leftoverDoesNotComeBackAfterTheLastBook();
};

void RemovalTest::remove_data()
{
    QTest::addColumn<std::vector<BookRecord>>("books");
    QTest::addColumn<int>("r");
    QTest::addColumn<std::vector<BookRecord>>("remaining");
    QTest::addColumn<bool>("leftover"); // a TempFile.Dat from before

    const auto five = numberedBooks(5);
    QTest::newRow("the only record") << numberedBooks(1) << 1 << std::vector<BookRecord>() << false;
    QTest::newRow("2 of 5 keeps 1, 3, 4, 5 in order") << five << 2 << pick(five, {1, 3, 4, 5}) << false;
    QTest::newRow("the first") << five << 1 << pick(five, {2, 3, 4, 5}) << false;
    QTest::newRow("the last") << five << 5 << pick(five, {1, 2, 3, 4}) << false;

    // A book titled exactly like the old marker (add accepts the title), or a record an
    // interrupted delete of an older version left marked: a book like any other, removed
    // only when it is the one chosen.
    auto marked = numberedBooks(4);
    marked[1].Title = Marker;
    QTest::newRow("a book titled like the old marker stays")
        << marked << 4 << pick(marked, {1, 2, 3}) << false;
    QTest::newRow("and goes when it is chosen") << marked << 2 << pick(marked, {1, 3, 4}) << false;

    auto titles = numberedBooks(4);
    titles[0].Title = QStringLiteral("My $Killed$ diary");
    titles[1].Title = QStringLiteral("$Killed$ again");
    titles[2].Title = QStringLiteral(" $Killed$");
    titles[3].Title = QStringLiteral("$killed$");
    auto titlesAndOne = titles;
    titlesAndOne.push_back(book(QStringLiteral("Removed")));
    QTest::newRow("titles that merely hold the marker stay") << titlesAndOne << 5 << titles << false;

    QTest::newRow("beside a leftover TempFile.Dat") << five << 3 << pick(five, {1, 2, 4, 5}) << true;
    QTest::newRow("the only record beside a leftover")
        << numberedBooks(1) << 1 << std::vector<BookRecord>() << true;
}

void RemovalTest::remove()
{
    QFETCH(std::vector<BookRecord>, books);
    QFETCH(int, r);
    QFETCH(std::vector<BookRecord>, remaining);
    QFETCH(bool, leftover);
    testenv::WorkDir dir;
    writeDataFile(bytes(books));
    if (leftover) // a partial copy, longer than the new one will be
        testenv::writeFile(TempFileName, bytes(numberedBooks(9)));

    DataStore store;
    int kept = -1;
    const auto err = store.RemoveRecord(r, kept);
    QVERIFY2(!err, err ? qPrintable(err->message()) : "");
    QCOMPARE(kept, int(remaining.size()));
    QVERIFY(!exists(TempFileName));
    QCOMPARE(exists(DataFileName), !remaining.empty());
    if (!remaining.empty())
        QCOMPARE(dataFile(), bytes(remaining));
    QCOMPARE(store.gDataFileNumber, quint8(0));
}

// The count still holds the removed record, as the old routine left it: the caller's rebuild
// recounts.
void RemovalTest::removeKeepsTheCountUntilTheRebuild()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    DataStore store;
    int kept = 0;
    QVERIFY(!store.RemoveRecord(2, kept));
    QCOMPARE(int(store.gItemCount), 3);
    QVERIFY(!store.RefreshItemCount());
    QCOMPARE(int(store.gItemCount), 2);
}

void RemovalTest::removeRefusesAMissingRecord()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    writeDataFile(before);
    DataStore store;
    for (int r : {0, 4, -1}) {
        int kept = 0;
        const auto err = store.RemoveRecord(r, kept);
        QVERIFY(err.has_value());
        QCOMPARE(kept, -1);
        QCOMPARE(err->file, DataFileName);
        QCOMPARE(dataFile(), before);
    }
    QCOMPARE(store.gDataFileNumber, quint8(0));
}

void RemovalTest::removeSyncsBeforeTheRename_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<bool>("leftover");
    QTest::addColumn<QList<Op>>("calls");
    const QList<Op> read = {Op::Open, Op::FileStat, Op::Read, Op::Close};
    // The copy gets the old file's owner and mode before a byte of it is written; its name
    // still leads to it just before the rename; a journal (none here) would be settled first.
    const QList<Op> replace = {Op::Open,     Op::FileStat, Op::Chown,    Op::Chmod,  Op::Write,     Op::Sync,
                               Op::LinkStat, Op::Close,    Op::LinkStat, Op::Rename, Op::SyncFolder};
    const QList<Op> unlink = {Op::LinkStat, Op::Unlink, Op::SyncFolder};
    // First the name is looked at, once, as itself (is it a link, and whose).
    const QList<Op> look = {Op::OpenPath, Op::FileStat, Op::Close};
    QTest::newRow("some kept") << 3 << false << look + QList<Op>{Op::Unlink} + read + replace;
    QTest::newRow("some kept, leftover")
        << 3 << true << look + QList<Op>{Op::Unlink, Op::SyncFolder} + read + replace;
    QTest::newRow("none kept") << 1 << false << look + QList<Op>{Op::Unlink} + read + unlink;
    QTest::newRow("none kept, leftover")
        << 1 << true << look + QList<Op>{Op::Unlink, Op::SyncFolder} + read + unlink;
}

// The order that keeps the collection safe through a crash: the leftover gone for good
// before a new copy is written; the copy on the disk before it replaces Shelvex.Dat; the
// rename or the delete on the disk before the removal counts as done.
void RemovalTest::removeSyncsBeforeTheRename()
{
    QFETCH(int, books);
    QFETCH(bool, leftover);
    QFETCH(QList<Op>, calls);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(books)));
    if (leftover)
        testenv::writeFile(TempFileName, "partial");
    FaultyFileSystem fs;
    DataStore store(fs);
    int kept = 0;
    QVERIFY(!store.RemoveRecord(1, kept));
    QCOMPARE(QList<Op>(fs.log().begin(), fs.log().end()), calls);
}

void RemovalTest::recover_data()
{
    QTest::addColumn<QByteArray>("data"); // "-" for none
    QTest::addColumn<QByteArray>("temp"); // "-" for none
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QByteArray>("dataAfter");
    QTest::addColumn<QByteArray>("tempAfter");
    const QByteArray none = "-";
    const QByteArray two = bytes(numberedBooks(2));
    const QByteArray three = bytes(numberedBooks(3));
    QTest::newRow("a lone TempFile.Dat is restored") << none << two << true << two << none;
    QTest::newRow("a leftover beside the data file stays") << three << two << false << three << two;
    QTest::newRow("an empty lone TempFile.Dat is removed") << none << QByteArray() << false << none << none;
    QTest::newRow("no files") << none << none << false << none << none;
    QTest::newRow("only the data file") << three << none << false << three << none;
    // An empty data file holds nothing the leftover could be missing.
    QTest::newRow("an empty data file beside a leftover of 3 books")
        << QByteArray() << three << true << three << none;
    // Too short for a book: not a restore, but its bytes are kept, as the (damaged) data file.
    const QByteArray part(120, 'x');
    QTest::newRow("a leftover of part of a book is kept") << none << part << false << part << none;
    QTest::newRow("and over an empty data file") << QByteArray() << part << false << part << none;
}

void RemovalTest::recover()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, temp);
    QFETCH(bool, restored);
    QFETCH(QByteArray, dataAfter);
    QFETCH(QByteArray, tempAfter);
    testenv::WorkDir dir;
    if (data != "-")
        writeDataFile(data);
    if (temp != "-")
        testenv::writeFile(TempFileName, temp);
    bool told = !restored;
    QVERIFY(!DataStore().RecoverInterruptedDelete(told));
    QCOMPARE(told, restored);
    QCOMPARE(exists(DataFileName), dataAfter != "-");
    if (dataAfter != "-")
        QCOMPARE(dataFile(), dataAfter);
    QCOMPARE(exists(TempFileName), tempAfter != "-");
    if (tempAfter != "-")
        QCOMPARE(testenv::readFile(TempFileName), tempAfter);
}

// The old program's way: removing the last book beside a leftover left the leftover alone,
// and the next start would have brought it back as the collection.
void RemovalTest::leftoverDoesNotComeBackAfterTheLastBook()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(1)));
    testenv::writeFile(TempFileName, bytes(numberedBooks(4)));
    DataStore store;
    int kept = -1;
    QVERIFY(!store.RemoveRecord(1, kept));
    QCOMPARE(kept, 0);
    bool restored = true;
    QVERIFY(!DataStore().RecoverInterruptedDelete(restored));
    QVERIFY(!restored);
    QVERIFY(!exists(DataFileName));
    QVERIFY(!exists(TempFileName));
    QVERIFY(!store.RefreshItemCount());
    QCOMPARE(int(store.gItemCount), 0);
}

RT_TEST_MAIN(RemovalTest)
#include "tst_removal.moc"
