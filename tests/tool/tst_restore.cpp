// Getting a book back: a change made as the window makes it (or an import), the history's
// account of it, `shelvex-tool restore`, and the bytes of Shelvex.Dat afterwards.

#include "collection/store/ChangeHistory.h"
#include "collection/store/CollectionLock.h"
#include "collection/store/CollectionSession.h"
#include "collection/store/DataStore.h"
#include "collection/store/History.h"
#include "collection/store/Journal.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"
#include "tests/tool/ToolRun.h"
#include "tool/ShelvexTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;

namespace {

using toolrun::Run;

// What a run of history or restore may take (RLIMIT_AS): a few times what it needs, far less
// than reading a file of gigabytes would.
constexpr qint64 ToolMemory = qint64(512) << 20;

// Runs the tool with no second argument. The tests that hand over huge sparse or damaged files
// call toolrun::runTool themselves with ToolMemory, so that a read of the whole file shows as an
// abnormal end.
Run shelvexTool(const QStringList &arguments)
{
    return toolrun::runTool(arguments);
}

// Splits at spaces and drops empty parts, so "restore 1" becomes the two arguments "restore" and
// "1". An argument that itself holds a space can't go through here; build the list by hand for
// that.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// The history's writes fail (a journal on a medium that went read-only part way): every
// pwrite into the journal at or past the history's first byte.
class HistoryWritesFail : public FaultyFileSystem
{
public:
    // A later pwrite gets a descriptor and no path, so the journal's descriptors are noted here,
    // where the path is still known. The match is on the end of the path, so a leading folder
    // makes no difference; a failed open returns a negative value and isn't noted.
    int open(const char *path, int flags, mode_t mode) override
    {
        const int fd = FaultyFileSystem::open(path, flags, mode);
        if (fd >= 0 && QByteArray(path).endsWith(JournalFile))
            m_journal.insert(fd);
        return fd;
    }
    // The error comes back as a negative errno, not as -1 with errno set. Just the start of the
    // write is compared, so writes that begin in the journal's part before the history still go
    // through, and the save itself can use the journal.
    ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override
    {
        if (m_journal.count(fd) && offset >= JournalHistoryOffset)
            return -EROFS;
        return FaultyFileSystem::pwrite(fd, buffer, count, offset);
    }
    // The number is forgotten before the close because the system hands it out again to the next
    // file opened; a stale entry would make writes to that other file fail as well.
    int close(int fd) override
    {
        m_journal.erase(fd);
        return FaultyFileSystem::close(fd);
    }

private:
    std::set<int> m_journal;
};

// A program run as the window's: the collection opened with its lock, the history told of
// every change. The lock goes with it.
struct Session
{
    // Must stay the first member: store and history are references taken from it, and members are
    // initialised in the order they are declared.
    CollectionSession collection;
    DataStore &store = collection.store();
    ChangeHistory &history = collection.history();
    explicit Session(FileSystem &fs = FileSystem::real()) : collection(fs)
    {
        collection.open(QStringLiteral("Shelvex"));
    }
    // ReadRecord fills gCurrentBook first, so the write changes the title and keeps the book's
    // other fields. A failed QVERIFY leaves this helper but not the test that called it; the test
    // is still marked as failed.
    void modify(int n, const QString &title)
    {
        QVERIFY(!store.OpenDataFile());
        QVERIFY(!store.ReadRecord(n));
        store.gCurrentBook.Title = title;
        QVERIFY(!store.WriteRecord(n));
        QVERIFY(!store.CloseDataFile());
    }
    // One past gItemCount is what makes the write an append. The count is taken after
    // OpenDataFile, so it fits the file as it is now and not as an earlier change left it.
    void add(const BookRecord &book)
    {
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = book;
        QVERIFY(!store.WriteRecord(store.gItemCount + 1));
        QVERIFY(!store.CloseDataFile());
    }
    // Takes the book's number counted from 1, as modify does. The books after it move down by one,
    // so later calls in a test must use the new numbers.
    void remove(int r)
    {
        int kept = -1;
        QVERIFY(!store.RemoveRecord(r, kept));
    }
};

// The same bytes on each call, so a test can write noise(5000) and later compare a file with a
// fresh noise(5000). Byte i is the low eight bits of i * 131 + 7: 7, 138, then 269 - 256 = 13.
QByteArray noise(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(i * 131 + 7);
    return bytes;
}

// Gives the books left after book r is deleted, with r counted from 1 and within the list;
// without(books, 3) drops index 2. The list is passed by value, so the caller's own stays whole.
std::vector<BookRecord> without(std::vector<BookRecord> books, int r)
{
    books.erase(books.begin() + (r - 1));
    return books;
}

// Builds the import's input with a heading row and CRLF line ends. Fields are trimmed but not
// quoted, so the books given here must have no comma, quote or line break in their title, author
// or category.
QByteArray csv(const std::vector<BookRecord> &books)
{
    QByteArray out = "Title,Author,Category\r\n";
    for (const BookRecord &b : books)
        out += b.Title.text().trimmed().toUtf8() + ',' + b.Author.text().trimmed().toUtf8() + ',' +
               b.Category.text().trimmed().toUtf8() + "\r\n";
    return out;
}

} // namespace

// Each test makes its own WorkDir and data file, so they can run alone or in another order. What
// they share within the process is the history's clock, which cleanup puts back.
class RestoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    // Qt Test calls this after each test and each data row, also when a failed check left the test
    // early, so a clock fixed in one test doesn't date the changes of the next.
    void cleanup() { HistoryClock::setForTests(std::nullopt); }
    void changeAndBack_data();
    void changeAndBack();
    void restoreFollowsTheBookThroughLaterDeletes();
    void restoreRefusedWhenTheBookChangedSince();
    void aTitleHoldingPercentSignsIsSaidAsItIs();
    void aDamagedHistoryNeverBlocksASave_data();
    void aDamagedHistoryNeverBlocksASave();
    void damageIsSetAsideByTheNextChange_data();
    void damageIsSetAsideByTheNextChange();
    void aSoundEntryOfADamagedHistoryIsRestored();
    void aJournalThatMayNotBeWrittenInPlaceKeepsItsHistory_data();
    void aJournalThatMayNotBeWrittenInPlaceKeepsItsHistory();
    void aDamagedHistoryThatCannotBeSetAsideIsKept();
    void historyFilters();
    void restoreRespectsTheLockAndTheLimit();
    void aHistoryOfAnotherUserDrivesNoRestore();
    void anImportWhereNoSecondNameCanBeMadeKeepsACopy();
    void aReplaceByAsManyBooksIsListedOnlyWhenMade_data();
    void aReplaceByAsManyBooksIsListedOnlyWhenMade();
    void aBackupNotAsTheImportLeftItIsNotUsed_data();
    void aBackupNotAsTheImportLeftItIsNotUsed();
    void aBackupWithASecondNameIsPutBack();
};

