/*
 * Drives the main window with simulated clicks and keys through the editing of a book, then checks
 * what the window shows and which bytes the data file holds. Each test builds its own
 * WindowSession and writes the data file before opening the window, since the list is filled from
 * that file. Tests of saving take a copy of the file beforehand and compare the result with that
 * copy after one record is swapped in, so a stray change to another record fails too. Message
 * boxes are scripted on s.boxes ahead of the click that raises them, and VERIFY_SCRIPT then
 * settles the script.
 */
#include "tests/support/Books.h"
#include "tests/window/FindSteps.h"
#include "tests/window/WindowSession.h"

#include "collection/store/CollectionLock.h"
#include "collection/store/DataStore.h"
#include "tests/support/FaultyFileSystem.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>

#include <cerrno>

using fixture::Book;
using fixture::Dune;
using fixture::Emma;
using fixture::Hobbit;
using fixture::listLines;
using fixture::Zola;
using namespace shelvex;

namespace {

// Backgrounds of the entry fields: Magenta for the field that has the keyboard, Cyan for the
// others.
const QColor Magenta(255, 0, 255), Cyan(0, 255, 255);
// Caption of the cancel button until the first edit. Both captions put the ampersand before the C,
// so Alt+C cancels whether or not something was typed.
const QString CancelFirst = QStringLiteral("&Cancel any Modifications");
const QString CancelEdited = QStringLiteral("&Cancel, Do NOT Save Changes");

// The data file with record n (from 1) replaced.
QByteArray withRecord(QByteArray file, int n, const BookRecord &record)
{
    // Records have a fixed size and no separators, so record n starts at (n - 1) * Size: for n = 2
    // the bytes from Size up to 2 * Size are replaced. The file keeps its length as long as the
    // new record is exactly Size bytes. The array is taken by value, so the caller's copy stays as
    // it was.
    file.replace(qsizetype(n - 1) * BookRecord::Size, BookRecord::Size, fixture::bytes(record));
    return file;
}

// Selects the book with this title in the list.
void selectTitle(WindowSession &s, const QString &title)
{
    // The list is ordered by title without regard to capitals, not by position in the file, so
    // tests look a book up by title instead of assuming its line.
    const QStringList lines = s.lines();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(title.leftJustified(30, u' ', true))) {
            // The title is padded or cut to the 30 columns it has in a line. With the padding,
            // "Dune" does not match a line that starts with "Dune Messiah".
            s.clickLine(i);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no line for ") + title));
}

// Replaces the whole text of a control. An empty text just leaves the control empty. The keyboard
// stays in the control afterwards, so work done when a field is left, such as trimming, has not
// happened yet when this returns.
void clearAndType(WindowSession &s, QWidget *control, const QString &text)
{
    s.clickInto(control);
    // The keys go to whichever widget holds the focus after the click, as a user's would, and not
    // straight to the control passed in.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

} // namespace

class ModifyTest : public QObject
{
    Q_OBJECT
private slots:
    void enteringModifyModeKeepsTheBook();
    void firstEditChangesTheCaptionAndSaveFollowsTheMandatoryFields();
    void tabbingThroughTheFieldsChangesNothing();
    void categoryPickedFromTheListCountsAsAnEdit();
    void savingRewritesOnlyThatRecord_data();
    void savingRewritesOnlyThatRecord();
    void cancelWritesNothing();
    void modifyingInTheResultsRefreshesThem();
    void refreshSearchesWithTheOptionsOfTheSearchShown_data();
    void refreshSearchesWithTheOptionsOfTheSearchShown();
    void modifyingTheOnlyMatchAwayReturnsToAllItems();
    void failedWriteIsToldAndKeepsTheEdits();
    void bookChangedByAnotherProgramIsNotOverwritten();
    void everyControlOfTheModifyViewHasItsName();
    void lockedCollectionRefusesModifyMode();
    void keysGoOnInTheListWhenAnEntryEnds_data();
    void keysGoOnInTheListWhenAnEntryEnds();
};

void ModifyTest::enteringModifyModeKeepsTheBook()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    selectTitle(s, QStringLiteral("Dune"));
    s.click(QStringLiteral("cmdModifyItem"));
    QVERIFY(s.main->ModifyingItem);
    QVERIFY(!s.main->AddingItem);
    // The help topic follows the mode: 1300 while modifying, 1100 again once the all-items view is
    // back. The cast is there because QCOMPARE wants both sides to have the same type.
    QCOMPARE(s.program.gHelpTopic, qint16(1300));
    QCOMPARE(s.fieldShown(1), QStringLiteral("Dune"));
    QCOMPARE(s.fieldShown(2), QStringLiteral("Herbert, Frank"));
    QCOMPARE(s.category()->currentText(), QStringLiteral("Science Fiction"));
    auto *save = s.button(QStringLiteral("cmdModifySave"));
    auto *cancel = s.button(QStringLiteral("cmdModifyCancel"));
    QVERIFY(save->isVisible());
    // Save is shown from the start but stays disabled until something is edited, while Cancel is
    // there to leave the mode at once.
    QVERIFY(!save->isEnabled());
    QVERIFY(cancel->isVisible());
    QCOMPARE(cancel->text(), CancelFirst);
    // Buttons of the list view and of adding must all give way. QVERIFY2 puts the button's name in
    // the failure message, since the line alone would not tell which one was left showing.
    for (const char *name :
         {"cmdQuit", "cmdAddItem", "cmdPrintList", "cmdSeeAllItems", "cmdSortBy", "cmdFindItems",
          "cmdPrintItem", "cmdPrintLabel", "cmdModifyItem", "cmdDeleteItem", "cmdAddSave"})
        QVERIFY2(s.button(QLatin1String(name))->isHidden(), name);
    QVERIFY(s.list()->isHidden());
    QVERIFY(s.control(QStringLiteral("txtTotalItems"))->isHidden());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QString());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame3"))->title(), QStringLiteral(" Modify this Entry "));
    QCOMPARE(QApplication::focusWidget(), s.field(1));
    // Title has the keyboard on entry, so it alone of these two carries the focus colour.
    QCOMPARE(s.background(s.field(1)), Magenta);
    QCOMPARE(s.background(s.field(2)), Cyan);
    QVERIFY(s.control<QLabel>(QStringLiteral("lblEntryHint"))->isVisible());
    QVERIFY(!qobject_cast<QLineEdit *>(s.field(1))->isReadOnly());
    s.look(QStringLiteral("modify-title"));
    // No box was scripted, so this checks that entering the mode raised none.
    VERIFY_SCRIPT(s.boxes);
}

