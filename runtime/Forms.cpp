#include "runtime/Forms.h"

#include "runtime/MsgBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

namespace rt {

Form::Form(QWidget *parent, Qt::WindowFlags flags) : WindowSkeleton<QWidget>(parent, flags) {}

bool Form::unloadByCode()
{
    // close() runs closeEvent before it returns, so the flag need only stand around that call.
    m_unloadingByCode = true;
    const bool closed = close();
    m_unloadingByCode = false;
    return closed;
}

void Form::unloadOtherWindows(const QWidget *except)
{
    // A form that cancels stays open, and the loop still goes on to the others.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != except && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            w->close();
}

void Form::Form_QueryUnload(int & /*Cancel*/, int /*UnloadMode*/) {}

void Form::closeEvent(QCloseEvent *event)
{
    const UserAction closing; // what unloading meets is told once
    int Cancel = 0;
    Form_QueryUnload(Cancel, m_unloadingByCode ? vbFormCode : vbFormControlMenu);
    if (Cancel)
        event->ignore();
    else
        event->accept();
}

Dialog::Dialog(QWidget *parent) : WindowSkeleton<QDialog>(parent, NoControlBox) {}

void Dialog::setCancelHandler(std::function<void()> handler)
{
    m_cancel = std::move(handler);
}

void Dialog::ignoreEscape()
{
    m_ignoreEscape = true;
}

void Dialog::reject()
{
    if (!m_cancel) {
        QDialog::reject();
        return;
    }
    // A dialog hidden by its own button has ended its showing: its caller may be reading its
    // controls, and there is nothing left to cancel.
    if (isVisible())
        m_cancel();
}

void Dialog::keyPressEvent(QKeyEvent *event)
{
    if (m_ignoreEscape && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace rt