// Each change, what the history says of it, its restore, and the restore's own undo.
void RestoreTest::changeAndBack_data()
{
    // The first word of the change picks the branch in changeAndBack. For modify and delete the
    // second word is the book's number; for an import the words go to the tool as they are, with
    // the CSV file's name added.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("books");
    QTest::addColumn<QString>("listed"); // the history's newest line holds this
    QTest::addColumn<QStringList>("restore");

    // The three spaces after the verb belong to the listing's layout and are matched as they
    // stand, so a change to the column width breaks these rows.
    QTest::newRow("modify") << "modify 2" << 3 << "changed   book 2: \"Renamed\"" << words("restore 1");
    QTest::newRow("delete the first")
        << "delete 1" << 5 << "deleted   book 1: \"Book 1\"" << words("restore 1");
    // Gives the ID with its "#", the way the history prints it; the other rows give the bare
    // number.
    QTest::newRow("delete one in the middle")
        << "delete 3" << 5 << "deleted   book 3: \"Book 3\"" << words("restore #1");
    QTest::newRow("delete the last") << "delete 5" << 5 << "deleted   book 5: \"Book 5\""
                                     << words("restore 1");
    QTest::newRow("delete the only book")
        << "delete 1" << 1 << "deleted   book 1: \"Book 1\"" << words("restore 1");
    QTest::newRow("import") << "import" << 3 << "added by import: 2 books as books 4 to 5"
                            << words("restore --collection");
    QTest::newRow("import --replace")
        << "import --replace" << 3 << "replaced by import: 2 books in place of 3"
        << words("restore --collection");
    // A record takes 500 bytes, so 2500 books make a data file of 1,250,000 bytes. The small rows
    // wouldn't notice a backup or restore that stops after a first megabyte.
    QTest::newRow("import --replace of more than a megabyte")
        << "import --replace" << 2500 << "replaced by import: 2 books in place of 2500 books"
        << words("restore --collection");
    QTest::newRow("import, restored by its ID")
        << "import --replace" << 3 << "replaced by import" << words("restore 1");
}

// Makes one change to a fresh collection, reads its line in the history, restores it and then
// restores the restore. The data file is compared byte for byte after both, so anything a restore
// alters besides the book in question also fails the test.
void RestoreTest::changeAndBack()
{
    QFETCH(QString, change);
    QFETCH(int, books);
    QFETCH(QString, listed);
    QFETCH(QStringList, restore);
    testenv::WorkDir dir;
    const std::vector<BookRecord> before = numberedBooks(books);
    writeDataFile(bytes(before));
    const QStringList parts = change.split(u' ');
    std::vector<BookRecord> restored = before; // what the restore leaves
    // Imports go through the tool, while modify and delete go through a Session, as the window
    // makes them. The restore has to undo both kinds from the same history.
    if (parts[0] == QLatin1String("import")) {
        testenv::writeFile(QStringLiteral("in.csv"),
                           csv({book(QStringLiteral("Wrong 1")), book(QStringLiteral("Wrong 2"))}));
        const Run imported = shelvexTool(parts + QStringList{QStringLiteral("in.csv")});
        QCOMPARE(imported.code, 0);
        // The import has to tell the user where the old collection is kept, as a full path, since
        // that is the file restore --collection puts back.
        QVERIFY2(imported.err.contains(QDir::current().absoluteFilePath(BackupFileName)),
                 qPrintable(imported.err));
    } else {
        // The Session has to end with this branch: it holds the collection's lock, and the restore
        // below is refused while another holder has it.
        Session s;
        const int n = parts[1].toInt();
        if (parts[0] == QLatin1String("modify")) {
            s.modify(n, QStringLiteral("Renamed"));
        } else {
            s.remove(n);
            // A deleted book comes back at the end, as an add would put it.
            restored = without(before, n);
            // Deleting book 3 of 5 leaves 1, 2, 4, 5, and the restore makes 1, 2, 4, 5, 3. For a
            // modify or an import the expected result stays the collection as it was before.
            restored.push_back(before[size_t(n - 1)]);
        }
    }
    const QByteArray changed = dataFile();
    // Without this, a change that did nothing would let the comparison after the restore pass for
    // no reason.
    QVERIFY(changed != bytes(before));

    const Run listing = shelvexTool({QStringLiteral("history")});
    QCOMPARE(listing.code, 0);
    // The listing begins with the newest change. In a fresh folder the first change is #1, so the
    // restore further down becomes #2.
    const QString newest = listing.out.section(u'\n', 0, 0);
    QVERIFY2(newest.startsWith(QLatin1String("#1  ")) && newest.contains(listed), qPrintable(listing.out));
    if (parts[0] == QLatin1String("modify"))
        QVERIFY2(listing.out.contains(QLatin1String("Title: \"Book 2\" -> \"Renamed\"")),
                 qPrintable(listing.out));

    const Run back = shelvexTool(restore);
    QVERIFY2(back.code == 0, qPrintable(back.err));
    QCOMPARE(dataFile(), bytes(restored));

    // The restore is a change of its own: undoing it gives the changed collection back.
    const Run again = shelvexTool({QStringLiteral("restore"), QStringLiteral("2")});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QCOMPARE(dataFile(), changed);
    QVERIFY(!QFile::exists(QStringLiteral("Shelvex.Bak.new")));
}

void RestoreTest::restoreFollowsTheBookThroughLaterDeletes()
{
    testenv::WorkDir dir;
    // The books go from 1 2 3 4 5 6 to 2 3 W 5 6, then 2 3 W 6, then 3 W 6, where W is book 4 with
    // the wrong title. The entry names book 4, so the restore must replay the three deletes to
    // arrive at book 2.
    const auto six = numberedBooks(6);
    writeDataFile(bytes(six));
    {
        Session s;
        s.modify(4, QStringLiteral("Wrong title"));
        s.remove(1); // a book before it: it is book 3 now
        s.remove(4); // one after it: it stays
        s.remove(1); // and it is book 2
    }
    const Run back = shelvexTool({QStringLiteral("restore"), QStringLiteral("1")});
    QVERIFY2(back.code == 0, qPrintable(back.err));
    QVERIFY2(back.err.contains(QLatin1String("book 2 had before #1")), qPrintable(back.err));
    // Books 3, 4 and 6 of the first list, book 4 with its old title again. The deletes made after
    // #1 stay: restoring one change doesn't undo the later ones.
    QCOMPARE(dataFile(), bytes(std::vector<BookRecord>{six[2], six[3], six[5]}));
}

void RestoreTest::restoreRefusedWhenTheBookChangedSince()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    {
        Session s;
        s.modify(2, QStringLiteral("Renamed"));
    }
    // Something that keeps no history changes the book again.
    {
        DataStore plain;
        QVERIFY(!plain.OpenDataFile());
        plain.gCurrentBook = book(QStringLiteral("Changed elsewhere"));
        QVERIFY(!plain.WriteRecord(2));
        QVERIFY(!plain.CloseDataFile());
    }
    const QByteArray now = dataFile();
    // The entry for #1 holds what book 2 became as well as what it was. The restore compares the
    // former with the record now in the file, and as "Changed elsewhere" isn't "Renamed" it stops,
    // since going on would lose a change the history knows nothing about.
    const Run back = shelvexTool({QStringLiteral("restore"), QStringLiteral("1")});
    QCOMPARE(back.code, 1);
    QVERIFY2(back.err.contains(
                 QLatin1String("book 2 now holds \"Changed elsewhere\" by Author, not \"Renamed\"")) &&
                 back.err.contains(QLatin1String("nothing was changed")),
             qPrintable(back.err));
    QCOMPARE(dataFile(), now);
}

