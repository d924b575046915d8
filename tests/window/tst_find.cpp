/*
 * Searches the collection through the find dialog and checks the dialog, the results view and the
 * way back to the full list. A test scripts what to do in the dialog before it presses Find
 * Item(s), because the script runs while that click is being handled; values seen in the dialog
 * are copied out and compared afterwards. Searches are tried over single fields, across field
 * borders, with and without Comments and capitals, by mouse and by keyboard. Abandoned searches,
 * searches without a match and failed reads must leave the list as it was.
 */
#include "tests/support/Books.h"
#include "tests/window/FindSteps.h"
#include "tests/window/WindowSession.h"

#include "collection/store/DataStore.h"
#include "tests/support/FaultyFileSystem.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

using fixture::Book;
using fixture::Dune;
using fixture::Emma;
using fixture::Hobbit;
using fixture::listLines;
using fixture::Zola;
using namespace shelvex;

namespace {

// Asks Qt for the name a screen reader would announce. A widget without an accessible interface
// gives an empty string, which then fails the comparison instead of crashing the test.
QString accessibleName(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// What the dialog showed when it opened.
struct DialogState
{
    QString phrase;
    bool findEnabled = false;
    bool ignoreCase = false;
    bool includeComments = false;
    // QLineEdit also reports -1 as the selection start when nothing is selected.
    int selectionStart = -1;
    int selectedLength = 0;
};

// Copies the values out, so they can be compared after the dialog has closed.
DialogState stateOf(QDialog &d)
{
    auto *box = dialogControl<QLineEdit>(d, "txtSearchPhrase");
    // The values are matched to the members by position, so the two orders must stay the same. The
    // length is converted to int because its type can be wider and braces do not accept a
    // narrowing conversion.
    return {box->text(),
            dialogControl(d, "cmdFind")->isEnabled(),
            dialogControl<QCheckBox>(d, "chkCaseOpt")->isChecked(),
            dialogControl<QCheckBox>(d, "chkCommentOpt")->isChecked(),
            box->selectionStart(),
            int(box->selectedText().size())};
}

} // namespace

// Most tests write the same four books. By title they are listed as Dune, emma, Germinal, The
// Hobbit, whatever their order in the file, and the line numbers in the tests refer to that order.
class FindTest : public QObject
{
    Q_OBJECT
private slots:
    void firstDialogOfARun();
    void phraseIsTrimmedAsTyped_data();
    void phraseIsTrimmedAsTyped();
    void phraseTakesAtMost15Characters();
    void returnChangesNothing_data();
    void returnChangesNothing();
    void optionsAreKeptOnlyWhenFindIsPressed();
    void matches_data();
    void matches();
    void resultsView();
    void ampersandInThePhraseIsShownAsTyped();
    void keyboardOnly();
    void checkBoxAnswersAClickOnItsWrappedCaption();
    void noMatchFromTheAllItemsViewKeepsIt();
    void seeAllItemsLeavesTheResults();
    void helpOpensTheFindingTopic();
    void everyControlOfTheDialogHasItsName();
    void failedReadIsToldAndKeepsTheList();
};

// Checks what a user meets before any search: an empty phrase, Find disabled, and both options
// switched on.
void FindTest::firstDialogOfARun()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    // Filled in by the script and compared after the click. A failing QCOMPARE returns only from
    // the function it stands in, so inside the lambda it would end the lambda and let the test run
    // on.
    DialogState shown;
    qint16 topic = 0;
    QString caption, label;
    QStringList tips;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        shown = stateOf(d);
        // Read while the dialog is open, since the topic goes back to 1100 when the dialog is left
        // with Return.
        topic = s.program.gHelpTopic;
        caption = d.windowTitle();
        label = dialogControl<QLabel>(d, "lblFind")->text();
        for (const char *name :
             {"chkCommentOpt", "chkCaseOpt", "cmdFind", "cmdCancel", "cmdHelp", "txtSearchPhrase"})
            tips << dialogControl(d, name)->toolTip();
        WindowSession::look(&d, QStringLiteral("find-first"));
        // The script has to close the dialog itself, so that the click that opened it can finish.
        QTest::mouseClick(dialogControl(d, "cmdCancel"), Qt::LeftButton);
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(caption, QStringLiteral("Find Item(s)"));
    QCOMPARE(label, QStringLiteral(" \r\nEnter a word or phrase\r\n(whole or partial)\r\nto search for--"));
    QCOMPARE(shown.phrase, QString());
    QVERIFY(!shown.findEnabled);
    QVERIFY(shown.ignoreCase);
    QVERIFY(shown.includeComments);
    QCOMPARE(topic, qint16(1500));
    // In the order of the names in the loop above.
    QCOMPARE(tips,
             (QStringList{"Search the comment field also", "Capital letters don't matter?",
                          "Start searching for text shown at left", "Finished searching for now",
                          "More info about this function", "Type any word or phrase (whole or partial)"}));
}

