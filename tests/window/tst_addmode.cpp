/*
 * Drives the main window through the entry of a new book with simulated clicks and keys, then
 * compares what the window shows and the bytes of the data file with what they should be. A test
 * builds its own WindowSession, writes the data file first if it needs records, and calls open()
 * before it touches a control. Message boxes are announced to s.boxes ahead of the click that
 * raises them, and VERIFY_SCRIPT follows that click. A slot whose name ends in _data supplies the
 * rows for the slot it is named after.
 */
#include "tests/support/Books.h"
#include "tests/window/WindowSession.h"

#include "collection/list/ListLines.h"
#include "collection/store/DataStore.h"
#include "tests/support/FaultyFileSystem.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>

#include <cerrno>

using fixture::Book;
using fixture::Dune;
using fixture::Emma;
using fixture::Hobbit;
using namespace shelvex;

namespace {

// Background of the entry control that has the focus, and of the entry controls that do not.
const QColor Yellow(255, 255, 0), Cyan(0, 255, 255);

// Compared exactly, so the uneven quote marks and the \r\n breaks are part of what the label must
// hold.
const QString MandatoryHint = QStringLiteral(
    "Remember: The `Title', `Author',\r\nand `Category' fields\r\nare mandatory and MUST be completed!");
// Takes the place of MandatoryHint while the category box has the focus. The space before the
// second \r\n belongs to the text.
const QString CategoryHint =
    QStringLiteral("Hint: Click the small down-arrow\r\nat the right end of the category "
                   "field \r\nto see a list of choices that you can select.");

// The entry controls in the order a user tabs through them: Title, Author, Category, ...
QList<QWidget *> entryControls(const WindowSession &s)
{
    // The category box has no field number and sits between fields 2 and 3, so it lands at index
    // 2, while fields 3 to 9 keep their own number as index. hintsAndColoursFollowTheFocus depends
    // on these positions.
    QList<QWidget *> out{s.field(1), s.field(2), s.category()};
    for (int i = 3; i <= 9; ++i)
        out << s.field(i);
    return out;
}

// Presses Add Item(s) and types the three fields a save needs, in tab order.
void startEntry(WindowSession &s, const QString &title, const QString &author, const QString &category)
{
    // The focus is still in the category box when this returns, so the trimming done on leaving
    // that box has yet to happen; the caller's next click sets it off.
    s.click(QStringLiteral("cmdAddItem"));
    s.typeInto(s.field(1), title);
    s.typeInto(s.field(2), author);
    s.typeInto(s.category(), category);
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and calls a slot once for
// each row that its _data slot adds.
class AddModeTest : public QObject
{
    Q_OBJECT
private slots:
    void enteringAddModeEmptiesTheForm();
    void eraseFollowsAnyTextAndSaveTheMandatoryOnes_data();
    void eraseFollowsAnyTextAndSaveTheMandatoryOnes();
    void titleOfSpacesCountsUntilItIsLeft();
    void categoryPickedFromTheListEnablesSaveOnLeaving();
    void categoryIsCutAndTrimmedOnLeaving_data();
    void categoryIsCutAndTrimmedOnLeaving();
    void hintsAndColoursFollowTheFocus();
    void savingAppendsOneRecord_data();
    void savingAppendsOneRecord();
    void cancelWritesNothing();
    void accessKeyLeavesTheFieldFirst_data();
    void accessKeyLeavesTheFieldFirst();
    void eraseStartsOverInAddMode();
    void failedSaveIsToldAndKeepsTheEntry();
    void failedCloseAfterTheWriteIsToldButSavesOnce();
    void charactersTheFileCannotHoldAreRefused();
    void categoryBoxInTheListViewPassesTheFocusToTitle();
    void f1InAddModePressesHelp();
};

void AddModeTest::enteringAddModeEmptiesTheForm()
{
    WindowSession s;
    // The file must hold books: with Hobbit on show before the click, the empty fields further
    // down can only come from entering add mode.
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    QCOMPARE(s.fieldShown(1), QStringLiteral("The Hobbit"));
    s.click(QStringLiteral("cmdAddItem"));
    QVERIFY(s.main->AddingItem);
    // The help topic follows the mode: 1200 while a book is being entered, 1100 again once
    // savingAppendsOneRecord is back in the list.
    QCOMPARE(s.program.gHelpTopic, qint16(1200));
    for (int i = 1; i <= 9; ++i)
        QCOMPARE(s.fieldShown(i), QString());
    QCOMPARE(s.category()->currentText(), QString());
    // The names are plain C strings so that QVERIFY2 can print the button that failed. Save and
    // Erase are on show from the start but stay disabled until something is typed.
    for (const char *name : {"cmdAddSave", "cmdAddClear"}) {
        QVERIFY2(s.button(QLatin1String(name))->isVisible(), name);
        QVERIFY2(!s.button(QLatin1String(name))->isEnabled(), name);
    }
    QVERIFY(s.button(QStringLiteral("cmdAddCancel"))->isVisible());
    // isHidden() asks more than !isVisible(): a button inside a hidden parent is not visible
    // either, yet it does not count as hidden. These must be hidden themselves.
    for (const char *name :
         {"cmdQuit", "cmdAddItem", "cmdPrintList", "cmdSortBy", "cmdFindItems", "cmdPrintItem",
          "cmdPrintLabel", "cmdModifyItem", "cmdDeleteItem", "cmdSeeAllItems"})
        QVERIFY2(s.button(QLatin1String(name))->isHidden(), name);
    QVERIFY(s.list()->isHidden());
    QVERIFY(s.control(QStringLiteral("txtTotalItems"))->isHidden());
    QVERIFY(s.button(QStringLiteral("cmdHelp"))->isVisible());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QString());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame3"))->title(), QStringLiteral(" New Item Entry "));
    // The user can type a title at once, so Title has the focus, and with it the yellow background
    // and the hint.
    QCOMPARE(QApplication::focusWidget(), s.field(1));
    QCOMPARE(s.background(s.field(1)), Yellow);
    QCOMPARE(s.background(s.field(2)), Cyan);
    auto *hint = s.control<QLabel>(QStringLiteral("lblEntryHint"));
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), MandatoryHint);
    s.look(QStringLiteral("add-title"));
    VERIFY_SCRIPT(s.boxes);
}

