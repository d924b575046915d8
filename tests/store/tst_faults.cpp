#include "collection/store/DataFileGuard.h"
#include "collection/store/DataStore.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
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

// The three changes a user makes to a collection, each as the program makes it.
enum class Change { Add, Modify, Delete };

MaybeError makeChange(DataStore &store, Change change, int r)
{
    if (change == Change::Delete) {
        int kept = 0;
        return store.RemoveRecord(r, kept);
    }
    if (auto err = store.OpenDataFile())
        return err;
    MaybeError err;
    if (change == Change::Add) {
        store.gCurrentBook = book(QStringLiteral("New book"), QStringLiteral("New author"));
        err = store.WriteRecord(store.gItemCount + 1);
    } else {
        err = store.ReadRecord(r);
        store.gCurrentBook.Title = QStringLiteral("Changed title");
        store.gCurrentBook.Comments = QStringLiteral("Changed comments");
        if (!err)
            err = store.WriteRecord(r);
    }
    if (auto closed = store.CloseDataFile(); !err)
        err = closed;
    return err;
}

// Shelvex.Dat before and after a change of record r of `books` numbered books (none: no file).
struct ChangeCase
{
    std::optional<QByteArray> before;
    std::optional<QByteArray> after;
};

ChangeCase changeCase(Change change, int books, int r)
{
    auto records = numberedBooks(books);
    const auto file = [](const std::vector<BookRecord> &all) {
        return all.empty() ? std::nullopt : std::optional(bytes(all));
    };
    ChangeCase c{file(records), {}};
    switch (change) {
    case Change::Add:
        records.push_back(book(QStringLiteral("New book"), QStringLiteral("New author")));
        break;
    case Change::Modify:
        records[size_t(r - 1)].Title = QStringLiteral("Changed title");
        records[size_t(r - 1)].Comments = QStringLiteral("Changed comments");
        break;
    case Change::Delete:
        records.erase(records.begin() + (r - 1));
        break;
    }
    c.after = file(records);
    return c;
}

void prepareFile(const std::optional<QByteArray> &file)
{
    QFile::remove(DataFileName);
    QFile::remove(TempFileName);
    if (file)
        writeDataFile(*file);
}

// What the next start finds after a child was killed mid-change: it restores nothing of
// ours (no lone TempFile.Dat), and the collection is the old one or the new one, byte for
// byte. (The count at the start removes a file of no byte at all, which a kill between
// creating the first book's file and writing it leaves.)
std::optional<QByteArray> collectionAfterKill(bool &restored)
{
    DataStore store;
    restored = false;
    if (store.RecoverInterruptedDelete(restored) || store.RefreshItemCount())
        return QByteArray("(the next start failed)");
    return contents(DataFileName);
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Change)

class FaultTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void guardTellsTheFirstError_data();
    void guardTellsTheFirstError();
    void guardChecksTheBookStillThere_data();
    void guardChecksTheBookStillThere();
    void failingWriteLeavesTheFile_data();
    void failingWriteLeavesTheFile();
    void diskFullOnTheThirdBook();
    void failingReadAllHoldsNothingOpen();
    void failingRemovalLeavesTheFileWhole_data();
    void failingRemovalLeavesTheFileWhole();
    void failingRecoveryLosesNothing();
    void fileSizeLimitFailsLikeAFullDisk();
    void killedAtEachStepLeavesTheCollectionWhole_data();
    void killedAtEachStepLeavesTheCollectionWhole();
    void killedAtRandomMomentsLeavesTheCollectionWhole_data();
    void killedAtRandomMomentsLeavesTheCollectionWhole();
};

void FaultTest::guardTellsTheFirstError_data()
{
    QTest::addColumn<int>("failing");    // the call of Shelvex.Dat that fails (Op), -1: none
    QTest::addColumn<bool>("stepFails"); // a step's own error is kept before the close
    QTest::addColumn<int>("told");       // FileAction the guard tells, -1: none
    QTest::newRow("all well") << -1 << false << -1;
    QTest::newRow("the open fails: closing hides nothing") << int(Op::Open) << false << int(FileAction::Open);
    QTest::newRow("the close fails") << int(Op::Close) << false << int(FileAction::Close);
    QTest::newRow("a step fails, then the close") << int(Op::Close) << true << int(FileAction::Write);
}

// The data file opened for a step is closed whatever the step met, and the error told is
// the first one: a failing close never hides what failed before it.
void FaultTest::guardTellsTheFirstError()
{
    QFETCH(int, failing);
    QFETCH(bool, stepFails);
    QFETCH(int, told);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(2)));
    FaultyFileSystem fs;
    DataStore store(fs);
    if (failing >= 0)
        fs.failCall(DataFile, Op(failing), 1, EIO);
    MaybeError result;
    {
        DataFileGuard file(store);
        QCOMPARE(bool(file), failing != int(Op::Open));
        if (stepFails)
            QVERIFY(!file.keep(FileError{FileAction::Write, DataFileName, ENOSPC, reasonOf(ENOSPC)}));
        QCOMPARE(file.keep(std::nullopt), !stepFails && bool(file)); // no error clears one
        result = file.close();
        QCOMPARE(file.close().has_value(), result.has_value()); // closed once: the same answer
    }
    QCOMPARE(result ? int(result->action) : -1, told);
    QCOMPARE(store.gDataFileNumber, quint8(0)); // nothing is left open
    fs.reset();
    QVERIFY(!store.OpenDataFile()); // and the file opens again at once
    QCOMPARE(int(store.gItemCount), 2);
    QVERIFY(!store.CloseDataFile());
}

