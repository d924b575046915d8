#include "collection/store/ChangeHistory.h"
#include "collection/store/CollectionSession.h"
#include "collection/store/DataStore.h"
#include "collection/store/Journal.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <map>
#include <optional>
#include <pwd.h>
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
    explicit SharedFolder(gid_t group = Club)
    {
        char name[] = "/var/tmp/shelvex-club-XXXXXX";
        if (::mkdtemp(name)) {
            path = QString::fromLocal8Bit(name);
            if (::chown(name, 0, group) != 0 || ::chmod(name, 02770) != 0)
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
template <typename Work> int as(uid_t uid, mode_t mask, const QString &folder, Work work, gid_t club = Club)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {club};
        if (::setgroups(1, groups) != 0 || ::setresgid(club, club, club) != 0 ||
            ::setresuid(uid, uid, uid) != 0 || ::chdir(QFile::encodeName(folder).constData()) != 0)
            ::_exit(99);
        ::umask(mask);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two users the system knows by name who share their primary group (Debian's sync, _apt and
// nobody are all of nogroup), and a folder of that group they share: whether another user is
// a member of a group is looked up, so the club's numbers above, which no system knows, cannot
// stand for them.
struct KnownClub
{
    uid_t ann = 0, bob = 0;
    gid_t group = 0;
    std::optional<SharedFolder> folder;
    QString whyNot; // why the test cannot run here; empty: all set up

    explicit KnownClub(bool withFolder = true)
    {
        std::map<gid_t, uid_t> first;
        ::setpwent();
        while (const passwd *pw = ::getpwent()) {
            if (pw->pw_uid == 0 || pw->pw_gid == 0)
                continue;
            const auto [at, isNew] = first.emplace(pw->pw_gid, pw->pw_uid);
            if (!isNew && at->second != pw->pw_uid) {
                ann = at->second;
                bob = pw->pw_uid;
                group = pw->pw_gid;
                break;
            }
        }
        ::endpwent();
        if (::geteuid() != 0 || ann == 0) {
            whyNot = QStringLiteral("needs root and two users the system knows who share a group");
            return;
        }
        if (!withFolder)
            return;
        folder.emplace(group);
        if (folder->path.isEmpty() || as(ann, 022, [] { return 0; }) != 0)
            whyNot = QStringLiteral("cannot make a group folder in /var/tmp, or act as another user, here (a "
                                    "user namespace?)");
    }
    template <typename Work> int as(uid_t uid, mode_t mask, Work work) const
    {
        return ::as(uid, mask, folder->path, work, group);
    }
    QString file(const char *name) const { return folder->file(name); }
};

// A store with its history, as Shelvex and shelvex-tool open a collection to change it.
struct Session
{
    CollectionSession collection;
    DataStore &store = collection.store();
    ChangeHistory &history = collection.history();
    explicit Session(FileSystem &fs = FileSystem::real()) : collection(fs)
    {
        collection.open(QStringLiteral("Shelvex"));
    }
    // An import by replace, as shelvex-tool makes it: 0, or where it went wrong.
    int replaceWith(int count)
    {
        bool replaced = false;
        if (collection.writeImport(bytes(numberedBooks(count)), CollectionSession::Import::Replaces,
                                   replaced))
            return replaced ? 11 : 10;
        return replaced ? 0 : 10;
    }
};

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
    void folderOwnersLinkLeadsOnlyToHerOwnFileBesideIt_data();
    void folderOwnersLinkLeadsOnlyToHerOwnFileBesideIt();
    void memberKilledHoldingTheLockLocksNobodyOut();
    void whoseFilesAreTrusted_data();
    void whoseFilesAreTrusted();
    void membersShareOneHistory();
    void journalMadeBeforeTheGroupMayWriteLocksNobodyOut();
    void strangersPrivateJournalLocksNobodyOut();
    void aFifoInPlaceOfTheJournalLocksNobodyOut_data();
    void aFifoInPlaceOfTheJournalLocksNobodyOut();
    void backupSwappedBeforeItIsNamedIsNotSaidToBeKept();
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

void SharedTest::folderOwnersLinkLeadsOnlyToHerOwnFileBesideIt_data()
{
    QTest::addColumn<QString>("leadsTo"); // from the club's folder
    QTest::addColumn<bool>("bobs");       // the file it leads to is Bob's (else Ann's)
    QTest::addColumn<QString>("told");    // why it is not followed ("": it is)
    QTest::newRow("Ann's own file, beside it") << "anns.cfg" << false << "a file of user";
    QTest::newRow("Ann's own file, in her folder") << "ann/important.cfg" << false << "a file of user";
    QTest::newRow("a file of Bob's, beside it") << "books.dat" << true << "";
    QTest::newRow("a file of Bob's, in his folder")
        << "bob/books.dat" << true << "out of the collection's folder";
    QTest::newRow("nothing") << "missing.dat" << true << "cannot be looked up";
}

// Bob owns the club's folder and makes its Shelvex.Dat a link. Ann follows it only to a file of
// Bob's beside it: through it she writes nothing Bob could not, and no journal, lock or copy
// is made in another folder. Otherwise nothing is read or written, nor made where it leads.
void SharedTest::folderOwnersLinkLeadsOnlyToHerOwnFileBesideIt()
{
    QFETCH(QString, leadsTo);
    QFETCH(bool, bobs);
    QFETCH(QString, told);
    if (::geteuid() != 0)
        QSKIP("needs root, to act as two users sharing a group folder");
    SharedFolder club;
    if (club.path.isEmpty() || as(Ann, 022, club.path, [] { return 0; }) != 0)
        QSKIP("cannot make a group folder in /var/tmp, or act as another user, here (a user namespace?)");
    const QByteArray folder = QFile::encodeName(club.path);
    QCOMPARE(::chown(folder.constData(), Bob, Club), 0);
    const QByteArray one = bytes(numberedBooks(1));
    const QString target = club.path + QLatin1Char('/') + leadsTo;
    const QString targetFolder = QFileInfo(target).path();
    QCOMPARE(as(Ann, 002, club.path,
                [&] {
                    if (!bobs && leadsTo.contains(u'/') && !QDir().mkdir(QStringLiteral("ann")))
                        return 1;
                    if (!bobs)
                        testenv::writeFile(leadsTo, one);
                    return 0;
                }),
             0);
    QCOMPARE(as(Bob, 002, club.path,
                [&] {
                    if (bobs && leadsTo.contains(u'/') && !QDir().mkdir(QStringLiteral("bob")))
                        return 1;
                    if (bobs && leadsTo != QLatin1String("missing.dat"))
                        testenv::writeFile(leadsTo, one);
                    return ::symlink(QFile::encodeName(leadsTo).constData(), DataFile) == 0 ? 0 : 2;
                }),
             0);
    const int said = as(Ann, 002, club.path, [&] {
        DataStore store;
        ChangeHistory history(FileSystem::real(), store);
        store.setHistory(&history);
        store.OpenCollection(QStringLiteral("Shelvex"));
        const QString why = store.readOnly() ? store.readOnly()->message() : QString();
        if (told.isEmpty() != why.isEmpty() || !why.contains(told))
            return 1;
        std::vector<BookRecord> books;
        const bool read = !store.ReadAllRecords(books);
        if (read != told.isEmpty())
            return 2;
        if (!store.OpenDataFile()) {
            store.gCurrentBook = book(QStringLiteral("Ann's book"));
            store.WriteRecord(store.gItemCount + 1);
        }
        store.CloseDataFile();
        int kept = 0;
        store.RemoveRecord(1, kept);
        return 0;
    });
    QCOMPARE(said, 0);
    if (told.isEmpty()) {
        QCOMPARE(testenv::readFile(target), bytes({book(QStringLiteral("Ann's book"))}));
        QVERIFY(QFileInfo(club.file(DataFile)).isSymLink());
        QVERIFY(QFile::exists(club.file(JournalFile)));
        return;
    }
    if (leadsTo != QLatin1String("missing.dat"))
        QCOMPARE(testenv::readFile(target), one);
    else
        QVERIFY(!QFileInfo::exists(target));
    for (const char *made : {JournalFile, LockFile, TempFile}) {
        QVERIFY2(!QFileInfo::exists(targetFolder + QLatin1Char('/') + QLatin1String(made)), made);
        QVERIFY2(!QFileInfo::exists(club.file(made)), made);
    }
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
                                   why.contains(QLatin1String("remove it once no program holds it")) &&
                                   why.contains(QLatin1String("\"flock -n ")) &&
                                   !why.contains(QLatin1String("folder cannot"))
                               ? 0
                               : 1;
                }),
             0);
}