void ModifyTest::firstEditChangesTheCaptionAndSaveFollowsTheMandatoryFields()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    // Alt+M is Modify's access key.
    QTest::keyClick(s.main, Qt::Key_M, Qt::AltModifier);
    QVERIFY(s.main->ModifyingItem);
    auto *save = s.button(QStringLiteral("cmdModifySave"));
    auto *cancel = s.button(QStringLiteral("cmdModifyCancel"));
    // One character in Pages, an optional field, is enough to change the caption and enable Save.
    s.typeInto(s.field(6), QStringLiteral("3"));
    QCOMPARE(cancel->text(), CancelEdited);
    QVERIFY(save->isEnabled());
    // Typing the character away again is still an edit: nothing compares with the record.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QVERIFY(save->isEnabled());
    // Author is mandatory: emptying it disables Save although there are edits to keep. The caption
    // does not go back, because it records that an edit took place and not whether the entry can
    // be saved.
    clearAndType(s, s.field(2), QString());
    QVERIFY(!save->isEnabled());
    QCOMPARE(cancel->text(), CancelEdited);
    // Any text in Author makes the entry complete again, and Save comes back without leaving the
    // field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Someone"));
    QVERIFY(save->isEnabled());
    s.look(QStringLiteral("modify-edited"));
}

