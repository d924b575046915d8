#include "Books.h"
#include "DataStore.h"
#include "FaultyFileSystem.h"
#include "TestEnv.h"

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;
using Op = FaultyFileSystem::Op;

namespace {

// What a file holds, or nothing when it does not exist.
std::optional<QByteArray> contents(const QString &name)
{
    if (!exists(name))
        return std::nullopt;
    return testenv::readFile(name);
}

// The errors the disk gives, taken in turn so that each reason is seen in a message.
int errorFor(int n)
{
    static const int errors[] = {ENOSPC, EIO, EROFS, EACCES, EDQUOT};
    return errors[n % 5];
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Action { Append, WriteInPlace, AppendToMissing, AppendAfterPart };

// The write of the caller's pattern: open, then write one record.
MaybeError openAndWrite(DataStore &store, Action action)
{
    if (auto err = store.OpenDataFile())
        return err;
    store.gCurrentBook = book(QStringLiteral("New book"), QStringLiteral("New author"));
    return store.WriteRecord(action == Action::WriteInPlace ? 2 : store.gItemCount + 1);
}

// What Shelvex.Dat holds before and after removing record r of `books` numbered books.
struct Removal
{
    QByteArray before;
    std::optional<QByteArray> after; // none: no file remains
};

Removal removal(int books, int r)
{
    auto kept = numberedBooks(books);
    kept.erase(kept.begin() + (r - 1));
    return {bytes(numberedBooks(books)), kept.empty() ? std::nullopt : std::optional(bytes(kept))};
}

void removalCases()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<int>("r");
    QTest::addColumn<bool>("leftover"); // a partial TempFile.Dat from before
    QTest::newRow("2 of 4") << 4 << 2 << false;
    QTest::newRow("2 of 4 beside a leftover") << 4 << 2 << true;
    QTest::newRow("the only record") << 1 << 1 << false;
    QTest::newRow("the only record beside a leftover") << 1 << 1 << true;
}

} // namespace

Q_DECLARE_METATYPE(Action)

class FaultTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void failingWriteLeavesTheFile_data();
    void failingWriteLeavesTheFile();
    void diskFullOnTheThirdBook();
    void failingReadAllHoldsNothingOpen();
    void failingRemovalLeavesTheFileWhole_data();
    void failingRemovalLeavesTheFileWhole();
    void failingRecoveryLosesNothing();
    void fileSizeLimitFailsLikeAFullDisk();
    void killedRemovalLeavesTheCollectionWhole_data();
    void killedRemovalLeavesTheCollectionWhole();
};

void FaultTest::failingWriteLeavesTheFile_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("file"); // "-" for none
    const QByteArray three = bytes(numberedBooks(3));
    QTest::newRow("append") << Action::Append << three;
    QTest::newRow("append to a missing file") << Action::AppendToMissing << QByteArray("-");
    QTest::newRow("append after a part-record") << Action::AppendAfterPart << three + QByteArray(300, 'p');
    QTest::newRow("append over uncounted bytes") << Action::Append << three + QByteArray(100, 'u');
    QTest::newRow("write in place") << Action::WriteInPlace << three;
}

// A fault at any call of opening and writing leaves Shelvex.Dat as it was, and the error says
// what failed, on which file, and why.
void FaultTest::failingWriteLeavesTheFile()
{
    QFETCH(Action, action);
    QFETCH(QByteArray, file);
    int calls = 0;
    {
        testenv::WorkDir dir;
        if (file != "-")
            writeDataFile(file);
        FaultyFileSystem fs;
        DataStore store(fs);
        QVERIFY(!openAndWrite(store, action));
        calls = fs.calls();
        QVERIFY(!store.CloseDataFile());
        QVERIFY(contents(DataFileName) != std::optional<QByteArray>(file));
    }
    for (int n = 1; n <= calls; ++n) {
        testenv::WorkDir dir;
        if (file != "-")
            writeDataFile(file);
        const auto before = contents(DataFileName);
        FaultyFileSystem fs;
        DataStore store(fs);
        fs.failCall(n, errorFor(n));
        const auto err = openAndWrite(store, action);
        const QByteArray at =
            QByteArray("call ") + QByteArray::number(n) + " (" + opName(fs.log()[n - 1]) + ")";
        fs.reset();
        QVERIFY(!store.CloseDataFile());
        QVERIFY2(err.has_value(), at.constData());
        QCOMPARE(err->file, DataFileName);
        QVERIFY2(err->message().contains(DataFileName), qPrintable(err->message()));
        QVERIFY2(err->message().contains(reasonOf(errorFor(n))), qPrintable(err->message()));
        QVERIFY2(contents(DataFileName) == before, at.constData());
    }
}

