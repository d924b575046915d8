/*
 * Drives the label printing dialog with simulated clicks and key presses and checks its texts,
 * layout, focus order, printouts and help topic. Most tests build a Program, which holds the
 * program state and captures what is printed, and pass a lambda to its open(); that runs the
 * dialog modally and calls the lambda once the window is active. Each such lambda ends by closing
 * the dialog, and only then does open() return, so checks on what the dialog leaves behind stand
 * after the call. The layout and screen reader tests construct the dialog without showing it.
 */
#include "collection/basShelvex.h"
#include "collection/printing/frmPrintLabel.h"
#include "runtime/Controls.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "runtime/Units.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace shelvex;

namespace {

// The search is recursive, so controls inside Frame1 are found from the dialog too. A missing
// control ends the whole test program through qFatal, which is why callers use the result without
// a null check. With T left out, any widget of that name matches, which is enough for reading a
// geometry.
template <typename T = QWidget> T *child(QWidget &window, const QString &name)
{
    T *w = window.findChild<T *>(name);
    if (!w)
        qFatal("%s has no control %s", qPrintable(window.objectName()), qPrintable(name));
    return w;
}

// The boxes are numbered from 1, from top to bottom: title, author, category, owner. box(d, 2)
// looks up "txtPrintLabel(2)", brackets included.
QLineEdit *box(QWidget &dialog, int i)
{
    return child<QLineEdit>(dialog, QStringLiteral("txtPrintLabel(%1)").arg(i));
}

// Returns the runtime's own button class because loadOffersTheDefaults also reads picture(); other
// callers keep it as a plain QPushButton.
rt::CommandButton *button(QWidget &dialog, const char *name)
{
    return child<rt::CommandButton>(dialog, QString::fromLatin1(name));
}

QStringList boxTexts(QWidget &dialog)
{
    QStringList texts;
    for (int i = 1; i <= 4; ++i)
        texts << box(dialog, i)->text();
    return texts;
}

// 48 characters long, so the 25-character cut falls inside a word: "The Fellowship of the " takes
// 22 and "Rin" fills the rest.
const QString LongTitle = QStringLiteral("The Fellowship of the Ring, Being the First Part");

class Program
{
public:
    Program()
    {
        program.gLineBreak = QStringLiteral("\r\n");
        program.gOwnerName = QStringLiteral("Test Owner");
        // The topic before the dialog opens. It differs from the dialog's own 1600, so a test can
        // see both the change on opening and the return to 1100 on closing.
        program.gHelpTopic = 1100;
    }
    // Opens the dialog modally, as the main window does, and runs `act` while it is shown.
    // Returns false when the dialog was left open or anything unexpected came up.
    void open(std::function<void(frmPrintLabel &)> act, const QString &title = LongTitle)
    {
        // The handler has to be queued before execModal, which does not return until the dialog is
        // closed. For the same reason the handler may capture act by reference.
        rt::ModalScript script;
        script.expectDialog(QStringLiteral("frmPrintLabel"), [&](QDialog &dialog) {
            // Focus and key handling need an active window. If it never becomes active, QVERIFY
            // leaves this handler and act is not run; a failed check inside act likewise leaves
            // the lambda alone, not the test function.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            act(static_cast<frmPrintLabel &>(dialog));
        });
        // The author has 26 characters, one more than a box takes, so the default loses just the
        // final "l".
        frmPrintLabel label(program, title, QStringLiteral("Tolkien, John Ronald Reuel"),
                            QStringLiteral("Fiction"), nullptr);
        rt::execModal(label);
        VERIFY_SCRIPT(script);
    }
    // The lines of the label printed last.
    QStringList printedLabel() const
    {
        // A label has to fit on one page. Any other page count gives a single marker line in place
        // of the label, so a failed comparison shows the reason.
        if (printed.last().size() != 1)
            return {QStringLiteral("not one page")};
        return printed.last().front().lines();
    }
    basShelvex program;
    rt::PrintCapture printed;
};

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Each test makes its own Program, so an owner name or help topic changed
// in one does not reach the next.
class LabelDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void loadOffersTheDefaults();
    void controlsStandWhereTheLayoutPutsThem_data();
    void controlsStandWhereTheLayoutPutsThem();
    void everyControlHasANameForScreenReaders();
    void defaultTextFollowsTheEdits();
    void ownerBoxCannotBeEditedNorReachedWithTab();
    void aLongOwnerNameIsKeptWhole();
    void printingPrintsTheBoxesAndOffersAnotherPrint();
    void enterPrints();
    void closing_data();
    void closing();
    void helpOpensPrintingOptionsAndReturnsThere();
};