void SharedTest::whoseFilesAreTrusted_data()
{
    QTest::addColumn<QString>("owner"); // of the journal: ann (the data file's owner), bob, or a stranger
    QTest::addColumn<bool>("sameGroup");
    QTest::addColumn<int>("journalMode");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("the data file owner's") << "ann" << true << 0600 << 0600 << true;
    QTest::newRow("a member's, who may write the data file") << "bob" << true << 0660 << 0660 << true;
    QTest::newRow("a member's, the data file not group-writable") << "bob" << true << 0660 << 0640 << false;
    QTest::newRow("a member's, writable by others") << "bob" << true << 0666 << 0660 << false;
    QTest::newRow("a member's, of another group") << "bob" << false << 0660 << 0660 << false;
    QTest::newRow("a stranger's, of the data file's group") << "stranger" << true << 0640 << 0660 << false;
}

// Whose journal may drive a recovery or a restore: that of someone who could rewrite the data
// file anyway, and nobody else's (a stranger may make a file of the group in a setgid folder).
void SharedTest::whoseFilesAreTrusted()
{
    QFETCH(QString, owner);
    QFETCH(bool, sameGroup);
    QFETCH(int, journalMode);
    QFETCH(int, dataMode);
    QFETCH(bool, trusted);
    const KnownClub m(false);
    if (!m.whyNot.isEmpty())
        QSKIP(qPrintable(m.whyNot));
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(1)));
    testenv::writeFile(JournalFileName, "journal");
    const uid_t by = owner == QLatin1String("ann") ? m.ann : owner == QLatin1String("bob") ? m.bob : 47103;
    QCOMPARE(::chown(DataFile, m.ann, m.group), 0);
    QCOMPARE(::chmod(DataFile, mode_t(dataMode)), 0);
    QCOMPARE(::chown(JournalFile, by, sameGroup ? m.group : Club), 0);
    QCOMPARE(::chmod(JournalFile, mode_t(journalMode)), 0);
    struct stat data;
    QCOMPARE(::stat(DataFile, &data), 0);
    Journal journal;
    QCOMPARE(journal.open(JournalFile, false), 0);
    QCOMPARE(journal.trusted(&data), trusted);
}