void AddModeTest::eraseFollowsAnyTextAndSaveTheMandatoryOnes_data()
{
    QTest::addColumn<QList<int>>("filled"); // 0 is the category box, 1 to 9 the fields
    QTest::addColumn<bool>("save");
    QTest::newRow("one optional field") << QList<int>{5} << false;
    QTest::newRow("the category alone") << QList<int>{0} << false;
    // Seven filled fields still do not enable Save: what counts is which fields are filled, not
    // how many.
    QTest::newRow("the seven optional fields") << QList<int>{3, 4, 5, 6, 7, 8, 9} << false;
    QTest::newRow("Title and Author") << QList<int>{1, 2} << false;
    QTest::newRow("Title, Author and Category") << QList<int>{1, 2, 0} << true;
}

void AddModeTest::eraseFollowsAnyTextAndSaveTheMandatoryOnes()
{
    QFETCH(QList<int>, filled);
    QFETCH(bool, save);
    WindowSession s;
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    auto *erase = s.button(QStringLiteral("cmdAddClear"));
    auto *saveButton = s.button(QStringLiteral("cmdAddSave"));
    // One character per control, so that a single Backspace in the loop below empties it again.
    for (int i : filled)
        s.typeInto(i == 0 ? s.category() : s.field(i), QStringLiteral("x"));
    QVERIFY(erase->isEnabled());
    QCOMPARE(saveButton->isEnabled(), save);
    // Deleting every character again disables both.
    for (int i : filled) {
        s.clickInto(i == 0 ? s.category() : s.field(i));
        // End puts the caret behind the "x" wherever the click left it; at the start of the text
        // Backspace would delete nothing. The keys go to whichever widget took the focus, which
        // serves the category box and the plain fields alike.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    }
    QVERIFY(!erase->isEnabled());
    QVERIFY(!saveButton->isEnabled());
}

void AddModeTest::titleOfSpacesCountsUntilItIsLeft()
{
    WindowSession s;
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    s.typeInto(s.field(2), QStringLiteral("Someone"));
    s.typeInto(s.category(), QStringLiteral("Other"));
    // Title is typed last so that the focus is still in it. While it is being edited its three
    // spaces count as text and Save is enabled.
    s.typeInto(s.field(1), QStringLiteral("   "));
    auto *saveButton = s.button(QStringLiteral("cmdAddSave"));
    QVERIFY(saveButton->isEnabled());
    // Leaving the box trims the spaces to nothing, and Save has to be worked out again from the
    // trimmed text, or a book without a title could be saved.
    s.pressTab();
    QCOMPARE(s.fieldShown(1), QString());
    QVERIFY(!saveButton->isEnabled());
    QCOMPARE(s.background(s.field(1)), Cyan);
}

void AddModeTest::categoryPickedFromTheListEnablesSaveOnLeaving()
{
    WindowSession s;
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    s.typeInto(s.field(1), QStringLiteral("Dune"));
    s.typeInto(s.field(2), QStringLiteral("Herbert"));
    QComboBox *combo = s.category();
    s.clickInto(combo);
    QCOMPARE(s.control<QLabel>(QStringLiteral("lblEntryHint"))->text(), CategoryHint);
    s.look(QStringLiteral("add-category"));
    combo->showPopup();
    QAbstractItemView *popup = combo->view();
    // The popup opens and closes through the event loop, so both changes are waited for rather
    // than checked at once.
    QTRY_VERIFY(popup->isVisible());
    // findText gives -1 when the entry is missing; stopping here keeps the click below from aiming
    // at an invalid index.
    const int row = combo->findText(QStringLiteral("Science Fiction"));
    QVERIFY(row >= 0);
    // The row may lie below the visible part of the list. Without scrolling, its rectangle would
    // fall outside the viewport and the click would miss it.
    popup->scrollTo(popup->model()->index(row, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(row, 0)).center());
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("Science Fiction"));
    // The choice is made with the mouse alone, without a key typed in the box; Save is checked
    // once Tab has left it.
    s.pressTab();
    QVERIFY(s.button(QStringLiteral("cmdAddSave"))->isEnabled());
}