void LabelDialogTest::loadOffersTheDefaults()
{
    Program p;
    p.open([&](frmPrintLabel &d) {
        // QCOMPARE wants the same type on both sides, hence the qint16 around the number.
        QCOMPARE(p.program.gHelpTopic, qint16(1600));
        QCOMPARE(d.windowTitle(), QStringLiteral("Print a Label"));
        // Title and author cut to 25 characters; the category as shown; the owner's name.
        QCOMPARE(boxTexts(d), (QStringList{"The Fellowship of the Rin", "Tolkien, John Ronald Reue",
                                           "Fiction", "Test Owner"}));
        // Nothing has been edited yet, so there is nothing for Default Text to restore.
        QVERIFY(!button(d, "cmdDefaultText")->isEnabled());
        QCOMPARE(button(d, "cmdPrintLabel")->text(), QStringLiteral("&Print"));
        QCOMPARE(button(d, "cmdPrintLabel")->toolTip(),
                 QStringLiteral("Position the top of the label to the printhead"));
        QCOMPARE(button(d, "cmdCancel")->text(), QStringLiteral("&Return"));
        QCOMPARE(button(d, "cmdCancel")->toolTip(), QStringLiteral("Forget printing"));
        QCOMPARE(button(d, "cmdHelp")->text(), QStringLiteral("&Help"));
        QCOMPARE(button(d, "cmdDefaultText")->text(), QStringLiteral("&Default Text"));
        // The default button is the one Enter presses from a text box; enterPrints relies on this.
        QVERIFY(button(d, "cmdPrintLabel")->isDefault());
        for (const char *name : {"cmdPrintLabel", "cmdHelp", "cmdCancel"})
            QVERIFY2(!button(d, name)->picture().isNull(), name); // a picture above the caption
        // Stops before box 4, whose owner name may be longer than 25 characters.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(box(d, i)->maxLength(), 25);
        QCOMPARE(child<QLabel>(d, "lblPropertyOf")->text(), QStringLiteral("Property of--"));
        QCOMPARE(child<QLabel>(d, "lblPrintLabel")->text(),
                 QStringLiteral("You may edit the lines below if you wish..."));
        QCOMPARE(child<QGroupBox>(d, "Frame1")->title(), QStringLiteral(" 1x3\" Address Label "));
        // Saves a picture of the dialog for viewing when the variable names an existing folder. It
        // has to happen before Escape closes the dialog.
        if (const QString look = qEnvironmentVariable("PRINTOUT_LOOK_DIR"); !look.isEmpty())
            d.grab().save(look + QStringLiteral("/frmPrintLabel.png"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    // A short title is offered unchanged.
    p.open(
        [&](frmPrintLabel &d) {
            QCOMPARE(box(d, 1)->text(), QStringLiteral("Dune"));
            QCOMPARE(d.DefaultLine(1), QStringLiteral("Dune"));
            d.cmdCancel_click();
        },
        QStringLiteral("Dune"));
}

// A twip is 1/1440 inch. Positions count from the parent: txtPrintLabel(1) at (210, 315) inside
// Frame1 at (210, 525) stands at (420, 840) in the dialog.
void LabelDialogTest::controlsStandWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips"); // in its parent: the dialog, or Frame1 for what is inside it
    QTest::newRow("lblPrintLabel") << "lblPrintLabel" << QRect(525, 105, 3690, 225);
    QTest::newRow("Frame1") << "Frame1" << QRect(210, 525, 2745, 2430);
    QTest::newRow("txtPrintLabel(1)") << "txtPrintLabel(1)" << QRect(210, 315, 2325, 330);
    QTest::newRow("txtPrintLabel(2)") << "txtPrintLabel(2)" << QRect(210, 735, 2325, 330);
    QTest::newRow("txtPrintLabel(3)") << "txtPrintLabel(3)" << QRect(210, 1155, 2325, 330);
    QTest::newRow("lblPropertyOf") << "lblPropertyOf" << QRect(210, 1575, 1275, 225);
    QTest::newRow("txtPrintLabel(4)") << "txtPrintLabel(4)" << QRect(210, 1890, 2325, 330);
    QTest::newRow("cmdPrintLabel") << "cmdPrintLabel" << QRect(3150, 630, 1170, 750);
    QTest::newRow("cmdHelp") << "cmdHelp" << QRect(3150, 1680, 1170, 750);
    QTest::newRow("cmdCancel") << "cmdCancel" << QRect(3150, 2730, 1170, 750);
    // Its lower edge is at 3150 + 330 = 3480 twips, level with that of cmdCancel at 2730 + 750, so
    // testing this one button against the dialog's rectangle also settles the height needed for
    // the other.
    QTest::newRow("cmdDefaultText") << "cmdDefaultText" << QRect(840, 3150, 1485, 330);
}

void LabelDialogTest::controlsStandWhereTheLayoutPutsThem()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    Program p;
    // The dialog is never shown here, so the controls must have their places as soon as it is
    // constructed.
    frmPrintLabel d(p.program, LongTitle, QString(), QString(), nullptr);
    // The expected rectangle goes through rt::twipsRect, so the table can stay in twips while
    // geometry() is in pixels.
    QCOMPARE(child(d, name)->geometry(), rt::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    // The whole dialog shows: its lowest control stands inside it.
    QVERIFY(d.rect().contains(child(d, QStringLiteral("cmdDefaultText"))->geometry()));
}

void LabelDialogTest::everyControlHasANameForScreenReaders()
{
    Program p;
    frmPrintLabel d(p.program, LongTitle, QString(), QString(), nullptr);
    QStringList names;
    // findChildren goes down through Frame1 as well, so the boxes inside it are included.
    for (QWidget *w : d.findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w)) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            names << w->accessibleName();
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            QVERIFY2(!b->text().isEmpty(), qPrintable(w->objectName())); // announced by its caption
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            // A label is read out by its own text; a separate accessible name would replace that
            // text, so it has to stay empty.
            QVERIFY2(!l->text().isEmpty() && l->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    }
    // Guards against a loop that found no boxes and so checked nothing. In the set below, two
    // boxes sharing a name would leave 3 entries instead of 4.
    QCOMPARE(names.size(), 4);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 4); // each box its own name
}

void LabelDialogTest::defaultTextFollowsTheEdits()
{
    Program p;
    p.open([&](frmPrintLabel &d) {
        QPushButton *defaultText = button(d, "cmdDefaultText");
        QLineEdit *title = box(d, 1);
        QTest::mouseClick(title, Qt::LeftButton);
        // The click puts the cursor wherever it lands in the text, so End is needed before
        // Backspace can remove the last letter.
        QTest::keyClick(title, Qt::Key_End);
        QTest::keyClick(title, Qt::Key_Backspace);
        QVERIFY2(defaultText->isEnabled(), "an edit enables Default Text");
        // The box was full at 25 characters, so the Backspace above also makes room. The text goes
        // from "...Rin" to "...Ri", then "...RiN", and below back to "...Rin"; only the last
        // equals the default.
        QTest::keyClicks(title, QStringLiteral("N"));
        QVERIFY2(defaultText->isEnabled(), "another letter case is another text");
        QTest::keyClick(title, Qt::Key_Backspace);
        QTest::keyClicks(title, QStringLiteral("n"));
        QVERIFY2(!defaultText->isEnabled(), "edited back to exactly the default");

        // Two boxes edited; one put back still leaves the other.
        QTest::keyClicks(title, QStringLiteral("!"));
        QTest::mouseClick(box(d, 3), Qt::LeftButton);
        box(d, 3)->selectAll();
        // An emptied box counts as edited, since "" differs from the default "Fiction".
        QTest::keyClick(box(d, 3), Qt::Key_Delete);
        QCOMPARE(box(d, 3)->text(), QString());
        QTest::keyClick(title, Qt::Key_Backspace);
        QVERIFY(defaultText->isEnabled());

        // One press puts all four boxes back, whichever were edited, and so disables the button
        // again.
        QTest::mouseClick(defaultText, Qt::LeftButton);
        QCOMPARE(boxTexts(d),
                 (QStringList{d.DefaultLine(1), d.DefaultLine(2), d.DefaultLine(3), d.DefaultLine(4)}));
        QVERIFY(!defaultText->isEnabled());
        d.cmdCancel_click();
    });
}

void LabelDialogTest::ownerBoxCannotBeEditedNorReachedWithTab()
{
    Program p;
    p.open([&](frmPrintLabel &d) {
        QLineEdit *owner = box(d, 4);
        QVERIFY(owner->isReadOnly());
        QCOMPARE(owner->palette().color(QPalette::Base), rt::bgr(0x808080));
        // An arrow instead of the text cursor shows that the box takes no typing.
        QCOMPARE(owner->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(owner, Qt::LeftButton);
        // The keys go straight to the box whether or not the click gave it focus, so it is the
        // read-only state that keeps the text.
        QTest::keyClicks(owner, QStringLiteral("Someone Else"));
        QCOMPARE(owner->text(), QStringLiteral("Test Owner"));
        // Tab goes round every control that takes it, never into the owner's box.
        box(d, 1)->setFocus();
        QStringList visited;
        // Six controls take Tab, so eight rounds go past the last one and also cover the step back
        // to the start.
        for (int i = 0; i < 8; ++i) {
            // The name is noted before Tab is pressed, so the list begins with box 1, where the
            // focus was set.
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY2(!visited.contains(QStringLiteral("txtPrintLabel(4)")), qPrintable(visited.join(u' ')));
        // cmdDefaultText is missing from the round because it is disabled while no box is edited,
        // and Tab skips disabled controls.
        QCOMPARE(visited.mid(0, 6), (QStringList{"txtPrintLabel(1)", "txtPrintLabel(2)", "txtPrintLabel(3)",
                                                 "cmdPrintLabel", "cmdHelp", "cmdCancel"}));
        d.cmdCancel_click();
    });
}

void LabelDialogTest::aLongOwnerNameIsKeptWhole()
{
    // The 25-character limit is on typing; the owner's name is set, not typed.
    Program p;
    // 37 characters, well over 25. It has to be set before open(), where the dialog is constructed
    // and takes its defaults.
    p.program.gOwnerName = QStringLiteral("Springfield Elementary School Library");
    p.open([&](frmPrintLabel &d) {
        QCOMPARE(box(d, 4)->text(), p.program.gOwnerName);
        // QLineEdit leaves the cursor at the end after setText, which would scroll a long name to
        // its last part.
        QCOMPARE(box(d, 4)->cursorPosition(), 0); // the box shows the name's start
        QPushButton *defaultText = button(d, "cmdDefaultText");
        QTest::mouseClick(box(d, 1), Qt::LeftButton);
        QTest::keyClick(box(d, 1), Qt::Key_End);
        QTest::keyClick(box(d, 1), Qt::Key_Backspace);
        QVERIFY(defaultText->isEnabled());
        QTest::keyClicks(box(d, 1), QStringLiteral("n"));
        // The owner's box takes part in the comparison too. If its text and its default were cut
        // differently, the button would stay enabled although the title is back.
        QVERIFY2(!defaultText->isEnabled(), "every box holds its default again");
        QTest::mouseClick(button(d, "cmdPrintLabel"), Qt::LeftButton);
        QCOMPARE(p.printedLabel().at(4), QStringLiteral("  Springfield Elementary School Library"));
        d.cmdCancel_click();
    });
}

void LabelDialogTest::printingPrintsTheBoxesAndOffersAnotherPrint()
{
    Program p;
    p.open([&](frmPrintLabel &d) {
        // Tests compare against the count before the click, so they measure what that click added.
        const int ended = p.printed.count();
        box(d, 2)->clear(); // an emptied box still prints its line
        QTest::mouseClick(button(d, "cmdPrintLabel"), Qt::LeftButton);
        QCOMPARE(p.printed.count(), ended + 1);
        const QStringList first = p.printedLabel();
        QCOMPARE(first, (QStringList{"  The Fellowship of the Rin", "  ", "  Fiction", "  Property of--",
                                     "  Test Owner"}));
        QVERIFY(d.isVisible()); // the dialog stays for another print
        QCOMPARE(button(d, "cmdPrintLabel")->text(), QStringLiteral("&Print Again"));
        QCOMPARE(button(d, "cmdCancel")->text(), QStringLiteral("&Finished"));
        QCOMPARE(button(d, "cmdCancel")->toolTip(), QStringLiteral("No more printing"));
        // Printing must not put back the caller's topic; that happens when the dialog closes.
        QCOMPARE(p.program.gHelpTopic, qint16(1600));

        // Nothing edited in between: the same label again, as its own document.
        QTest::mouseClick(button(d, "cmdPrintLabel"), Qt::LeftButton);
        QCOMPARE(p.printed.count(), ended + 2);
        QCOMPARE(p.printedLabel(), first);
        // An edit shows in the next print.
        QTest::mouseClick(box(d, 3), Qt::LeftButton);
        // The click lands in the middle of the box, to the right of the short text, so typing goes
        // on after "Fiction". The result has 16 characters and fits the limit of 25.
        QTest::keyClicks(box(d, 3), QStringLiteral(", Fantasy"));
        QTest::mouseClick(button(d, "cmdPrintLabel"), Qt::LeftButton);
        QCOMPARE(p.printedLabel().at(2), QStringLiteral("  Fiction, Fantasy"));
        QTest::mouseClick(button(d, "cmdCancel"), Qt::LeftButton);
    });
    QCOMPARE(p.program.gHelpTopic, qint16(1100));
}

void LabelDialogTest::enterPrints()
{
    Program p;
    p.open([&](frmPrintLabel &d) {
        const int ended = p.printed.count();
        QTest::mouseClick(box(d, 1), Qt::LeftButton);
        // Enter in a text box reaches the dialog's default button. The count must rise by exactly
        // one, so a key handled twice would show.
        QTest::keyClick(box(d, 1), Qt::Key_Return);
        QCOMPARE(p.printed.count(), ended + 1);
        QCOMPARE(p.printedLabel().first(), QStringLiteral("  The Fellowship of the Rin"));
        d.cmdCancel_click();
    });
}

void LabelDialogTest::closing_data()
{
    // closing() compares this value, not the row's name. "Finished" has no branch of its own there
    // and takes the final else.
    QTest::addColumn<QString>("how");
    QTest::newRow("Return") << "Return";
    QTest::newRow("Alt+R") << "Alt+R";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Finished, after printing") << "Finished";
}

void LabelDialogTest::closing()
{
    QFETCH(QString, how);
    Program p;
    // Stays false if the lambda is never reached, so the check after open() fails then as well.
    bool closed = false;
    p.open([&](frmPrintLabel &d) {
        if (how == QLatin1String("Return")) {
            QTest::mouseClick(button(d, "cmdCancel"), Qt::LeftButton);
        } else if (how == QLatin1String("Alt+R")) {
            // The letter comes from the caption "&Return". It works before printing only, as a
            // print changes the caption to "&Finished".
            QTest::keyClick(box(d, 1), Qt::Key_R, Qt::AltModifier);
        } else if (how == QLatin1String("Esc")) {
            QTest::keyClick(box(d, 1), Qt::Key_Escape);
        } else {
            QTest::mouseClick(button(d, "cmdPrintLabel"), Qt::LeftButton);
            QCOMPARE(p.program.gHelpTopic, qint16(1600));
            QTest::mouseClick(button(d, "cmdCancel"), Qt::LeftButton);
        }
        // Read inside the lambda, while the dialog object still exists; open() destroys it before
        // returning.
        closed = !d.isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(p.program.gHelpTopic, qint16(1100));
}

void LabelDialogTest::helpOpensPrintingOptionsAndReturnsThere()
{
    Program p;
    QString topicShown;
    p.open([&](frmPrintLabel &d) {
        // Help opens a second modal dialog while the first is running, so its handler is added to
        // the script that open() already has in use.
        rt::ModalScript *outer = rt::ModalScript::current();
        outer->expectDialog(QStringLiteral("frmManual"), [&](QDialog &manual) {
            // The topic is read before the index is changed below; afterwards the box would show
            // the browsed topic instead of the one Help opened at.
            topicShown = child<QComboBox>(manual, "comboHelpIndex")->currentText();
            // Browsing another topic and returning leaves the topic of the dialog.
            child<QComboBox>(manual, "comboHelpIndex")->setCurrentIndex(0);
            QTest::mouseClick(child<QPushButton>(manual, "cmdReturn"), Qt::LeftButton);
        });
        // Does not return until the manual is closed, so the handler above has to be queued first.
        QTest::mouseClick(button(d, "cmdHelp"), Qt::LeftButton);
        QCOMPARE(p.program.gHelpTopic, qint16(1600));
        QVERIFY(d.isVisible());
        d.cmdCancel_click();
    });
    QCOMPARE(topicShown, QStringLiteral("Printing Options"));
    QCOMPARE(p.program.gHelpTopic, qint16(1100));
}

RT_TEST_MAIN(LabelDialogTest)
#include "tst_labeldialog.moc"