// Ann starts the club's collection, Bob replaces it and has a change of his cut short: the
// collection Bob replaced is kept, and the one history serves them both (a restore, the
// completion of Bob's change), though the journal is Ann's and the data file now Bob's.
void SharedTest::membersShareOneHistory()
{
    const KnownClub m;
    if (!m.whyNot.isEmpty())
        QSKIP(qPrintable(m.whyNot));
    QCOMPARE(m.as(m.ann, 007, [] { return Session().replaceWith(2); }), 0);
    const int bobs = m.as(m.bob, 007, [] {
        Session s;
        if (const int r = s.replaceWith(3))
            return r;
        return s.history.madeBackup() ? 0 : 1; // said to be kept
    });
    QCOMPARE(bobs, 0);
    QCOMPARE(testenv::readFile(m.file(BackupFile)), bytes(numberedBooks(2)));
    QVERIFY(!QFile::exists(m.file("Shelvex.Bak.new")));
    struct stat data, journal;
    QCOMPARE(::stat(QFile::encodeName(m.file(DataFile)).constData(), &data), 0);
    QCOMPARE(::stat(QFile::encodeName(m.file(JournalFile)).constData(), &journal), 0);
    QCOMPARE(data.st_uid, m.bob);
    QCOMPARE(journal.st_uid, m.ann);

    const int restorable = m.as(m.bob, 007, [] {
        Session s;
        const ChangeHistory::Reading reading = s.history.read(HistoryClock::now());
        if (!reading.problem.isEmpty() || !reading.foreignOwner.isEmpty() || reading.entries.size() != 2)
            return 1;
        QByteArray kept;
        return s.history.readBackup(reading.entries.back(), kept) || kept != bytes(numberedBooks(2)) ? 2 : 0;
    });
    QCOMPARE(restorable, 0);

    // Bob's change of book 2 is cut short right after its journal entry reached the disk.
    const int killed = m.as(m.bob, 007, [] {
        FaultyFileSystem fs;
        Session s(fs);
        if (s.store.readOnly() || s.store.OpenDataFile())
            return 1;
        s.store.gCurrentBook = book(QStringLiteral("Bob's change"));
        bool synced = false;
        fs.beforeCall = [&](FaultyFileSystem::Op op, int) {
            if (op == FaultyFileSystem::Op::Sync)
                synced = true;
            else if (op == FaultyFileSystem::Op::Write && synced)
                ::kill(::getpid(), SIGKILL); // the data write
        };
        s.store.WriteRecord(2);
        return 2;
    });
    QCOMPARE(killed, 128 + SIGKILL);
    QCOMPARE(testenv::readFile(m.file(DataFile)), bytes(numberedBooks(3)));
    const int completed = m.as(m.bob, 007, [] {
        return Session().store.recovery().contains(QLatin1String("has been completed")) ? 0 : 1;
    });
    QCOMPARE(completed, 0);
    std::vector<BookRecord> books = numberedBooks(3);
    books[1] = book(QStringLiteral("Bob's change"));
    QCOMPARE(testenv::readFile(m.file(DataFile)), bytes(books));
}

