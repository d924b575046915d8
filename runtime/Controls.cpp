#include "runtime/Controls.h"

#include "runtime/FixedText.h"
#include "runtime/MsgBox.h"
#include "runtime/Units.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QShortcutEvent>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QtMath>

namespace rt {

void setControlProperty(QWidget *control, Prop prop, const QVariant &value)
{
    if (auto *own = dynamic_cast<ViewTarget *>(control); own && own->applyProperty(prop, value))
        return;
    switch (prop) {
    case Prop::Visible:
        control->setVisible(value.toBool());
        return;
    case Prop::Enabled:
        control->setEnabled(value.toBool());
        return;
    case Prop::Locked:
        if (auto *e = qobject_cast<QLineEdit *>(control))
            e->setReadOnly(value.toBool());
        else if (auto *t = qobject_cast<QPlainTextEdit *>(control))
            t->setReadOnly(value.toBool());
        else if (auto *c = qobject_cast<QComboBox *>(control); c && c->lineEdit())
            c->lineEdit()->setReadOnly(value.toBool());
        return;
    case Prop::TabStop:
        // Out of the tab order, but still reachable by a click.
        control->setFocusPolicy(value.toBool() ? Qt::StrongFocus : Qt::ClickFocus);
        return;
    case Prop::Caption:
    case Prop::Text:
        if (auto *b = qobject_cast<QAbstractButton *>(control))
            b->setText(value.toString());
        else if (auto *g = qobject_cast<QGroupBox *>(control))
            g->setTitle(value.toString());
        else if (auto *l = qobject_cast<QLabel *>(control))
            l->setText(value.toString());
        else if (auto *e = qobject_cast<QLineEdit *>(control))
            e->setText(value.toString());
        else if (auto *t = qobject_cast<QPlainTextEdit *>(control)) {
            if (t->toPlainText() != value.toString())
                t->setPlainText(value.toString());
        } else if (auto *c = qobject_cast<QComboBox *>(control))
            c->setEditText(value.toString());
        else if (control->isWindow())
            control->setWindowTitle(value.toString());
        return;
    case Prop::ForeColor:
        setForeColor(control, value.toUInt());
        return;
    case Prop::BackColor:
        setBackColor(control, value.toUInt());
        return;
    case Prop::TabIndex:
        setTabIndex(control, value.toInt());
        return;
    case Prop::Cancel:
        if (auto *b = qobject_cast<CommandButton *>(control))
            b->setCancel(value.toBool());
        return;
    case Prop::Default:
        if (auto *b = qobject_cast<QPushButton *>(control))
            b->setDefault(value.toBool());
        return;
    }
}

void setTabIndex(QWidget *control, int index)
{
    QWidget *window = control->window();
    // Every control of the window in chain order, whether it takes Tab now or not, so that
    // TabIndex keeps its place when TabStop changes later.
    QList<QWidget *> chain;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->window() == window && !w->focusProxy() && w->focusPolicy() != Qt::NoFocus)
            chain << w;
    chain.removeAll(control);
    chain.insert(qBound(0, index, int(chain.size())), control);
    for (int i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

CommandButton::CommandButton(const QString &name, const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setObjectName(name);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { press(); });
}

void CommandButton::press()
{
    const UserAction action; // a click, or a press from code that joins the click running
    if (m_click)
        m_click();
}

void CommandButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

bool CommandButton::applyProperty(Prop prop, const QVariant &value)
{
    if (prop == Prop::Cancel) {
        m_cancel = value.toBool();
        return true;
    }
    return false;
}

bool CommandButton::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
        // The access key takes the focus to the button before it clicks it, as a mouse
        // click does: the control left runs its LostFocus first (trims, hides its hint),
        // and a button that this disables is not clicked.
        if (focusPolicy() != Qt::NoFocus)
            setFocus(Qt::ShortcutFocusReason);
        if (isEnabled() && isVisible())
            click();
        return true;
    }
    return QPushButton::event(event);
}

void CommandButton::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    // Picture centred at the top, caption below it, as on the old picture buttons.
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    const QRect r = rect().adjusted(3, 3, -3, -3);
    const int textHeight = fontMetrics().height();
    QSize pic = m_picture.size();
    const int room = r.height() - textHeight - 2;
    if (pic.height() > room)
        pic = pic.scaled(QSize(r.width(), room), Qt::KeepAspectRatio);
    const QRect picRect(r.left() + (r.width() - pic.width()) / 2, r.top(), pic.width(), pic.height());
    p.drawPixmap(picRect, m_picture);
    QStyleOptionButton label = opt;
    label.icon = QIcon();
    label.rect = QRect(r.left(), r.bottom() - textHeight, r.width(), textHeight);
    p.drawControl(QStyle::CE_PushButtonLabel, label);
}

Frame::Frame(const QString &name, QWidget *parent) : QGroupBox(parent)
{
    setObjectName(name);
}

void Frame::setForeColor(quint32 bgrValue)
{
    m_foreColor = bgr(bgrValue);
    update();
}

