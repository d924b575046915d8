// A collection as a user's files meet it: another program holding it, read-only files,
// folders and media, damaged files, private and shared modes, links.
#include "collection/store/CollectionLock.h"
#include "collection/store/CollectionSession.h"
#include "collection/store/DataFileGuard.h"
#include "collection/store/DataStore.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;
using Op = FaultyFileSystem::Op;

namespace {

enum class Cause { LockedByOther, LockFileCannotBeMade, NoLocks, FolderNotWritable, FileNotWritable };

QList<Op> logOf(const FaultyFileSystem &fs)
{
    return QList<Op>(fs.log().begin(), fs.log().end());
}

} // namespace

Q_DECLARE_METATYPE(Cause)

class CollectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void lockHasOneHolderAtATime();
    void aLookAtTheLockTakesNothing();
    void readOnly_data();
    void readOnly();
    void readOnlyMedium();
    void leftoverOnAReadOnlyCollection_data();
    void leftoverOnAReadOnlyCollection();
    void damagedFileIsKept_data();
    void damagedFileIsKept();
    void removalKeepsModeAndOwner_data();
    void removalKeepsModeAndOwner();
    void removalKeepsALink();
    void firstBookSyncsTheFolder();
    void folderNamedInAnotherEncodingKeepsItsFiles();
    void lockRemovedWhileHeldIsTakenAgain();
};

// One holder at a time, who is named to the others; released, the lock leaves no file. A
// lock file left behind (its holder killed) stops nobody: the kernel released its lock.
void CollectionTest::lockHasOneHolderAtATime()
{
    testenv::WorkDir dir;
    CollectionLock first, second;
    QVERIFY(first.acquire(dir.path(), QStringLiteral("First")));
    QVERIFY(exists(LockFileName));
    QVERIFY(!second.acquire(dir.path(), QStringLiteral("Second")));
    QVERIFY(second.holder().has_value());
    QCOMPARE(second.holder()->pid, qint64(::getpid()));
    QCOMPARE(second.holder()->program, QStringLiteral("First"));
    QVERIFY2(second.whyNot().startsWith(
                 QStringLiteral("it is in use by First (process %1 of user ").arg(::getpid())),
             qPrintable(second.whyNot()));
    first.release();
    QVERIFY(!exists(LockFileName));
    QVERIFY(second.acquire(dir.path(), QStringLiteral("Second")));
    QVERIFY(second.whyNot().isEmpty());
    second.release();

    testenv::writeFile(LockFileName, "999999\nann\ndesk\nShelvex\n");
    QVERIFY(first.acquire(dir.path(), QStringLiteral("First")));
}

// A program that only looks learns who holds the lock, and never holds it itself: the holder
// is named while it holds it, a lock file left behind or planted as a link names nobody.
void CollectionTest::aLookAtTheLockTakesNothing()
{
    testenv::WorkDir dir;
    QVERIFY(!CollectionLock::holderOf(dir.path()));
    CollectionLock shelvex, other;
    QVERIFY(shelvex.acquire(dir.path(), QStringLiteral("Shelvex")));
    const std::optional<LockHolder> seen = CollectionLock::holderOf(dir.path());
    QVERIFY(seen.has_value());
    QCOMPARE(seen->program, QStringLiteral("Shelvex"));
    QCOMPARE(seen->pid, qint64(::getpid()));
    shelvex.release();
    QVERIFY(!CollectionLock::holderOf(dir.path()));

    testenv::writeFile(LockFileName, "999999\nann\ndesk\nShelvex\n"); // its holder was killed
    QVERIFY(!CollectionLock::holderOf(dir.path()));
    QVERIFY(other.acquire(dir.path(), QStringLiteral("Other"))); // the look left it free
    other.release();

    CollectionLock elsewhere;
    QTemporaryDir away;
    QVERIFY(elsewhere.acquire(away.path(), QStringLiteral("Shelvex")));
    QVERIFY(QFile::link(away.filePath(LockFileName), LockFileName));
    QVERIFY(!CollectionLock::holderOf(dir.path())); // a link is not followed
}