// The disk fills up while books are added one by one: the books saved before stay, the one
// that did not fit leaves no trace, and the next save (once there is room) goes on from there.
void FaultTest::diskFullOnTheThirdBook()
{
    testenv::WorkDir dir;
    FaultyFileSystem fs;
    DataStore store(fs);
    fs.failCall(Op::Write, 3, ENOSPC);
    const auto books = numberedBooks(4);
    QList<bool> saved;
    for (const auto &b : books) {
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = b;
        saved << !store.WriteRecord(store.gItemCount + 1);
        QVERIFY(!store.CloseDataFile());
    }
    QCOMPARE(saved, (QList<bool>{true, true, false, true}));
    QCOMPARE(dataFile(), bytes({books[0], books[1], books[3]}));
}

void FaultTest::failingReadAllHoldsNothingOpen()
{
    testenv::WorkDir dir;
    const QByteArray file = bytes(numberedBooks(4));
    writeDataFile(file);
    FaultyFileSystem fs;
    DataStore store(fs);
    std::vector<BookRecord> records;
    QVERIFY(!store.ReadAllRecords(records));
    const int calls = fs.calls();
    for (int n = 1; n <= calls; ++n) {
        fs.failCall(n, EIO);
        const auto err = store.ReadAllRecords(records);
        QVERIFY(err.has_value());
        QVERIFY2(err->message().contains(DataFileName), qPrintable(err->message()));
        QCOMPARE(store.gDataFileNumber, quint8(0));
        QCOMPARE(dataFile(), file);
    }
}

void FaultTest::failingRemovalLeavesTheFileWhole_data()
{
    removalCases();
}

// A fault at any call of a removal leaves Shelvex.Dat whole: as before, or, when only the
// last sync of the folder fails, with the record removed. No lone TempFile.Dat remains.
void FaultTest::failingRemovalLeavesTheFileWhole()
{
    QFETCH(int, books);
    QFETCH(int, r);
    QFETCH(bool, leftover);
    const auto [before, after] = removal(books, r);
    const QByteArray partial = bytes(numberedBooks(5));
    auto prepare = [&] {
        writeDataFile(before);
        if (leftover)
            testenv::writeFile(TempFileName, partial);
    };
    int calls = 0;
    {
        testenv::WorkDir dir;
        prepare();
        FaultyFileSystem fs;
        DataStore store(fs);
        int kept = 0;
        QVERIFY(!store.RemoveRecord(r, kept));
        calls = fs.calls();
    }
    for (int n = 1; n <= calls; ++n) {
        testenv::WorkDir dir;
        prepare();
        FaultyFileSystem fs;
        DataStore store(fs);
        fs.failCall(n, errorFor(n));
        int kept = 0;
        const auto err = store.RemoveRecord(r, kept);
        const Op op = fs.log()[n - 1];
        const QByteArray at = QByteArray("call ") + QByteArray::number(n) + " (" + opName(op) + ")";
        if (!err) {
            // Only closing the data file, opened to read, and giving the copy the old owner
            // (where that is not permitted, the group is given instead) may fail unseen:
            // nothing is lost.
            QVERIFY2(op == Op::Close || op == Op::Chown, at.constData());
            QCOMPARE(contents(DataFileName), after);
            continue;
        }
        QVERIFY2(err->message().contains(err->file), qPrintable(err->message()));
        QVERIFY2(err->message().contains(reasonOf(errorFor(n))), qPrintable(err->message()));
        if (kept >= 0) {
            QVERIFY2(op == Op::SyncFolder && n == calls, at.constData());
            QCOMPARE(kept, books - 1);
            QCOMPARE(contents(DataFileName), after);
        } else {
            QVERIFY2(contents(DataFileName) == before, at.constData());
        }
        if (exists(TempFileName)) { // only the leftover, when removing it failed
            QVERIFY2(leftover && n == 1, at.constData());
            QCOMPARE(testenv::readFile(TempFileName), partial);
        }
    }
}