void ModifyTest::tabbingThroughTheFieldsChangesNothing()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    const QByteArray before = fixture::dataFile();
    s.click(QStringLiteral("cmdModifyItem"));
    QList<QWidget *> seen;
    // Ten stops: the widget is noted before each Tab, so the first one seen is where the mode put
    // the keyboard. The tenth Tab leaves Comments, which means every control has been both entered
    // and left without counting as an edit.
    for (int i = 0; i < 10; ++i) {
        seen << QApplication::focusWidget();
        s.pressTab();
    }
    // Title, Author, Category and the seven other fields, in that order.
    QList<QWidget *> expected{s.field(1), s.field(2), s.category()};
    for (int i = 3; i <= 9; ++i)
        expected << s.field(i);
    // Compares widget pointers, so both the set of controls and their order must match.
    QCOMPARE(seen, expected);
    QCOMPARE(s.button(QStringLiteral("cmdModifyCancel"))->text(), CancelFirst);
    QVERIFY(!s.button(QStringLiteral("cmdModifySave"))->isEnabled());
    s.click(QStringLiteral("cmdModifyCancel"));
    QCOMPARE(fixture::dataFile(), before);
}

void ModifyTest::categoryPickedFromTheListCountsAsAnEdit()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    selectTitle(s, QStringLiteral("The Hobbit"));
    // Taken before the mode is entered, so that the comparison at the end covers everything the
    // mode writes.
    const QByteArray before = fixture::dataFile();
    s.click(QStringLiteral("cmdModifyItem"));
    s.clickInto(s.category());
    // A choice from the list raises no Change: leaving the box notices it.
    const int horror = s.category()->findText(QStringLiteral("Horror"));
    // Sets the choice from code in place of a click in the drop-down. The caption checked next is
    // still the first one, and it changes only after the Tab.
    s.category()->setCurrentIndex(horror);
    QCOMPARE(s.button(QStringLiteral("cmdModifyCancel"))->text(), CancelFirst);
    s.pressTab();
    QCOMPARE(s.button(QStringLiteral("cmdModifyCancel"))->text(), CancelEdited);
    QVERIFY(s.button(QStringLiteral("cmdModifySave"))->isEnabled());
    s.click(QStringLiteral("cmdModifySave"));
    BookRecord changed = fixture::record(Hobbit);
    changed.Category = QStringLiteral("Horror");
    // The Hobbit is record 1 because it was written first, although it comes last in the list,
    // after Dune and emma.
    QCOMPARE(fixture::dataFile(), withRecord(before, 1, changed));
}

void ModifyTest::savingRewritesOnlyThatRecord_data()
{
    // The same edit is made once with the mouse and once with access keys, and both runs must
    // leave identical bytes.
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("mouse") << false;
    QTest::newRow("keys") << true;
}