// What a restore says names the book as it is: a "%2" in its title is no place to fill.
void RestoreTest::aTitleHoldingPercentSignsIsSaidAsItIs()
{
    testenv::WorkDir dir;
    // QString::arg fills the lowest-numbered marker in the whole text, also in text an earlier arg
    // put in. A message built by a chain of such calls would therefore fill the title's own "%1"
    // or "%2" with a later value.
    writeDataFile(bytes({book(QStringLiteral("Book 1")), book(QStringLiteral("50%2 Off %1"))}));
    {
        Session s;
        s.remove(2);
    }
    const Run back = shelvexTool({QStringLiteral("restore"), QStringLiteral("1")});
    QCOMPARE(back.code, 0);
    // The space after "book 2" ends the number, so that "book 20" wouldn't match.
    QVERIFY2(
        back.err.contains(QLatin1String("brought back \"50%2 Off %1\" by Author, deleted by #1, as book 2 ")),
        qPrintable(back.err));
}

void RestoreTest::aDamagedHistoryNeverBlocksASave_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("entries");    // the history's afterwards; -1: it cannot be read
    QTest::addColumn<QString>("notice"); // what the save tells; empty: nothing
    // Two changes are made before the damage. The torn entry is the second, so the first and the
    // new save remain: two. After random bytes a new history begins with the save alone: one. In
    // the unwritable case the two old ones are still there and the save isn't listed: two.
    QTest::newRow("a torn last entry") << "torn" << 2 << "";
    QTest::newRow("random bytes") << "random" << 1
                                  << "The history of changes was damaged (its header is damaged)";
    QTest::newRow("a directory in place of the journal") << "directory" << -1 << "Shelvex.Jnl is not a file";
    QTest::newRow("a FIFO in place of the journal") << "fifo" << 1 << "";
    QTest::newRow("a history that cannot be written")
        << "unwritable" << 2 << "The history of changes cannot be written";
}