void AddModeTest::categoryIsCutAndTrimmedOnLeaving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // The limit is 25 characters: of the 30 typed, A to Y stay and "Z1234" goes.
    QTest::newRow("30 characters") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"
                                   << "ABCDEFGHIJKLMNOPQRSTUVWXY";
    QTest::newRow("spaces around a word") << "   Mystery   "
                                          << "Mystery";
    // Shows that the end is trimmed after the cut. The text is 26 long; cut to 25 it ends in two
    // spaces, and trimming leaves 23 characters. Trimming first would change nothing, and the cut
    // would then leave both spaces.
    QTest::newRow("a space at the cut") << "Twenty-four characters.  Z"
                                        << "Twenty-four characters.";
}

void AddModeTest::categoryIsCutAndTrimmedOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    WindowSession s;
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    s.typeInto(s.category(), typed);
    QCOMPARE(s.category()->currentText(), typed); // typing is not limited
    s.pressTab();
    QCOMPARE(s.category()->currentText(), kept);
    // Tab goes from the category box to field 3, the order entryControls gives.
    QCOMPARE(QApplication::focusWidget(), s.field(3));
}

void AddModeTest::hintsAndColoursFollowTheFocus()
{
    WindowSession s;
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    auto *hint = s.control<QLabel>(QStringLiteral("lblEntryHint"));
    const QList<QWidget *> controls = entryControls(s);
    for (int k = 0; k < controls.size(); ++k) {
        QWidget *focused = controls[k];
        s.clickInto(focused);
        const QByteArray where = focused->objectName().toLatin1();
        QVERIFY2(QApplication::focusWidget() == focused, where);
        // Indexes 0 to 2 are Title, Author and Category, the mandatory ones; from index 3 on the
        // hint must be gone.
        QVERIFY2(hint->isVisible() == (k < 3), where);
        if (k < 2)
            QVERIFY2(hint->text() == MandatoryHint, where);
        if (k == 2)
            QVERIFY2(hint->text() == CategoryHint, where);
        // All ten controls are looked at after every move, so a control that kept its yellow after
        // losing the focus is caught too.
        for (QWidget *other : controls)
            QVERIFY2(s.background(other) == (other == focused ? Yellow : Cyan),
                     where + " / " + other->objectName().toLatin1());
    }
    // Leaving Author for a button hides the hint.
    s.clickInto(s.field(2));
    QVERIFY(hint->isVisible());
    s.pressTab();
    QVERIFY(hint->isVisible()); // Category's own hint
    s.clickInto(s.field(4));
    QVERIFY(hint->isHidden());
}