void ModifyTest::savingRewritesOnlyThatRecord()
{
    QFETCH(bool, byKeys);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    const QByteArray before = fixture::dataFile();
    selectTitle(s, QStringLiteral("Dune"));
    const int index = s.selectedLine();
    if (byKeys)
        QTest::keyClick(s.main, Qt::Key_M, Qt::AltModifier);
    else
        s.click(QStringLiteral("cmdModifyItem"));
    // The blanks around the title are there to be trimmed. Moving on to Comments in the next step
    // is what leaves the Title box and triggers that.
    clearAndType(s, s.field(1), QStringLiteral("  Dune Messiah  "));
    s.typeInto(s.field(9), QStringLiteral("Second book"));
    if (byKeys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier); // &Finished, Save Changes
    else
        s.click(QStringLiteral("cmdModifySave"));
    QVERIFY(!s.main->ModifyingItem);
    BookRecord changed = fixture::record(Dune);
    changed.Title = QStringLiteral("Dune Messiah"); // trimmed when the Title box was left
    changed.Comments = QStringLiteral("Second book");
    const QByteArray after = fixture::dataFile();
    QCOMPARE(after.size(), before.size());
    // Dune is record 2 of the file. Comparing the whole file shows that records 1 and 3 were not
    // touched, which the size alone would not.
    QCOMPARE(after, withRecord(before, 2, changed));
    // Back in the all-items view, at the same index.
    QCOMPARE(s.main->ListMode, 1);
    QVERIFY(s.list()->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdModifySave"))->isHidden());
    QVERIFY(s.button(QStringLiteral("cmdModifyCancel"))->isHidden());
    QCOMPARE(s.selectedLine(), index);
    QVERIFY(s.lines().contains(fixture::listLine({"Dune Messiah", "Herbert, Frank", "Science Fiction"})));
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
    VERIFY_SCRIPT(s.boxes);
}

void ModifyTest::cancelWritesNothing()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    const QByteArray before = fixture::dataFile();
    selectTitle(s, QStringLiteral("emma"));
    s.click(QStringLiteral("cmdModifyItem"));
    // Two fields are edited, one that held text and one that was empty, so that the checks after
    // Cancel cover both kinds of restoring.
    clearAndType(s, s.field(1), QStringLiteral("Persuasion"));
    s.typeInto(s.field(8), QStringLiteral("Murray"));
    s.click(QStringLiteral("cmdModifyCancel"));
    QVERIFY(!s.main->ModifyingItem);
    QCOMPARE(fixture::dataFile(), before);
    // The fields must show the record again, not the abandoned typing, and be locked against
    // further typing.
    QCOMPARE(s.fieldShown(1), QStringLiteral("emma"));
    QCOMPARE(s.fieldShown(8), QString());
    QVERIFY(qobject_cast<QLineEdit *>(s.field(1))->isReadOnly());
    // The next modify mode starts with the first caption again.
    s.click(QStringLiteral("cmdModifyItem"));
    QCOMPARE(s.button(QStringLiteral("cmdModifyCancel"))->text(), CancelFirst);
}

void ModifyTest::modifyingInTheResultsRefreshesThem()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    // Found with capitals ignored and Comments included; the refresh searches the same way.
    findItems(s, QStringLiteral("Fiction"));
    // Dune and The Hobbit have "Fiction" in their category, Germinal in its Comments, and emma
    // does not match. In title order the lines are Dune, Germinal, The Hobbit.
    QCOMPARE(s.lines().size(), 3);
    s.clickLine(1); // Germinal, found by its Comments only
    s.click(QStringLiteral("cmdModifyItem"));
    QVERIFY(s.button(QStringLiteral("cmdPrintLabel"))->isHidden());
    // The year does not affect the match, so the refreshed search must again find three books.
    s.typeInto(s.field(5), QStringLiteral("1885"));
    s.click(QStringLiteral("cmdModifySave"));
    QCOMPARE(s.main->ListMode, 2);
    QCOMPARE(s.lines().size(), 3);
    QVERIFY(s.lines().at(0).startsWith(QStringLiteral("Dune ")));
    QCOMPARE(s.selectedLine(), 0);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Dune"));
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(),
             QStringLiteral(" Item(s) found containing: <Fiction> "));
    QCOMPARE(s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text(), QStringLiteral("# Items- 3"));
    QVERIFY(s.button(QStringLiteral("cmdPrintLabel"))->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdSeeAllItems"))->isVisible());
    // With click focus only, Tab passes over the fields now that they are for reading.
    for (int i = 1; i <= 9; ++i)
        QVERIFY(s.field(i)->focusPolicy() == Qt::ClickFocus);
    QVERIFY(qobject_cast<QLineEdit *>(s.field(1))->isReadOnly());
    // The field last typed into must have dropped its focus colour.
    QCOMPARE(s.background(s.field(5)), Cyan);
    VERIFY_SCRIPT(s.boxes);
}

void ModifyTest::refreshSearchesWithTheOptionsOfTheSearchShown_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("includeComments");
    QTest::addColumn<QStringList>("found"); // before the modify and after its refresh
    // Searching "hobbit" with capitals counting would miss "The Hobbit". A refresh that forgot to
    // ignore them would therefore lose the book just modified.
    QTest::newRow("a title in lower case") << "hobbit" << true << false << listLines({Hobbit});
    QTest::newRow("found by Comments only") << "french" << true << true << listLines({Zola});
    // The refresh finds no more than the search did: Germinal's "fiction" is in its Comments,
    // in lower case.
    QTest::newRow("capitals count, no Comments") << "Fiction" << false << false << listLines({Dune, Hobbit});
    // Only Germinal has the word in lower case, and only in its Comments, so this row fails if the
    // refresh drops Comments. It also fails if the refresh starts to ignore capitals, because Dune
    // and The Hobbit would join in.
    QTest::newRow("capitals count, with Comments") << "fiction" << false << true << listLines({Zola});
}

