// Enter as a keyboard user meets it in every window of Shelvex: on a focused button it presses
// that button; on any other control it presses the window's Default button, where it has one.

#include "collection/help/frmManual.h"
#include "collection/help/frmNewUser.h"
#include "collection/printing/frmPrintLabel.h"
#include "collection/window/frmFind.h"
#include "collection/window/frmTitlePage.h"
#include "runtime/Printer.h"
#include "tests/window/FindSteps.h"
#include "tests/window/WindowSession.h"

#include <memory>

using namespace shelvex;
using fixture::Dune;
using fixture::Emma;
using fixture::Hobbit;
using fixture::Zola;

namespace {

enum class Window {
    MainAllItems,
    MainAdd,
    MainModify,
    MainFindResults,
    Find,
    FindNoPhrase,
    Label,
    Manual,
    TitlePage,
    NewUser
};

// Waits until a dialog shown by the scripting point has the keyboard.
bool hasKeyboard(QDialog &d)
{
    return QTest::qWaitFor([&d] { return QApplication::activeWindow() == &d; });
}

void showActive(QWidget *window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

Q_DECLARE_METATYPE(Window)

class KeysTest : public QObject
{
    Q_OBJECT
private slots:
    void enterPressesTheFocusedButtonElseTheDefault_data();
    void enterPressesTheFocusedButtonElseTheDefault();
    void enterOnAButtonDoesWhatThatButtonDoes();
    void altWithALetterNoButtonTakesTypesNothing();
};

void KeysTest::enterPressesTheFocusedButtonElseTheDefault_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("others"); // what Enter on a control that is no button presses, "" none
    QTest::addColumn<int>("buttons");    // buttons that can hold the focus in that state
    QTest::newRow("main window, all items") << Window::MainAllItems << QString() << 10;
    QTest::newRow("main window, adding") << Window::MainAdd << QString() << 2;
    QTest::newRow("main window, modifying") << Window::MainModify << QString() << 2;
    QTest::newRow("main window, find results") << Window::MainFindResults << QString() << 8;
    QTest::newRow("find dialog") << Window::Find << QStringLiteral("cmdFind") << 3;
    // Find, the Default button, is disabled without a phrase: Enter there does nothing at all.
    QTest::newRow("find dialog, no phrase") << Window::FindNoPhrase << QString() << 2;
    QTest::newRow("label dialog") << Window::Label << QStringLiteral("cmdPrintLabel") << 3;
    QTest::newRow("help window") << Window::Manual << QString() << 2;
    QTest::newRow("title screen") << Window::TitlePage << QString() << 1;
    QTest::newRow("new-user overview") << Window::NewUser << QStringLiteral("cmdContinue") << 1;
}

void KeysTest::enterPressesTheFocusedButtonElseTheDefault()
{
    QFETCH(Window, window);
    QFETCH(QString, others);
    QFETCH(int, buttons);

    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.program.gHelpTopic = 1100;
    std::unique_ptr<QWidget> own; // a window made here rather than by the main window
    FindDialogState held;
    QWidget *w = nullptr;
    switch (window) {
    case Window::MainAllItems:
    case Window::MainAdd:
    case Window::MainModify:
    case Window::MainFindResults:
        w = s.open();
        if (window == Window::MainAdd)
            s.click(QStringLiteral("cmdAddItem"));
        else if (window == Window::MainModify)
            s.click(QStringLiteral("cmdModifyItem"));
        else if (window == Window::MainFindResults)
            findItems(s, QStringLiteral("Fiction"));
        VERIFY_SCRIPT(s.boxes);
        break;
    case Window::Find:
    case Window::FindNoPhrase:
        own = std::make_unique<frmFind>(s.program, held, nullptr);
        w = own.get();
        break;
    case Window::Label:
        own =
            std::make_unique<frmPrintLabel>(s.program, Hobbit.title, Hobbit.author, Hobbit.category, nullptr);
        w = own.get();
        break;
    case Window::Manual:
        own = std::make_unique<frmManual>(s.program, nullptr);
        w = own.get();
        break;
    case Window::TitlePage:
        own = std::make_unique<frmTitlePage>(s.program);
        w = own.get();
        break;
    case Window::NewUser:
        own = std::make_unique<frmNewUser>(s.program, nullptr);
        w = own.get();
        break;
    }
    showActive(w);
    if (window == Window::Find)
        QTest::keyClicks(w->findChild<QWidget *>(QStringLiteral("txtSearchPhrase")),
                         QStringLiteral("tolkien"));
    int buttonsMet = 0;
    const QStringList failures = testenv::enterOnEveryControl(w, others, buttonsMet);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(buttonsMet, buttons);
}

// The mistakes a user met: Enter on Help searched, Enter on Finished printed another label, and
// Enter on the help window's Print did nothing.
void KeysTest::enterOnAButtonDoesWhatThatButtonDoes()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola});
    s.open();

    // The find dialog: Tab to Help, Enter opens the manual; no search runs.
    bool helpShown = false;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        QVERIFY(hasKeyboard(d));
        QTest::keyClicks(dialogControl(d, "txtSearchPhrase"), QStringLiteral("tolkien"));
        s.boxes.expectDialog(QStringLiteral("frmManual"), [&](QDialog &manual) {
            helpShown = true;
            QVERIFY(hasKeyboard(manual));
            // And in the manual, Enter on the focused Print prints the topic.
            const int ended = s.printed.count();
            dialogControl(manual, "cmdPrintHelp")->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(s.printed.count(), ended + 1);
            QTest::keyClick(&manual, Qt::Key_Escape);
        });
        dialogControl(d, "cmdHelp")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(d.isVisible()); // still searching: Find was not pressed
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(helpShown);
    QCOMPARE(s.main->ListMode, 1);
    QCOMPARE(s.lines().size(), 4);

    // The label dialog: Enter on Help opens the manual, Enter on Finished closes; one label.
    QVERIFY(QTest::qWaitForWindowActive(s.main));
    int labels = 0;
    s.boxes.expectDialog(QStringLiteral("frmPrintLabel"), [&](QDialog &d) {
        QVERIFY(hasKeyboard(d));
        const int ended = s.printed.count();
        QTest::keyClick(dialogControl(d, "txtPrintLabel(1)"), Qt::Key_Return); // the Default: prints
        s.boxes.expectDialog(QStringLiteral("frmManual"), [](QDialog &manual) { manual.reject(); });
        dialogControl(d, "cmdHelp")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(hasKeyboard(d));
        dialogControl(d, "cmdCancel")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        labels = s.printed.count() - ended;
        QVERIFY(!d.isVisible());
    });
    s.click(QStringLiteral("cmdPrintLabel"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(labels, 1);
}

// Alt with a letter that no enabled button takes: Qt on X11 typed the letter into the focused
// box, where in modify mode it counted as the first edit, and a second Alt+F saved it.
void KeysTest::altWithALetterNoButtonTakesTypesNothing()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zola}); // enough books for Find
    s.open();
    s.click(QStringLiteral("cmdModifyItem"));
    QVERIFY(s.main->ModifyingItem);
    const QString title = s.fieldShown(1);
    s.clickInto(s.field(1));
    for (const Qt::Key letter : {Qt::Key_F, Qt::Key_Z, Qt::Key_F}) // Find is hidden; Z is nobody's
        QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
    QCOMPARE(s.fieldShown(1), title);
    QVERIFY(!s.button(QStringLiteral("cmdModifySave"))->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("s"));
    QCOMPARE(s.fieldShown(1), title + QStringLiteral("s")); // typing still types
    s.click(QStringLiteral("cmdModifyCancel"));

    // The find dialog with no phrase yet: Alt+F is its disabled Find's, and types no "f".
    QString phrase = QStringLiteral("unset");
    bool findEnabled = true;
    s.boxes.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        QVERIFY(hasKeyboard(d));
        QTest::keyClick(dialogControl(d, "txtSearchPhrase"), Qt::Key_F, Qt::AltModifier);
        phrase = qobject_cast<QLineEdit *>(dialogControl(d, "txtSearchPhrase"))->text();
        findEnabled = dialogControl(d, "cmdFind")->isEnabled();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    s.click(QStringLiteral("cmdFindItems"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(phrase, QString());
    QVERIFY(!findEnabled);
}

RT_TEST_MAIN(KeysTest)
#include "tst_keys.moc"
