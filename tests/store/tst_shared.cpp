#include "Books.h"
#include "DataStore.h"
#include "FaultyFileSystem.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;

namespace {

const QByteArray Victim = "export PATH=/usr/bin\n";

// Two unprivileged members of one group, and a folder they share (2770: group-writable, not
// sticky), outside /tmp itself (whose sticky bit already stops these attacks) and outside any
// private home. Only root can make it; the test is skipped otherwise.
constexpr uid_t Ann = 47101, Bob = 47102;
constexpr gid_t Club = 47100;

struct SharedFolder
{
    QString path;
    SharedFolder()
    {
        char name[] = "/var/tmp/shelvex-club-XXXXXX";
        if (::mkdtemp(name)) {
            path = QString::fromLocal8Bit(name);
            if (::chown(name, 0, Club) != 0 || ::chmod(name, 02770) != 0)
                path.clear();
        }
    }
    ~SharedFolder()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
    QString file(const char *name) const { return path + QLatin1Char('/') + QLatin1String(name); }
};

// Runs `work` in a child process as `uid` of the club (umask `mask`), in `folder`; its exit status.
template <typename Work> int as(uid_t uid, mode_t mask, const QString &folder, Work work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {Club};
        if (::setgroups(1, groups) != 0 || ::setresgid(Club, Club, Club) != 0 ||
            ::setresuid(uid, uid, uid) != 0 || ::chdir(QFile::encodeName(folder).constData()) != 0)
            ::_exit(99);
        ::umask(mask);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

class SharedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void plantedLockFileIsNotUsed_data();
    void plantedLockFileIsNotUsed();
    void tempFileTakenAgainIsRefused();
    void tempFileReplacedWhileWrittenIsNotRenamed();
    void tempFileThatIsNoFileIsNotRestored_data();
    void tempFileThatIsNoFileIsNotRestored();
    void dataFileThatIsNoFileIsRefused();
    void anotherUsersDataLinkIsNotFollowed();
    void memberPlantsALockLink();
    void memberPlantsADataLink();
    void memberKilledHoldingTheLockLocksNobodyOut();
};

void SharedTest::plantedLockFileIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("a link to another file") << "link"
                                            << "is a symbolic link";
    QTest::newRow("a second name of another file") << "hard link"
                                                   << "2 names lead to it";
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
}

// Shelvex.Lck planted as a link, a hard link or a FIFO: never written through, never waited
// on; the collection is treated as in use, and the user is told why.
void SharedTest::plantedLockFileIsNotUsed()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(2)));
    testenv::writeFile(QStringLiteral("bashrc"), Victim);
    if (kind == QLatin1String("link"))
        QCOMPARE(::symlink("bashrc", LockFile), 0);
    else if (kind == QLatin1String("hard link"))
        QCOMPARE(::link("bashrc", LockFile), 0);
    else
        QCOMPARE(::mkfifo(LockFile, 0666), 0);
    DataStore store;
    store.OpenCollection(QStringLiteral("test"));
    QVERIFY(store.readOnly());
    QVERIFY2(store.readOnly()->message().contains(told), qPrintable(store.readOnly()->message()));
    QCOMPARE(testenv::readFile(QStringLiteral("bashrc")), Victim);
    struct stat info;
    QCOMPARE(::lstat(LockFile, &info), 0); // left where it was
}

// Another member makes TempFile.Dat a link just after the leftover went: the delete refuses,
// writes nothing through the link, and Shelvex.Dat stays as it was.
void SharedTest::tempFileTakenAgainIsRefused()
{
    testenv::WorkDir dir;
    const QByteArray three = bytes(numberedBooks(3));
    writeDataFile(three);
    testenv::writeFile(TempFileName, "leftover");
    testenv::writeFile(QStringLiteral("bashrc"), Victim);
    FaultyFileSystem fs;
    int opens = 0;
    fs.beforeCall = [&](FaultyFileSystem::Op op, int) {
        // The copy's open, just after the leftover went.
        if (op == FaultyFileSystem::Op::Open && ++opens == 2 && ::symlink("bashrc", TempFile) != 0)
            qWarning("cannot plant the link");
    };
    DataStore store(fs);
    int kept = 0;
    const auto err = store.RemoveRecord(2, kept);
    QVERIFY(err);
    QCOMPARE(kept, -1);
    QVERIFY2(err->message().contains(QLatin1String("appeared again")), qPrintable(err->message()));
    QCOMPARE(dataFile(), three);
    QCOMPARE(testenv::readFile(QStringLiteral("bashrc")), Victim);
    QVERIFY(QFileInfo(TempFileName).isSymLink());
}