void AddModeTest::savingAppendsOneRecord_data()
{
    // 0 means that no data file is written before the window opens, so the save has to create it.
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::newRow("no data file: record 1") << 0 << "Poem"
                                            << "Poem";
    // Three more than the box holds: 50 characters are stored whole.
    QTest::newRow("12 records: record 13") << 12 << "A Title Of Exactly Fifty Characters, Stored Whole!XYZ"
                                           << "A Title Of Exactly Fifty Characters, Stored Whole!";
}

void AddModeTest::savingAppendsOneRecord()
{
    QFETCH(int, existing);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    WindowSession s;
    if (existing)
        fixture::writeNumberedBooks(existing);
    // Read before the window opens, so the comparison after the save covers whatever the window
    // did to the file: the old bytes must be unchanged, with one record behind them.
    const QByteArray before = fixture::dataFile();
    s.open();
    // The spaces around the author are there to be trimmed; the expected record holds "Frost,
    // Robert".
    startEntry(s, typed, QStringLiteral("  Frost, Robert "), QStringLiteral("Poetry"));
    s.typeInto(s.field(6), QStringLiteral("120"));
    s.clickInto(s.field(9));
    QTest::keyClicks(s.field(9), QStringLiteral("First line"));
    // Field 9 takes several lines. Return makes the break there, and the record stores it as \r\n.
    QTest::keyClick(s.field(9), Qt::Key_Return);
    QTest::keyClicks(s.field(9), QStringLiteral("second line"));
    s.click(QStringLiteral("cmdAddSave"));

    // The fields not set here stay at their defaults, so the boxes left empty must be stored just
    // as a default record stores them.
    BookRecord expected;
    expected.Title = title;
    expected.Author = QStringLiteral("Frost, Robert");
    expected.Category = QStringLiteral("Poetry");
    expected.Pages = QStringLiteral("120");
    expected.Comments = QStringLiteral("First line\r\nsecond line");
    QCOMPARE(fixture::dataFile(), before + fixture::bytes(expected));

    // Back in the all-items view, with the new book listed in its place.
    QVERIFY(!s.main->AddingItem);
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
    QVERIFY(s.list()->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdAddSave"))->isHidden());
    // One line more than before: 1 for the row without a file, 13 for the row with 12 records.
    QCOMPARE(s.lines().size(), existing + 1);
    QVERIFY(s.lines().contains(formatLine(expected, 1)));
    QCOMPARE(s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text(),
             QStringLiteral("# Items- %1").arg(existing + 1));
    VERIFY_SCRIPT(s.boxes);
}

void AddModeTest::cancelWritesNothing()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune});
    // Nothing may reach the file before Save, so it must be byte for byte the same after a
    // complete entry has been dropped.
    const QByteArray before = fixture::dataFile();
    s.open();
    startEntry(s, QStringLiteral("Never saved"), QStringLiteral("Nobody"), QStringLiteral("Other"));
    s.click(QStringLiteral("cmdAddCancel"));
    QCOMPARE(fixture::dataFile(), before);
    QVERIFY(!s.main->AddingItem);
    QCOMPARE(s.lines().size(), 2);
    QVERIFY(s.list()->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdQuit"))->isVisible());
    // The form shows the first book again, not the text that was typed.
    QCOMPARE(s.fieldShown(1), QStringLiteral("The Hobbit"));
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame3"))->title(),
             QStringLiteral(" Currently Selected Item "));
}