// The phrase is trimmed after each key, not once at the end. In "the hob" the space is typed while
// it is the last character and vanishes at once, so the next letter joins on and "thehob" results.
void FindTest::phraseIsTrimmedAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("spaceAt"); // then a space typed with the caret there, -1 for none
    QTest::addColumn<QString>("shown");
    QTest::newRow("space first") << " dune" << -1 << "dune";
    QTest::newRow("space last") << "dune " << -1 << "dune";
    // A space typed at the end goes at once, before the next letter comes.
    QTest::newRow("space typed between words") << "the hob" << -1 << "thehob";
    // The caret goes to the start and three places right, and the space lands between "the" and
    // "hob". Trimming touches only the ends, so it stays.
    QTest::newRow("space put inside stays") << "thehob" << 3 << "the hob";
    QTest::newRow("spaces only") << "   " << -1 << "";
}

// Types the phrase key by key, adds a space inside it if the row asks for one, and checks that
// Find is enabled exactly when some text is left.
void FindTest::phraseIsTrimmedAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(int, spaceAt);
    QFETCH(QString, shown);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    QString text;
    // Starts as true, so the row with spaces only passes because the button was really seen
    // disabled.
    bool findEnabled = true;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        auto *box = dialogControl<QLineEdit>(d, "txtSearchPhrase");
        QTest::keyClicks(box, typed);
        if (spaceAt >= 0) {
            // Home followed by single steps puts the caret at a known place whatever the typing
            // left behind.
            QTest::keyClick(box, Qt::Key_Home);
            for (int i = 0; i < spaceAt; ++i)
                QTest::keyClick(box, Qt::Key_Right);
            QTest::keyClick(box, Qt::Key_Space);
        }
        text = box->text();
        findEnabled = dialogControl(d, "cmdFind")->isEnabled();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(text, shown);
    QCOMPARE(findEnabled, !shown.isEmpty());
}

// Types 20 letters, a to t. The first 15, a to o, are kept and the other five are ignored.
void FindTest::phraseTakesAtMost15Characters()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    QString text;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        auto *box = dialogControl<QLineEdit>(d, "txtSearchPhrase");
        QTest::keyClicks(box, QStringLiteral("abcdefghijklmnopqrst"));
        text = box->text();
        QTest::mouseClick(dialogControl(d, "cmdCancel"), Qt::LeftButton);
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(text, QStringLiteral("abcdefghijklmno"));
}

void FindTest::returnChangesNothing_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Return clicked") << false;
    QTest::newRow("Esc") << true;
}

// Leaves the dialog with a phrase typed that would have matched. Mode, list, selection, fields,
// stored search text, help topic and buttons must all be as they were before it opened.
void FindTest::returnChangesNothing()
{
    QFETCH(bool, byEsc);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    s.clickLine(1);
    const QStringList before = s.lines();
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        auto *box = dialogControl<QLineEdit>(d, "txtSearchPhrase");
        QTest::keyClicks(box, QStringLiteral("Dune"));
        if (byEsc)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(dialogControl(d, "cmdCancel"), Qt::LeftButton);
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.main->ListMode, 1);
    QCOMPARE(s.lines(), before);
    QCOMPARE(s.selectedLine(), 1);
    QCOMPARE(s.fieldShown(1), QStringLiteral("emma"));
    QCOMPARE(s.main->SearchText, QString());
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
    QVERIFY(s.button(QStringLiteral("cmdFindItems"))->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdSeeAllItems"))->isHidden());
}