// Another member renames a file of their own over TempFile.Dat while the books are written to
// it: the name no longer leads to the file written, so it is not renamed over Shelvex.Dat.
void SharedTest::tempFileReplacedWhileWrittenIsNotRenamed()
{
    testenv::WorkDir dir;
    const QByteArray three = bytes(numberedBooks(3));
    writeDataFile(three);
    testenv::writeFile(QStringLiteral("planted"), "their own collection");
    FaultyFileSystem fs;
    fs.beforeCall = [&](FaultyFileSystem::Op op, int) {
        if (op == FaultyFileSystem::Op::Sync && ::rename("planted", TempFile) != 0)
            qWarning("cannot plant the file");
    };
    DataStore store(fs);
    int kept = 0;
    const auto err = store.RemoveRecord(2, kept);
    QVERIFY(err);
    QVERIFY2(err->message().contains(QLatin1String("was replaced by another file")),
             qPrintable(err->message()));
    QCOMPARE(dataFile(), three);
    QCOMPARE(testenv::readFile(TempFileName), QByteArray("their own collection")); // theirs, left to them
}

void SharedTest::tempFileThatIsNoFileIsNotRestored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("a directory") << "dir"
                                 << "it is a directory";
    QTest::newRow("a link") << "link"
                            << "it is a symbolic link";
}

// A TempFile.Dat that is not a regular file is no interrupted delete: nothing is moved, and
// the start says what was found.
void SharedTest::tempFileThatIsNoFileIsNotRestored()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    testenv::WorkDir dir;
    testenv::writeFile(QStringLiteral("elsewhere"), bytes(numberedBooks(2)));
    if (kind == QLatin1String("dir"))
        QVERIFY(QDir().mkdir(TempFileName));
    else
        QCOMPARE(::symlink("elsewhere", TempFile), 0);
    DataStore store;
    bool restored = true;
    const auto err = store.RecoverInterruptedDelete(restored);
    QVERIFY(!restored);
    QVERIFY(err);
    QVERIFY2(err->message().contains(told) && err->message().contains(QLatin1String("nothing was moved")),
             qPrintable(err->message()));
    QVERIFY(!dataFileExists());
    QCOMPARE(testenv::readFile(QStringLiteral("elsewhere")), bytes(numberedBooks(2)));
}

// A FIFO named Shelvex.Dat does not hang the program: it is refused as no file of books.
void SharedTest::dataFileThatIsNoFileIsRefused()
{
    testenv::WorkDir dir;
    QCOMPARE(::mkfifo(DataFile, 0666), 0);
    DataStore store;
    store.OpenCollection(QStringLiteral("test"));
    const auto err = store.OpenDataFile();
    QVERIFY(err);
    QVERIFY2(err->message().contains(QLatin1String("it is a FIFO, not a file of books")),
             qPrintable(err->message()));
    std::vector<BookRecord> books;
    QVERIFY(store.ReadAllRecords(books));
}

// A Shelvex.Dat link that belongs neither to the user nor to the folder's owner is not
// followed: nothing is read or written where it leads, and the user is told whose it is and
// where it leads. (Root gives the link to another owner; the kernel does not care.)
void SharedTest::anotherUsersDataLinkIsNotFollowed()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to give a link another owner");
    testenv::WorkDir dir;
    const QByteArray theirs = bytes(numberedBooks(2));
    testenv::writeFile(QStringLiteral("private.dat"), theirs);
    QCOMPARE(::symlink("private.dat", DataFile), 0);
    if (::lchown(DataFile, Bob, Club) != 0)
        QSKIP("cannot give a link another owner here (a user namespace?)");
    DataStore store;
    store.OpenCollection(QStringLiteral("test"));
    QVERIFY(store.readOnly());
    const QString why = store.readOnly()->message();
    QVERIFY2(why.contains(QLatin1String("symbolic link of user")) &&
                 why.contains(QLatin1String("private.dat")),
             qPrintable(why));
    QVERIFY(store.OpenDataFile());
    std::vector<BookRecord> books;
    QVERIFY(store.ReadAllRecords(books));
    QVERIFY(books.empty());
    int kept = 0;
    QVERIFY(store.RemoveRecord(1, kept));
    QCOMPARE(testenv::readFile(QStringLiteral("private.dat")), theirs);
    QVERIFY(!exists(LockFileName) && !exists(JournalFileName) && !exists(TempFileName));
    QCOMPARE(DataStore::collectionFolder(), dir.path()); // nothing is kept where it leads
}

// Bob plants Shelvex.Lck as a link to Ann's own file; Ann's start writes nothing into it.
void SharedTest::memberPlantsALockLink()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to act as two users sharing a group folder");
    SharedFolder club;
    if (club.path.isEmpty() || as(Ann, 022, club.path, [] { return 0; }) != 0)
        QSKIP("cannot make a group folder in /var/tmp, or act as another user, here (a user namespace?)");
    const QString annsFile = club.file("anns-profile");
    QVERIFY(as(Ann, 022, club.path, [&] {
                testenv::writeFile(QStringLiteral("anns-profile"), Victim);
                testenv::writeFile(DataFileName, bytes(numberedBooks(2)));
                return 0;
            }) == 0);
    QCOMPARE(as(Bob, 022, club.path, [] { return ::symlink("anns-profile", LockFile) == 0 ? 0 : 1; }), 0);
    const int said = as(Ann, 022, club.path, [] {
        DataStore store;
        store.OpenCollection(QStringLiteral("Shelvex"));
        return store.readOnly() && store.readOnly()->message().contains(QLatin1String("symbolic link")) ? 0
                                                                                                        : 1;
    });
    QCOMPARE(said, 0);
    QCOMPARE(testenv::readFile(annsFile), Victim);
}