void CollectionTest::readOnly_data()
{
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("locked by another program")
        << Cause::LockedByOther
        << QStringLiteral("it is in use by Other (process %1 of user ").arg(::getpid());
    QTest::newRow("read-only medium: no lock file can be made")
        << Cause::LockFileCannotBeMade
        << QStringLiteral("its folder cannot be written (Read-only file system)");
    QTest::newRow("no locks on this file system (some network shares)")
        << Cause::NoLocks
        << QStringLiteral("its lock file {folder}/Shelvex.Lck cannot be locked: No locks available");
    QTest::newRow("folder not writable")
        << Cause::FolderNotWritable << QStringLiteral("its folder cannot be written (Permission denied)");
    QTest::newRow("data file not writable")
        << Cause::FileNotWritable << QStringLiteral("Shelvex.Dat cannot be written (Permission denied)");
}

// A collection that cannot be changed is listed as usual, and every write says why it
// cannot be made and writes nothing. Permissions do not bite for root (CI): the file
// system seam fails the calls that would.
void CollectionTest::readOnly()
{
    QFETCH(Cause, cause);
    QFETCH(QString, reason);
    testenv::WorkDir dir;
    reason.replace(QStringLiteral("{folder}"), dir.path());
    const QByteArray three = bytes(numberedBooks(3));
    writeDataFile(three);
    CollectionLock other;
    FaultyFileSystem fs;
    switch (cause) {
    case Cause::LockedByOther:
        QVERIFY(other.acquire(dir.path(), QStringLiteral("Other")));
        break;
    case Cause::LockFileCannotBeMade:
        fs.failCall(Op::Open, 1, EROFS);
        break;
    case Cause::NoLocks:
        fs.failCall(Op::Lock, 1, ENOLCK);
        break;
    case Cause::FolderNotWritable:
        fs.failCall(Op::Access, 1, EACCES);
        break;
    case Cause::FileNotWritable:
        fs.failCall(Op::Access, 2, EACCES);
        break;
    }
    DataStore store(fs);
    store.OpenCollection(QStringLiteral("Shelvex"));
    fs.reset();
    const MaybeError readOnly = store.readOnly();
    QVERIFY(readOnly.has_value());
    QVERIFY(!store.lock().isHeld()); // a reader leaves the collection to a program that can write
    if (cause != Cause::LockedByOther) {
        CollectionLock writer;
        QVERIFY(writer.acquire(dir.path(), QStringLiteral("Writer")));
    }
    QCOMPARE(readOnly->action, FileAction::Change);
    const QString message = readOnly->message();
    QVERIFY2(message.startsWith(QStringLiteral("The collection in %1 cannot be changed: ").arg(dir.path()) +
                                reason),
             qPrintable(message));

    // Listed, shown and counted as usual.
    QVERIFY(!store.RefreshItemCount());
    QCOMPARE(int(store.gItemCount), 3);
    std::vector<BookRecord> records;
    QVERIFY(!store.ReadAllRecords(records));
    QCOMPARE(records.size(), size_t(3));
    QVERIFY(!store.OpenDataFile());
    QVERIFY(!store.ReadRecord(2));
    QCOMPARE(store.gCurrentBook, numberedBooks(3)[1]);

    // Every write refused with that message, nothing written.
    store.gCurrentBook = book(QStringLiteral("New"));
    for (int n : {4, 2}) {
        const MaybeError err = store.WriteRecord(n);
        QVERIFY(err.has_value());
        QCOMPARE(err->message(), message);
    }
    QVERIFY(!store.CloseDataFile());
    int kept = 0;
    const MaybeError removed = store.RemoveRecord(1, kept);
    QVERIFY(removed.has_value());
    QCOMPARE(removed->message(), message);
    QCOMPARE(kept, -1);
    QCOMPARE(dataFile(), three);
    QVERIFY(!exists(TempFileName));
    for (Op op : logOf(fs))
        QVERIFY2(op != Op::Write && op != Op::Truncate && op != Op::Rename && op != Op::Unlink, opName(op));

    // Without a data file: an empty collection, and none is created (nor deleted).
    QVERIFY(QFile::remove(DataFileName));
    QVERIFY(!store.OpenDataFile());
    QCOMPARE(int(store.gItemCount), 0);
    QVERIFY(!store.CloseDataFile());
    QVERIFY(!store.RefreshItemCount());
    QVERIFY(!exists(DataFileName));
}