void RestoreTest::aDamagedHistoryNeverBlocksASave()
{
    QFETCH(QString, damage);
    QFETCH(int, entries);
    QFETCH(QString, notice);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    if (damage == QLatin1String("directory")) {
        // Made in place of the two earlier changes, because a Session that saved first would have
        // put a real journal under this name.
        QVERIFY(QDir().mkdir(JournalFileName));
    } else {
        Session s;
        s.modify(1, QStringLiteral("First"));
        s.modify(2, QStringLiteral("Second"));
    }
    QFile journal(JournalFileName);
    if (damage == QLatin1String("torn")) {
        // The newest entry's middle sector never reached the disk.
        QVERIFY(journal.open(QIODevice::ReadWrite));
        // Past the header and one whole slot lies the second entry; 512 further skips its first
        // sector. The zeros cover bytes 512 to 1023 of the entry, so its beginning is sound and
        // its middle isn't, as after a power cut. ReadWrite keeps the rest of the file, where
        // WriteOnly alone would empty it.
        journal.seek(JournalHistoryOffset + History::HeaderBytes + History::SlotSize + 512);
        journal.write(QByteArray(512, '\0'));
        journal.close();
    } else if (damage == QLatin1String("random")) {
        QVERIFY(journal.open(QIODevice::ReadWrite));
        journal.seek(JournalHistoryOffset);
        // Starts at the history's first byte, so the header is overwritten, while the journal's
        // part before the history stays as the store left it.
        journal.write(noise(5000));
        journal.close();
    } else if (damage == QLatin1String("fifo")) {
        // Nothing waits on it: history and restore say what lies there, and change nothing.
        QVERIFY(QFile::remove(JournalFileName));
        QCOMPARE(::mkfifo(JournalFile, 0666), 0);
        const QByteArray before = dataFile();
        for (const QStringList &command : {words("history"), words("restore 1")}) {
            const Run run = shelvexTool(command);
            // Opening a FIFO to read waits until someone opens it to write, and nobody does here.
            // A normal end with code 1 shows that the tool looked at what kind of file it is and
            // didn't hang.
            QCOMPARE(run.status, QProcess::NormalExit);
            QCOMPARE(run.code, 1);
            QVERIFY2(run.err.contains(QLatin1String("not a file of its own")), qPrintable(run.err));
        }
        QCOMPARE(dataFile(), before);
    }

    // Declared outside the block below so that it outlives the Session that writes through it.
    HistoryWritesFail failing;
    const bool unwritable = damage == QLatin1String("unwritable");
    QString told;
    MaybeError saved;
    {
        Session s(unwritable ? static_cast<FileSystem &>(failing) : FileSystem::real());
        QVERIFY(!s.store.OpenDataFile());
        s.store.gCurrentBook = book(QStringLiteral("Saved all the same"));
        // The result is kept and looked at after the Session has ended, so that the file is closed
        // and the notice fetched even when the save fails; a check at this place would leave the
        // test before either.
        saved = s.store.WriteRecord(3);
        s.store.CloseDataFile();
        told = s.history.takeNotice();
    }
    QVERIFY2(!saved, saved ? qPrintable(saved->message()) : "");
    // Record 3 begins after two records of 500 bytes, hence 1000. The save has to be in the data
    // file whatever became of the history.
    QCOMPARE(BookRecord::fromBytes(dataFile().constData() + 1000).Title.text().trimmed(),
             QStringLiteral("Saved all the same"));
    // The notice is compared by its beginning, as its end varies, for example with the name of the
    // file set aside. An empty expectation means that nothing at all may be said.
    QVERIFY2(notice.isEmpty() ? told.isEmpty() : told.startsWith(notice), qPrintable(told));

    const Run listing = shelvexTool({QStringLiteral("history")});
    if (entries < 0) {
        QCOMPARE(listing.code, 1);
        QVERIFY2(listing.err.contains(QLatin1String("not a file of its own")), qPrintable(listing.err));
    } else {
        QVERIFY2(listing.code == 0, qPrintable(listing.err));
        // Each entry begins a line with "#", and a modify adds lines of detail that don't.
        // MultilineOption lets "^" match at each line and not just at the start of the output.
        QCOMPARE(
            listing.out.count(QRegularExpression(QStringLiteral("^#"), QRegularExpression::MultilineOption)),
            entries);
    }
    if (damage == QLatin1String("random")) {
        const QStringList aside = QDir().entryList({QStringLiteral("Shelvex.Jnl.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(told.contains(aside.front()));
        // The file set aside begins with the history's first byte, not the journal's, so the noise
        // is found at its start. It may be longer than the noise, hence the cut to 5000.
        QCOMPARE(testenv::readFile(aside.front()).left(5000), noise(5000)); // kept for a look
    }
}

// Bytes scribbled over the history of six changes: what `history` lists of it, and what the
// next two changes (the window's, or shelvex-tool's) make of it.
void RestoreTest::damageIsSetAsideByTheNextChange_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("writer"); // "store": as the window saves; "tool": an import
    QTest::addColumn<int>("listed");     // sound entries `history` lists before the change
    QTest::addColumn<QString>("named");  // what it names damaged; empty: nothing
    QTest::addColumn<bool>("setAside");

    // Doubles each row, once for a save as the window makes it and once for an import by the tool,
    // as both must treat the damage alike. The row's name carries the writer.
    for (const char *writer : {"store", "tool"}) {
        const auto row = [writer](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", name, writer);
        };
        row("an older entry") << "entry 2" << writer << 5 << "#2  (damaged" << true;
        row("older entries") << "entry 1 2 3" << writer << 3 << "#3  (damaged" << true;
        // With the copy for #6 gone, the copy left is the one written for #5, yet six entries are
        // expected: reading has to find the entry that follows the one its header names.
        row("the newest header copy") << "header 0" << writer << 6 << "" << false;
        row("the older header copy") << "header 1" << writer << 6 << "" << false;
        row("both header copies") << "header 0 1" << writer << 0 << "its header is damaged" << true;
        // Written whole, checksums right, saying 4 billion slots and change #2^32, found in its slot.
        row("a forged header") << "forged" << writer << 0
                               << "its header is damaged (it names 4294967295 slots" << true;
        // A torn newest entry counts as a write that didn't finish and not as damage: it is passed
        // over without a word, and the history goes on in place. The same bytes lost in an older
        // entry would set it aside.
        row("a torn newest entry") << "torn" << writer << 5 << "" << false;
    }
}

void RestoreTest::damageIsSetAsideByTheNextChange()
{
    QFETCH(QString, damage);
    QFETCH(QString, writer);
    QFETCH(int, listed);
    QFETCH(QString, named);
    QFETCH(bool, setAside);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(5)));
    {
        Session s;
        s.modify(1, QStringLiteral("One"));
        s.modify(2, QStringLiteral("Two"));
        s.remove(3);
        s.add(book(QStringLiteral("Added")));
        s.modify(1, QStringLiteral("One again"));
        s.modify(4, QStringLiteral("Four")); // #6: its header copy is the first (6 is even)
    }
    // Entry #1 is in the first slot, so #6 starts five slots after the header. This holds while
    // there have been fewer changes than slots, as here.
    const auto slotAt = [](int id) {
        return JournalHistoryOffset + History::HeaderBytes + qint64(id - 1) * History::SlotSize;
    };
    QFile journal(JournalFileName);
    QVERIFY(journal.open(QIODevice::ReadWrite));
    const QStringList where = damage.split(u' ');
    // The first word says what to hit and the others which ones: "entry 1 2 3" hits three slots,
    // "header 0 1" both copies. "torn" and "forged" have no numbers, so nothing is written here
    // and the blocks below do their work.
    for (const QString &at : where.mid(1)) {
        // In an entry the noise covers bytes 700 to 999 of its slot, past the fields at its start,
        // so the damage has to be found without the entry's first bytes looking wrong. A header
        // copy is hit from its first byte.
        journal.seek(where[0] == QLatin1String("entry")
                         ? slotAt(at.toInt()) + 700
                         : JournalHistoryOffset + at.toInt() * History::HeaderSector);
        journal.write(noise(300));
    }
    if (damage == QLatin1String("torn")) {
        journal.seek(slotAt(6) + 512); // the sector in its middle never reached the disk
        journal.write(QByteArray(512, '\0'));
    }
    if (damage == QLatin1String("forged")) {
        // Header and entry agree with each other, so checksums can't tell that they are wrong.
        // What must turn them down is the number of slots, too large for any history; a reader
        // that took it as given would try to go through 4294967295 of them.
        constexpr quint64 Newest = quint64(1) << 32;
        const QByteArray header = historyHeaderSaying(0xFFFFFFFFu, Newest);
        HistoryEntry forged;
        forged.id = Newest;
        forged.kind = ChangeKind::Added;
        forged.position = 1;
        journal.seek(JournalHistoryOffset);
        journal.write(header + header + History::encode(forged, 1)); // in slot (2^32 - 1) % (2^32 - 1)
    }
    journal.close();
    // The history as it stands after the damage, from its first byte on. It is what a refused
    // restore must leave in place and what the file set aside must begin with.
    const QByteArray scribbled = testenv::readFile(JournalFileName).mid(int(JournalHistoryOffset));
    // Counts the lines where the ID is followed by a year, such as "#4  2026-". A damaged entry
    // has a line as well, but with "(damaged" in place of the date, so it isn't counted.
    const auto soundLines = [](const Run &listing) {
        return listing.out.count(
            QRegularExpression(QStringLiteral("^#\\d+  \\d{4}-"), QRegularExpression::MultilineOption));
    };

    const Run before = toolrun::runTool({QStringLiteral("history")}, ToolMemory);
    QCOMPARE(before.status, QProcess::NormalExit);
    QCOMPARE(soundLines(before), listed);
    // The listing ends with code 1 as soon as it names damage, even though it prints the sound
    // entries too. A lost header copy or a torn newest entry gives 0.
    QCOMPARE(before.code, named.isEmpty() ? 0 : 1);
    if (!named.isEmpty()) {
        QVERIFY2((before.out + before.err).contains(named), qPrintable(before.out + before.err));
        // No change of the history can be restored while one after it may be unread.
        const Run restore = toolrun::runTool(words("restore 1"), ToolMemory);
        QCOMPARE(restore.status, QProcess::NormalExit);
        QCOMPARE(restore.code, 1);
        QVERIFY2(restore.err.contains(QLatin1String("nothing was changed")), qPrintable(restore.err));
        // A refused restore only reads: it doesn't set the damaged history aside, so the user can
        // still look at it and try another entry.
        QCOMPARE(testenv::readFile(JournalFileName).mid(int(JournalHistoryOffset)), scribbled);
    }

    // Two changes: the first sets a damaged history aside and says so, the second says nothing.
    QStringList told;
    const QByteArray unchanged = dataFile();
    const QStringList titles{QStringLiteral("Saved"), QStringLiteral("Saved again")};
    for (const QString &title : titles) {
        if (writer == QLatin1String("store")) {
            Session s;
            s.add(book(title));
            told << s.history.takeNotice();
        } else {
            testenv::writeFile(QStringLiteral("one.csv"), csv({book(title)}));
            const Run imported = shelvexTool({QStringLiteral("import"), QStringLiteral("one.csv")});
            QVERIFY2(imported.code == 0, qPrintable(imported.err));
            // An import also writes other things to the error output, such as where it keeps the
            // backup, so its text counts as a notice only when it speaks of the history.
            told << (imported.err.contains(QLatin1String("history")) ? imported.err : QString());
        }
    }
    const QByteArray saved = dataFile();
    QCOMPARE(saved.size(), unchanged.size() + 2 * RecordLength);
    // Both saves append, so the old bytes must stand unchanged in front of the two new records.
    QVERIFY(saved.startsWith(unchanged));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(BookRecord::fromBytes(saved.constData() + unchanged.size() + i * RecordLength)
                     .Title.text()
                     .trimmed(),
                 titles[i]);
    const QStringList aside = QDir().entryList({QStringLiteral("Shelvex.Jnl.damaged-*")});
    // One file after two changes: the second finds a sound history and has nothing more to set
    // aside.
    QCOMPARE(aside.size(), setAside ? 1 : 0);
    if (setAside) {
        QVERIFY2(told[0].contains(QLatin1String("The history of changes was damaged")) &&
                     told[0].contains(aside.front()),
                 qPrintable(told[0]));
        QCOMPARE(testenv::readFile(aside.front()).left(int(scribbled.size())), scribbled); // kept for a look
    } else {
        QVERIFY2(told[0].isEmpty(), qPrintable(told[0]));
    }
    QVERIFY2(told[1].isEmpty(), qPrintable(told[1]));

    // The history now lists the two changes, after a new beginning or after the sound ones.
    const Run after = shelvexTool({QStringLiteral("history")});
    QVERIFY2(after.code == 0, qPrintable(after.err));
    // Numbers go on after the last sound entry. Five sound ones after a torn #6 give #6 and #7, so
    // the torn entry's number is used again; six give #7 and #8. A new history begins at #1 and
    // ends at #2.
    QCOMPARE(soundLines(after), setAside ? 2 : listed + 2);
    QVERIFY2(after.out.startsWith(QStringLiteral("#%1  ").arg(setAside ? 2 : listed + 2)),
             qPrintable(after.out));
    // Each import finished: nothing of it is left half-done.
    QVERIFY(!QFile::exists(TempFileName) && !QFile::exists(QStringLiteral("Shelvex.Bak.new")));
}