// Opens the dialog three times: abandoned, confirmed, and once more to see what was kept. Only the
// search that was carried out passes its phrase and options on to the next dialog.
void FindTest::optionsAreKeptOnlyWhenFindIsPressed()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    // Changed and abandoned with Return: not kept.
    s.boxes.expectDialog(QStringLiteral("frmFind"), [](QDialog &d) {
        QTest::keyClicks(dialogControl(d, "txtSearchPhrase"), QStringLiteral("abandoned"));
        setOption(d, "chkCaseOpt", false);
        setOption(d, "chkCommentOpt", false);
        QTest::mouseClick(dialogControl(d, "cmdCancel"), Qt::LeftButton);
    });
    DialogState second, third;
    // The scripts are used in the order they were added, one for each of the two clicks below.
    // This one has to find the defaults again, not what the first typed and switched off.
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        second = stateOf(d);
        QTest::keyClicks(dialogControl(d, "txtSearchPhrase"), QStringLiteral("Herbert"));
        setOption(d, "chkCommentOpt", false);
        QTest::mouseClick(dialogControl(d, "cmdFind"), Qt::LeftButton);
    });
    s.click(QStringLiteral("cmdFindItems"));
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(second.phrase, QString());
    QVERIFY(!second.findEnabled);
    QVERIFY(second.ignoreCase);
    QVERIFY(second.includeComments);
    QCOMPARE(s.lines(), listLines({Dune}));

    // Confirmed: the next dialog shows the phrase, all selected, and the options of that search.
    s.click(QStringLiteral("cmdSeeAllItems"));
    // The full list had to be brought back first, because the results view hides the Find Item(s)
    // button.
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        third = stateOf(d);
        QTest::keyClicks(dialogControl(d, "txtSearchPhrase"), QStringLiteral("Tolkien")); // replaces it
        QTest::mouseClick(dialogControl(d, "cmdFind"), Qt::LeftButton);
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(third.phrase, QStringLiteral("Herbert"));
    QVERIFY(third.findEnabled);
    QCOMPARE(third.selectionStart, 0);
    // The length of "Herbert": the whole phrase is selected, so typing replaces it instead of
    // adding to it.
    QCOMPARE(third.selectedLength, 7);
    QVERIFY(third.ignoreCase);
    QVERIFY(!third.includeComments);
    QCOMPARE(s.main->SearchText, QStringLiteral("Tolkien"));
    QCOMPARE(s.lines(), listLines({Hobbit}));
}

// An empty list in the last column means that no book matches and the search has to say so. The
// books found are given in title order, which differs from their order in the file.
void FindTest::matches_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("includeComments");
    QTest::addColumn<QStringList>("found");
    // Hobbit and Dune are Fiction and Science Fiction; Zola has fiction only in Comments.
    QTest::newRow("fiction, capitals ignored") << "fiction" << true << false << listLines({Dune, Hobbit});
    QTest::newRow("fiction, capitals count") << "fiction" << false << false << QStringList();
    QTest::newRow("Fiction, capitals count") << "Fiction" << false << false << listLines({Dune, Hobbit});
    QTest::newRow("a word only in Comments, left out") << "French" << true << false << QStringList();
    QTest::newRow("a word only in Comments, included") << "French" << true << true << listLines({Zola});
    // Capitals count here, so "Fiction" in the categories of Dune and The Hobbit does not match;
    // the word in small letters stands only in the Comments of Zola's book.
    QTest::newRow("fiction with Comments too") << "fiction" << false << true << listLines({Zola});
    // Germinal has an l in its Title, Author and Category, and is listed once.
    QTest::newRow("in several fields, one line a book")
        << "l" << false << false << listLines({Emma, Zola, Hobbit});
}

// Runs one search per row. A match leads to the results view; without one a box is shown and the
// full list of four stays. Either way the data file must not change.
void FindTest::matches()
{
    QFETCH(QString, phrase);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, includeComments);
    QFETCH(QStringList, found);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    const QByteArray before = fixture::dataFile();
    s.open();
    // The dialog is scripted before the box, as the search starts only when the dialog has been
    // confirmed.
    expectFind(s, phrase, {ignoreCase, includeComments});
    if (found.isEmpty())
        s.boxes.expectBox(SearchResults, NoMatches, rt::vbInformation, rt::vbOK);
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    if (found.isEmpty()) {
        QCOMPARE(s.main->ListMode, 1);
        QCOMPARE(s.lines().size(), 4);
    } else {
        QCOMPARE(s.main->ListMode, 2);
        QCOMPARE(s.lines(), found);
    }
    QCOMPARE(fixture::dataFile(), before);
}