void FaultTest::failingRecoveryLosesNothing()
{
    const QByteArray lone = bytes(numberedBooks(2));
    const Op calls[] = {Op::Stat, Op::Stat, Op::Rename, Op::SyncFolder};
    for (int n = 1; n <= 4; ++n) {
        testenv::WorkDir dir;
        testenv::writeFile(TempFileName, lone);
        FaultyFileSystem fs;
        fs.failCall(n, EIO);
        bool restored = false;
        const auto err = DataStore(fs).RecoverInterruptedDelete(restored);
        QVERIFY(fs.log()[n - 1] == calls[n - 1]);
        QVERIFY(err.has_value());
        QVERIFY2(err->message().contains(err->file), qPrintable(err->message()));
        // The collection is in one of the two names, whole.
        QCOMPARE(contents(restored ? DataFileName : TempFileName), std::optional<QByteArray>(lone));
    }
}

// A file-size limit (RLIMIT_FSIZE, which binds root too) stops a write midway with EFBIG: the
// part written is truncated away, and the program goes on.
void FaultTest::fileSizeLimitFailsLikeAFullDisk()
{
    testenv::WorkDir dir;
    const QByteArray two = bytes(numberedBooks(2));
    writeDataFile(two);
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1200;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    DataStore store;
    QVERIFY(!store.OpenDataFile());
    store.gCurrentBook = book(QStringLiteral("Too much"));
    const auto err = store.WriteRecord(3);
    store.CloseDataFile();
    ::setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(err.has_value());
    QCOMPARE(err->error, EFBIG);
    QVERIFY2(err->message().contains(DataFileName), qPrintable(err->message()));
    QCOMPARE(dataFile(), two);
}

void FaultTest::killedRemovalLeavesTheCollectionWhole_data()
{
    removalCases();
}

// A child process removes a record and is killed at call n of the seam, for every n; the next
// start (recovery) finds the collection whole, as before or with the record removed.
void FaultTest::killedRemovalLeavesTheCollectionWhole()
{
    QFETCH(int, books);
    QFETCH(int, r);
    QFETCH(bool, leftover);
    const auto [before, after] = removal(books, r);

    bool completed = false;
    int n = 1;
    for (; !completed && n < 100; ++n) {
        testenv::WorkDir dir;
        writeDataFile(before);
        if (leftover)
            testenv::writeFile(TempFileName, bytes(numberedBooks(7)));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            FaultyFileSystem fs;
            fs.beforeCall = [n](Op, int call) {
                if (call == n)
                    ::raise(SIGKILL);
            };
            DataStore store(fs);
            int kept = 0;
            ::_exit(store.RemoveRecord(r, kept) ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            QCOMPARE(WEXITSTATUS(status), 0);
            completed = true;
        } else {
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }

        bool restored = false;
        QVERIFY(!DataStore().RecoverInterruptedDelete(restored));
        QVERIFY2(!restored, "nothing of this program's needs restoring");
        const auto now = contents(DataFileName);
        QVERIFY2(now == before || now == after, qPrintable(QStringLiteral("killed at call %1").arg(n)));
        if (completed)
            QCOMPARE(now, after);
        // What was not removed can be removed now, and the result is the same.
        if (now == before) {
            DataStore store;
            int kept = 0;
            QVERIFY(!store.RemoveRecord(r, kept));
            QCOMPARE(contents(DataFileName), after);
            QVERIFY(!exists(TempFileName));
        }
    }
    QVERIFY(completed);
    QVERIFY(n > 8); // it was killed at every call of a real removal before one ran through
}

RT_TEST_MAIN(FaultTest)
#include "tst_faults.moc"