// Until the next change, a sound entry of a damaged history is still restored, when no entry
// after it is damaged; the restore itself sets the history aside.
void RestoreTest::aSoundEntryOfADamagedHistoryIsRestored()
{
    testenv::WorkDir dir;
    const auto four = numberedBooks(4);
    // The books go from 1 2 3 4 to 2 3 4, then C 3 4, then C 3, where C is book 2 renamed
    // "Changed". The entry in the middle is the one damaged, so there is one sound change before
    // it and one after.
    writeDataFile(bytes(four));
    {
        Session s;
        s.remove(1);                            // #1
        s.modify(1, QStringLiteral("Changed")); // #2, to be damaged
        s.remove(3);                            // #3: "Book 4"
    }
    QFile journal(JournalFileName);
    QVERIFY(journal.open(QIODevice::ReadWrite));
    // One slot past the header is #2, and bytes 900 to 999 of it are overwritten; #1 and #3 stay
    // readable.
    journal.seek(JournalHistoryOffset + History::HeaderBytes + History::SlotSize + 900);
    journal.write(noise(100));
    journal.close();
    const QByteArray before = dataFile();

    // To find where #1 belongs today the restore has to follow the changes made after it, and #2
    // can't be read. It may have moved books, so the restore stops and doesn't guess.
    const Run refused = shelvexTool(words("restore 1"));
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QLatin1String("change #2, made after #1, is damaged in the history")),
             qPrintable(refused.err));
    const Run damaged = shelvexTool(words("restore 2"));
    QCOMPARE(damaged.code, 1);
    QVERIFY2(damaged.err.contains(QLatin1String("change #2 is damaged")), qPrintable(damaged.err));
    QCOMPARE(dataFile(), before);
    // Two refusals have left the damaged history where it was; the restore that succeeds below is
    // the first change made since.
    QVERIFY(QDir().entryList({QStringLiteral("Shelvex.Jnl.damaged-*")}).isEmpty());

    const Run back = shelvexTool(words("restore 3"));
    QVERIFY2(back.code == 0, qPrintable(back.err));
    QCOMPARE(BookRecord::fromBytes(dataFile().right(RecordLength).constData()).Title.text().trimmed(),
             QStringLiteral("Book 4"));
    QVERIFY2(back.err.contains(QLatin1String("The history of changes was damaged")), qPrintable(back.err));
    QCOMPARE(QDir().entryList({QStringLiteral("Shelvex.Jnl.damaged-*")}).size(), 1);
    // In the new history the restore is change #1, and restores none of its other entries.
    const Run listing = shelvexTool({QStringLiteral("history")});
    QVERIFY2(listing.code == 0, qPrintable(listing.err));
    QVERIFY2(listing.out.startsWith(QLatin1String("#1  ")) &&
                 listing.out.contains(QLatin1String("(a restore of a change in the history set aside)")),
             qPrintable(listing.out));
    // The new history holds just the restore, with all that is needed to undo it: "Book 4" goes
    // away again and the file equals the one before.
    const Run undo = shelvexTool(words("restore 1"));
    QVERIFY2(undo.code == 0, qPrintable(undo.err));
    QCOMPARE(dataFile(), before);
}

void RestoreTest::aJournalThatMayNotBeWrittenInPlaceKeepsItsHistory_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("writer"); // "store": as the window saves; "tool": restore 3
    QTest::addColumn<qint64>("size");    // the journal made sparse to it; 0: left as it is
    QTest::addColumn<QString>("told");
    for (const char *writer : {"store", "tool"}) {
        const auto row = [writer](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", name, writer);
        };
        row("a second name (a snapshot made with hard links)")
            << "linked" << writer << qint64(0) << "Shelvex.Jnl had other names (hard links";
        row("made sparse to 10 GB") << "sparse" << writer << qint64(10) * 1000 * 1000 * 1000
                                    << "Shelvex.Jnl was larger than any journal";
    }
    // The shift needs its parentheses: without them "<< 40" would be taken as one more column of
    // the row.
    for (const char *writer : {"store", "tool"})
        QTest::addRow("made sparse to 15 TiB, its history damaged, %s", writer)
            << "damaged" << writer << (qint64(15) << 40) << "Shelvex.Jnl was larger than any journal";
}

