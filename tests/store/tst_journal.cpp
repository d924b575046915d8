#include "Books.h"
#include "DataStore.h"
#include "Journal.h"
#include "TestEnv.h"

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
};

void JournalTest::nextStartCompletesAWriteCutShort_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<Left>("left");
    QTest::addColumn<bool>("completed"); // what the next start does with it
    QTest::addColumn<bool>("told");
    QTest::newRow("modify, untouched") << false << Left::Untouched << true << true;
    QTest::newRow("modify, torn") << false << Left::Torn << true << true;
    QTest::newRow("modify, whole") << false << Left::Whole << true << false;
    QTest::newRow("append, untouched") << true << Left::Untouched << true << true;
    QTest::newRow("append, torn") << true << Left::Torn << true << true;
    QTest::newRow("append, whole") << true << Left::Whole << true << false;
    QTest::newRow("modify, for another file") << false << Left::OtherFile << false << false;
    QTest::newRow("modify, another user's journal") << false << Left::OtherOwner << false << false;
}

// A journal holding a write in progress, the data file as a power cut left it: the next
// start completes the write (the book wholly new, the others as they were), says so once,
// and a program that may not write reads the collection as completed without touching it.
void JournalTest::nextStartCompletesAWriteCutShort()
{
    QFETCH(bool, append);
    QFETCH(Left, left);
    QFETCH(bool, completed);
    QFETCH(bool, told);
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
    intent.offset = append ? 1500 : 500;
    intent.oldBytes = append ? QByteArray() : before.mid(500, 500);
    intent.newBytes = bytes(fresh);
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
    writeDataFile(cut);

    {
        // Another program that only reads: completed in what it reads, nothing written.
        DataStore reader;
        reader.ReadCollection();
        std::vector<BookRecord> books;
        QVERIFY(!reader.ReadAllRecords(books));
        QCOMPARE(bytes(books), completed ? after : cut.left(1500));
        QCOMPARE(reader.recovery().contains(QLatin1String("recovery is pending")), completed);
        QCOMPARE(dataFile(), cut);
    }

    DataStore store;
    store.OpenCollection(QStringLiteral("test"));
    QVERIFY(!store.readOnly());
    QCOMPARE(dataFile(), completed ? after : cut);
    QCOMPARE(!store.recovery().isEmpty(), told);
    if (told)
        QVERIFY2(store.recovery().contains(
                     QLatin1String(append ? "The adding of book 4" : "A change to book 2")) &&
                     store.recovery().contains(QLatin1String("has been completed")),
                 qPrintable(store.recovery()));
    // Done for good: a second start finds nothing to do.
    DataStore again;
    again.OpenCollection(QStringLiteral("test"));
    QVERIFY(again.recovery().isEmpty());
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

RT_TEST_MAIN(JournalTest)
#include "tst_journal.moc"
