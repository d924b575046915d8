#pragma once

#include <QColor>
#include <QRect>

class QWidget;
class QFont;

namespace rt {

// Positions and sizes are written in twips (1/1440 inch) as the layouts give them;
// at 96 dpi 15 twips make one pixel.
constexpr int twips(int tw)
{
    return (tw >= 0 ? tw + 7 : tw - 7) / 15;
}
constexpr int pixelsToTwips(int px)
{
    return px * 15;
}
QRect twipsRect(int left, int top, int width, int height);
// Places a control inside its parent at a position and size given in twips.
void place(QWidget *w, int left, int top, int width, int height);

// The old window Width and Height include the border and, for a captioned window, the
// title bar; Qt sizes the client area. These are the allowances of the fixed borders.
enum class Border { FixedSingle, FixedDialog, FixedDialogNoCaption };
void setFormSize(QWidget *window, int widthTwips, int heightTwips, Border border = Border::FixedSingle);

// Centres a window (its frame, title bar included) on the screen it is on.
void centreOnScreen(QWidget *window);

// Colours are written 0x00BBGGRR (red in the low byte).
constexpr QRgb bgrToRgb(quint32 bgr)
{
    return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
inline QColor bgr(quint32 value)
{
    return QColor(bgrToRgb(value));
}
// A control's BackColor: a box's (text, list or combo box) entry area, any other control's or
// window's background. A window's or frame's colour reaches the frames, labels, check boxes and
// buttons inside it, never a box's entry area: boxes are white unless they have a colour of their own.
void setBackColor(QWidget *w, quint32 bgrValue);
void setForeColor(QWidget *w, quint32 bgrValue);
// The colours the old controls of a window had where they set none, whatever the desktop's
// theme: boxes white (the old system window colour) with black text, captions black, and every
// text of a disabled control grey. Every window of the programs starts with them.
void setSystemColours(QWidget *window);

// The colours the windows use, by name (0x00BBGGRR).
namespace colour {
constexpr quint32 Black = 0x000000;
constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Grey = 0x808080;
constexpr quint32 LightGrey = 0xC0C0C0;
constexpr quint32 Red = 0x0000FF;
constexpr quint32 Green = 0x00FF00;
constexpr quint32 LightGreen = 0x80FF80;
constexpr quint32 Blue = 0xFF0000;
constexpr quint32 Yellow = 0x00FFFF;
constexpr quint32 LightYellow = 0x80FFFF;
constexpr quint32 Cyan = 0xFFFF00;
constexpr quint32 Magenta = 0xFF00FF;
constexpr quint32 Purple = 0x800080;
} // namespace colour

// The old font names map to installed fonts once, at start-up; code keeps the old names.
void installFontSubstitutions();
// The programs' look, once QApplication exists: the Fusion style (native styles may ignore
// the colours the windows set) and the old font names mapped.
void setUpLook();
// "MS Sans Serif" 8.25 and the like, with the old name kept.
QFont oldFont(const QString &family, qreal points, bool bold = false);
// The forms' own font, MS Sans Serif 8.25: bold on buttons and boxes, regular on labels.
QFont formFont(bool bold = true);

// The hourglass pointer for as long as the guard lives, on every return path.
class HourglassGuard
{
public:
    HourglassGuard();
    ~HourglassGuard();
    HourglassGuard(const HourglassGuard &) = delete;
    HourglassGuard &operator=(const HourglassGuard &) = delete;
};

} // namespace rt