// A book found, then changed in a way that leaves it matching (its pages), stays in the
// refreshed results, whatever options the search was made with.
void ModifyTest::refreshSearchesWithTheOptionsOfTheSearchShown()
{
    QFETCH(QString, phrase);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, includeComments);
    QFETCH(QStringList, found);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    // The braces carry the two search options in the order ignore capitals, include Comments.
    findItems(s, phrase, {ignoreCase, includeComments});
    QCOMPARE(s.lines(), found);
    s.clickLine(int(found.size()) - 1);
    const QString changed = s.fieldShown(1);
    s.click(QStringLiteral("cmdModifyItem"));
    s.typeInto(s.field(6), QStringLiteral("310"));
    s.click(QStringLiteral("cmdModifySave"));
    VERIFY_SCRIPT(s.boxes); // no "Sorry-- no matches!"
    QCOMPARE(s.main->ListMode, 2);
    QCOMPARE(s.lines(), found);
    // The phrase must survive with the results, not only the lines it produced.
    QCOMPARE(s.main->SearchText, phrase);
    // The change is in the file: the book found shows it when selected again.
    s.clickLine(int(found.size()) - 1);
    // Selecting the line again fills the fields anew, so the title proves that it is the same book
    // and Pages that the edit was kept.
    QCOMPARE(s.fieldShown(1), changed);
    QCOMPARE(s.fieldShown(6), QStringLiteral("310"));
}

void ModifyTest::modifyingTheOnlyMatchAwayReturnsToAllItems()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    // Only Dune has this author, so one changed field is enough to empty the results.
    findItems(s, QStringLiteral("Herbert"), {false, false});
    QCOMPARE(s.lines().size(), 1);
    s.click(QStringLiteral("cmdModifyItem"));
    clearAndType(s, s.field(2), QStringLiteral("Anderson, Kevin"));
    // Scripted before the save because the box comes up during that click, when the refreshed
    // search finds nothing.
    s.boxes.expectBox(SearchResults, NoMatches, rt::vbInformation, rt::vbOK);
    s.click(QStringLiteral("cmdModifySave"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.main->ListMode, 1);
    // All four books are listed: the changed one has left the results but not the collection.
    QCOMPARE(s.lines().size(), 4);
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QStringLiteral(" List of All Items "));
    QVERIFY(s.button(QStringLiteral("cmdFindItems"))->isVisible());
}

void ModifyTest::failedWriteIsToldAndKeepsTheEdits()
{
    // Declared before the session so that it outlives it: locals are destroyed in reverse order,
    // and the session works through this file system until its end.
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    const QByteArray before = fixture::dataFile();
    selectTitle(s, QStringLiteral("Dune"));
    s.click(QStringLiteral("cmdModifyItem"));
    clearAndType(s, s.field(1), QStringLiteral("Children of Dune"));
    // Leaves the Title box, so the edit is complete before the disk fails and only the write can
    // go wrong.
    s.pressTab();
    // Half the record is written before the disk fails: the old record is put back.
    disk.failCall(DataFile, FaultyFileSystem::Op::Write, 1, ENOSPC);
    // The pattern asks only that the message name the data file, so its wording may change without
    // breaking the test.
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(QStringLiteral("Shelvex\\.Dat")),
                              16, rt::vbOK);
    s.click(QStringLiteral("cmdModifySave"));
    VERIFY_SCRIPT(s.boxes);
    // Comparing the whole file would reveal a half-written record as well as a changed length.
    QCOMPARE(fixture::dataFile(), before);
    // The mode must go on after the failure with the typed title and an enabled Save, or the
    // user's work would be lost.
    QVERIFY(s.main->ModifyingItem);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Children of Dune"));
    QVERIFY(s.button(QStringLiteral("cmdModifySave"))->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdModifySave"))->isEnabled());
    // The disk is back: the same edits save.
    s.click(QStringLiteral("cmdModifySave"));
    // The failure was set up for one write only, so the second click on Save goes through with no
    // retyping and the file gets the title typed before the failure.
    BookRecord changed = fixture::record(Dune);
    changed.Title = QStringLiteral("Children of Dune");
    QCOMPARE(fixture::dataFile(), withRecord(before, 2, changed));
    QVERIFY(!s.main->ModifyingItem);
}