void FaultTest::guardChecksTheBookStillThere_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("shownFrom"); // the book of this record is the one shown
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<bool>("holds");
    QTest::newRow("the same book") << 2 << 2 << false << true;
    QTest::newRow("another book there now") << 2 << 1 << false << false;
    QTest::newRow("the file is shorter now") << 3 << 2 << false << false;
    QTest::newRow("no record 0") << 0 << 2 << false << false;
    QTest::newRow("the record cannot be read") << 2 << 2 << true << false;
}

void FaultTest::guardChecksTheBookStillThere()
{
    QFETCH(int, record);
    QFETCH(int, shownFrom);
    QFETCH(bool, readFails);
    QFETCH(bool, holds);
    testenv::WorkDir dir;
    const std::vector<BookRecord> books = numberedBooks(2);
    writeDataFile(bytes(books));
    FaultyFileSystem fs;
    DataStore store(fs);
    if (readFails)
        fs.failCall(DataFile, Op::Read, 1, EIO);
    DataFileGuard file(store);
    QVERIFY(file);
    QCOMPARE(file.stillHolds(record, books[size_t(shownFrom - 1)]), holds);
    const MaybeError &err = file.close();
    QCOMPARE(err.has_value(), readFails);
    if (readFails)
        QCOMPARE(err->action, FileAction::Read);
}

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
        if (!err) {
            // Absorbed: the journal's done mark, after the book is on the disk (the next start
            // finds the write complete), or a journal that could not be made in place and was
            // made under another name. The book is saved.
            QVERIFY(!store.OpenDataFile());
            const int count = DataStore::countOf(file == "-" ? 0 : file.size());
            QCOMPARE(int(store.gItemCount), count + (action == Action::WriteInPlace ? 0 : 1));
            QVERIFY(!store.ReadRecord(action == Action::WriteInPlace ? 2 : store.gItemCount));
            QCOMPARE(store.gCurrentBook.Title.text().trimmed(), QStringLiteral("New book"));
            QVERIFY(!store.CloseDataFile());
            continue;
        }
        QVERIFY2(err->file == DataFileName || err->file == JournalFileName, qPrintable(err->file));
        QVERIFY2(err->message().contains(err->file), qPrintable(err->message()));
        QVERIFY2(err->message().contains(reasonOf(errorFor(n))), qPrintable(err->message()));
        QVERIFY2(contents(DataFileName) == before, at.constData());
        // Nor does the next start complete a save the user was told failed.
        DataStore next;
        next.OpenCollection(QStringLiteral("next start"));
        QVERIFY2(next.recovery().isEmpty(), qPrintable(next.recovery()));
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
    fs.failCall(DataFile, Op::Write, 3, ENOSPC);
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
        if (exists(TempFileName)) { // only the leftover, when the removal failed before it went
            QVERIFY2(leftover && kept < 0, at.constData());
            QCOMPARE(testenv::readFile(TempFileName), partial);
        }
    }
}

void FaultTest::failingRecoveryLosesNothing()
{
    const QByteArray lone = bytes(numberedBooks(2));
    const Op calls[] = {Op::Stat, Op::LinkStat, Op::Rename, Op::SyncFolder};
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

// A collection of several thousand books, the size the kills are meant for.
constexpr int ManyBooks = 4000;
// Kills at random moments, for each of the three changes.
constexpr int KillsEach = 70;

void FaultTest::killedAtEachStepLeavesTheCollectionWhole_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("books");
    QTest::addColumn<int>("r");
    QTest::addColumn<bool>("leftover"); // a partial TempFile.Dat from before
    QTest::newRow("delete 2 of 4") << Change::Delete << 4 << 2 << false;
    QTest::newRow("delete 2 of 4 beside a leftover") << Change::Delete << 4 << 2 << true;
    QTest::newRow("delete the only record") << Change::Delete << 1 << 1 << false;
    QTest::newRow("delete the only record beside a leftover") << Change::Delete << 1 << 1 << true;
    QTest::newRow("add the first book") << Change::Add << 0 << 0 << false;
    QTest::newRow("add to 4,000") << Change::Add << ManyBooks << 0 << false;
    QTest::newRow("modify 1,234 of 4,000") << Change::Modify << ManyBooks << 1234 << false;
    QTest::newRow("delete 1,234 of 4,000") << Change::Delete << ManyBooks << 1234 << false;
    QTest::newRow("delete 4,000 of 4,000 beside a leftover")
        << Change::Delete << ManyBooks << ManyBooks << true;
}

