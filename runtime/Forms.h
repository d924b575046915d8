#pragma once

// The skeleton every window of both programs is built on: a form (a window of its own) or a
// dialog (shown modally through execModal). The skeleton runs a window's life as the old
// runtime did: Form_Load once before the window is first shown, Form_Activate as the window
// becomes the active one, the place on the screen it asked for, and for a dialog what Esc and
// a close do. Both are activated when shown: under a bare X server there is no window manager
// to give a new window the keyboard. Both can paint a picture behind their controls, and both
// give their controls the old system colours (setSystemColours), whatever the desktop's theme.
// A form is also told before it unloads (Form_QueryUnload), and knows whether the user or the
// program's code is closing it.

#include "runtime/Units.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace rt {

// A window without a control box: no close, minimize or maximize button; its buttons are the
// ways out.
constexpr Qt::WindowFlags NoControlBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Why a form is being unloaded, as Form_QueryUnload is told.
enum UnloadMode : int {
    vbFormControlMenu = 0, // the user closed it (its title bar, the window manager)
    vbFormCode = 1,        // the program's code closed it (unloadByCode)
};

// When a window's Form_Activate runs.
enum class Activation {
    // Each time the window becomes the active one, and as it is shown: a bare X server may
    // never make it active, and what it draws must not wait for that.
    EachTime,
    // The first time it becomes the active one; later activations do nothing.
    FirstOnly,
};

// Where a window stands when it is first shown.
enum class StartUpPosition {
    Default,      // a dialog centred on its owner (Qt puts it there), a form where the system does
    CentreScreen, // centred on the screen
};

// What forms and dialogs share, over QWidget or QDialog.
template <class Window> class WindowSkeleton : public Window
{
public:
    explicit WindowSkeleton(QWidget *parent = nullptr, Qt::WindowFlags flags = {}) : Window(parent, flags)
    {
        setSystemColours(this);
    }

    // Loads the window without showing it: Form_Load runs, once. Showing a window that is not
    // loaded yet loads it first; a window whose controls are read before it is shown (by its
    // caller, or by a test) loads itself at the end of its constructor, once they are built.
    void load()
    {
        if (m_loaded)
            return;
        m_loaded = true;
        Form_Load();
    }

    void setVisible(bool visible) override
    {
        if (visible && !this->isVisible()) {
            load();
            if (!m_placed) {
                m_placed = true;
                if (m_startUpPosition == StartUpPosition::CentreScreen)
                    centreOnScreen(this); // the size Form_Load set, before Qt would place it
            }
        }
        Window::setVisible(visible);
    }

protected:
    // What loading sets up, from what the window was made with.
    virtual void Form_Load() {}
    // Run as the window becomes the active one, as setActivation asks.
    virtual void Form_Activate() {}

    void setActivation(Activation when) { m_activation = when; }
    void setStartUpPosition(StartUpPosition where) { m_startUpPosition = where; }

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
        if (m_activation == Activation::EachTime)
            Form_Activate();
    }

    void changeEvent(QEvent *event) override
    {
        Window::changeEvent(event);
        if (event->type() != QEvent::ActivationChange || !this->isActiveWindow())
            return;
        if (m_activation == Activation::FirstOnly) {
            if (m_activatedOnce)
                return;
            m_activatedOnce = true; // before the handler: a box it shows activates the window again
        }
        Form_Activate();
    }

private:
    QPixmap m_background;
    bool m_loaded = false;
    bool m_placed = false;
    bool m_activatedOnce = false;
    Activation m_activation = Activation::EachTime;
    StartUpPosition m_startUpPosition = StartUpPosition::Default;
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

    // Esc (when no visible Cancel button takes it) and a close: the cancel handler, if the
    // dialog has one.
    void reject() override;

protected:
    // Esc and any other way of closing the dialog run `handler`, which leaves the dialog its
    // own way (as its Cancel button does), while the dialog is shown. Without one, they close
    // it rejected.
    void setCancelHandler(std::function<void()> handler);
    // Esc does nothing: the dialog has no way back, only its Default button.
    void ignoreEscape();

    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_cancel;
    bool m_ignoreEscape = false;
};

} // namespace rt