// The journal of three changes, given a second name elsewhere or made sparse: history and
// restore read it within their memory, and the next change (the window's, or a restore) goes
// on in a journal of its own that keeps the history; the old file is kept whole, and told once.
void RestoreTest::aJournalThatMayNotBeWrittenInPlaceKeepsItsHistory()
{
    QFETCH(QString, journal);
    QFETCH(QString, writer);
    QFETCH(qint64, size);
    QFETCH(QString, told);
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(4)));
    {
        Session s;
        s.modify(1, QStringLiteral("One"));
        s.modify(2, QStringLiteral("Two"));
        s.remove(3);
    }
    if (journal == QLatin1String("damaged")) {
        QFile f(JournalFileName);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(JournalHistoryOffset);
        // The noise is as long as the whole header, so both copies are lost and no entry can be
        // found through either.
        f.write(noise(History::HeaderBytes));
    }
    // Read before the file grows. Afterwards readFile would have to load gigabytes, and what
    // counts is that these bytes are still at the front of the file that is kept.
    const QByteArray made = testenv::readFile(JournalFileName);
    if (journal == QLatin1String("linked")) {
        QVERIFY(QDir().mkdir(QStringLiteral("snapshot")));
        // Both names lead to the same file, so a write into the journal in place would also change
        // what the snapshot holds.
        QCOMPARE(::link(JournalFile, "snapshot/Shelvex.Jnl"), 0);
    } else if (::truncate(JournalFile, off_t(size)) != 0) {
        QSKIP("this file system cannot hold a sparse file that large");
    }
    const QByteArray data = dataFile();

    const Run listed = toolrun::runTool({QStringLiteral("history")}, ToolMemory);
    QCOMPARE(listed.status, QProcess::NormalExit);
    if (journal == QLatin1String("damaged")) {
        QCOMPARE(listed.code, 1);
        QVERIFY2(listed.err.contains(QLatin1String("its header is damaged")), qPrintable(listed.err));
    } else {
        QVERIFY2(listed.code == 0, qPrintable(listed.err));
        QVERIFY2(listed.out.startsWith(QLatin1String("#3  ")), qPrintable(listed.out));
    }

    QString notice;
    // A restore is refused while the history is damaged, but the journal is taken over all the
    // same when the collection is opened, and said.
    const bool refused = writer == QLatin1String("tool") && journal == QLatin1String("damaged");
    if (writer == QLatin1String("tool")) {
        const Run restored = toolrun::runTool(words("restore 3"), ToolMemory);
        QCOMPARE(restored.status, QProcess::NormalExit);
        QVERIFY2(restored.code == (refused ? 1 : 0), qPrintable(restored.err));
        notice = restored.err;
        // The change restored is the delete of book 3, so the book comes back as the last record
        // and the rest of the file stays as it was.
        QCOMPARE(dataFile(), refused ? data : data + bytes(book(QStringLiteral("Book 3"))));
    } else {
        // The save runs in a child process, so the notice comes back through the file "told". The
        // return value says which step failed: 1 for opening, 2 for writing or closing, 0 for
        // none.
        const int saved = testenv::inBoundedChild(64 << 20, 30, [] {
            Session s;
            if (s.store.OpenDataFile())
                return 1;
            s.store.gCurrentBook = book(QStringLiteral("Saved"));
            if (s.store.WriteRecord(s.store.gItemCount + 1) || s.store.CloseDataFile())
                return 2;
            testenv::writeFile(QStringLiteral("told"), s.history.takeNotice().toUtf8());
            return 0;
        });
        QCOMPARE(saved, 0);
        notice = QString::fromUtf8(testenv::readFile(QStringLiteral("told")));
        QCOMPARE(dataFile(), data + bytes(book(QStringLiteral("Saved"))));
    }
    QVERIFY2(notice.contains(told), qPrintable(notice));

    // A journal of its own, within a journal's size, and the old file kept whole.
    struct stat now;
    QCOMPARE(::stat(JournalFile, &now), 0);
    // One name means the journal is no longer the file the snapshot shares; the bytes compared
    // below show that the old one wasn't touched on the way.
    QCOMPARE(now.st_nlink, nlink_t(1));
    QVERIFY(now.st_size <= JournalMaxSize);
    if (journal == QLatin1String("linked")) {
        QCOMPARE(testenv::readFile(QStringLiteral("snapshot/Shelvex.Jnl")), made);
    } else {
        const QStringList large = QDir().entryList({QStringLiteral("Shelvex.Jnl.large-*")});
        QCOMPARE(large.size(), 1);
        QVERIFY2(notice.contains(large.front()), qPrintable(notice));
        struct stat kept;
        QCOMPARE(::stat(QFile::encodeName(large.front()).constData(), &kept), 0);
        // The size is looked at through stat and just the first made.size() bytes are read, since
        // the kept file is still terabytes long on paper.
        QCOMPARE(qint64(kept.st_size), size);
        QFile f(large.front());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(made.size()), made);
    }
    // The refused restore took over the journal but set no history aside and added no entry, so
    // the checks of the history's further course don't apply to it.
    if (refused)
        return;
    // The history goes on: the three changes and the new one, or after a damaged one set aside
    // (its 4 MiB at most), the new one alone.
    const Run after = toolrun::runTool({QStringLiteral("history")}, ToolMemory);
    QVERIFY2(after.code == 0, qPrintable(after.err));
    if (journal == QLatin1String("damaged")) {
        QVERIFY2(after.out.startsWith(QLatin1String("#1  ")), qPrintable(after.out));
        const QStringList aside = QDir().entryList({QStringLiteral("Shelvex.Jnl.damaged-*")});
        QCOMPARE(aside.size(), 1);
        const QByteArray history = testenv::readFile(aside.front());
        QCOMPARE(history.size(), qsizetype(History::MaxBytes));
        // The file set aside is filled up to MaxBytes because the sparse journal went on far past
        // its real end. Its front is compared with what the journal held from the history's first
        // byte before it grew.
        QCOMPARE(history.left(int(made.size() - JournalHistoryOffset)), made.mid(int(JournalHistoryOffset)));
    } else {
        QVERIFY2(after.out.startsWith(QLatin1String("#4  ")), qPrintable(after.out));
    }

    // Told once: the next change says nothing of it.
    Session s;
    s.add(book(QStringLiteral("Saved again")));
    QVERIFY2(s.history.takeNotice().isEmpty(), "told again");
}

// A damaged history that cannot be copied aside (no room for the copy) is not wiped: the save
// goes on without it, and the next save that can set it aside does.
void RestoreTest::aDamagedHistoryThatCannotBeSetAsideIsKept()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(2)));
    {
        Session s;
        s.modify(1, QStringLiteral("One"));
    }
    QFile journal(JournalFileName);
    QVERIFY(journal.open(QIODevice::ReadWrite));
    journal.seek(JournalHistoryOffset);
    journal.write(noise(5000));
    journal.close();
    const QByteArray damaged = testenv::readFile(JournalFileName).mid(int(JournalHistoryOffset));
    // The name of the file set aside depends on the time. With the clock fixed, the name worked
    // out here is the one both Sessions below will try, so the fault can be tied to that path and
    // the file found afterwards.
    HistoryClock::setForTests(QDateTime(QDate(2027, 1, 3), QTime(17, 0)).toMSecsSinceEpoch());
    const QString aside = asideJournalName("damaged");

    FaultyFileSystem full;
    // Fails the first open of that one path and nothing else, so the data file and the journal are
    // written as usual.
    full.failCall(QFile::encodeName(aside), FaultyFileSystem::Op::Open, 1, ENOSPC);
    QString told;
    {
        Session s(full);
        s.add(book(QStringLiteral("Saved")));
        told = s.history.takeNotice();
    }
    QVERIFY2(told.contains(QLatin1String("cannot be set aside (No space left on device)")), qPrintable(told));
    // The history is still there byte for byte, so the save that could make no copy didn't write
    // its own entry over it either.
    QCOMPARE(testenv::readFile(JournalFileName).mid(int(JournalHistoryOffset)), damaged);
    QVERIFY(!QFile::exists(aside));
    const Run listed = shelvexTool(words("history"));
    QCOMPARE(listed.code, 1);
    QVERIFY2(listed.err.contains(QLatin1String("its header is damaged")), qPrintable(listed.err));
    // Two books and the one saved: the failure to set the history aside didn't cost the save.
    QCOMPARE(dataFile().size(), qsizetype(3 * RecordLength));
    QCOMPARE(dataFile().right(RecordLength), bytes(book(QStringLiteral("Saved"))));

    {
        // Uses the real file system, so the copy can now be made. It must hold the same damaged
        // bytes, which shows that nothing was lost in between.
        Session s;
        s.add(book(QStringLiteral("Saved again")));
        told = s.history.takeNotice();
    }
    QVERIFY2(told.contains(QLatin1String("it is kept as")) && told.contains(aside), qPrintable(told));
    QCOMPARE(testenv::readFile(aside), damaged);
    QCOMPARE(dataFile().right(RecordLength), bytes(book(QStringLiteral("Saved again"))));
}

