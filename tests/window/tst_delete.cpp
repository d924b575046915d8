/*
 * Deletes books through the main window and compares the list, the selection, the fields and the
 * bytes of the data file with what should be left. A test writes the data file, opens the window,
 * scripts the boxes it expects and then presses Delete; the script has to be in place before the
 * click, because the boxes are answered while the click is still being handled. The tests cover
 * deletion from the full list and from search results, refusals and disk failures, and a file that
 * another program changed in the meantime. Comparing whole files byte for byte also shows that the
 * books kept are unaltered and in their old order.
 */
#include "tests/support/Books.h"
#include "tests/window/FindSteps.h"
#include "tests/window/WindowSession.h"

#include <QRegularExpression>

#include "collection/store/DataStore.h"
#include "tests/support/FaultyFileSystem.h"

#include "collection/store/CollectionLock.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>

#include <sys/stat.h>

#include <cerrno>

using fixture::Book;
using namespace shelvex;

namespace {

// The titles run Alpha, Beta, Delta, Gamma in the list, so a file written in another order gives a
// book a line that differs from its record number. A search for "Fiction" finds A, B and C, whose
// category contains the word, but not D.
const Book A{"Alpha", "Adams", "Fiction"};
const Book B{"Beta", "Brown", "Fiction"};
const Book C{"Gamma", "Clarke", "Science Fiction"};
const Book D{"Delta", "Dunn", "Travel"};

// The text is compared as it stands, so the line break has to be the same CR LF pair the program
// puts into the box.
const QString AreYouSure = QStringLiteral("Are you sure you want\r\nto delete this item?");
// 32 for the question icon, 4 for Yes and No, 256 for the second button as default: pressing Enter
// without reading answers No.
constexpr int QuestionNoPreselected = rt::vbQuestion + rt::vbYesNo + rt::vbDefaultButton2; // 292

// A list line starts with the title, padded to a column of 30 characters. Titles in these tests
// are shorter, so trimming gives them back whole.
QString titleOf(const QString &line)
{
    return line.left(30).trimmed();
}

// Reads the titles from top to bottom, so comparing the result checks the order of the list as
// well as its contents.
QStringList titles(const WindowSession &s)
{
    QStringList out;
    for (const QString &l : s.lines())
        out << titleOf(l);
    return out;
}

// Scripts one confirmation, so it is called once before each deletion that gets as far as the
// question.
void confirm(WindowSession &s, int answer)
{
    s.boxes.expectBox(QStringLiteral("Confirm"), AreYouSure, QuestionNoPreselected, answer);
}

// What keeps a book from going.
enum class Keep { AnsweredNo, LockedByOther, TempFileNotWritten, RenameFails };

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. Each
// run builds its own WindowSession and data file, so no test depends on another.
class DeleteTest : public QObject
{
    Q_OBJECT
private slots:
    void deletingKeepsThePosition_data();
    void deletingKeepsThePosition();
    void nothingRemoved_data();
    void nothingRemoved();
    void deletingTheOnlyBook();
    void deletingFromTheResultsRefreshesThem();
    void shorterFullListAfterTheResultsSelectsItsLastLine();
    void bookChangedByAnotherProgramIsNotRemoved();
    void deletingKeepsTheFileModeAndALink();
    void leftoverMarkerRecordStaysUntilDeleted();
};

void DeleteTest::deletingKeepsThePosition_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("shown");
    QTest::newRow("A, the first") << 0 << false << QStringList{"Beta", "Gamma"} << "Beta";
    QTest::newRow("B: C follows") << 1 << false << QStringList{"Alpha", "Gamma"} << "Gamma";
    QTest::newRow("C, the last: B") << 2 << false << QStringList{"Alpha", "Beta"} << "Beta";
    QTest::newRow("B by keys") << 1 << true << QStringList{"Alpha", "Gamma"} << "Gamma";
}

