#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>

class QListView;
class QMenu;

namespace rt {

// The properties a view table or a handler sets on a control, named as the old controls
// named them.
enum class Prop {
    Visible,
    Enabled,
    Locked,
    TabStop,
    Caption,
    ForeColor,
    BackColor,
    TabIndex,
    Cancel,
    Default,
    Text
};

// A control of our own that handles some properties itself (a Change-raising text box,
// a frame whose ForeColor colours only its caption). Anything it does not handle falls
// back to the generic handling of setControlProperty.
class ViewTarget
{
public:
    virtual ~ViewTarget() = default;
    // Returns true when the property was handled here.
    virtual bool applyProperty(Prop prop, const QVariant &value) = 0;
};

// Sets one property on any control, as the old runtime did.
void setControlProperty(QWidget *control, Prop prop, const QVariant &value);
// TabIndex n: the control moves to place n of its window's tab order, the rest keep their order.
void setTabIndex(QWidget *control, int index);

// A command button. Pressing it from code (the old "Value = True") runs its Click handler
// at once and synchronously, even when the button is hidden or disabled; a user's click
// runs the same handler.
class CommandButton : public QPushButton, public ViewTarget
{
    Q_OBJECT
public:
    explicit CommandButton(const QString &name, const QString &caption, QWidget *parent);

    void setClick(std::function<void()> handler) { m_click = std::move(handler); }
    void press();

    // Esc presses the window's visible, enabled Cancel button (see FormKeys).
    void setCancel(bool cancel) { m_cancel = cancel; }
    bool isCancel() const { return m_cancel; }

    // A picture above the caption, as the old picture buttons showed it.
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

    bool applyProperty(Prop prop, const QVariant &value) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_click;
    bool m_cancel = false;
    QPixmap m_picture;
};

// A frame (group box) whose ForeColor colours its caption only, not the controls inside. It is
// drawn as the old frames were: an etched edge, and inside it its window's colour unshaded.
// Its caption is shown as written, every "&" included, and takes no access key: the find
// results show the user's phrase there, whose "&" must neither vanish nor take a button's key.
class Frame : public QGroupBox, public ViewTarget
{
    Q_OBJECT
public:
    explicit Frame(const QString &name, QWidget *parent);
    void setCaption(const QString &caption);
    // The caption as shown and as the program set it (title() holds each "&" doubled).
    QString caption() const;
    void setForeColor(quint32 bgrValue);
    bool applyProperty(Prop prop, const QVariant &value) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_foreColor;
};

// The rows of a list box as the old one drew them: one line each, as tall as the ink of every
// character a line can hold (accented capitals rise above the font's ascent; the font's own
// height where that is more), the text cut at the box's edge, never scrolled sideways.
class ListBoxRows : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Draws the view's rows and turns its horizontal scrolling off.
    static void install(QListView *view);

    // A row's height and where its baseline stands, from its top, in a font.
    struct Metrics
    {
        int height = 0;
        int baseline = 0;
    };
    static Metrics metrics(const QFont &font);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    using QStyledItemDelegate::QStyledItemDelegate;
    const Metrics &metricsFor(const QFont &font) const;

    mutable QString m_fontKey;
    mutable Metrics m_metrics;
};

// Draws a menu's checkable items as the old menus did: a check mark beside a checked item and
// nothing beside the others (Fusion draws a box beside each, empty when unchecked).
void showOldMenuMarks(QMenu *menu);

// The keys a window sees before its controls: KeyPreview (a KeyDown handler that runs
// first), Esc for the Cancel button, and Enter for the button that has the focus or, from any
// other control, for the Default button (QPushButton::setDefault) of any window, dialog or not.
class FormKeys : public QObject
{
    Q_OBJECT
public:
    // keyDown returns true when it consumed the key.
    using KeyDown = std::function<bool(int key, Qt::KeyboardModifiers)>;
    explicit FormKeys(QWidget *window, KeyDown keyDown = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's visible Default button, if it has one.
    QPushButton *defaultButton() const;

    QWidget *m_window;
    KeyDown m_keyDown;
};

} // namespace rt