void RestoreTest::historyFilters()
{
    testenv::WorkDir dir;
    // #1 renames Dune in March. In June #2 deletes Emma, which makes Hobbit book 2, and #3 renames
    // that one. The filters below tell the three apart by date, author and title.
    writeDataFile(bytes({Dune, Emma, Hobbit}));
    {
        Session s;
        HistoryClock::setForTests(QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toMSecsSinceEpoch());
        s.modify(1, QStringLiteral("Dune Messiah"));
        HistoryClock::setForTests(QDateTime(QDate(2026, 6, 1), QTime(12, 0)).toMSecsSinceEpoch());
        s.remove(2);
        s.modify(2, QStringLiteral("There and Back"));
    }
    HistoryClock::setForTests(std::nullopt);
    // Picks the first word of each line that begins with "#" and so gives the IDs in the order
    // listed, newest first.
    const auto ids = [](const Run &r) {
        QStringList found;
        for (const QString &line : r.out.split(u'\n'))
            if (line.startsWith(u'#'))
                found << line.section(u' ', 0, 0);
        return found;
    };
    // Kept for 90 days past the last 1,000: these are the last three, whatever their age.
    QCOMPARE(ids(shelvexTool({QStringLiteral("history")})), (QStringList{"#3", "#2", "#1"}));
    // The day before the two changes of June, so #1 of March drops out.
    QCOMPARE(ids(shelvexTool(
                 {QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2026-05-31")})),
             (QStringList{"#3", "#2"}));
    // The word is in no title: the filter looks at the author as well, and without regard to upper
    // and lower case.
    QCOMPARE(
        ids(shelvexTool({QStringLiteral("history"), QStringLiteral("--book"), QStringLiteral("AUSTEN")})),
        (QStringList{"#2"}));
    // The old title and the new both find a change.
    QCOMPARE(
        ids(shelvexTool({QStringLiteral("history"), QStringLiteral("--book"), QStringLiteral("hobbit")})),
        (QStringList{"#3"}));
    QCOMPARE(
        ids(shelvexTool({QStringLiteral("history"), QStringLiteral("--book"), QStringLiteral("messiah")})),
        (QStringList{"#1"}));
    const Run bad =
        shelvexTool({QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("yesterday")});
    // Arguments that can't be understood end with code 2, apart from the 1 of a command that was
    // understood but couldn't be carried out.
    QCOMPARE(bad.code, 2);
}

void RestoreTest::restoreRespectsTheLockAndTheLimit()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    {
        Session s;
        s.remove(2);
    }
    const QByteArray after = dataFile();
    {
        // Stands for another program using the collection. It gives the lock back at the end of
        // the block, so the second restore isn't refused for the same reason.
        CollectionLock other;
        QVERIFY(other.acquire(QDir::currentPath(), QStringLiteral("Shelvex")));
        const Run busy = shelvexTool({QStringLiteral("restore"), QStringLiteral("1")});
        QCOMPARE(busy.code, 1);
        QVERIFY2(busy.err.contains(QLatin1String("in use")), qPrintable(busy.err));
        QCOMPARE(dataFile(), after);
    }
    // A full collection takes no book back.
    QByteArray full = after;
    const QByteArray one = bytes(book(QStringLiteral("Filler")));
    full.reserve(qsizetype(MaxItems) * RecordLength);
    // Fills up from the two books left to the limit of 32,000. At 500 bytes each that is a file of
    // 16,000,000 bytes, and the deleted book would be number 32,001.
    while (full.size() < qsizetype(MaxItems) * RecordLength)
        full += one;
    {
        QFile f(DataFileName);
        QVERIFY(f.open(QIODevice::Append));
        // Appends just what goes beyond the file's present content, so the records already there
        // aren't written again.
        f.write(full.mid(after.size()));
    }
    const Run refused = shelvexTool({QStringLiteral("restore"), QStringLiteral("1")});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QLatin1String("32,000")), qPrintable(refused.err));
    QCOMPARE(dataFile().size(), full.size());
}

void RestoreTest::aHistoryOfAnotherUserDrivesNoRestore()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to give the history to another user");
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    {
        Session s;
        s.remove(1);
    }
    // Gives the journal to a user who is neither root nor the owner of the data file. Reading it
    // is allowed, with a remark; a restore would write its contents into the collection, and that
    // is refused.
    QVERIFY(::chown(QFile::encodeName(JournalFileName).constData(), 4242, 4242) == 0);
    const QByteArray after = dataFile();
    const Run listing = shelvexTool({QStringLiteral("history")});
    QCOMPARE(listing.code, 0);
    QVERIFY2(listing.err.contains(QLatin1String("restore does not use it")), qPrintable(listing.err));
    const Run back = shelvexTool({QStringLiteral("restore"), QStringLiteral("1")});
    QCOMPARE(back.code, 1);
    QVERIFY2(back.err.contains(QLatin1String("not used for a restore")), qPrintable(back.err));
    QCOMPARE(dataFile(), after);
}

// A FAT stick or some network shares refuse hard links: the collection is then copied.
void RestoreTest::anImportWhereNoSecondNameCanBeMadeKeepsACopy()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    writeDataFile(before);
    testenv::writeFile(QStringLiteral("in.csv"), csv({book(QStringLiteral("Wrong"))}));
    FaultyFileSystem noLinks;
    // Names no path, so the first hard link asked for fails, whichever file it is for. The import
    // must then copy the collection and still succeed.
    noLinks.failCall(FaultyFileSystem::Op::Link, 1, EPERM);
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    // Called within this process, because the tool started as a program has no way to be given a
    // faulty file system. Its output goes to temporary files that vanish when closed.
    QCOMPARE(tool::run({QStringLiteral("import"), QStringLiteral("--replace"), QStringLiteral("in.csv")},
                       noLinks, out, err),
             0);
    std::fclose(out);
    std::fclose(err);
    QCOMPARE(testenv::readFile(BackupFileName), before);
    QVERIFY(!QFile::exists(QStringLiteral("Shelvex.Bak.new")));
    const Run back = shelvexTool({QStringLiteral("restore"), QStringLiteral("--collection")});
    QVERIFY2(back.code == 0, qPrintable(back.err));
    QCOMPARE(dataFile(), before);
}

// Only the bytes tell whether a replace by as many books as the collection held was made:
// the next change keeps its entry when it was, and leaves it out when its rename failed.
void RestoreTest::aReplaceByAsManyBooksIsListedOnlyWhenMade_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("made") << false;
    QTest::newRow("its rename failed") << true;
}