void AddModeTest::accessKeyLeavesTheFieldFirst_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Alt+A saves") << int(Qt::Key_A) << true;
    QTest::newRow("Alt+C cancels") << int(Qt::Key_C) << false;
}

void AddModeTest::accessKeyLeavesTheFieldFirst()
{
    QFETCH(int, key);
    QFETCH(bool, saved);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune});
    const QByteArray before = fixture::dataFile();
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    s.typeInto(s.field(2), QStringLiteral("Austen, Jane"));
    s.typeInto(s.category(), QStringLiteral("Fiction"));
    // Title comes last so that it still has the focus, its spaces and its hint when the access key
    // is pressed.
    s.typeInto(s.field(1), QStringLiteral("  Persuasion  "));
    auto *hint = s.control<QLabel>(QStringLiteral("lblEntryHint"));
    QVERIFY(hint->isVisible());
    // The access key moves the focus to its button before the click, as a mouse click
    // does: the Title box is left (trimmed, its hint hidden) before the book is saved or
    // the entry dropped.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    // Waits, since the button's click may be handled only after the event loop has run.
    QTRY_VERIFY(!s.main->AddingItem);
    QVERIFY2(hint->isHidden(), "the entry hint is left over the list");
    // The record must hold "Persuasion" without its spaces, which proves that the box was left
    // before the record was built.
    if (saved)
        QCOMPARE(fixture::dataFile(), before + fixture::bytes({{"Persuasion", "Austen, Jane", "Fiction"}}));
    else
        QCOMPARE(fixture::dataFile(), before);
    VERIFY_SCRIPT(s.boxes);
}

void AddModeTest::eraseStartsOverInAddMode()
{
    WindowSession s;
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    // A mandatory field, an optional one and the category are filled, so that the erase has
    // something to clear in each kind of control.
    s.typeInto(s.field(1), QStringLiteral("Title"));
    s.typeInto(s.field(8), QStringLiteral("Publisher"));
    s.typeInto(s.category(), QStringLiteral("Other"));
    s.click(QStringLiteral("cmdAddClear"));
    for (int i = 1; i <= 9; ++i)
        QCOMPARE(s.fieldShown(i), QString());
    QCOMPARE(s.category()->currentText(), QString());
    // Erasing is not cancelling: the window stays in add mode, the list stays hidden, and the
    // focus returns to Title for a fresh start.
    QVERIFY(s.main->AddingItem);
    QVERIFY(s.button(QStringLiteral("cmdAddCancel"))->isVisible());
    QVERIFY(!s.button(QStringLiteral("cmdAddClear"))->isEnabled());
    QVERIFY(!s.button(QStringLiteral("cmdAddSave"))->isEnabled());
    QVERIFY(s.list()->isHidden());
    QCOMPARE(QApplication::focusWidget(), s.field(1));
}

void AddModeTest::failedSaveIsToldAndKeepsTheEntry()
{
    // Declared before the session, so it is destroyed after the window that works through it.
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({Hobbit});
    const QByteArray before = fixture::dataFile();
    s.open();
    startEntry(s, QStringLiteral("Lost?"), QStringLiteral("Not lost"), QStringLiteral("Other"));
    // Set up after the typing and just before the click. The first write to the data file fails as
    // if the disk were full; the second Save further down goes through.
    disk.failCall(DataFile, FaultyFileSystem::Op::Write, 1, ENOSPC);
    // The message has to name the file and, after it, the lack of space.
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"),
                              QRegularExpression(QStringLiteral("Shelvex\\.Dat.*(space|No space)")), 16,
                              rt::vbOK);
    s.click(QStringLiteral("cmdAddSave"));
    VERIFY_SCRIPT(s.boxes);
    // A failed save must leave no partial record: the file is as it was, and the entry stays on
    // screen, ready for another try.
    QCOMPARE(fixture::dataFile(), before);
    QVERIFY(s.main->AddingItem);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Lost?"));
    QCOMPARE(s.fieldShown(2), QStringLiteral("Not lost"));
    QCOMPARE(s.category()->currentText(), QStringLiteral("Other"));
    QVERIFY(s.button(QStringLiteral("cmdAddSave"))->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdAddSave"))->isEnabled());
    // The disk is back: the same entry saves.
    s.click(QStringLiteral("cmdAddSave"));
    // Hobbit and the new book: exactly two records, with nothing left over from the failed
    // attempt.
    QCOMPARE(fixture::dataFile().size(), 2 * BookRecord::Size);
    QVERIFY(!s.main->AddingItem);
}