// The real thing: a folder mounted read-only (root can do it; elsewhere the test is skipped).
// The rebuild used to open the file for writing first and listed nothing here.
void CollectionTest::readOnlyMedium()
{
    testenv::WorkDir dir;
    const QString source = dir.file(QStringLiteral("books")), mounted = dir.file(QStringLiteral("medium"));
    QVERIFY(QDir().mkdir(source) && QDir().mkdir(mounted));
    const QByteArray three = bytes(numberedBooks(3));
    testenv::writeFile(source + QStringLiteral("/Shelvex.Dat"), three);
    if (QProcess::execute(QStringLiteral("mount"), {"--bind", "-o", "ro", source, mounted}) != 0)
        QSKIP("mount --bind -o ro is not possible here (it needs root and a system that allows mounts)");
    struct Unmount
    {
        QString path;
        ~Unmount()
        {
            QDir::setCurrent(QDir::tempPath());
            QProcess::execute(QStringLiteral("umount"), {path});
        }
    } unmount{mounted};
    QVERIFY(QDir::setCurrent(mounted));
    if (::access("Shelvex.Dat", W_OK) == 0 || errno != EROFS)
        QSKIP("the bind mount did not become read-only here");

    DataStore store;
    store.OpenCollection(QStringLiteral("Shelvex"));
    QVERIFY(store.readOnly().has_value());
    QVERIFY2(store.readOnly()->message().endsWith(
                 QStringLiteral("its folder cannot be written (Read-only file system).")),
             qPrintable(store.readOnly()->message()));
    QVERIFY(!store.RefreshItemCount());
    QCOMPARE(int(store.gItemCount), 3);
    std::vector<BookRecord> records;
    QVERIFY(!store.ReadAllRecords(records));
    QCOMPARE(records, numberedBooks(3));
    QVERIFY(!store.OpenDataFile());
    QVERIFY(store.WriteRecord(4).has_value());
    QVERIFY(!store.CloseDataFile());
    QCOMPARE(testenv::readFile(QStringLiteral("Shelvex.Dat")), three);
}

void CollectionTest::leftoverOnAReadOnlyCollection_data()
{
    QTest::addColumn<bool>("lockedByOther");
    QTest::addColumn<bool>("told");
    QTest::newRow("read-only medium: told where the books are") << false << true;
    QTest::newRow("another program holds it: it restored them") << true << false;
}

// A collection left only in TempFile.Dat by an older version's interrupted delete cannot be
// put back where nothing can be written; the user hears where the books are, and both files
// stay as they were.
void CollectionTest::leftoverOnAReadOnlyCollection()
{
    QFETCH(bool, lockedByOther);
    QFETCH(bool, told);
    testenv::WorkDir dir;
    const QByteArray three = bytes(numberedBooks(3));
    testenv::writeFile(TempFileName, three);
    CollectionLock other;
    FaultyFileSystem fs;
    if (lockedByOther)
        QVERIFY(other.acquire(dir.path(), QStringLiteral("Other")));
    else
        fs.failCall(Op::Open, 1, EROFS);
    DataStore store(fs);
    store.OpenCollection(QStringLiteral("Shelvex"));
    fs.reset();
    QVERIFY(store.readOnly().has_value());
    bool restored = true;
    const MaybeError err = store.RecoverInterruptedDelete(restored);
    QVERIFY(!restored);
    QCOMPARE(err.has_value(), told);
    if (told) {
        QCOMPARE(err->action, FileAction::Rename);
        QCOMPARE(err->file, TempFileName);
        QVERIFY2(
            err->message().contains(QStringLiteral("cannot be put back, because its folder cannot be "
                                                   "written (Read-only file system). They are kept there")),
            qPrintable(err->message()));
    }
    QCOMPARE(testenv::readFile(TempFileName), three);
    QVERIFY(!dataFileExists());
}

