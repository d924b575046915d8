#pragma once

// One program run in a fresh working folder, with its main window driven as a user would.

#include "collection/basShelvex.h"
#include "collection/window/frmMainPage.h"
#include "runtime/Controls.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "tests/support/Books.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <memory>

class WindowSession
{
public:
    explicit WindowSession(shelvex::FileSystem &fs = shelvex::FileSystem::real()) : program(fs)
    {
        program.gLineBreak = QStringLiteral("\r\n");
        program.gOwnerName = QStringLiteral("Test Owner");
    }
    ~WindowSession()
    {
        // A box or dialog nobody expected, or one expected but never shown, fails the test
        // even where the test did not look.
        if (const QStringList failures = boxes.failures(); !failures.isEmpty() && !QTest::currentTestFailed())
            QTest::qFail(qPrintable(testenv::complaints(boxes)), __FILE__, __LINE__);
        delete main.data();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w))
                w->close();
    }

    // Loads and shows the main window and waits until it is active.
    shelvex::frmMainPage *open()
    {
        // An empty collection's first activation shows the new-user overview.
        if (!fixture::dataFileExists())
            boxes.expectDialog(QStringLiteral("frmNewUser"), [this](QDialog &d) {
                overviewShown = d.isVisible();
                d.accept();
            });
        main = new shelvex::frmMainPage(program);
        main->showAndActivate();
        if (!QTest::qWaitForWindowExposed(main) || !QTest::qWaitForWindowActive(main))
            qWarning("the main window did not become active");
        return main;
    }

    template <class T = QWidget> T *control(const QString &name) const
    {
        T *c = main->findChild<T *>(name);
        if (!c)
            qWarning("no control %s", qPrintable(name));
        return c;
    }
    rt::CommandButton *button(const QString &name) const { return control<rt::CommandButton>(name); }
    QWidget *field(int index) const { return control(QStringLiteral("txtField(%1)").arg(index)); }
    QString fieldShown(int index) const
    {
        QWidget *f = field(index);
        if (auto *line = qobject_cast<QLineEdit *>(f))
            return line->text();
        return qobject_cast<QPlainTextEdit *>(f)->toPlainText();
    }
    QComboBox *category() const { return control<QComboBox>(QStringLiteral("comboCategory")); }
    QListView *list() const { return control<QListView>(QStringLiteral("lstBox")); }
    QStringList lines() const
    {
        QStringList out;
        const QAbstractItemModel *m = list()->model();
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->index(i, 0).data().toString();
        return out;
    }
    int selectedLine() const
    {
        const QModelIndex i = list()->currentIndex();
        return i.isValid() ? i.row() : -1;
    }
    // A user's click on line i of the list.
    void clickLine(int i) const
    {
        QListView *l = list();
        const QRect r = l->visualRect(l->model()->index(i, 0));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    }
    void click(const QString &buttonName) const { QTest::mouseClick(button(buttonName), Qt::LeftButton); }

    // Gives a control the focus as a user does, by clicking into it.
    void clickInto(QWidget *control) const
    {
        if (auto *edit = qobject_cast<QPlainTextEdit *>(control))
            QTest::mouseClick(edit->viewport(), Qt::LeftButton);
        else if (auto *combo = qobject_cast<QComboBox *>(control))
            QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        else
            QTest::mouseClick(control, Qt::LeftButton);
    }
    // Clicks into a control and types there.
    void typeInto(QWidget *control, const QString &text) const
    {
        clickInto(control);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    void pressTab() const { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
    // Saves a picture of the window when WINDOW_LOOK_DIR names a folder (for a look by eye).
    static void look(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("WINDOW_LOOK_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(50);
            w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }
    void look(const QString &name) const { look(main, name); }
    QColor background(QWidget *control) const { return control->palette().color(QPalette::Base); }
    // Expects the question Delete this Item asks, answered with `answer`.
    void expectDeleteQuestion(int answer)
    {
        boxes.expectBox(QStringLiteral("Confirm"),
                        QStringLiteral("Are you sure you want\r\nto delete this item?"),
                        rt::vbQuestion + rt::vbYesNo + rt::vbDefaultButton2, answer);
    }

    testenv::WorkDir dir;
    rt::ModalScript boxes;
    rt::PrintCapture printed; // what the window's printouts ended
    shelvex::basShelvex program;
    QPointer<shelvex::frmMainPage> main;
    bool overviewShown = false;
};
