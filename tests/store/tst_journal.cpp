#include "collection/store/DataStore.h"
#include "collection/store/History.h"
#include "collection/store/Journal.h"
#include "tests/support/Books.h"
#include "tests/support/TestEnv.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;

namespace {

// What the next start finds of a write the journal holds as in progress.
enum class Left {
    Untouched,  // the write never reached the file
    Torn,       // its first 512-byte sector reached it, the rest did not
    Whole,      // all of it did
    OtherFile,  // the journal is for a file since replaced
    OtherOwner, // the journal belongs to someone else (neither the user nor the file's owner)
    CopiedOver, // untouched, then a backup copied over the file (the same file, the same size)
    EntryTorn,  // untouched, its history entry never reached the journal whole
    Far,        // untouched, the intent forged to write a tebibyte on
    OffGrid,    // untouched, the intent forged to write across two records
};

} // namespace

Q_DECLARE_METATYPE(Left)

class JournalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void nextStartCompletesAWriteCutShort_data();
    void nextStartCompletesAWriteCutShort();
    void saveKeepsTheJournalInPlace();
    void aSecondNameOfAFileThatIsNoJournalIsNotCopied();
};

void JournalTest::nextStartCompletesAWriteCutShort_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<Left>("left");
    QTest::addColumn<bool>("completed"); // what the next start does with it
    QTest::addColumn<QString>("told");   // what the start says of it ("": nothing)
    const QString done = QStringLiteral("has been completed");
    const QString notMade = QStringLiteral("the file is left as it is, and the change is not made");
    QTest::newRow("modify, untouched") << false << Left::Untouched << true << done;
    QTest::newRow("modify, torn") << false << Left::Torn << true << done;
    QTest::newRow("modify, whole") << false << Left::Whole << true << QString();
    QTest::newRow("append, untouched") << true << Left::Untouched << true << done;
    QTest::newRow("append, torn") << true << Left::Torn << true << done;
    QTest::newRow("append, whole") << true << Left::Whole << true << QString();
    QTest::newRow("modify, for another file") << false << Left::OtherFile << false << QString();
    QTest::newRow("modify, another user's journal") << false << Left::OtherOwner << false << QString();
    QTest::newRow("modify, its history entry torn") << false << Left::EntryTorn << false << QString();
    QTest::newRow("modify, a backup copied over the file") << false << Left::CopiedOver << false << notMade;
    QTest::newRow("modify, forged a tebibyte on") << false << Left::Far << false << notMade;
    QTest::newRow("modify, forged across two records") << false << Left::OffGrid << false << notMade;
}