void CollectionTest::damagedFileIsKept_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("1 byte") << 1;
    QTest::newRow("part of a title") << 120;
    QTest::newRow("half a book") << 250;
}

// Bytes that are not one whole book: kept as they are (never deleted as "empty"), every
// opening says the file is damaged and where it is, and adding to it is refused. Once the
// user moves it away, a new collection begins.
void CollectionTest::damagedFileIsKept()
{
    QFETCH(int, size);
    testenv::WorkDir dir;
    const QByteArray part = bytes(book(QStringLiteral("Half a book"))).left(size);
    writeDataFile(part);
    DataStore store;
    const MaybeError counted = store.RefreshItemCount();
    QVERIFY(counted.has_value());
    QCOMPARE(counted->action, FileAction::Damaged);
    const QString message = counted->message();
    QVERIFY2(
        message.startsWith(dir.file(DataFileName) + QStringLiteral(" is damaged: it holds %1 bytes, less "
                                                                   "than one book (500 bytes)")
                                                        .arg(size)),
        qPrintable(message));
    QCOMPARE(int(store.gItemCount), 0);
    QCOMPARE(dataFile(), part);

    const MaybeError opened = store.OpenDataFile(); // as adding a book does first
    QVERIFY(opened.has_value());
    QCOMPARE(opened->message(), message);
    QCOMPARE(store.gDataFileNumber, quint8(0));
    QVERIFY(store.WriteRecord(1).has_value());
    QVERIFY(!store.CloseDataFile());
    std::vector<BookRecord> records;
    QVERIFY(store.ReadAllRecords(records).has_value());
    QCOMPARE(dataFile(), part);

    QVERIFY(QFile::rename(DataFileName, QStringLiteral("Damaged.Dat")));
    QVERIFY(!store.RefreshItemCount());
    QVERIFY(!store.OpenDataFile());
    store.gCurrentBook = book(QStringLiteral("First"));
    QVERIFY(!store.WriteRecord(1));
    QVERIFY(!store.CloseDataFile());
    QCOMPARE(dataFile(), bytes(book(QStringLiteral("First"))));
}

void CollectionTest::removalKeepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("private") << 0600;
    QTest::newRow("shared with the group") << 0660;
    QTest::newRow("read for all") << 0644;
}

// The compacted copy replaces the file with its mode, owner and group, whatever the umask
// and whoever deletes (root here, which may give the owner too).
void CollectionTest::removalKeepsModeAndOwner()
{
    QFETCH(int, mode);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    QVERIFY(::chmod("Shelvex.Dat", mode_t(mode)) == 0);
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 65534 : ::geteuid(); // nobody
    const gid_t group = root ? 65534 : ::getegid();
    if (root)
        QVERIFY(::chown("Shelvex.Dat", owner, group) == 0);
    const mode_t umaskBefore = ::umask(0);
    DataStore store;
    int kept = 0;
    const MaybeError err = store.RemoveRecord(2, kept);
    ::umask(umaskBefore);
    QVERIFY2(!err, err ? qPrintable(err->message()) : "");
    QCOMPARE(kept, 2);
    struct stat info;
    QVERIFY(::stat("Shelvex.Dat", &info) == 0);
    QCOMPARE(int(info.st_mode & 07777), mode);
    QCOMPARE(info.st_uid, owner);
    QCOMPARE(info.st_gid, group);
}