void RestoreTest::aReplaceByAsManyBooksIsListedOnlyWhenMade()
{
    QFETCH(bool, fails);
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    writeDataFile(before);
    testenv::writeFile(QStringLiteral("first.csv"),
                       csv({book(QStringLiteral("First 1")), book(QStringLiteral("First 2")),
                            book(QStringLiteral("First 3"))}));
    testenv::writeFile(QStringLiteral("second.csv"),
                       csv({book(QStringLiteral("Second 1")), book(QStringLiteral("Second 2")),
                            book(QStringLiteral("Second 3"))}));
    FaultyFileSystem fs;
    if (fails)
        fs.failCall(FaultyFileSystem::Op::Rename, 1, EIO);
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    const int first = tool::run(
        {QStringLiteral("import"), QStringLiteral("--replace"), QStringLiteral("first.csv")}, fs, out, err);
    std::fclose(out);
    std::fclose(err);
    QCOMPARE(first != 0, fails);
    const QByteArray between = dataFile();
    // Holds what the first import left: the old books when its rename failed, the three "First"
    // ones when it didn't. The last restore must arrive at just this.
    QCOMPARE(between == before, fails);

    // Three books are in the file either way, so the number of records can't settle whether the
    // first replace took place. This import has to compare the contents with the entry before it
    // adds its own.
    const Run second =
        shelvexTool({QStringLiteral("import"), QStringLiteral("--replace"), QStringLiteral("second.csv")});
    QVERIFY2(second.code == 0, qPrintable(second.err));
    const Run listing = shelvexTool({QStringLiteral("history")});
    QCOMPARE(listing.code, 0);
    // The second import is listed in both rows; the first adds another line just when its rename
    // succeeded.
    QCOMPARE(listing.out.count(QLatin1String("replaced by import: 3 books in place of 3")), fails ? 1 : 2);
    const Run back = shelvexTool({QStringLiteral("restore"), QStringLiteral("--collection")});
    QVERIFY2(back.code == 0, qPrintable(back.err));
    // Restoring the collection undoes the second import, the newest one, and not the one before
    // it.
    QCOMPARE(dataFile(), between);
}

void RestoreTest::aBackupNotAsTheImportLeftItIsNotUsed_data()
{
    QTest::addColumn<QString>("done"); // to Shelvex.Bak after the import
    QTest::addColumn<QString>("told");
    QTest::newRow("a link in its place") << "link"
                                         << "it is not a file of its own";
    QTest::newRow("changed since") << "changed"
                                   << "it is not the collection change #1 replaced";
    QTest::newRow("gone") << "gone"
                          << "it is not there any more";
    QTest::newRow("another user's") << "chown"
                                    << "not to you or to the collection's owner";
    // Size and owner are looked at before a byte is read: none of these is read.
    QTest::newRow("made sparse to 3 GB") << "sparse 3000000000"
                                         << "it is not the collection change #1 replaced";
    QTest::newRow("made sparse to 8 TiB") << "sparse 8796093022208"
                                          << "it is not the collection change #1 replaced";
    QTest::newRow("another user's, made sparse to 8 TiB") << "chown sparse 8796093022208"
                                                          << "not to you or to the collection's owner";
}

void RestoreTest::aBackupNotAsTheImportLeftItIsNotUsed()
{
    QFETCH(QString, done);
    QFETCH(QString, told);
    if (done.startsWith(QLatin1String("chown")) && ::geteuid() != 0)
        QSKIP("needs root, to give the backup to another user");
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(3)));
    testenv::writeFile(QStringLiteral("in.csv"), csv({book(QStringLiteral("Wrong"))}));
    QCOMPARE(
        shelvexTool({QStringLiteral("import"), QStringLiteral("--replace"), QStringLiteral("in.csv")}).code,
        0);
    const QByteArray kept = testenv::readFile(BackupFileName);
    QCOMPARE(kept, bytes(numberedBooks(3)));
    if (done == QLatin1String("link")) {
        // The link leads to a file with the right bytes, so the refusal can only come from what
        // lies under the backup's name and not from its contents.
        testenv::writeFile(QStringLiteral("elsewhere"), kept);
        QVERIFY(QFile::remove(BackupFileName));
        QVERIFY(QFile::link(QStringLiteral("elsewhere"), BackupFileName));
    } else if (done == QLatin1String("changed")) {
        testenv::writeFile(BackupFileName, bytes(numberedBooks(2)));
    } else if (done == QLatin1String("gone")) {
        QVERIFY(QFile::remove(BackupFileName));
    } else if (done.startsWith(QLatin1String("chown"))) {
        QVERIFY(::chown(QFile::encodeName(BackupFileName).constData(), 4242, 4242) == 0);
    }
    // Stands outside the chain above so that "chown sparse 8796093022208" gets both treatments.
    // There "sparse " is found at 6, and 6 + 7 = 13 is where the number begins; "sparse
    // 3000000000" matches no branch above and comes here alone.
    if (const qsizetype sparse = done.indexOf(QLatin1String("sparse ")); sparse >= 0)
        if (::truncate(BackupFile, off_t(done.mid(sparse + 7).toLongLong())) != 0)
            QSKIP("this file system cannot hold a sparse file that large");
    const QByteArray now = dataFile();
    const Run back =
        toolrun::runTool({QStringLiteral("restore"), QStringLiteral("--collection")}, ToolMemory);
    QCOMPARE(back.status, QProcess::NormalExit);
    QCOMPARE(back.code, 1);
    QVERIFY2(back.err.contains(told) && back.err.contains(QLatin1String("nothing was changed")),
             qPrintable(back.err));
    QCOMPARE(dataFile(), now);
}

// A snapshot of the folder made with hard links gives Shelvex.Bak a second name: it is the same
// file, only read, and the snapshot keeps it as it was.
void RestoreTest::aBackupWithASecondNameIsPutBack()
{
    testenv::WorkDir dir;
    const QByteArray before = bytes(numberedBooks(3));
    writeDataFile(before);
    testenv::writeFile(QStringLiteral("in.csv"), csv({book(QStringLiteral("Wrong"))}));
    QCOMPARE(
        shelvexTool({QStringLiteral("import"), QStringLiteral("--replace"), QStringLiteral("in.csv")}).code,
        0);
    QVERIFY(QDir().mkdir(QStringLiteral("snapshot")));
    // A second name counts against the journal, which is written in place, but not against the
    // backup, which is just read. Refusing it would make the backup useless to anyone who takes
    // such snapshots.
    QCOMPARE(::link(BackupFile, "snapshot/Shelvex.Bak"), 0);
    const Run back =
        toolrun::runTool({QStringLiteral("restore"), QStringLiteral("--collection")}, ToolMemory);
    QVERIFY2(back.code == 0, qPrintable(back.err));
    QCOMPARE(dataFile(), before);
    // Looked at after the restore: had the backup been changed in place while it was put back, the
    // snapshot would show it.
    QCOMPARE(testenv::readFile(QStringLiteral("snapshot/Shelvex.Bak")), before);
}

RT_TEST_MAIN(RestoreTest)
#include "tst_restore.moc"
