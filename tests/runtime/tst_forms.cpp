// The life the window skeleton gives every window: loaded once before it is first shown,
// activated as the window asks, placed where it asks, and a dialog's Esc and close.

#include "runtime/Forms.h"
#include "tests/support/TestEnv.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <memory>

using rt::Activation;
using rt::StartUpPosition;

namespace {

// What a window's hooks were run with, for a form and a dialog alike.
struct Life
{
    int loads = 0;
    bool shownAtLoad = false;
    QSize sizeAtLoad;
    int activations = 0;
};

// A form whose load sets its size, as the programs' windows do.
class LifeForm : public rt::Form
{
public:
    LifeForm(Activation when, StartUpPosition where)
    {
        setActivation(when);
        setStartUpPosition(where);
    }
    Life life;

protected:
    void Form_Load() override
    {
        ++life.loads;
        life.shownAtLoad = isVisible();
        life.sizeAtLoad = size();
        setFixedSize(310, 170);
    }
    void Form_Activate() override { ++life.activations; }
};

class LifeDialog : public rt::Dialog
{
public:
    LifeDialog() : rt::Dialog(nullptr) {}
    Life life;

protected:
    void Form_Load() override
    {
        ++life.loads;
        life.shownAtLoad = isVisible();
        setFixedSize(250, 120);
    }
};

// What Esc and a close of a dialog do, as the dialog declared it.
enum class Escape { Rejects, RunsHandler, DoesNothing };

class EscapeDialog : public rt::Dialog
{
public:
    explicit EscapeDialog(Escape escape) : rt::Dialog(nullptr)
    {
        if (escape == Escape::RunsHandler)
            setCancelHandler([this] { ++cancels; }); // leaves the dialog open: the handler decides
        else if (escape == Escape::DoesNothing)
            ignoreEscape();
        box = new QLineEdit(this); // Esc typed in a control reaches the dialog
        resize(200, 80);
    }
    int cancels = 0;
    QLineEdit *box;
};

bool showActive(QWidget &w)
{
    w.show();
    return QTest::qWaitForWindowExposed(&w) && QTest::qWaitForWindowActive(&w);
}

} // namespace

class FormsTest : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnceBeforeTheFirstShow_data();
    void loadsOnceBeforeTheFirstShow();
    void activationRunsAsTheWindowAsks_data();
    void activationRunsAsTheWindowAsks();
    void centresOnTheScreenAtTheSizeLoadSet();
    void escapeAndCloseDoWhatTheDialogDeclared_data();
    void escapeAndCloseDoWhatTheDialogDeclared();
    void cancelHandlerLeavesAHiddenDialogAlone();
};

void FormsTest::loadsOnceBeforeTheFirstShow_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("loadedFirst");
    QTest::newRow("form") << false << false;
    QTest::newRow("dialog") << true << false;
    QTest::newRow("form loaded before it is shown") << false << true;
    QTest::newRow("dialog loaded before it is shown") << true << true;
}

void FormsTest::loadsOnceBeforeTheFirstShow()
{
    QFETCH(bool, dialog);
    QFETCH(bool, loadedFirst);
    std::unique_ptr<QWidget> window;
    const Life *life = nullptr;
    std::function<void()> load;
    if (dialog) {
        auto *d = new LifeDialog;
        life = &d->life;
        load = [d] { d->load(); };
        window.reset(d);
    } else {
        auto *f = new LifeForm(Activation::EachTime, StartUpPosition::Default);
        life = &f->life;
        load = [f] { f->load(); };
        window.reset(f);
    }
    QCOMPARE(life->loads, 0); // made is not loaded
    if (loadedFirst) {
        load();
        load();
        QCOMPARE(life->loads, 1);
    }
    window->show();
    QCOMPARE(life->loads, 1);
    QVERIFY2(!life->shownAtLoad, "Form_Load ran once the window was already shown");
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), dialog ? QSize(250, 120) : QSize(310, 170)); // shown at the size it loaded

    window->hide();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(life->loads, 1); // shown again is not loaded again
}