// Deletes one of three books by button or by key, then checks that list, selection, first field,
// item count and file agree on the two that are left.
void DeleteTest::deletingKeepsThePosition()
{
    QFETCH(int, selected);
    QFETCH(bool, byKeys);
    QFETCH(QStringList, left);
    QFETCH(QString, shown);
    WindowSession s;
    // File order differs from the list's, so that the record number is the one that counts.
    fixture::writeDataFile({C, A, B});
    s.open();
    QCOMPARE(titles(s), (QStringList{"Alpha", "Beta", "Gamma"}));
    s.clickLine(selected);
    confirm(s, rt::vbYes);
    // Alt+D is the access key of the Delete button and has to take the same path as the click.
    if (byKeys)
        QTest::keyClick(s.main, Qt::Key_D, Qt::AltModifier);
    else
        s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(titles(s), left);
    QCOMPARE(titleOf(s.lines().at(s.selectedLine())), shown);
    QCOMPARE(s.fieldShown(1), shown);
    QCOMPARE(s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text(), QStringLiteral("# Items- 2"));
    // The rest keep their file order.
    const Book *order[] = {&C, &A, &B};
    // Builds the expected file from the order it was written in, leaving out the deleted title.
    // With Beta deleted the file holds Gamma, Alpha, while the list shows Alpha, Gamma.
    QByteArray expected;
    for (const Book *b : order)
        if (left.contains(b->title))
            expected += fixture::bytes(fixture::record(*b));
    QCOMPARE(fixture::dataFile(), expected);
    QVERIFY(!fixture::exists(TempFileName));
    // Mode 1 is the list of all items; a search that finds something switches to 2.
    QCOMPARE(s.main->ListMode, 1);
}

// Each row names one cause; the test's switch sets up the fault and the boxes that belong to it.
void DeleteTest::nothingRemoved_data()
{
    QTest::addColumn<Keep>("cause");
    QTest::newRow("No answered") << Keep::AnsweredNo;
    QTest::newRow("locked by another program") << Keep::LockedByOther;
    QTest::newRow("temporary file cannot be written") << Keep::TempFileNotWritten;
    QTest::newRow("rename fails") << Keep::RenameFails;
}

// Whatever keeps the book, the file is as it was and the list, its selection and the fields
// still agree.
void DeleteTest::nothingRemoved()
{
    QFETCH(Keep, cause);
    // Declared before the session that is given it, so it is destroyed after the session.
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({A, B, C});
    const QByteArray before = fixture::dataFile();
    // Holds its lock until the test returns, so the collection stays locked during the click.
    CollectionLock other;
    if (cause == Keep::LockedByOther) {
        // The other program has to own the lock before the store opens the collection; in the
        // opposite order the store would find the collection free.
        QVERIFY(other.acquire(s.dir.path(), QStringLiteral("Other")));
        s.program.store.OpenCollection(QStringLiteral("Shelvex"));
    }
    s.open();
    s.clickLine(1);
    const QRegularExpression tempFile(QStringLiteral("TempFile\\.Dat"));
    switch (cause) {
    case Keep::AnsweredNo:
        confirm(s, rt::vbNo);
        break;
    case Keep::LockedByOther:
        // Told once, and no confirmation is asked for what cannot be done.
        s.boxes.expectBoxMatching(
            QStringLiteral("Shelvex"),
            QRegularExpression(QStringLiteral("^The collection in .* cannot be changed: .*Other")),
            rt::vbCritical, rt::vbOK);
        break;
    case Keep::TempFileNotWritten:
        // Set after the window is open, so that the failing write is one the deletion makes. The
        // user has already said Yes by then, hence two boxes: the question, then the error naming
        // the temporary file.
        disk.failCall(FaultyFileSystem::Op::Write, 1, ENOSPC);
        confirm(s, rt::vbYes);
        s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), tempFile, rt::vbCritical, rt::vbOK);
        break;
    case Keep::RenameFails:
        // Here the temporary file can be written and the step that would put it in place of the
        // collection fails. The old file must still be whole and the temporary one gone.
        disk.failCall(FaultyFileSystem::Op::Rename, 1, EIO);
        confirm(s, rt::vbYes);
        s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), tempFile, rt::vbCritical, rt::vbOK);
        break;
    }
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(fixture::dataFile(), before);
    QVERIFY(!fixture::exists(TempFileName));
    QCOMPARE(titles(s), (QStringList{"Alpha", "Beta", "Gamma"}));
    QCOMPARE(s.selectedLine(), 1);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Beta"));
    // Only the disk failures are tried again: each was set for a single call, so the second
    // attempt goes through. The other program's lock is still held at this point, and a No leaves
    // no fault to recover from.
    if (cause == Keep::TempFileNotWritten || cause == Keep::RenameFails) {
        // The disk is back: the same book goes.
        confirm(s, rt::vbYes);
        s.click(QStringLiteral("cmdDeleteItem"));
        QCOMPARE(titles(s), (QStringList{"Alpha", "Gamma"}));
        QCOMPARE(fixture::dataFile(), fixture::bytes({A, C}));
    }
}