void ModifyTest::bookChangedByAnotherProgramIsNotOverwritten()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    selectTitle(s, QStringLiteral("Dune")); // record 2
    s.click(QStringLiteral("cmdModifyItem"));
    clearAndType(s, s.field(1), QStringLiteral("Dune (annotated)"));
    // Meanwhile another program deletes The Hobbit: Dune is record 1 now, emma record 2.
    fixture::writeDataFile({Dune, Emma});
    // What the other program left is now the reference. A save that trusted the old position,
    // record 2, would overwrite emma with the edited Dune.
    const QByteArray theirs = fixture::dataFile();
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"),
                              QRegularExpression(QStringLiteral("changed or removed by another program")),
                              rt::vbExclamation, rt::vbOK);
    s.click(QStringLiteral("cmdModifySave"));
    VERIFY_SCRIPT(s.boxes);
    // The edit is given up rather than written to a guessed place, so the file must be byte for
    // byte what the other program wrote.
    QCOMPARE(fixture::dataFile(), theirs);
    // The view is rebuilt from the file as it is now.
    QVERIFY(!s.main->ModifyingItem);
    QCOMPARE(s.lines().size(), 2);
    // No particular line is required. The fields must belong to whichever line is selected, whose
    // first 30 columns hold the title.
    QCOMPARE(s.fieldShown(1), s.lines().at(s.selectedLine()).left(30).trimmed());
}

void ModifyTest::everyControlOfTheModifyViewHasItsName()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    s.click(QStringLiteral("cmdModifyItem"));
    // What a screen reader would be told as the name, or an empty string when the widget has no
    // accessible interface. An empty name then shows up in the list comparison instead of crashing
    // the test.
    const auto name = [](QWidget *w) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        return i ? i->text(QAccessible::Name) : QString();
    };
    // An entry control is announced by the label that names it, its first label relation
    // (the frame around it comes next). On this platform a combo box's own name is its text.
    const auto label = [](QWidget *w) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        // The decltype gives an empty list of the same type that relations() returns, as both
        // branches of the conditional must agree. Each entry pairs the related interface with its
        // relation, hence first().first in the next step.
        const auto labels = i ? i->relations(QAccessible::Label) : decltype(i->relations()){};
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    };
    QStringList names;
    for (const char *control : {"cmdModifySave", "cmdModifyCancel", "cmdHelp"})
        names << name(s.button(QLatin1String(control)));
    // Collected in Tab order, with Category between Author and Volume, so the expected list reads
    // as the view does.
    names << label(s.field(1)) << label(s.field(2)) << label(s.category());
    for (int i = 3; i <= 9; ++i)
        names << label(s.field(i));
    // Button names are expected without the ampersand, which only marks the access key.
    QCOMPARE(names, (QStringList{"Finished, Save Changes", "Cancel any Modifications", "Help (F1)", "Title",
                                 "Author", "Category", "Volume", "Edition", "Copyright Date", "Pages", "ISBN",
                                 "Publisher", "Comments"}));
    // A field must also carry the name itself, besides the relation to its label.
    QCOMPARE(name(s.field(1)), QStringLiteral("Title"));
}

