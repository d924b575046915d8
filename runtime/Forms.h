#pragma once

// The skeleton every window of both programs is built on: a form (a window of its own) or a
// dialog (shown modally through execModal). Both are activated when shown: under a bare X
// server there is no window manager to give a new window the keyboard. Both can paint a
// picture behind their controls, and both give their controls the old system colours
// (setSystemColours), whatever the desktop's theme. A form is also told before it unloads (Form_QueryUnload),
// and knows whether the user or the program's code is closing it.

#include "Units.h"

#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace rt {

// A window without a control box: no close, minimize or maximize button; its buttons are the
// ways out.
constexpr Qt::WindowFlags NoControlBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Why a form is being unloaded, as Form_QueryUnload is told.
enum UnloadMode : int {
    vbFormControlMenu = 0, // the user closed it (its title bar, the window manager)
    vbFormCode = 1,        // the program's code closed it (unloadByCode)
};

// What forms and dialogs share, over QWidget or QDialog.
template <class Window> class WindowSkeleton : public Window
{
public:
    explicit WindowSkeleton(QWidget *parent = nullptr, Qt::WindowFlags flags = {}) : Window(parent, flags)
    {
        setSystemColours(this);
    }

protected:
    // The picture painted behind the controls, from the top left corner; none by default.
    void setBackground(const QPixmap &picture)
    {
        m_background = picture;
        this->update();
    }

    void paintEvent(QPaintEvent *) override
    {
        if (m_background.isNull())
            return;
        QPainter p(this);
        p.drawPixmap(0, 0, m_background);
    }

    void showEvent(QShowEvent *event) override
    {
        Window::showEvent(event);
        this->activateWindow();
    }

private:
    QPixmap m_background;
};

class Form : public WindowSkeleton<QWidget>
{
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Unloads the form from code: Form_QueryUnload is told vbFormCode. True when it closed.
    bool unloadByCode();

    // Closes every other loaded window of the program (menus and tooltips are no windows of
    // it), each as its user would: their Form_QueryUnload runs with vbFormControlMenu.
    static void unloadOtherWindows(const QWidget *except);

protected:
    // Told before the form unloads; setting Cancel to a value other than 0 keeps it loaded.
    virtual void Form_QueryUnload(int &Cancel, int UnloadMode);

    void closeEvent(QCloseEvent *event) override;

private:
    bool m_unloadingByCode = false;
};

class Dialog : public WindowSkeleton<QDialog>
{
    Q_OBJECT
public:
    // Every dialog of the programs has no control box.
    explicit Dialog(QWidget *parent);
};

} // namespace rt