// Shows that a search runs over the record as one text, padding included, and not field by field;
// then checks all that the results view shows for a search with several matches.
void FindTest::resultsView()
{
    WindowSession s;
    // A phrase that bridges the end of one field and the start of the next: Edition "2nd" is
    // padded to its 10 characters, and Copyright Date follows without a separator.
    BookRecord bridged = fixture::record(Dune);
    // "2nd" and seven spaces fill the 10 characters, and 1965 follows directly. The phrase that
    // spans both has 14 characters and so fits the dialog's limit of 15.
    bridged.Edition = QStringLiteral("2nd");
    bridged.CopyrightDate = QStringLiteral("1965");
    // A Title filled to its 50 characters runs straight into the Author.
    BookRecord full = fixture::record({QString(46, u'x') + QStringLiteral("Alph"), "abet, Ann", "Other"});
    // 46 times x and "Alph" make exactly 50 characters, so "abet" from the Author completes the
    // word "Alphabet" across the border.
    fixture::writeDataFile(fixture::bytes(
        std::vector<BookRecord>{fixture::record(Hobbit), bridged, full, fixture::record(Emma)}));
    s.open();
    findItems(s, QStringLiteral("2nd       1965"));
    QCOMPARE(s.lines(), listLines({Dune}));
    s.click(QStringLiteral("cmdSeeAllItems"));
    findItems(s, QStringLiteral("Alphabet"));
    QCOMPARE(s.lines().size(), 1);
    // Neither field holds "Alphabet" by itself, so finding this book proves the match crossed from
    // Title to Author.
    QVERIFY(s.lines().at(0).startsWith(QStringLiteral("xxxx")));
    s.click(QStringLiteral("cmdSeeAllItems"));

    // Several matches: in sort order, the first selected and shown, counted, the phrase in
    // the caption.
    findItems(s, QStringLiteral("e"), {false, false});
    // All four books contain an "e". The title made of x sorts behind The Hobbit and is compared
    // by its start, as it is the one not taken from the fixtures.
    QCOMPARE(s.lines().size(), 4);
    QCOMPARE(s.lines().mid(0, 3), listLines({Dune, Emma, Hobbit}));
    QVERIFY(s.lines().at(3).startsWith(QStringLiteral("xxxx")));
    QCOMPARE(s.selectedLine(), 0);
    QCOMPARE(s.main->LastListIndex, qint16(0));
    QCOMPARE(s.fieldShown(1), QStringLiteral("Dune"));
    // The Edition given to Dune above, which shows that the fields come from the changed record.
    QCOMPARE(s.fieldShown(4), QStringLiteral("2nd"));
    QCOMPARE(s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text(), QStringLiteral("# Items- 4"));
    auto *frame2 = s.control<QGroupBox>(QStringLiteral("Frame2"));
    QCOMPARE(frame2->title(), QStringLiteral(" Item(s) found containing: <e> "));
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame3"))->title(),
             QStringLiteral(" Currently Selected Item "));
    // Commands that work on the books found stay available here; adding, sorting and starting
    // another search need the full list.
    for (const char *name : {"cmdQuit", "cmdSeeAllItems", "cmdPrintList", "cmdPrintItem", "cmdPrintLabel",
                             "cmdModifyItem", "cmdDeleteItem"})
        QVERIFY2(s.button(QLatin1String(name))->isVisible(), name);
    for (const char *name : {"cmdAddItem", "cmdSortBy", "cmdFindItems"})
        QVERIFY2(s.button(QLatin1String(name))->isHidden(), name);
    QVERIFY(s.list()->isVisible());
    // The results view keeps the topic of the find dialog.
    QCOMPARE(s.program.gHelpTopic, qint16(1500));
    s.look(QStringLiteral("find-results"));
    // Choosing another line shows its book.
    s.clickLine(2);
    QCOMPARE(s.fieldShown(1), QStringLiteral("The Hobbit"));
    QCOMPARE(s.main->LastListIndex, qint16(2));
}