void ModifyTest::lockedCollectionRefusesModifyMode()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    const QByteArray before = fixture::dataFile();
    CollectionLock other;
    // The lock is taken on the session's own folder before the program opens the collection, so
    // the program finds it already held. Its owner's name, Other, must turn up in the message.
    QVERIFY(other.acquire(s.dir.path(), QStringLiteral("Other")));
    s.program.store.OpenCollection(QStringLiteral("Shelvex"));
    // The lock stands in the way of changes only: the window still opens, lists the books and
    // shows the selected one.
    s.open();
    selectTitle(s, QStringLiteral("Dune"));
    // Told once, before any typing that could only be refused at Save.
    s.boxes.expectBoxMatching(
        QStringLiteral("Shelvex"),
        QRegularExpression(QStringLiteral("^The collection in .* cannot be changed: .*Other")),
        rt::vbCritical, rt::vbOK);
    s.click(QStringLiteral("cmdModifyItem"));
    VERIFY_SCRIPT(s.boxes);
    // The view must be exactly as before the click, with the list showing, no Save button and the
    // fields locked.
    QVERIFY(!s.main->ModifyingItem);
    QVERIFY(s.list()->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdModifySave"))->isHidden());
    QVERIFY(qobject_cast<QLineEdit *>(s.field(1))->isReadOnly());
    QCOMPARE(s.fieldShown(1), QStringLiteral("Dune"));
    QCOMPARE(fixture::dataFile(), before);
}

void ModifyTest::keysGoOnInTheListWhenAnEntryEnds_data()
{
    // Each number selects a branch of the switch in the test. 4 has no case of its own and runs
    // the default branch.
    QTest::addColumn<int>("way");
    QTest::newRow("modify saved by Alt+F") << 0;
    QTest::newRow("modify cancelled by Alt+C") << 1;
    QTest::newRow("adding cancelled by Alt+C") << 2;
    QTest::newRow("find results left by Alt+A") << 3;
    // As when the rebuild follows a box (the refresh found nothing): the window gets its
    // activation back only afterwards.
    QTest::newRow("modify cancelled while the window is not active") << 4;
}

void ModifyTest::keysGoOnInTheListWhenAnEntryEnds()
{
    QFETCH(int, way);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    s.clickLine(0);
    // Looks up the focus widget at each call, because the previous key may have moved the keyboard
    // elsewhere.
    const auto alt = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier); };
    switch (way) {
    case 0:
        alt(Qt::Key_M);
        // The text is added to the title already there, giving "Dune Messiah". That still sorts
        // ahead of emma, so the checks after the switch hold for this way too.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Messiah"));
        alt(Qt::Key_F);
        break;
    case 1:
        alt(Qt::Key_M);
        alt(Qt::Key_C);
        break;
    case 2:
        // Alt+A starts adding in the all-items view, while in the find results it returns to all
        // items, as way 3 uses it.
        alt(Qt::Key_A);
        QVERIFY(s.main->AddingItem);
        alt(Qt::Key_C);
        break;
    case 3:
        findItems(s, QStringLiteral("e"));
        QCOMPARE(s.main->ListMode, 2);
        alt(Qt::Key_A);
        break;
    default: {
        alt(Qt::Key_M);
        // A second window takes the activation away, so the entry ends while the main window
        // cannot receive the keyboard. The widget lives only inside this block.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        s.button(QStringLiteral("cmdModifyCancel"))->click(); // a click would activate the window
        other.hide();
        s.main->activateWindow();
        // Waiting is needed because activation arrives through the event loop. The focus checked
        // below is settled only after it.
        QVERIFY(QTest::qWaitForWindowActive(s.main));
        break;
    }
    }
    QCOMPARE(s.main->ListMode, 1);
    QVERIFY(!s.main->ModifyingItem && !s.main->AddingItem);
    QCOMPARE(s.selectedLine(), 0);
    // The control that had the keyboard is hidden or locked now: the next key goes on in the
    // list, not into a field that can no longer be typed into or reached by Tab.
    QCOMPARE(QApplication::focusWidget(), s.list());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(s.selectedLine(), 1);
    QCOMPARE(s.fieldShown(1), QStringLiteral("emma"));
    VERIFY_SCRIPT(s.boxes);
}

// The moc output is included after this because the Q_OBJECT class is defined in a .cpp file, and
// the generated code needs the complete class above it.
RT_TEST_MAIN(ModifyTest)
#include "tst_modify.moc"