void FormsTest::activationRunsAsTheWindowAsks_data()
{
    QTest::addColumn<int>("when");
    QTest::addColumn<int>("asShown");
    QTest::addColumn<int>("firstActive");
    QTest::addColumn<int>("activeAgain");
    // Each time: already as it is shown (a bare X server may never make it active), then on
    // every activation.
    QTest::newRow("each time") << int(Activation::EachTime) << 1 << 2 << 3;
    QTest::newRow("first activation only") << int(Activation::FirstOnly) << 0 << 1 << 1;
}

void FormsTest::activationRunsAsTheWindowAsks()
{
    QFETCH(int, when);
    QFETCH(int, asShown);
    QFETCH(int, firstActive);
    QFETCH(int, activeAgain);
    LifeForm form(Activation(when), StartUpPosition::Default);
    LifeForm other(Activation::EachTime, StartUpPosition::Default);
    form.show();
    QCOMPARE(form.life.activations, asShown);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.life.activations, firstActive);

    QVERIFY(showActive(other));
    QVERIFY(!form.isActiveWindow());
    QCOMPARE(form.life.activations, firstActive); // losing the activation runs nothing
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.life.activations, activeAgain);
}

void FormsTest::centresOnTheScreenAtTheSizeLoadSet()
{
    LifeForm form(Activation::EachTime, StartUpPosition::CentreScreen);
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.life.sizeAtLoad != form.size()); // the load changed the size it is centred with
    // Within the frame's margins, which are not known before the window is first shown; loaded
    // after centring, it would stand a hundred pixels off.
    const QPoint off = form.frameGeometry().center() - screen->availableGeometry().center();
    QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4,
             qPrintable(QStringLiteral("%1, %2 off the centre").arg(off.x()).arg(off.y())));

    // A window the user moved stays where it is when it is shown again.
    form.move(form.pos() + QPoint(40, 30));
    const QPoint moved = form.pos();
    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.pos(), moved);
}

void FormsTest::escapeAndCloseDoWhatTheDialogDeclared_data()
{
    QTest::addColumn<int>("escape");
    QTest::addColumn<bool>("byEsc");
    QTest::addColumn<int>("cancels");
    QTest::addColumn<bool>("open");
    QTest::newRow("no handler, Esc rejects") << int(Escape::Rejects) << true << 0 << false;
    QTest::newRow("no handler, a close rejects") << int(Escape::Rejects) << false << 0 << false;
    QTest::newRow("Esc runs the handler") << int(Escape::RunsHandler) << true << 1 << true;
    QTest::newRow("a close runs the handler") << int(Escape::RunsHandler) << false << 1 << true;
    QTest::newRow("Esc does nothing") << int(Escape::DoesNothing) << true << 0 << true;
    QTest::newRow("Esc ignored, a close still rejects") << int(Escape::DoesNothing) << false << 0 << false;
}

void FormsTest::escapeAndCloseDoWhatTheDialogDeclared()
{
    QFETCH(int, escape);
    QFETCH(bool, byEsc);
    QFETCH(int, cancels);
    QFETCH(bool, open);
    EscapeDialog dialog{Escape(escape)};
    int rejected = 0;
    connect(&dialog, &QDialog::rejected, this, [&rejected] { ++rejected; });
    QVERIFY(showActive(dialog));
    dialog.box->setFocus();
    if (byEsc)
        QTest::keyClick(dialog.box, Qt::Key_Escape);
    else
        dialog.close();
    QCOMPARE(dialog.cancels, cancels);
    QCOMPARE(dialog.isVisible(), open);
    QCOMPARE(rejected, open ? 0 : 1);
}

// Hidden by its own button, a dialog is being read by its caller: a late reject must not
// run the handler, which would clear what the caller reads.
void FormsTest::cancelHandlerLeavesAHiddenDialogAlone()
{
    EscapeDialog dialog(Escape::RunsHandler);
    QVERIFY(showActive(dialog));
    dialog.reject();
    QCOMPARE(dialog.cancels, 1);
    dialog.hide();
    dialog.reject();
    QCOMPARE(dialog.cancels, 1);
}

RT_TEST_MAIN(FormsTest)
#include "tst_forms.moc"
