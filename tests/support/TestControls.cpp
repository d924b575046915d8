/*
 * Sets text on controls, lists a window's tab order, reads colours from rendered pixels and swaps
 * the application's palette. Both colour probes go through one helper, which grabs the control's
 * window and pairs the image with the region to scan, in the same window coordinates. The dark
 * theme keeps the former palette from construction to destruction, so nested themes must end in
 * reverse order.
 */
#include "tests/support/TestControls.h"

#include "runtime/Controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QRegion>
#include <QWidget>

namespace testenv {

void setControlText(QWidget *control, const QString &text)
{
    rt::setControlProperty(control, rt::Prop::Text, text);
}

QList<QWidget *> tabOrder(QWidget *window)
{
    QList<QWidget *> order;
    QWidget *w = window->nextInFocusChain();
    // The focus chain is a ring, so the walk ends when it comes back to the window. Hidden and
    // disabled controls are listed too.
    while (w && w != window) {
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            order << w;
        w = w->nextInFocusChain();
    }
    return order;
}

namespace {

// The pixels of the window that show a control's face, and the grab they are in.
struct Face
{
    QImage window;
    QRegion area;
};

Face faceOf(QWidget *control)
{
    QWidget *shown = control;
    if (auto *scroll = qobject_cast<QAbstractScrollArea *>(control))
        shown = scroll->viewport();
    else if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        shown = combo->lineEdit();
    QWidget *window = control->window();
    const QPoint at = shown->mapTo(window, QPoint(0, 0));
    // Trimming 3 pixels from each side keeps border and focus frame out of the scan: a 100x30 face
    // at (10, 20) leaves 94x24 pixels from (13, 23). A face 6 pixels wide or high, or smaller,
    // leaves an empty region.
    QRegion area(QRect(at, shown->size()).adjusted(3, 3, -3, -3));
    if (shown == control)
        for (const QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                area -= QRect(child->mapTo(window, QPoint(0, 0)), child->size());
    return {window->grab().toImage(), area};
}

} // namespace

QColor drawnFace(QWidget *control)
{
    const Face face = faceOf(control);
    QHash<QRgb, int> counts;
    for (const QRect &r : face.area)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++counts[face.window.pixel(x, y) | 0xFF000000];
    // With an empty area nothing is counted and the result is black.
    QRgb commonest = 0;
    int most = 0;
    for (auto i = counts.cbegin(); i != counts.cend(); ++i)
        if (i.value() > most) {
            most = i.value();
            commonest = i.key();
        }
    return QColor::fromRgb(commonest);
}

QColor darkestInk(QWidget *control)
{
    const Face face = faceOf(control);
    // Starting from white means an empty face reads as white.
    QRgb darkest = qRgb(255, 255, 255);
    for (const QRect &r : face.area)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(face.window.pixel(x, y)) < qGray(darkest))
                    darkest = face.window.pixel(x, y);
    return QColor::fromRgb(darkest);
}

QPalette DarkTheme::palette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The calls above set every colour group at once, so the Disabled colours must come after them
    // or they would be overwritten.
    for (const QPalette::ColorRole text : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, text, QColor(0x7f, 0x7f, 0x7f));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0x35, 0x35, 0x35));
    return p;
}

DarkTheme::DarkTheme() : m_before(QApplication::palette())
{
    QApplication::setPalette(palette());
}

DarkTheme::~DarkTheme()
{
    QApplication::setPalette(m_before);
}

} // namespace testenv