// A Shelvex.Dat that is a link to the collection elsewhere stays the link; the file it
// leads to is compacted in its own folder, and no copy is left in either.
void CollectionTest::removalKeepsALink()
{
    testenv::WorkDir dir;
    QVERIFY(QDir().mkdir(QStringLiteral("elsewhere")));
    const QString target = dir.file(QStringLiteral("elsewhere/books.dat"));
    const auto five = numberedBooks(5);
    testenv::writeFile(target, bytes(five));
    QVERIFY(QFile::link(target, DataFileName));
    DataStore store;
    int kept = 0;
    const MaybeError err = store.RemoveRecord(2, kept);
    QVERIFY2(!err, err ? qPrintable(err->message()) : "");
    QCOMPARE(kept, 4);
    QVERIFY(QFileInfo(DataFileName).isSymLink());
    QCOMPARE(QFileInfo(DataFileName).symLinkTarget(), target);
    QCOMPARE(testenv::readFile(target), bytes({five[0], five[2], five[3], five[4]}));
    QVERIFY(!exists(TempFileName));
    QVERIFY(!QFile::exists(dir.file(QStringLiteral("elsewhere/TempFile.Dat"))));
    QCOMPARE(DataStore::collectionFolder(), dir.file(QStringLiteral("elsewhere")));

    // Down to no book: the file goes, the link stays, and the next book is saved through it.
    for (int left = 4; left > 0; --left)
        QVERIFY(!store.RemoveRecord(1, kept));
    QCOMPARE(kept, 0);
    QVERIFY(QFileInfo(DataFileName).isSymLink());
    QVERIFY(!QFile::exists(target));
    QVERIFY(!store.RefreshItemCount());
    QCOMPARE(int(store.gItemCount), 0);
    QVERIFY(!store.OpenDataFile());
    store.gCurrentBook = book(QStringLiteral("Again"));
    QVERIFY(!store.WriteRecord(1));
    QVERIFY(!store.CloseDataFile());
    QVERIFY(QFileInfo(DataFileName).isSymLink());
    QCOMPARE(testenv::readFile(target), bytes(book(QStringLiteral("Again"))));
}

// The first book creates the file: its name is made durable (the folder synced) after its
// bytes, and only then is the book saved; later books need no folder sync. A failing folder
// sync fails the save and leaves no file.
void CollectionTest::firstBookSyncsTheFolder()
{
    testenv::WorkDir dir;
    FaultyFileSystem fs;
    DataStore store(fs);
    QVERIFY(!store.OpenDataFile());
    fs.reset();
    store.gCurrentBook = book(QStringLiteral("First"));
    QVERIFY(!store.WriteRecord(1));
    const QList<Op> first = logOf(fs);
    QVERIFY(first.contains(Op::SyncFolder));
    QVERIFY(first.indexOf(Op::Sync) < first.indexOf(Op::SyncFolder));
    fs.reset();
    store.gCurrentBook = book(QStringLiteral("Second"));
    QVERIFY(!store.WriteRecord(2));
    QVERIFY(!logOf(fs).contains(Op::SyncFolder));
    QVERIFY(!store.CloseDataFile());

    QVERIFY(QFile::remove(DataFileName));
    QVERIFY(!store.OpenDataFile());
    fs.failCall(Op::SyncFolder, 1, EIO);
    const MaybeError err = store.WriteRecord(1);
    QVERIFY(err.has_value());
    QCOMPARE(err->action, FileAction::Sync);
    QVERIFY(!store.CloseDataFile());
    QVERIFY(!exists(DataFileName));
}

