#include "Forms.h"

#include "MsgBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>

namespace rt {

namespace {

void paintPicture(QWidget *window, const QPixmap &picture)
{
    if (picture.isNull())
        return;
    QPainter p(window);
    p.drawPixmap(0, 0, picture);
}

} // namespace

Form::Form(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

bool Form::unloadByCode()
{
    m_unloadingByCode = true;
    const bool closed = close();
    m_unloadingByCode = false;
    return closed;
}

void Form::unloadOtherWindows(const QWidget *except)
{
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

void Form::setBackground(const QPixmap &picture)
{
    m_background = picture;
    update();
}

void Form::paintEvent(QPaintEvent *)
{
    paintPicture(this, m_background);
}

void Form::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    activateWindow();
}

Dialog::Dialog(QWidget *parent) : QDialog(parent, NoControlBox) {}

void Dialog::setBackground(const QPixmap &picture)
{
    m_background = picture;
    update();
}

void Dialog::paintEvent(QPaintEvent *)
{
    paintPicture(this, m_background);
}

void Dialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    activateWindow();
}

} // namespace rt