void Frame::setCaption(const QString &caption)
{
    QString shown = caption;
    setTitle(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

QString Frame::caption() const
{
    return title().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

bool Frame::applyProperty(Prop prop, const QVariant &value)
{
    if (prop == Prop::ForeColor) {
        setForeColor(value.toUInt());
        return true;
    }
    if (prop == Prop::Caption || prop == Prop::Text) {
        setCaption(value.toString());
        return true;
    }
    return false;
}

void Frame::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionGroupBox opt;
    initStyleOption(&opt);
    if (m_foreColor.isValid()) {
        opt.textColor = m_foreColor;
        // Fusion draws the caption in the palette's WindowText, not in textColor.
        opt.palette.setColor(QPalette::WindowText, m_foreColor);
    }
    // The old frame's etched edge, a grey line and a white one, through the middle of its
    // caption; inside it the frame shows its window's colour. (Fusion's frame would shade the
    // inside a little darker, and every label on it with it.)
    const QRect caption = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
    const int top = opt.text.isEmpty() ? 0 : caption.center().y();
    const QRect edge = rect().adjusted(0, top, -1, -1);
    p.setPen(bgr(colour::Grey));
    p.drawRect(edge.adjusted(0, 0, -1, -1));
    p.setPen(bgr(colour::White));
    p.drawRect(edge.adjusted(1, 1, 0, 0));
    if (!opt.text.isEmpty()) {
        p.fillRect(caption.adjusted(-2, 0, 2, 0), palette().brush(QPalette::Window));
        opt.subControls = QStyle::SC_GroupBoxLabel;
        p.drawComplexControl(QStyle::CC_GroupBox, opt);
    }
}

void ListBoxRows::install(QListView *view)
{
    view->setItemDelegate(new ListBoxRows(view));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setTextElideMode(Qt::ElideNone);
}

ListBoxRows::Metrics ListBoxRows::metrics(const QFont &font)
{
    const QFontMetricsF fm(font);
    qreal top = 0, bottom = 0;
    for (const char16_t c : cp1252Characters()) {
        if (!QChar(c).isPrint())
            continue;
        const QRectF ink = fm.tightBoundingRect(QString(QChar(c)));
        if (ink.isEmpty())
            continue;
        top = qMin(top, ink.top());
        bottom = qMax(bottom, ink.bottom());
    }
    const int inkTop = qFloor(top), inkHeight = qCeil(bottom) - inkTop;
    Metrics m;
    m.height = qMax(QFontMetrics(font).height(), inkHeight);
    m.baseline = -inkTop + (m.height - inkHeight) / 2;
    return m;
}

const ListBoxRows::Metrics &ListBoxRows::metricsFor(const QFont &font) const
{
    if (font.key() != m_fontKey) {
        m_fontKey = font.key();
        m_metrics = metrics(font);
    }
    return m_metrics;
}

QSize ListBoxRows::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // No width of its own: a row spans the box, and a longer line is cut at its edge rather
    // than widening what the box can scroll.
    return QSize(1, metricsFor(option.font).height);
}

void ListBoxRows::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear(); // the style draws the row's background, selection and focus frame
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, widget) + 1;
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QPointF(opt.rect.left() + margin, opt.rect.top() + metricsFor(opt.font).baseline),
                      text);
    painter->restore();
}

namespace {

class OldMenuMarks : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element != CE_MenuItem || !item || item->checkType != QStyleOptionMenuItem::NonExclusive) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The item as one that takes no mark (its caption keeps its place: the menu still has
        // checkable items), then the mark alone where the box would have been.
        QStyleOptionMenuItem plain = *item;
        plain.checkType = QStyleOptionMenuItem::NotCheckable;
        plain.checked = false;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        if (!item->checked)
            return;
        // The old menus' mark: seven columns of three pixels, down to the fourth and up again,
        // centred in a square as tall as the item at the item's left.
        const int side = item->rect.height();
        const int left = item->rect.left() + side / 4 + (side - 7) / 2;
        const int top = item->rect.top() + (side - 7) / 2;
        const bool selected = item->state & State_Selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        for (int i = 0; i < 7; ++i) {
            const int y = top + (i < 3 ? 2 + i : 6 - i);
            painter->drawLine(left + i, y, left + i, y + 2);
        }
        painter->restore();
    }
};

} // namespace

void showOldMenuMarks(QMenu *menu)
{
    auto *style = new OldMenuMarks(QApplication::style()->name());
    style->setParent(menu); // a widget does not own the style it is given
    menu->setStyle(style);
}

FormKeys::FormKeys(QWidget *window, KeyDown keyDown)
    : QObject(window), m_window(window), m_keyDown(std::move(keyDown))
{
    qApp->installEventFilter(this);
}

QPushButton *FormKeys::defaultButton() const
{
    for (QPushButton *b : m_window->findChildren<QPushButton *>())
        if (b->isDefault() && b->isVisible() && b->window() == m_window)
            return b;
    return nullptr;
}

bool FormKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    QWidget *modal = QApplication::activeModalWidget();
    if (!w || w->window() != m_window || (modal && modal != m_window))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (m_keyDown && m_keyDown(key->key(), key->modifiers()))
        return true;
    // Alt with a character is an access key: one that no enabled button took types nothing,
    // as the old windows only beeped (Qt on X11 would type the letter, and in a book's field
    // that counts as an edit). AltGr characters come without Alt and still type.
    if ((key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier) &&
        !key->text().isEmpty() && key->text().at(0).isPrint())
        return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter presses the button that has the focus, as the old buttons took it (Qt's take only
        // Space, and a dialog's Enter went to its Default button even from Help); on any other
        // control it presses the window's Default button. A window without one leaves Enter to
        // the control (a new line in a multi-line box).
        QPushButton *target = qobject_cast<QPushButton *>(w);
        if (!target || !target->isVisible() || !target->isEnabled())
            target = defaultButton();
        if (!target)
            return false;
        if (!key->isAutoRepeat() && target->isEnabled()) // a key held down presses once
            target->click();
        return true; // a disabled Default button takes Enter too, and does nothing
    }
    if (key->key() == Qt::Key_Escape) {
        for (CommandButton *b : m_window->findChildren<CommandButton *>())
            if (b->isCancel() && b->isVisible() && b->isEnabled()) {
                b->press();
                return true;
            }
    }
    return false;
}

} // namespace rt