// A folder whose name is Latin-1, not UTF-8 ("Caf\xE9"): its lock, journal and backup go into
// it, as its name's own bytes say, not into a folder of a name Qt's decoding made of them.
void CollectionTest::folderNamedInAnotherEncodingKeepsItsFiles()
{
    testenv::WorkDir dir;
    const QByteArray parent = QFile::encodeName(dir.path());
    const QByteArray folder = parent + "/Caf\xE9";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    QCOMPARE(::chdir(folder.constData()), 0);
    // Qt cannot name the folder to remove it: it goes by its bytes.
    const auto removeFolder = qScopeGuard([&] {
        if (DIR *d = ::opendir(folder.constData())) {
            while (const dirent *e = ::readdir(d))
                ::unlink((folder + '/' + e->d_name).constData());
            ::closedir(d);
        }
        if (::chdir(parent.constData()) == 0)
            ::rmdir(folder.constData());
    });
    writeDataFile(bytes(numberedBooks(2)));
    {
        CollectionSession session;
        session.open(QStringLiteral("test"));
        QVERIFY2(!session.readOnly(), session.readOnly() ? qPrintable(session.readOnly()->message()) : "");
        struct stat lock;
        QCOMPARE(::lstat(LockFile, &lock), 0);
        bool replaced = false;
        QVERIFY(!session.writeImport(bytes(numberedBooks(3)), CollectionSession::Import::Replaces, replaced));
        QVERIFY(replaced);
        QVERIFY(session.history().madeBackup());
    }
    QCOMPARE(dataFile(), bytes(numberedBooks(3)));
    QCOMPARE(testenv::readFile(BackupFileName), bytes(numberedBooks(2)));
    QVERIFY(exists(JournalFileName));
    QVERIFY(!exists(LockFileName)); // released where it was taken
    QStringList beside;
    if (DIR *d = ::opendir(parent.constData())) {
        while (const dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                beside << QString::fromLatin1(e->d_name);
        ::closedir(d);
    }
    QCOMPARE(beside, QStringList{QString::fromLatin1("Caf\xE9")});
}

namespace {

// A book added as the window adds one: the error the user is shown, or none (saved).
MaybeError add(CollectionSession &session, const QString &title)
{
    DataStore &store = session.store();
    DataFileGuard file(store);
    if (file) {
        store.gCurrentBook = book(title);
        file.keep(store.WriteRecord(store.gItemCount + 1));
    }
    return file.close();
}

QStringList titlesOf(const QByteArray &file)
{
    QStringList titles;
    for (qsizetype at = 0; at + RecordLength <= file.size(); at += RecordLength)
        titles << BookRecord::fromBytes(file.constData() + at).Title.text().trimmed();
    return titles;
}

} // namespace

// Shelvex.Lck removed while a program holds it (as a user removes a lock file left behind),
// and another program locks a new one: the first writes nothing more, says why, and cannot
// change the collection while the other has it; every book either was told is saved is there.
// With nobody else, the first takes the lock again and saves at the next try.
void CollectionTest::lockRemovedWhileHeldIsTakenAgain()
{
    testenv::WorkDir dir;
    QStringList saved;
    CollectionSession first;
    first.open(QStringLiteral("First"));
    QVERIFY(!add(first, QStringLiteral("First's one")));
    saved << QStringLiteral("First's one");
    QVERIFY(QFile::remove(LockFileName));
    {
        CollectionSession second;
        second.open(QStringLiteral("Second"));
        QVERIFY(!second.readOnly());
        QVERIFY(!add(second, QStringLiteral("Second's one")));
        saved << QStringLiteral("Second's one");
        const MaybeError refused = add(first, QStringLiteral("First's two"));
        QVERIFY(refused);
        QVERIFY2(refused->message().contains(QLatin1String("was removed or replaced while First held it")) &&
                     refused->message().contains(QLatin1String("nothing was written")) &&
                     refused->message().contains(QLatin1String("in use by Second")),
                 qPrintable(refused->message()));
        QVERIFY(first.readOnly());
        int kept = 0;
        QVERIFY(first.store().RemoveRecord(1, kept));
        QVERIFY(!add(second, QStringLiteral("Second's two")));
        saved << QStringLiteral("Second's two");
        QCOMPARE(titlesOf(dataFile()), saved);
    }

    CollectionSession lone;
    lone.open(QStringLiteral("Lone"));
    QVERIFY(QFile::remove(LockFileName));
    int kept = 0;
    const MaybeError refused = lone.store().RemoveRecord(1, kept);
    QVERIFY(refused);
    QVERIFY2(refused->message().contains(QLatin1String("the lock has been taken again: save again")),
             qPrintable(refused->message()));
    QCOMPARE(titlesOf(dataFile()), saved);
    QVERIFY(!lone.readOnly());
    QVERIFY(exists(LockFileName));
    QVERIFY(!add(lone, QStringLiteral("Lone's one")));
    saved << QStringLiteral("Lone's one");
    QCOMPARE(titlesOf(dataFile()), saved);
    CollectionLock other;
    QVERIFY(!other.acquire(dir.path(), QStringLiteral("Other"))); // held again, under its name
    QVERIFY2(other.whyNot().contains(QLatin1String("in use by Lone")), qPrintable(other.whyNot()));
}

RT_TEST_MAIN(CollectionTest)
#include "tst_collection.moc"