// Ann starts the collection under umask 077, then makes Shelvex.Dat group-writable: Bob is told
// that the journal is what he cannot open, and whose it is; Ann's next start gives the journal
// the data file's permissions, and Bob can then change the collection, in the same history.
void SharedTest::journalMadeBeforeTheGroupMayWriteLocksNobodyOut()
{
    const KnownClub m;
    if (!m.whyNot.isEmpty())
        QSKIP(qPrintable(m.whyNot));
    QCOMPARE(m.as(m.ann, 077,
                  [] {
                      if (const int r = Session().replaceWith(2))
                          return r;
                      return ::chmod(DataFile, 0660) == 0 ? 0 : 1;
                  }),
             0);
    const int refused = m.as(m.bob, 077, [] {
        Session s;
        const QString why = s.store.readOnly() ? s.store.readOnly()->message() : QString();
        return why.contains(QLatin1String("its journal")) &&
                       why.contains(QLatin1String("cannot be opened (Permission denied)")) &&
                       why.contains(QLatin1String("belongs to user")) &&
                       !why.contains(QLatin1String("cut short"))
                   ? 0
                   : 1;
    });
    QCOMPARE(refused, 0);
    QCOMPARE(m.as(m.ann, 077, [] { return Session().store.readOnly() ? 1 : 0; }), 0);
    struct stat journal;
    QCOMPARE(::stat(QFile::encodeName(m.file(JournalFile)).constData(), &journal), 0);
    QCOMPARE(journal.st_mode & 0777, mode_t(0660));
    QCOMPARE(journal.st_gid, m.group);
    const int bobs = m.as(m.bob, 077, [] {
        Session s;
        if (s.store.readOnly() || s.store.OpenDataFile())
            return 1;
        s.store.gCurrentBook = book(QStringLiteral("Bob's book"));
        if (s.store.WriteRecord(s.store.gItemCount + 1) || s.store.CloseDataFile())
            return 2;
        const ChangeHistory::Reading reading = s.history.read(HistoryClock::now());
        return reading.foreignOwner.isEmpty() && reading.entries.size() == 2 ? 0 : 3;
    });
    QCOMPARE(bobs, 0);
}

// A journal that nobody of the club may read, planted by someone who is no member (a setgid
// folder gives it the club's group): it would never be applied, so it does not make the
// collection read-only; the first write replaces it.
void SharedTest::strangersPrivateJournalLocksNobodyOut()
{
    const KnownClub m;
    if (!m.whyNot.isEmpty())
        QSKIP(qPrintable(m.whyNot));
    QCOMPARE(m.as(m.ann, 007, [] { return Session().replaceWith(2); }), 0);
    const QByteArray journal = QFile::encodeName(m.file(JournalFile));
    QVERIFY(QFile::remove(m.file(JournalFile)));
    testenv::writeFile(m.file(JournalFile), "planted");
    QCOMPARE(::chown(journal.constData(), 47103, m.group), 0);
    QCOMPARE(::chmod(journal.constData(), 0600), 0);
    QCOMPARE(m.as(m.bob, 007,
                  [] {
                      Session s;
                      return s.store.readOnly() ? 1 : s.replaceWith(3);
                  }),
             0);
    struct stat made;
    QCOMPARE(::stat(journal.constData(), &made), 0);
    QCOMPARE(made.st_uid, m.bob);
    QCOMPARE(testenv::readFile(m.file(DataFile)), bytes(numberedBooks(3)));
}

