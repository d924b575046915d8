/*
 * Closing a form reaches closeEvent, where Form_QueryUnload may veto it, told through a flag
 * whether unloadByCode or anything else asked.
 */
#include "Forms.h"

#include "MsgBox.h"

#include <QApplication>
#include <QCloseEvent>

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

} // namespace rt
