#include "runtime/Events.h"

#include "runtime/FixedText.h"
#include "runtime/Units.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QValidator>
#include <algorithm>

namespace rt {

namespace {

// The control of a window that raised GotFocus last and has not raised LostFocus since.
class FocusHolder : public QObject
{
public:
    using QObject::QObject;
    static FocusHolder *of(QWidget *window)
    {
        // Not findChild: without a meta-object of its own it would match any child.
        for (QObject *child : window->children()) {
            if (auto *h = dynamic_cast<FocusHolder *>(child))
                return h;
        }
        return new FocusHolder(window);
    }
    QPointer<QWidget> control;
};

// The window switching or a pop-up opening and closing: no move between controls.
bool isWindowOrPopup(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// A control character (below U+0020, and U+007F) in a one-line field would break the list's
// line and every printout in two: a pasted line break, a tab.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// What a one-line box lets in, typed or pasted: each run of control characters becomes one
// space, so that pasted lines keep their words apart ("Line one" CR LF "Line two" reads
// "Line one Line two", as the box shows at once), and what the data file cannot hold is
// taken out (with a beep). The cursor stays where the user left it. Returning Acceptable
// with the cleaned text lets the rest of a paste in.
class SingleLineValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        if (std::all_of(input.cbegin(), input.cend(),
                        [](QChar c) { return cp1252CanEncode(c) && !isControl(c); }))
            return Acceptable;
        QString kept;
        int keptPos = 0;
        bool refused = false;
        for (int i = 0; i < input.size(); ++i) {
            QChar c = input[i];
            if (isControl(c)) {
                if (i > 0 && isControl(input[i - 1]))
                    continue; // the run is one space already
                c = u' ';
            } else if (!cp1252CanEncode(c)) {
                refused = true;
                continue;
            }
            kept += c;
            if (i < pos)
                ++keptPos;
        }
        input = kept;
        pos = keptPos;
        if (refused)
            QApplication::beep();
        return Acceptable;
    }
};

constexpr QChar LineFeed = u'\n';

bool isLineBreak(QChar c)
{
    return c == LineFeed || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Characters a text takes when stored: a line break is CR LF.
int storedLength(const QString &text)
{
    return int(text.size() + std::count_if(text.cbegin(), text.cend(), isLineBreak));
}

// Any line end (CR LF, CR, LF, the editor's separators) as one LF.
QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : text) {
        if (c == u'\r' || isLineBreak(c))
            c = LineFeed;
    }
    return text;
}

// The longest start of `text` (LF line ends) that takes at most `room` stored characters,
// never half a line break.
QString cutToStored(const QString &text, int room)
{
    int used = 0;
    for (int i = 0; i < text.size(); ++i) {
        used += text[i] == LineFeed ? 2 : 1;
        if (used > room)
            return text.left(i);
    }
    return text;
}

void setBase(QWidget *w, quint32 bgrValue)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, bgr(bgrValue));
    w->setPalette(p);
}

} // namespace

void FocusEvents::focusArrived(QWidget *control)
{
    FocusHolder *holder = FocusHolder::of(control->window());
    if (holder->control == control)
        return; // back from a message box, another window or a pop-up
    // Whatever the reason, the focus is now on another control than the one that last got
    // it (code may have moved it while the window was inactive): the old one loses it first.
    QPointer<QWidget> previous = holder->control;
    holder->control = nullptr;
    if (previous) {
        if (auto *events = dynamic_cast<FocusEvents *>(previous.data()))
            events->raiseLostFocus();
    }
    // A LostFocus handler may have moved the focus on already; that control got it instead.
    if (holder->control || !control->hasFocus())
        return;
    holder->control = control;
    raiseGotFocus();
}

void FocusEvents::focusLeft(QWidget *control, Qt::FocusReason reason)
{
    if (isWindowOrPopup(reason))
        return;
    // The combo box's list takes the focus once it is open: that is no move either.
    if (QWidget *now = QApplication::focusWidget(); now && now->window() != control->window())
        return;
    FocusHolder *holder = FocusHolder::of(control->window());
    if (holder->control != control)
        return;
    holder->control = nullptr;
    raiseLostFocus();
}

// --- TextBox ---

TextBox::TextBox(const QString &name, QWidget *parent) : FocusRaising(parent)
{
    setObjectName(name);
    setValidator(new SingleLineValidator(this));
    // Refusing a character rewrites the text to what it was; that is no change.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &now) {
        if (now == m_lastText)
            return;
        m_lastText = now;
        emit Change();
    });
}

// Qt runs the validator on a text set from code too, and ours would rewrite it.
static void setTextUnvalidated(QLineEdit *edit, const QString &text)
{
    const QValidator *validator = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(text);
    edit->setValidator(validator);
}

void TextBox::setText(const QString &text)
{
    setTextUnvalidated(this, text);
}

void TextBox::setBackColor(quint32 bgrValue)
{
    setBase(this, bgrValue);
}

bool TextBox::applyProperty(Prop prop, const QVariant &value)
{
    if (prop == Prop::BackColor) {
        setBackColor(value.toUInt());
        return true;
    }
    return false;
}

// --- MultiLineTextBox ---

MultiLineTextBox::MultiLineTextBox(const QString &name, QWidget *parent) : FocusRaising(parent)
{
    setObjectName(name);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, as in every other box of the form.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString now = text();
        if (now == m_lastText)
            return;
        m_lastText = now;
        emit Change();
    });
}

