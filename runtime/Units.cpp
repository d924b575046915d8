#include "runtime/Units.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace rt {

// The four values are rounded separately, so neighbouring edges can differ by a pixel: left 100
// and width 100 give 7 + 7 = 14, while 200 twips give 13.
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

void setFormSize(QWidget *window, int widthTwips, int heightTwips, Border border)
{
    // A fixed single border and a fixed dialog border both take 4 px a side; the title bar
    // adds 19 px. So a 9600 x 7200 window has a client area of 9480 x 6795 twips.
    int dw = 120, dh = 405;
    // Without the 19 px title bar (285 twips), the two 4 px borders remain: 8 * 15 = 120.
    if (border == Border::FixedDialogNoCaption)
        dh = 120;
    window->setFixedSize(twips(widthTwips - dw), twips(heightTwips - dh));
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    // move() places a top-level window by its frame, so the frame's corner is passed, not the
    // client area's.
    window->move(frame.topLeft());
}

namespace {

// The controls whose entry area Qt fills with the palette's Base.
bool isBox(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractScrollArea *>(w) ||
           qobject_cast<const QComboBox *>(w);
}

} // namespace

void setBackColor(QWidget *w, quint32 bgrValue)
{
    QPalette p = w->palette();
    const QColor c = bgr(bgrValue);
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    // Base is inherited by every child that sets none: a window's or frame's would colour the
    // boxes inside it (and the square of each check box), which the old controls drew white.
    if (isBox(w))
        p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void setForeColor(QWidget *w, quint32 bgrValue)
{
    QPalette p = w->palette();
    const QColor c = bgr(bgrValue);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void setSystemColours(QWidget *window)
{
    QPalette p = window->palette();
    // Set in every colour group, so that a disabled box stays white too (Fusion's own palette
    // greys it) and a dark desktop theme changes none of them.
    p.setColor(QPalette::Base, bgr(colour::White));
    for (const QPalette::ColorRole text : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        p.setColor(text, bgr(colour::Black));
        p.setColor(QPalette::Disabled, text, bgr(colour::Grey));
    }
    window->setPalette(p);
}

void setUpLook()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    installFontSubstitutions();
}

void installFontSubstitutions()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Serif"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Fixedsys"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("FixedSys"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Liberation Mono"));
}

QFont oldFont(const QString &family, qreal points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    if (family.compare(QLatin1String("Fixedsys"), Qt::CaseInsensitive) == 0)
        f.setStyleHint(QFont::TypeWriter);
    return f;
}

QFont formFont(bool bold)
{
    return oldFont(QStringLiteral("MS Sans Serif"), 8.25, bold);
}

HourglassGuard::HourglassGuard()
{
    // Qt keeps override cursors on a stack, so guards may be nested; the hourglass goes when the
    // outermost one ends.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

HourglassGuard::~HourglassGuard()
{
    QApplication::restoreOverrideCursor();
}

} // namespace rt
