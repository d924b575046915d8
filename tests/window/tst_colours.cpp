// The colours Shelvex's windows are drawn in, read from grabs of the windows as the user sees
// them: text, list and combo boxes white unless they have a colour of their own, enabled or
// disabled, whatever the desktop's theme; frames, labels and check boxes on their window's grey;
// every colour a window's design gives as it gives it.

#include "collection/help/frmManual.h"
#include "collection/printing/frmPrintLabel.h"
#include "collection/window/frmFind.h"
#include "runtime/Units.h"
#include "tests/support/TestControls.h"
#include "tests/window/WindowSession.h"

#include <memory>
#include <optional>

using namespace shelvex;
using namespace rt::colour;
using fixture::Dune;
using fixture::Emma;
using fixture::Hobbit;

namespace {

enum class Window { Main, MainEmpty, Find, Label, Manual };

struct Case
{
    Window window;
    const char *windowName;
    const char *control;
    quint32 colour; // 0x00BBGGRR
};

// Each box of the windows and a few of their other controls, with the colour they show.
constexpr Case Cases[] = {
    {Window::Main, "main window", "lstBox", White},
    {Window::MainEmpty, "main window, no books", "lstBox", White}, // disabled by the view
    {Window::Main, "main window", "txtField(1)", Cyan},
    {Window::Main, "main window", "txtField(9)", Cyan},
    {Window::Main, "main window", "comboCategory", Cyan},
    {Window::Main, "main window", "txtTotalItems", Grey},
    {Window::Main, "main window", "lblUser", Blue},
    {Window::Main, "main window", "Frame3", LightGrey},
    {Window::Main, "main window", "lblTextField(1)", LightGrey},
    {Window::Find, "find dialog", "txtSearchPhrase", White},
    {Window::Find, "find dialog", "Frame2", LightGrey},
    {Window::Find, "find dialog", "chkCaseOpt", LightGrey},
    {Window::Label, "label dialog", "txtPrintLabel(1)", White},
    {Window::Label, "label dialog", "txtPrintLabel(2)", White},
    {Window::Label, "label dialog", "txtPrintLabel(3)", White},
    {Window::Label, "label dialog", "txtPrintLabel(4)", Grey},
    {Window::Label, "label dialog", "Frame1", LightGrey},
    {Window::Manual, "help window", "txtManual", White},
};

// One of Shelvex's windows, shown and active.
class OpenWindow
{
public:
    explicit OpenWindow(Window window)
    {
        if (window != Window::MainEmpty)
            fixture::writeDataFile({Hobbit, Dune, Emma});
        session.program.gHelpTopic = 1100;
        QWidget *w = nullptr;
        switch (window) {
        case Window::Main:
        case Window::MainEmpty:
            w = session.open();
            break;
        case Window::Find:
            own = std::make_unique<frmFind>(session.program, held, nullptr);
            break;
        case Window::Label:
            own = std::make_unique<frmPrintLabel>(session.program, Hobbit.title, Hobbit.author,
                                                  Hobbit.category, nullptr);
            break;
        case Window::Manual:
            own = std::make_unique<frmManual>(session.program, nullptr);
            break;
        }
        if (own) {
            w = own.get();
            w->show();
            if (!QTest::qWaitForWindowExposed(w))
                qWarning("the window was not shown");
        }
        shown = w;
    }

    template <class T = QWidget> T *control(const char *name) const
    {
        return shown->findChild<T *>(QString::fromLatin1(name));
    }

