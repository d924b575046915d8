#pragma once

// One program run in a fresh working folder, with its main window driven as a user would.

#include "Books.h"
#include "Controls.h"
#include "MsgBox.h"
#include "TestEnv.h"
#include "basShelvex.h"
#include "frmMainPage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <memory>

class WindowSession
{
public:
    WindowSession()
    {
        program.gLineBreak = QStringLiteral("\r\n");
        program.gOwnerName = QStringLiteral("Test Owner");
    }
    ~WindowSession()
    {
        delete main.data();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w))
                w->close();
    }

    // Loads and shows the main window and waits until it is active.
    shelvex::frmMainPage *open()
    {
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

    testenv::WorkDir dir;
    rt::ModalScript boxes;
    shelvex::basShelvex program;
    QPointer<shelvex::frmMainPage> main;
};