void SharedTest::aFifoInPlaceOfTheJournalLocksNobodyOut_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("a member's FIFO only they may open") << 0600;
    QTest::newRow("a FIFO anyone may open") << 0666;
}

// Bob plants a FIFO as Shelvex.Jnl: Ann's start neither waits on it nor is told to ask Bob to
// start Shelvex; it is treated as any journal that is no journal, and her save replaces it.
void SharedTest::aFifoInPlaceOfTheJournalLocksNobodyOut()
{
    QFETCH(int, mode);
    const KnownClub m;
    if (!m.whyNot.isEmpty())
        QSKIP(qPrintable(m.whyNot));
    QCOMPARE(m.as(m.ann, 007,
                  [] {
                      if (const int r = Session().replaceWith(2))
                          return r;
                      return ::unlink(JournalFile) == 0 ? 0 : 1;
                  }),
             0);
    QCOMPARE(m.as(m.bob, 007,
                  [mode] {
                      return ::mkfifo(JournalFile, mode_t(mode)) == 0 &&
                                     ::chmod(JournalFile, mode_t(mode)) == 0
                                 ? 0
                                 : 1;
                  }),
             0);
    const int anns = testenv::inBoundedChild(256 << 20, 20, [&] {
        return m.as(m.ann, 007, [] {
            Session s;
            if (s.store.readOnly())
                return 1;
            if (s.store.OpenDataFile())
                return 2;
            s.store.gCurrentBook = book(QStringLiteral("Ann's book"));
            if (s.store.WriteRecord(s.store.gItemCount + 1) || s.store.CloseDataFile())
                return 3;
            return s.history.lastId() != 0 ? 0 : 4;
        });
    });
    QCOMPARE(anns, 0);
    std::vector<BookRecord> books = numberedBooks(2);
    books.push_back(book(QStringLiteral("Ann's book")));
    QCOMPARE(testenv::readFile(m.file(DataFile)), bytes(books));
    struct stat made;
    QCOMPARE(::lstat(QFile::encodeName(m.file(JournalFile)).constData(), &made), 0);
    QVERIFY(S_ISREG(made.st_mode));
    QCOMPARE(made.st_uid, m.ann);
}

// Another member puts a file of their own in place of Shelvex.Bak.new while the import runs:
// it is not named Shelvex.Bak, and the import does not say that the collection it replaced
// is kept.
void SharedTest::backupSwappedBeforeItIsNamedIsNotSaidToBeKept()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(2)));
    FaultyFileSystem fs;
    bool swapped = false;
    fs.beforeCall = [&](FaultyFileSystem::Op op, int) {
        if (op == FaultyFileSystem::Op::Rename && !swapped &&
            QFile::exists(QStringLiteral("Shelvex.Bak.new"))) {
            swapped = QFile::remove(QStringLiteral("Shelvex.Bak.new"));
            testenv::writeFile(QStringLiteral("Shelvex.Bak.new"), "their own");
        }
    };
    Session s(fs);
    QCOMPARE(s.replaceWith(3), 0);
    QVERIFY(swapped);
    QVERIFY(!s.history.madeBackup());
    const QString notice = s.history.takeNotice();
    QVERIFY2(notice.contains(QLatin1String("is not kept")), qPrintable(notice));
    QVERIFY(!QFile::exists(BackupFileName));
    QCOMPARE(testenv::readFile(QStringLiteral("Shelvex.Bak.new")), QByteArray("their own"));
    QCOMPARE(dataFile(), bytes(numberedBooks(3)));
}

RT_TEST_MAIN(SharedTest)
#include "tst_shared.moc"