void AddModeTest::failedCloseAfterTheWriteIsToldButSavesOnce()
{
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({Hobbit});
    s.open();
    startEntry(s, QStringLiteral("Dune"), QStringLiteral("Herbert"), QStringLiteral("Other"));
    // Here the write succeeds and the close after it fails, so the error is reported although the
    // record is already in the file.
    disk.failCall(DataFile, FaultyFileSystem::Op::Close, 1, EIO);
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(QStringLiteral("Shelvex\\.Dat")),
                              16, rt::vbOK);
    s.click(QStringLiteral("cmdAddSave"));
    VERIFY_SCRIPT(s.boxes);
    // The book was written before the close failed: it is listed, and the entry is gone, so
    // a second Save cannot store it twice.
    QCOMPARE(fixture::dataFile().size(), 2 * BookRecord::Size);
    QVERIFY(!s.main->AddingItem);
    QCOMPARE(s.list()->model()->rowCount(), 2);
}

void AddModeTest::charactersTheFileCannotHoldAreRefused()
{
    WindowSession s;
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    // Sends each character as the text of a key event without a real key code, so characters that
    // no key stands for can be typed as well.
    const auto typeUnicode = [](QWidget *w, const QString &text) {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    s.clickInto(s.field(1));
    typeUnicode(s.field(1), QStringLiteral("Caf\u00E9 \u0100\u20AC"));
    // U+0100 is dropped while its neighbours stay. The euro sign is kept although it lies above
    // U+00FF, so the limit is not simply Latin-1.
    QCOMPARE(s.fieldShown(1), QStringLiteral("Caf\u00E9 \u20AC"));
    s.clickInto(s.field(9));
    // The same rule holds in the box that takes several lines: U+0141 is refused and the "x" after
    // it is accepted.
    typeUnicode(s.field(9), QStringLiteral("\u0141x"));
    QCOMPARE(s.fieldShown(9), QStringLiteral("x"));
}

void AddModeTest::categoryBoxInTheListViewPassesTheFocusToTitle()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune});
    s.open();
    s.clickInto(s.category());
    QCOMPARE(QApplication::focusWidget(), s.field(1));
    QVERIFY(!s.category()->view()->isVisible());
    // The keys are sent straight to the line edit, past the focus rule, to show that the box
    // itself refuses typing here. It keeps the category of the book on show.
    QTest::keyClicks(s.category()->lineEdit(), QStringLiteral("zz"));
    QCOMPARE(s.category()->currentText(), QStringLiteral("Fiction"));
    QVERIFY(s.control<QLabel>(QStringLiteral("lblEntryHint"))->isHidden());
    // Title has the focus but not the yellow background, which belongs to add mode.
    QCOMPARE(s.background(s.field(1)), Cyan);
}

void AddModeTest::f1InAddModePressesHelp()
{
    WindowSession s;
    s.open();
    int pressed = 0;
    // Counts a press only if the help topic is 1200 at that moment. The final 1 therefore means
    // one press, made with the add mode topic set: a wrong topic would give 0 and a double press
    // 2.
    s.button(QStringLiteral("cmdHelp"))->setClick([&] { pressed += s.program.gHelpTopic == 1200; });
    s.click(QStringLiteral("cmdAddItem"));
    s.clickInto(s.field(7));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(pressed, 1);
}

RT_TEST_MAIN(AddModeTest)
#include "tst_addmode.moc"