QString MultiLineTextBox::editorText() const
{
    // Not toPlainText(): it turns a no-break space into a plain one.
    QString text = document()->toRawText();
    for (QChar &c : text) {
        if (isLineBreak(c))
            c = LineFeed;
    }
    return text;
}

QString MultiLineTextBox::text() const
{
    QString stored = editorText();
    stored.replace(LineFeed, QStringLiteral("\r\n"));
    return stored;
}

void MultiLineTextBox::setText(const QString &text)
{
    QString wanted = withLineFeeds(text);
    if (m_maxLength > 0)
        wanted = cutToStored(wanted, m_maxLength);
    if (editorText() != wanted)
        setPlainText(wanted);
}

void MultiLineTextBox::setMaxLength(int length)
{
    m_maxLength = qMax(0, length);
    setText(text());
}

void MultiLineTextBox::setBackColor(quint32 bgrValue)
{
    setBase(this, bgrValue);
}

bool MultiLineTextBox::applyProperty(Prop prop, const QVariant &value)
{
    switch (prop) {
    case Prop::BackColor:
        setBackColor(value.toUInt());
        return true;
    case Prop::Text:
        setText(value.toString());
        return true;
    default:
        return false;
    }
}

QString MultiLineTextBox::insertable(const QString &inserted) const
{
    QString text = withLineFeeds(inserted);
    text.removeIf([](QChar c) { return c != LineFeed && !cp1252CanEncode(c); });
    if (m_maxLength > 0) {
        const int rest = storedLength(editorText()) - storedLength(textCursor().selectedText());
        text = cutToStored(text, qMax(0, m_maxLength - rest));
    }
    return text;
}

void MultiLineTextBox::keyPressEvent(QKeyEvent *event)
{
    QString typed;
    if (event->matches(QKeySequence::InsertParagraphSeparator) ||
        event->matches(QKeySequence::InsertLineSeparator))
        typed = LineFeed;
    else if (!event->text().isEmpty() && event->text().front().category() != QChar::Other_Control)
        typed = event->text();
    if (!typed.isEmpty() && !isReadOnly() && insertable(typed) != withLineFeeds(typed)) {
        // A character the file cannot hold, or no room left for it.
        QApplication::beep();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MultiLineTextBox::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        const QString kept = insertable(event->commitString());
        if (kept != event->commitString()) {
            QApplication::beep();
            event->setCommitString(kept, event->replacementStart(), event->replacementLength());
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void MultiLineTextBox::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    const QString kept = insertable(source->text());
    if (kept != withLineFeeds(source->text()))
        QApplication::beep();
    if (kept.isEmpty())
        return;
    QMimeData plain;
    plain.setText(kept);
    QPlainTextEdit::insertFromMimeData(&plain);
}

// --- ComboBox ---

ComboBox::ComboBox(const QString &name, QWidget *parent) : FocusRaising(parent)
{
    setObjectName(name);
    setEditable(true);
    // The default completer fills in a choice while typing and picks it when the focus leaves.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setValidator(new SingleLineValidator(this));
    QLineEdit *edit = lineEdit();
    // Typing emits textEdited before textChanged; a choice from the list only textChanged.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &now) {
        if (now == m_lastText)
            return; // a refused character left the text as it was
        m_lastText = now;
        emit Change();
    });
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &now) { m_lastText = now; });
}

void ComboBox::setText(const QString &text)
{
    const QString before = currentText();
    setTextUnvalidated(lineEdit(), text);
    if (currentText() != before)
        emit Change();
}

int ComboBox::addItemSorted(const QString &item)
{
    int low = 0;
    int high = count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (QString::compare(itemText(mid), item, Qt::CaseInsensitive) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    // Adding a choice leaves the text alone (Qt would show the first choice in an empty box).
    const QString before = currentText();
    insertItem(low, item);
    if (currentText() != before) {
        setCurrentIndex(-1);
        setEditText(before);
    }
    return low;
}

void ComboBox::setLocked(bool locked)
{
    m_locked = locked;
    lineEdit()->setReadOnly(locked);
}

void ComboBox::setBackColor(quint32 bgrValue)
{
    setBase(this, bgrValue);
    setBase(view(), bgrValue);
}

bool ComboBox::applyProperty(Prop prop, const QVariant &value)
{
    switch (prop) {
    case Prop::BackColor:
        setBackColor(value.toUInt());
        return true;
    case Prop::Locked:
        setLocked(value.toBool());
        return true;
    case Prop::Text:
        setText(value.toString());
        return true;
    default:
        return false;
    }
}

void ComboBox::showPopup()
{
    if (!m_locked)
        QComboBox::showPopup();
}

void ComboBox::keyPressEvent(QKeyEvent *event)
{
    // The arrow and page keys pick from the list even while it is closed.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (m_locked) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(event);
}

void ComboBox::wheelEvent(QWheelEvent *event)
{
    if (m_locked) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void ComboBox::mousePressEvent(QMouseEvent *event)
{
    // The click gave the box the focus and its GotFocus handler passed it on: the list
    // stays closed, as it does for a box that cannot be entered.
    if (isActiveWindow() && (focusPolicy() & Qt::ClickFocus) && !hasFocus()) {
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

} // namespace rt