    WindowSession session;
    FindDialogState held;
    std::unique_ptr<QWidget> own;
    QWidget *shown = nullptr;
};

QString named(QColor c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

Q_DECLARE_METATYPE(Window)

class ColoursTest : public QObject
{
    Q_OBJECT
private slots:
    void facesAreDrawnInTheirColours_data();
    void facesAreDrawnInTheirColours();
    void boxesKeepDarkTextUnderADarkTheme_data();
    void boxesKeepDarkTextUnderADarkTheme();
    void aThemeChangedWhileAWindowIsOpenChangesNoBox();
    void boxesStayWhiteInAWindowNotActive();
};

void ColoursTest::facesAreDrawnInTheirColours_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<quint32>("colour");
    for (const Case &c : Cases)
        for (const bool dark : {false, true})
            for (const bool disabled : {false, true}) {
                // The empty collection's list is disabled by the view itself.
                if (c.window == Window::MainEmpty && !disabled)
                    continue;
                QTest::addRow("%s, %s, %s%s", c.windowName, c.control, disabled ? "disabled" : "enabled",
                              dark ? ", dark theme" : "")
                    << c.window << QString::fromLatin1(c.control) << disabled << dark << c.colour;
            }
}

void ColoursTest::facesAreDrawnInTheirColours()
{
    QFETCH(Window, window);
    QFETCH(QString, control);
    QFETCH(bool, disabled);
    QFETCH(bool, dark);
    QFETCH(quint32, colour);
    std::optional<testenv::DarkTheme> theme;
    if (dark)
        theme.emplace();
    OpenWindow open(window);
    QWidget *c = open.control(qPrintable(control));
    QVERIFY2(c, qPrintable(control));
    if (window == Window::MainEmpty)
        QVERIFY(!c->isEnabled());
    else if (disabled)
        c->setEnabled(false);
    WindowSession::look(open.shown, QStringLiteral("colours-%1").arg(QTest::currentDataTag()));
    QCOMPARE(named(testenv::drawnFace(c)), named(rt::bgr(colour)));
}

void ColoursTest::boxesKeepDarkTextUnderADarkTheme_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");
    QTest::newRow("main window's list") << Window::Main << QStringLiteral("lstBox");
    QTest::newRow("main window's label") << Window::Main << QStringLiteral("lblTextField(1)");
    QTest::newRow("find dialog's phrase") << Window::Find << QStringLiteral("txtSearchPhrase");
    QTest::newRow("label dialog's first line") << Window::Label << QStringLiteral("txtPrintLabel(1)");
    QTest::newRow("help window's text") << Window::Manual << QStringLiteral("txtManual");
}

// White boxes with the theme's light text would show nothing: their text stays black.
void ColoursTest::boxesKeepDarkTextUnderADarkTheme()
{
    QFETCH(Window, window);
    QFETCH(QString, control);
    testenv::DarkTheme theme;
    OpenWindow open(window);
    QWidget *c = open.control(qPrintable(control));
    QVERIFY2(c, qPrintable(control));
    if (auto *phrase = qobject_cast<QLineEdit *>(c); phrase && phrase->text().isEmpty())
        QTest::keyClicks(phrase, QStringLiteral("Hobbit"));
    QVERIFY2(qGray(testenv::darkestInk(c).rgb()) < 64, qPrintable(named(testenv::darkestInk(c))));
}

// The theme is changed under the open window: what it set of its own stays.
void ColoursTest::aThemeChangedWhileAWindowIsOpenChangesNoBox()
{
    OpenWindow open(Window::Main);
    testenv::DarkTheme theme;
    QCOMPARE(named(testenv::drawnFace(open.control("lstBox"))), named(rt::bgr(White)));
    QCOMPARE(named(testenv::drawnFace(open.control("txtField(1)"))), named(rt::bgr(Cyan)));
    QCOMPARE(named(testenv::drawnFace(open.control("Frame3"))), named(rt::bgr(LightGrey)));
}

// Another window has the keyboard: the palette's inactive colours are drawn.
void ColoursTest::boxesStayWhiteInAWindowNotActive()
{
    testenv::DarkTheme theme;
    OpenWindow open(Window::Main);
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!open.shown->isActiveWindow());
    QCOMPARE(named(testenv::drawnFace(open.control("lstBox"))), named(rt::bgr(White)));
    QCOMPARE(named(testenv::drawnFace(open.control("txtField(1)"))), named(rt::bgr(Cyan)));
}

RT_TEST_MAIN(ColoursTest)
#include "tst_colours.moc"