// With its last book gone the data file is removed, not left behind empty, and the window goes to
// its empty state: list disabled, captions blank, and the buttons that need a book hidden.
void DeleteTest::deletingTheOnlyBook()
{
    WindowSession s;
    fixture::writeDataFile({A});
    s.open();
    // No line is clicked first, because the window opens with its first book selected.
    confirm(s, rt::vbYes);
    s.boxes.expectBox(QString(), QStringLiteral("The database is now empty!"), rt::vbInformation, rt::vbOK);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(!fixture::dataFileExists());
    QVERIFY(!fixture::exists(TempFileName));
    QVERIFY(s.lines().isEmpty());
    QVERIFY(!s.list()->isEnabled());
    QCOMPARE(s.fieldShown(1), QString());
    QVERIFY(s.control(QStringLiteral("txtTotalItems"))->isHidden());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QString());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame3"))->title(), QString());
    for (const char *name : {"cmdModifyItem", "cmdDeleteItem", "cmdPrintItem", "cmdPrintLabel"})
        QVERIFY2(s.button(QLatin1String(name))->isHidden(), name);
    QVERIFY(s.button(QStringLiteral("cmdAddItem"))->isEnabled());
}

void DeleteTest::deletingFromTheResultsRefreshesThem()
{
    WindowSession s;
    fixture::writeDataFile({A, B, C, D});
    s.open();
    // Capitals count and Comments are left out, so Travel is the one category that does not match.
    findItems(s, QStringLiteral("Fiction"), {false, false});
    QCOMPARE(titles(s), (QStringList{"Alpha", "Beta", "Gamma"}));
    s.clickLine(1);
    confirm(s, rt::vbYes);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.main->ListMode, 2);
    QCOMPARE(titles(s), (QStringList{"Alpha", "Gamma"}));
    QCOMPARE(s.selectedLine(), 0);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Alpha"));
    QCOMPARE(s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text(), QStringLiteral("# Items- 2"));
    QCOMPARE(fixture::dataFile(), fixture::bytes({A, C, D}));

    // The last two matches go: no match is left, and the full list follows.
    confirm(s, rt::vbYes);
    // Takes Alpha, which leaves Gamma as the only match. The next deletion takes Gamma, and the
    // repeated search then reports that nothing was found.
    s.click(QStringLiteral("cmdDeleteItem"));
    confirm(s, rt::vbYes);
    s.boxes.expectBox(SearchResults, NoMatches, rt::vbInformation, rt::vbOK);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.main->ListMode, 1);
    QCOMPARE(titles(s), (QStringList{"Delta"}));
    QCOMPARE(s.fieldShown(1), QStringLiteral("Delta"));
    QCOMPARE(fixture::dataFile(), fixture::bytes({D}));
}

// Checks that a line number remembered from the results is brought back into range when the full
// list that replaces them is shorter.
void DeleteTest::shorterFullListAfterTheResultsSelectsItsLastLine()
{
    WindowSession s;
    // The word "signed" stands only in the fourth value of each book, so rewriting the books
    // without it takes all the matches away.
    fixture::writeDataFile({{"Alpha", "Adams", "Fiction", "signed"},
                            {"Beta", "Brown", "Fiction", "signed"},
                            {"Gamma", "Clarke", "Fiction", "signed"},
                            {"Delta", "Dunn", "Fiction", "signed"}});
    s.open();
    findItems(s, QStringLiteral("signed"));
    QCOMPARE(s.lines().size(), 4);
    s.clickLine(3);
    QCOMPARE(s.main->LastListIndex, qint16(3));
    // Meanwhile another program leaves three books, none signed: the refresh finds nothing,
    // and the full list it returns to has no line 3.
    fixture::writeDataFile(
        {{"Alpha", "Adams", "Fiction"}, {"Beta", "Brown", "Fiction"}, {"Delta", "Dunn", "Fiction"}});
    confirm(s, rt::vbYes);
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"),
                              QRegularExpression(QStringLiteral("^This item was changed")), rt::vbExclamation,
                              rt::vbOK);
    s.boxes.expectBox(SearchResults, NoMatches, rt::vbInformation, rt::vbOK);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    // Three books are left; line 3 no longer exists, so the last line is selected.
    QCOMPARE(s.main->ListMode, 1);
    QCOMPARE(titles(s), (QStringList{"Alpha", "Beta", "Delta"}));
    QCOMPARE(s.selectedLine(), 2);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Delta"));
}