// "R&D" in the caption: shown with its "&", no access key taken from "&Delete this Item", and
// printed with one "&" as the user typed it.
void FindTest::ampersandInThePhraseIsShownAsTyped()
{
    WindowSession s;
    const fixture::Book handbook{"R&D Handbook", "Ames, Ann", "Business"};
    fixture::writeDataFile({Hobbit, Dune, Emma, handbook});
    s.open();
    findItems(s, QStringLiteral("R&D"));
    QCOMPARE(s.lines(), listLines({handbook}));
    // caption() gives the text without access-key marks, so it can be compared directly with what
    // the user typed.
    auto *frame2 = s.control<rt::Frame>(QStringLiteral("Frame2"));
    const QString caption = QStringLiteral(" Item(s) found containing: <R&D> ");
    QCOMPARE(frame2->caption(), caption);
    // What the frame shows and announces, access-key marks resolved as Qt draws them.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(frame2);
    QVERIFY(shown);
    QCOMPARE(shown->text(QAccessible::Name), caption);

    // With the "&" of "R&D" taken as a mark, Alt+D would belong to both the frame and the Delete
    // button, and the question would not come up. It is answered No, so the book is still there to
    // be printed.
    s.expectDeleteQuestion(rt::vbNo);
    QTest::keyClick(s.main, Qt::Key_D, Qt::AltModifier);
    VERIFY_SCRIPT(s.boxes);

    s.click(QStringLiteral("cmdPrintList"));
    QCOMPARE(s.printed.count(), 1);
    const QStringList page = s.printed.last().front().lines();
    // Guards the access to the eleventh line below, which would otherwise run past the end of a
    // short page.
    QVERIFY(page.size() > 10);
    // The printed caption is indented by nine spaces; the blanks around it on screen are trimmed
    // off.
    QCOMPARE(page.at(10), QString(9, u' ') + caption.trimmed());
}

// Carries out two searches without the mouse, the first without a match because of its capitals,
// the second with one.
void FindTest::keyboardOnly()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    // Tab from the phrase to "Ignore capitalization", Space unchecks it, Enter presses Find
    // wherever the focus is.
    bool caseOption = true;
    // Starts as true so that the check box has to be seen unchecked for the test to pass.
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        // The dialog takes the keys itself, with the focus in the phrase.
        QVERIFY(QTest::qWaitFor([&d] { return QApplication::activeWindow() == &d; }));
        QCOMPARE(QApplication::focusWidget(), dialogControl(d, "txtSearchPhrase"));
        // In small letters on purpose: with capitals ignored this would find Austen, so the
        // missing match shows that the unchecked option took effect.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("austen"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        caseOption = dialogControl<QCheckBox>(d, "chkCaseOpt")->isChecked();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    s.boxes.expectBox(SearchResults, NoMatches, rt::vbInformation, rt::vbOK);
    // Alt+F is the Find Item(s) button's access key.
    QTest::keyClick(s.main, Qt::Key_F, Qt::AltModifier);
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(!caseOption);
    QCOMPARE(s.main->ListMode, 1);

    // The main window has to be active again before it is sent the next access key.
    QVERIFY(QTest::qWaitForWindowActive(s.main));
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        QVERIFY(QTest::qWaitFor([&d] { return QApplication::activeWindow() == &d; }));
        // The search was confirmed, so its option is kept even though it found nothing.
        caseOption = dialogControl<QCheckBox>(d, "chkCaseOpt")->isChecked();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Austen")); // replaces the phrase
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QTest::keyClick(s.main, Qt::Key_F, Qt::AltModifier);
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(!caseOption);
    QCOMPARE(s.lines(), listLines({Emma}));
    QCOMPARE(s.main->SearchText, QStringLiteral("Austen"));
    // The results have the focus: the arrow keys move through them.
    QVERIFY(QTest::qWaitForWindowActive(s.main));
    // The focus has to be on the list itself and not on the button that started the search.
    QCOMPARE(QApplication::focusWidget(), s.list());
}