// A child process changes the collection and is killed at call n of the seam, for every n
// until one runs through; the next start finds the collection whole, as before or as after.
void FaultTest::killedAtEachStepLeavesTheCollectionWhole()
{
    QFETCH(Change, change);
    QFETCH(int, books);
    QFETCH(int, r);
    QFETCH(bool, leftover);
    const auto [before, after] = changeCase(change, books, r);
    const QByteArray partial = bytes(numberedBooks(7));

    bool completed = false;
    int n = 1;
    int kills = 0;
    testenv::WorkDir dir;
    for (; !completed && n < 100; ++n) {
        prepareFile(before);
        if (leftover)
            testenv::writeFile(TempFileName, partial);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            FaultyFileSystem fs;
            fs.beforeCall = [n](Op, int call) {
                if (call == n)
                    ::raise(SIGKILL);
            };
            DataStore store(fs);
            ::_exit(makeChange(store, change, r) ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            QCOMPARE(WEXITSTATUS(status), 0);
            completed = true;
        } else {
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            ++kills;
        }

        bool restored = false;
        const auto now = collectionAfterKill(restored);
        QVERIFY2(!restored, "nothing of this program's needs restoring");
        QVERIFY2(now == before || now == after, qPrintable(QStringLiteral("killed at call %1").arg(n)));
        if (completed)
            QVERIFY(now == after);
        // What was not done can be done now, and the result is the same.
        if (now == before) {
            DataStore store;
            QVERIFY(!makeChange(store, change, r));
            QVERIFY2(contents(DataFileName) == after,
                     qPrintable(QStringLiteral("redone after call %1").arg(n)));
            QVERIFY(!exists(TempFileName));
        }
    }
    QVERIFY(completed);
    QVERIFY(kills >= 3); // it was killed at every call of a real change before one ran through
    qInfo("%d kills, one at each call of the change", kills);
}

void FaultTest::killedAtRandomMomentsLeavesTheCollectionWhole_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("r");
    QTest::newRow("add") << Change::Add << 0;
    QTest::newRow("modify") << Change::Modify << 2345;
    QTest::newRow("delete") << Change::Delete << 2345;
}

// A child process changes a collection of 4,000 books through the real file system and is
// killed with SIGKILL at a random moment within the time the change takes, until it was killed
// 70 times for each change. The collection is always the old one or the new one, byte for byte.
void FaultTest::killedAtRandomMomentsLeavesTheCollectionWhole()
{
    QFETCH(Change, change);
    QFETCH(int, r);
    const auto [before, after] = changeCase(change, ManyBooks, r);
    testenv::WorkDir dir;

    // How long the change takes here (the middle of three runs): the kills fall within that
    // time and a little after.
    std::vector<qint64> took;
    for (int i = 0; i < 3; ++i) {
        prepareFile(before);
        QElapsedTimer timer;
        timer.start();
        DataStore store;
        QVERIFY(!makeChange(store, change, r));
        took.push_back(timer.nsecsElapsed());
        QVERIFY(contents(DataFileName) == after);
    }
    std::sort(took.begin(), took.end());
    const qint64 duration = took[1];
    QRandomGenerator random(16 + quint32(change));
    // A kill that came after the change had finished makes the window shorter: the disk may
    // be quicker for the child than it was when measured.
    qint64 window = duration + duration / 4 + 20000;

    // Sleeps as short as asked: the usual 50 us slack is longer than a whole change where the
    // temporary folder is in memory (tmpfs), and every kill would come after it.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    int kills = 0, old = 0, changed = 0, rounds = 0;
    for (; kills < KillsEach && rounds < 10 * KillsEach; ++rounds) {
        prepareFile(before);
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            DataStore store;
            const char go = 'g';
            if (::write(ready[1], &go, 1) != 1)
                ::_exit(2);
            ::_exit(makeChange(store, change, r) ? 1 : 0);
        }
        ::close(ready[1]);
        char go = 0;
        QCOMPARE(::read(ready[0], &go, 1), ssize_t(1));
        ::close(ready[0]);
        // Every other kill falls within the first twentieth: the reads and the write come
        // before the wait for the disk, which takes most of the time.
        const qint64 delay = qint64(random.bounded(quint64(rounds % 2 ? window : window / 20)));
        const struct timespec pause = {time_t(delay / 1000000000), long(delay % 1000000000)};
        ::nanosleep(&pause, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) {
            QCOMPARE(WTERMSIG(status), SIGKILL);
            ++kills;
        } else {
            QCOMPARE(WEXITSTATUS(status), 0);
            window = std::max<qint64>(window * 4 / 5, 40000);
        }

        bool restored = false;
        const auto now = collectionAfterKill(restored);
        QVERIFY(!restored);
        QVERIFY2(now == before || now == after,
                 qPrintable(QStringLiteral("round %1, killed after %2 us").arg(rounds).arg(delay / 1000)));
        ++(now == before ? old : changed);
    }
    qInfo("%d kills in %d rounds (a change takes about %lld us here): %d times the old collection, "
          "%d times the new one",
          kills, rounds, duration / 1000, old, changed);
    QCOMPARE(kills, KillsEach);
}

RT_TEST_MAIN(FaultTest)
#include "tst_faults.moc"