// A record number alone does not identify a book, since another program may have moved the
// records. The deletion has to notice that record 2 is no longer Beta, leave the file alone and
// read the list again.
void DeleteTest::bookChangedByAnotherProgramIsNotRemoved()
{
    WindowSession s;
    fixture::writeDataFile({A, B, C});
    s.open();
    s.clickLine(1); // Beta, record 2
    // Meanwhile another program removes Alpha: record 2 is Gamma now.
    fixture::writeDataFile({B, C});
    const QByteArray theirs = fixture::dataFile();
    confirm(s, rt::vbYes);
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"),
                              QRegularExpression(QStringLiteral("changed or removed by another program")),
                              rt::vbExclamation, rt::vbOK);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(fixture::dataFile(), theirs);
    QCOMPARE(titles(s), (QStringList{"Beta", "Gamma"}));
    // The test does not fix which line is selected after the list is read again, only that the
    // fields show the book on that line.
    QCOMPARE(s.fieldShown(1), titleOf(s.lines().at(s.selectedLine())));
}

// Writing a new file and renaming it over the old one could replace the link with a plain file or
// lose the permissions. The test checks that the link survives, that the file behind it is the one
// changed, and that no temporary file is left in either folder.
void DeleteTest::deletingKeepsTheFileModeAndALink()
{
    WindowSession s;
    // Shelvex.Dat is a link to the collection kept in a folder of its own.
    QVERIFY(QDir().mkdir(QStringLiteral("books")));
    testenv::writeFile(QStringLiteral("books/Shelvex.Dat"), fixture::bytes({A, B, C}));
    // 0640 differs from the 0644 a new file gets under the common umask of 022, so a mode that was
    // not carried over would show.
    QVERIFY(::chmod("books/Shelvex.Dat", 0640) == 0);
    QVERIFY(QFile::link(QStringLiteral("books/Shelvex.Dat"), DataFileName));
    // Opens the collection once the link is in place, so the store works through the link from the
    // start.
    s.program.store.OpenCollection(QStringLiteral("Shelvex"));
    s.open();
    s.clickLine(1);
    confirm(s, rt::vbYes);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(titles(s), (QStringList{"Alpha", "Gamma"}));
    QVERIFY(QFileInfo(DataFileName).isSymLink());
    QCOMPARE(testenv::readFile(QStringLiteral("books/Shelvex.Dat")), fixture::bytes({A, C}));
    struct stat info;
    QVERIFY(::stat("books/Shelvex.Dat", &info) == 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    QCOMPARE(int(info.st_mode & 07777), 0640);
    QVERIFY(!fixture::exists(TempFileName));
    QVERIFY(!QFile::exists(QStringLiteral("books/TempFile.Dat")));
}

void DeleteTest::leftoverMarkerRecordStaysUntilDeleted()
{
    WindowSession s;
    // A record an interrupted delete of an older version left marked: it is listed like any
    // book, goes with nobody else's deletion, and only when the user deletes it.
    const Book marker{"$Killed$", "Brown", "Fiction"};
    fixture::writeDataFile({A, marker, C});
    s.open();
    QCOMPARE(titles(s), (QStringList{"$Killed$", "Alpha", "Gamma"}));
    s.clickLine(2);
    confirm(s, rt::vbYes);
    s.click(QStringLiteral("cmdDeleteItem"));
    QCOMPARE(titles(s), (QStringList{"$Killed$", "Alpha"}));
    QCOMPARE(fixture::dataFile(), fixture::bytes({A, marker}));
    s.clickLine(0);
    confirm(s, rt::vbYes);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(titles(s), (QStringList{"Alpha"}));
    QCOMPARE(fixture::dataFile(), fixture::bytes({A}));
}

// The .moc file included below holds the meta-object code for the Q_OBJECT class declared in this
// source file; Qt Test finds the slots through it.
RT_TEST_MAIN(DeleteTest)
#include "tst_delete.moc"