// The caption wraps onto two lines, and a click on the second has to switch the option just like
// one on the box.
void FindTest::checkBoxAnswersAClickOnItsWrappedCaption()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    // Both start with the opposite of what is expected, so the checks at the end depend on the
    // script having set them.
    bool before = false, after = true;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        auto *box = dialogControl<QCheckBox>(d, "chkCommentOpt");
        before = box->isChecked();
        // The second line of "Include `Comments' field in the search", far from the box.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 20, box->height() - 4));
        after = box->isChecked();
        d.reject();
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(before);
    QVERIFY(!after);
}

// A search without a match gives up nothing: the full list stays with its order, its selected line
// and its caption.
void FindTest::noMatchFromTheAllItemsViewKeepsIt()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    s.clickLine(2);
    const QStringList before = s.lines();
    expectFind(s, QStringLiteral("nowhere"));
    s.boxes.expectBox(SearchResults, NoMatches, rt::vbInformation, rt::vbOK);
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.main->ListMode, 1);
    QCOMPARE(s.lines(), before);
    QCOMPARE(s.selectedLine(), 2);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Germinal"));
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QStringLiteral(" List of All Items "));
    // A search that was carried out leaves the topic at 1500, even without a match; leaving the
    // dialog with Return puts it back to 1100.
    QCOMPARE(s.program.gHelpTopic, qint16(1500));
}

// Goes from the results back to the full list by access key, and checks that the two buttons that
// replace each other have changed places again.
void FindTest::seeAllItemsLeavesTheResults()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    findItems(s, QStringLiteral("Dune"));
    QCOMPARE(s.lines().size(), 1);
    // Alt+A is See All Items' access key.
    QTest::keyClick(s.main, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(s.main->ListMode, 1);
    QCOMPARE(s.lines().size(), 4);
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QStringLiteral(" List of All Items "));
    QVERIFY(s.button(QStringLiteral("cmdFindItems"))->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdSeeAllItems"))->isHidden());
}

// The manual opens from inside the find dialog, so its script runs while the first is still
// waiting in its click on Help. The click on Return comes after the manual has closed.
void FindTest::helpOpensTheFindingTopic()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    qint16 topicInManual = 0;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        QTest::mouseClick(dialogControl(d, "cmdHelp"), Qt::LeftButton);
        QTest::mouseClick(dialogControl(d, "cmdCancel"), Qt::LeftButton);
    });
    s.boxes.expectDialog(QStringLiteral("frmManual"), [&](QDialog &m) {
        // Read while the manual is open, since this is the topic it was opened with.
        topicInManual = s.program.gHelpTopic;
        m.reject();
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(topicInManual, qint16(1500));
}

// Collects the names in the order of the list and compares them in one go, so a control without a
// name shows up as an empty entry.
void FindTest::everyControlOfTheDialogHasItsName()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    QStringList names;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        for (const char *name : {"lblFind", "txtSearchPhrase", "Frame2", "chkCaseOpt", "chkCommentOpt",
                                 "cmdFind", "cmdHelp", "cmdCancel"})
            names << accessibleName(dialogControl(d, name)).simplified();
        d.reject();
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    const QString label = QStringLiteral("Enter a word or phrase (whole or partial) to search for--");
    // The label's text comes twice: the phrase box has no caption of its own and is announced by
    // the text of its label.
    QCOMPARE(names, (QStringList{label, label, "Search Options", "Ignore capitalization",
                                 "Include `Comments' field in the search", "Find", "Help", "Return"}));
}

// A read error during a search has to be reported with the name of the file and must not be taken
// for a search without matches. Dune would be found if the read succeeded, so the unchanged list
// shows that the failed search was dropped.
void FindTest::failedReadIsToldAndKeepsTheList()
{
    // Outlives the session that uses it, because it is declared first.
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();
    const QStringList before = s.lines();
    // Set only after the window has read the file for its list; set earlier, it would hit the
    // opening and not the search.
    disk.failCall(FaultyFileSystem::Op::Read, 1, EIO);
    expectFind(s, QStringLiteral("Dune"));
    // The 16 is the value of vbCritical, so the box carries the error icon.
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(QStringLiteral("Shelvex\\.Dat")),
                              16, rt::vbOK);
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.main->ListMode, 1);
    QCOMPARE(s.lines(), before);
}

RT_TEST_MAIN(FindTest)
#include "tst_find.moc"