// A journal holding a write in progress, the data file as a power cut left it: the next
// start completes the write (the book wholly new, the others as they were), says so once,
// and a program that may not write reads the collection as completed without touching it.
// Where the file holds what the write cannot have left, or the intent is no write the store
// makes, nothing is written and the user is told; a reader judges every intent as the start.
void JournalTest::nextStartCompletesAWriteCutShort()
{
    QFETCH(bool, append);
    QFETCH(Left, left);
    QFETCH(bool, completed);
    QFETCH(QString, told);
    testenv::WorkDir dir;
    const auto three = numberedBooks(3);
    auto changed = three;
    const BookRecord fresh = book(QStringLiteral("New title"), QStringLiteral("New author"));
    if (append)
        changed.push_back(fresh);
    else
        changed[1] = fresh;
    const QByteArray before = bytes(three), after = bytes(changed);
    writeDataFile(before);

    struct stat data;
    QCOMPARE(::stat(DataFile, &data), 0);
    JournalIntent intent;
    intent.device = data.st_dev;
    intent.inode = data.st_ino + (left == Left::OtherFile ? 1 : 0);
    intent.sizeBefore = before.size();
    intent.offset = append ? 1500 : left == Left::Far ? qint64(1) << 40 : left == Left::OffGrid ? 750 : 500;
    intent.oldBytes = append ? QByteArray() : before.mid(500, 500);
    intent.newBytes = bytes(fresh);
    if (left == Left::EntryTorn)
        intent.historyTag = History::tagOf(1, 0x1234); // the journal holds no such entry
    {
        Journal journal;
        QCOMPARE(journal.create(JournalFile, ".", &data), 0);
        QCOMPARE(journal.writeIntent(intent), 0);
        QCOMPARE(journal.sync(), 0);
    }
    if (left == Left::OtherOwner)
        QCOMPARE(::chown(JournalFile, 4242, 4242), 0);
    QByteArray cut = before;
    if (left == Left::Torn) // only the first sector the record touches: 500..511 of a modify
        cut =
            append ? before + after.mid(1500, 36) + QByteArray(464, '\0') : after.left(512) + before.mid(512);
    else if (left == Left::Whole)
        cut = after;
    else if (left == Left::CopiedOver) // book 2 as an older copy of the collection holds it
        cut = before.left(500) + bytes({book(QStringLiteral("Kept in a backup"))}) + before.mid(1000);
    writeDataFile(cut);

    {
        // Another program that only reads: completed in what it reads, nothing written.
        DataStore reader;
        reader.ReadCollection();
        std::vector<BookRecord> books;
        QVERIFY(!reader.ReadAllRecords(books));
        QCOMPARE(bytes(books), completed ? after : cut.left(1500));
        QCOMPARE(reader.recovery().contains(QLatin1String("recovery is pending")), completed);
        QVERIFY2(reader.recovery().contains(QLatin1String("the change is not made")) ==
                     told.contains(QLatin1String("not made")),
                 qPrintable(reader.recovery()));
        QCOMPARE(dataFile(), cut);
    }

    DataStore store;
    store.OpenCollection(QStringLiteral("test"));
    QVERIFY(!store.readOnly());
    QCOMPARE(dataFile(), completed ? after : cut);
    QCOMPARE(store.recovery().isEmpty(), told.isEmpty());
    if (!told.isEmpty())
        QVERIFY2(store.recovery().contains(
                     QLatin1String(append             ? "The adding of book 4"
                                   : left < Left::Far ? "A change to book 2"
                                                      : "holds a write cut short that no save makes")) &&
                     store.recovery().contains(told),
                 qPrintable(store.recovery()));
    // Done for good: a second start finds nothing to do.
    DataStore again;
    again.OpenCollection(QStringLiteral("test"));
    QVERIFY(again.recovery().isEmpty());
    QCOMPARE(dataFile(), completed ? after : cut);
}

// A save puts its intent into the journal and marks it done; the journal stays, in place.
void JournalTest::saveKeepsTheJournalInPlace()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(2)));
    ino_t inode = 0;
    for (int round = 0; round < 3; ++round) {
        DataStore store;
        store.OpenCollection(QStringLiteral("test"));
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = book(QStringLiteral("Round %1").arg(round));
        QVERIFY(!store.WriteRecord(round == 1 ? 1 : store.gItemCount + 1));
        QVERIFY(!store.CloseDataFile());
        struct stat info;
        QCOMPARE(::lstat(JournalFile, &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        if (round > 0)
            QCOMPARE(info.st_ino, inode);
        inode = info.st_ino;
        Journal journal;
        QCOMPARE(journal.open(JournalFile, false), 0);
        QVERIFY(journal.headerValid());
        std::optional<JournalIntent> pending;
        QCOMPARE(journal.readPending(pending), 0);
        QVERIFY(!pending); // marked done
    }
    QCOMPARE(dataFile().size(), qsizetype(4 * RecordLength));
}

// Where the system lets anyone give another name to a file they may read, a second name of the
// user's own file at Shelvex.Jnl is no snapshot of a journal: the save replaces it, and not a
// byte of that file goes into the new journal.
void JournalTest::aSecondNameOfAFileThatIsNoJournalIsNotCopied()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(2)));
    const QByteArray secret = "ssh-ed25519 AAAA the user's own secret\n";
    testenv::writeFile(QStringLiteral("secret"), secret);
    QCOMPARE(::link("secret", JournalFile), 0);
    {
        DataStore store;
        store.OpenCollection(QStringLiteral("test"));
        QVERIFY(!store.readOnly());
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = book(QStringLiteral("Saved"));
        QVERIFY(!store.WriteRecord(3));
        QVERIFY(!store.CloseDataFile());
        QVERIFY2(store.journalNotice().isEmpty(), qPrintable(store.journalNotice()));
    }
    QCOMPARE(dataFile().right(RecordLength), bytes(book(QStringLiteral("Saved"))));
    QCOMPARE(testenv::readFile(QStringLiteral("secret")), secret);
    struct stat journal;
    QCOMPARE(::stat(JournalFile, &journal), 0);
    QCOMPARE(journal.st_nlink, nlink_t(1));
    QVERIFY(!testenv::readFile(JournalFileName).contains("secret"));
}

RT_TEST_MAIN(JournalTest)
#include "tst_journal.moc"
