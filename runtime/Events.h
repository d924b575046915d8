#pragma once

#include "runtime/Controls.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

// The old runtime's entry controls and their events:
// - Change when the text really changes, by the user or by code, never for an identical text;
//   a choice from a combo box's drop-down list raises none.
// - GotFocus and LostFocus when the focus moves from one control of a window to another,
//   not when the window itself is activated or deactivated (a message box, another window)
//   or a pop-up opens (the combo box's own list, a context menu). They always alternate:
//   a control that got the focus loses it before another one of its window gets it.
// - Characters that the data file's code page cannot hold are refused where they are typed
//   or pasted, so what is stored is what the user sees; in a one-line box a control
//   character (a pasted line break, a tab) becomes a space, each run of them one space.

namespace rt {

// What every entry box offers, whatever kind it is (the nine fields of an entry form are
// single-line boxes and one multi-line box). The signals Change, GotFocus and LostFocus
// have the same names on every kind.
class EntryBox
{
public:
    virtual ~EntryBox() = default;
    // The text in its stored form.
    virtual QString text() const = 0;
    // Writes only a different text; a different text raises Change.
    virtual void setText(const QString &text) = 0;
    virtual void setMaxLength(int length) = 0;
    virtual int maxLength() const = 0;
};

// Raises GotFocus and LostFocus for a control; shared by the entry controls below.
class FocusEvents
{
public:
    virtual ~FocusEvents() = default;
    virtual void raiseGotFocus() = 0;
    virtual void raiseLostFocus() = 0;

protected:
    // Called after the control has handled the focus event itself.
    void focusArrived(QWidget *control);
    void focusLeft(QWidget *control, Qt::FocusReason reason);
};

// A control of kind Widget whose focus events, once Widget has handled them, raise GotFocus
// and LostFocus. (Not a QObject of its own: moc does not take templates.)
template <class Widget> class FocusRaising : public Widget, public FocusEvents
{
public:
    using Widget::Widget;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        Widget::focusInEvent(event);
        focusArrived(this);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        Widget::focusOutEvent(event);
        focusLeft(this, event->reason());
    }
};

// A single-line text box.
class TextBox : public FocusRaising<QLineEdit>, public ViewTarget, public EntryBox
{
    Q_OBJECT
public:
    explicit TextBox(const QString &name, QWidget *parent);

    QString text() const override { return QLineEdit::text(); }
    // Shows the text as it is: what the user types or pastes is cleaned, what the program
    // puts in (a stored field) is not, so an untouched field is written back byte for byte.
    void setText(const QString &text) override;
    void setMaxLength(int length) override { QLineEdit::setMaxLength(length); }
    int maxLength() const override { return QLineEdit::maxLength(); }
    void setLocked(bool locked) { setReadOnly(locked); }
    void setBackColor(quint32 bgrValue);

    bool applyProperty(Prop prop, const QVariant &value) override;

signals:
    void Change();
    void GotFocus();
    void LostFocus();

protected:
    void raiseGotFocus() override { emit GotFocus(); }
    void raiseLostFocus() override { emit LostFocus(); }

private:
    QString m_lastText; // the text of the last Change
};

// A multi-line text box with word wrap and a vertical scroll bar. Its text is stored with
// CR LF line ends (the editor holds LF), and its MaxLength counts stored characters, so a
// line break takes two.
class MultiLineTextBox : public FocusRaising<QPlainTextEdit>, public ViewTarget, public EntryBox
{
    Q_OBJECT
public:
    explicit MultiLineTextBox(const QString &name, QWidget *parent);

    QString text() const override;
    // Writes only when the text differs: the editor would report even an identical text as
    // changed. A text longer than MaxLength is cut, as in a single-line box.
    void setText(const QString &text) override;
    // Cuts the text when it is longer. 0 means no limit.
    void setMaxLength(int length) override;
    int maxLength() const override { return m_maxLength; }
    void setLocked(bool locked) { setReadOnly(locked); }
    void setBackColor(quint32 bgrValue);

    bool applyProperty(Prop prop, const QVariant &value) override;

signals:
    void Change();
    void GotFocus();
    void LostFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void raiseGotFocus() override { emit GotFocus(); }
    void raiseLostFocus() override { emit LostFocus(); }

private:
    // The editor's text with LF line ends.
    QString editorText() const;
    // What of `inserted` (LF line ends) may go in at the cursor: refused characters out,
    // cut to the room MaxLength leaves beside the rest of the text.
    QString insertable(const QString &inserted) const;

    int m_maxLength = 0;
    QString m_lastText; // the stored text of the last Change
};

// An editable drop-down combo box. Change comes only from typing or from code writing a
// different text; a choice from the list raises none. No inline completion, and Return
// adds nothing to the list.
class ComboBox : public FocusRaising<QComboBox>, public ViewTarget
{
    Q_OBJECT
public:
    explicit ComboBox(const QString &name, QWidget *parent);

    QString text() const { return currentText(); }
    // A different text raises Change.
    void setText(const QString &text);
    // Adds a choice in its place in ascending order ignoring case; returns its index (the
    // old NewIndex).
    int addItemSorted(const QString &item);
    // A locked box can be neither typed into nor changed from its list.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    void setBackColor(quint32 bgrValue);

    bool applyProperty(Prop prop, const QVariant &value) override;

    void showPopup() override;

signals:
    void Change();
    void GotFocus();
    void LostFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void raiseGotFocus() override { emit GotFocus(); }
    void raiseLostFocus() override { emit LostFocus(); }

private:
    QString m_lastText; // the text as last seen, to tell a real edit from an identical one
    bool m_locked = false;
};

} // namespace rt