// Bob makes the club's Shelvex.Dat a link to Ann's own file: Ann's add writes nothing there.
void SharedTest::memberPlantsADataLink()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to act as two users sharing a group folder");
    SharedFolder club;
    if (club.path.isEmpty() || as(Ann, 022, club.path, [] { return 0; }) != 0)
        QSKIP("cannot make a group folder in /var/tmp, or act as another user, here (a user namespace?)");
    QCOMPARE(as(Ann, 022, club.path,
                [] {
                    testenv::writeFile(QStringLiteral("anns-own.dat"), bytes(numberedBooks(1)));
                    return 0;
                }),
             0);
    QCOMPARE(as(Bob, 022, club.path, [] { return ::symlink("anns-own.dat", DataFile) == 0 ? 0 : 1; }), 0);
    const int said = as(Ann, 022, club.path, [] {
        DataStore store;
        store.OpenCollection(QStringLiteral("Shelvex"));
        if (!store.readOnly() ||
            !store.readOnly()->message().contains(QLatin1String("symbolic link of user")))
            return 1;
        if (!store.OpenDataFile())
            store.WriteRecord(store.gItemCount + 1);
        return 0;
    });
    QCOMPARE(said, 0);
    QCOMPARE(testenv::readFile(club.file("anns-own.dat")), bytes(numberedBooks(1)));
}

// Ann (umask 077) is killed while she holds the club's collection; Bob can still open its
// lock and change the collection.
void SharedTest::memberKilledHoldingTheLockLocksNobodyOut()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to act as two users sharing a group folder");
    SharedFolder club;
    if (club.path.isEmpty() || as(Ann, 022, club.path, [] { return 0; }) != 0)
        QSKIP("cannot make a group folder in /var/tmp, or act as another user, here (a user namespace?)");
    QCOMPARE(as(Ann, 077, club.path,
                [] {
                    testenv::writeFile(DataFileName, bytes(numberedBooks(2)));
                    return ::chmod(DataFile, 0660) == 0 ? 0 : 1;
                }),
             0);
    QCOMPARE(as(Ann, 077, club.path,
                [] {
                    DataStore store;
                    store.OpenCollection(QStringLiteral("Shelvex"));
                    ::kill(::getpid(), SIGKILL); // the lock file stays
                    return 1;
                }),
             128 + SIGKILL);
    struct stat lock;
    QCOMPARE(::lstat(QFile::encodeName(club.file(LockFile)).constData(), &lock), 0);
    QCOMPARE(lock.st_mode & 0777, mode_t(0660));
    QCOMPARE(lock.st_gid, Club);
    QCOMPARE(as(Bob, 077, club.path,
                [] {
                    DataStore store;
                    store.OpenCollection(QStringLiteral("Shelvex"));
                    if (store.readOnly())
                        return 1;
                    if (store.OpenDataFile())
                        return 2;
                    store.gCurrentBook = book(QStringLiteral("Bob's book"));
                    return store.WriteRecord(store.gItemCount + 1) || store.CloseDataFile() ? 3 : 0;
                }),
             0);
    QCOMPARE(testenv::readFile(club.file(DataFile)).size(), qsizetype(3 * RecordLength));

    // A lock file left by a program that made it private (an older version): Bob is told it is
    // the lock file, whose it is and what to do, not that the folder cannot be written.
    QCOMPARE(as(Ann, 077, club.path,
                [] {
                    DataStore store;
                    store.OpenCollection(QStringLiteral("Shelvex"));
                    ::chmod(LockFile, 0600);
                    ::kill(::getpid(), SIGKILL);
                    return 1;
                }),
             128 + SIGKILL);
    QCOMPARE(as(Bob, 077, club.path,
                [] {
                    DataStore store;
                    store.OpenCollection(QStringLiteral("Shelvex"));
                    const QString why = store.readOnly() ? store.readOnly()->message() : QString();
                    return why.contains(QLatin1String("its lock file")) &&
                                   why.contains(QLatin1String("belongs to user")) &&
                                   why.contains(QLatin1String("remove it")) &&
                                   !why.contains(QLatin1String("folder cannot"))
                               ? 0
                               : 1;
                }),
             0);
}

RT_TEST_MAIN(SharedTest)
#include "tst_shared.moc"
