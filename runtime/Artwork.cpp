/*
 * Paints the programs' pictures from shapes at whatever size is asked for, with no state kept
 * between calls. A picture function passes its painting routine to draw(), which sets up a
 * transparent pixmap and a scaled painter, so the routines work in grid units from 0 to 32. Shapes
 * are laid down back to front, and each routine sets its own pens and brushes, so the order of the
 * calls matters. icon() runs a picture function at several sizes, while shelves() bypasses draw()
 * and works in real pixels with a small number generator of its own.
 */
#include "runtime/Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace rt::art {

namespace {
// Every picture is drawn on a 32 x 32 grid and scaled to the size asked for.
template <typename Draw> QPixmap draw(int size, Draw paint)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so it has to be cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale along with the shapes: at size 64 the factor is 2 and a 1.2 pen comes out
    // 2.4 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    paint(p);
    return pixmap;
}

const QColor ink(40, 40, 40);
} // namespace

void paintBook(QPainter &p)
{
    p.setPen(QPen(ink, 1.2));
    // Pages, seen from the fore-edge.
    p.setBrush(QColor(250, 246, 230));
    // The pages reach to x = 28 and y = 28, the cover drawn over them only to 25 and 27, which
    // leaves a strip of paper showing at the right and below.
    p.drawRect(QRectF(9, 5, 19, 23));
    p.setPen(QPen(QColor(190, 180, 160), 0.6));
    for (qreal y = 8; y < 27; y += 2.5)
        p.drawLine(QPointF(11, y), QPointF(27, y));
    // Cover and spine.
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(150, 30, 40));
    p.drawRoundedRect(QRectF(5, 3, 20, 24), 1.5, 1.5);
    p.setBrush(QColor(110, 20, 30));
    // The square spine covers the left 4 units of the cover and with them its rounded left
    // corners.
    p.drawRect(QRectF(5, 3, 4, 24));
    // Gilt title plate.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 190, 70));
    p.drawRect(QRectF(12, 8, 10, 3));
    p.drawRect(QRectF(12, 13, 10, 1.2));
}

QPixmap book(int size)
{
    return draw(size, paintBook);
}

void paintCatalog(QPainter &p)
{
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(30, 90, 170));
    p.drawRect(QRectF(2, 7, 28, 20));
    p.setBrush(Qt::white);
    // The two pages mirror each other about x = 16 (control points at 10 and 22, outer edges at 4
    // and 28), so a change to one needs its counterpart in the other. The paths stay open: the
    // fill closes them, but no outline is drawn down the fold.
    QPainterPath left, right;
    left.moveTo(16, 9);
    left.quadTo(10, 6, 4, 8);
    left.lineTo(4, 25);
    left.quadTo(10, 23, 16, 26);
    right.moveTo(16, 9);
    right.quadTo(22, 6, 28, 8);
    right.lineTo(28, 25);
    right.quadTo(22, 23, 16, 26);
    p.drawPath(left);
    p.drawPath(right);
    p.setPen(QPen(QColor(120, 120, 120), 0.8));
    // Gives four lines on each page, at y = 12, 15, 18 and 21.
    for (qreal y = 12; y < 23; y += 3) {
        p.drawLine(QPointF(6, y), QPointF(14, y));
        p.drawLine(QPointF(18, y), QPointF(26, y));
    }
}

QPixmap catalog(int size)
{
    return draw(size, paintCatalog);
}

namespace {
// Shelvex's book a little smaller, leaving a corner free for what the companion does.
void paintSmallBook(QPainter &p, QPointF at)
{
    // Saving and restoring puts the caller back on the full grid, with its own pen and brush.
    p.save();
    // Moving before scaling keeps the offset in full grid units. With (-2, -1) the book's left
    // edge lands at 5 * 0.8 - 2 = 2.
    p.translate(at);
    p.scale(0.8, 0.8);
    paintBook(p);
    p.restore();
}
} // namespace

void paintHistory(QPainter &p)
{
    paintSmallBook(p, QPointF(-2, -1));
    // A clock face with an arrow turning back round it.
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(QPointF(22, 22), 9, 9);
    const QColor arrow(30, 120, 60);
    p.setPen(QPen(arrow, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. This
    // one starts at 100 degrees, just left of the top, and sweeps 270 degrees; the arrowhead below
    // sits on the starting end, near (21, 16).
    p.drawArc(QRectF(16, 16, 12, 12), 100 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawPolygon(QPolygonF({QPointF(18.2, 14.2), QPointF(23.6, 16.4), QPointF(19, 20.2)}));
    p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(22, 18.5));
    p.drawLine(QPointF(22, 22), QPointF(24.6, 23.4));
}

QPixmap history(int size)
{
    return draw(size, paintHistory);
}

void paintImport(QPainter &p)
{
    // The book comes first because the arrow overlaps it: the shrunken cover begins at x = 11 and
    // the arrow's tip reaches 18.
    paintSmallBook(p, QPointF(7, 5));
    // An arrow going into the book from the left.
    const QColor arrow(30, 120, 60);
    p.setPen(QPen(ink, 1));
    p.setBrush(arrow);
    p.drawPolygon(QPolygonF({QPointF(1, 13), QPointF(10, 13), QPointF(10, 8), QPointF(18, 16.5),
                             QPointF(10, 25), QPointF(10, 20), QPointF(1, 20)}));
}

QPixmap import(int size)
{
    return draw(size, paintImport);
}

QPixmap printer(int size)
{
    return draw(size, [](QPainter &p) {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));
        p.setBrush(QColor(120, 120, 130));
        // The body starts at y = 12 and hides the lower edge of the sheet, which ends at 13; the
        // printed page is then drawn over the body.
        p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 19, 16, 10));
        p.setPen(QPen(QColor(120, 120, 120), 0.8));
        p.drawLine(QPointF(10, 23), QPointF(22, 23));
        p.drawLine(QPointF(10, 26), QPointF(20, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 200, 60));
        p.drawEllipse(QPointF(25, 15.5), 1.3, 1.3);
    });
}

QPixmap returnArrow(int size)
{
    return draw(size, [](QPainter &p) {
        QPainterPath path;
        path.moveTo(26, 26);
        path.lineTo(26, 16);
        path.quadTo(26, 10, 19, 10);
        path.lineTo(12, 10);
        p.setPen(QPen(QColor(30, 110, 30), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // The head's base is at x = 13 and the shaft ends at 12, so the shaft's round cap
        // disappears inside the head.
        QPolygonF head({QPointF(4, 10), QPointF(13, 3), QPointF(13, 17)});
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 30));
        p.drawPolygon(head);
    });
}

QPixmap continueArrow(int size)
{
    return draw(size, [](QPainter &p) {
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(40, 150, 40));
        p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(17, 12), QPointF(17, 5), QPointF(29, 16),
                                 QPointF(17, 27), QPointF(17, 20), QPointF(3, 20)}));
    });
}

QPixmap welcome(int size)
{
    return draw(size, [](QPainter &p) {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(200, 60, 40));
        p.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(16, 4), QPointF(29, 15)}));
        p.setBrush(QColor(245, 230, 190));
        p.drawRect(QRectF(7, 15, 18, 13));
        p.setBrush(QColor(120, 70, 30));
        p.drawRect(QRectF(14, 20, 5, 8));
        p.setBrush(QColor(150, 200, 250));
        p.drawRect(QRectF(9, 18, 4, 4));
        p.drawRect(QRectF(20, 18, 4, 4));
    });
}

QPixmap goodbye(int size)
{
    return draw(size, [](QPainter &p) {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(QRectF(6, 3, 16, 26));
        p.setBrush(QColor(140, 90, 40));
        // The leaf shares the frame's left edge, while its free edge sits 3 units lower at the top
        // and 2 at the bottom, which makes the door look open.
        p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(16, 6), QPointF(16, 31), QPointF(6, 29)}));
        p.setBrush(QColor(230, 190, 70));
        p.drawEllipse(QPointF(14, 17), 1.2, 1.2);
        p.setPen(QPen(QColor(30, 110, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(21, 16), QPointF(29, 16));
        p.drawLine(QPointF(26, 12), QPointF(29, 16));
        p.drawLine(QPointF(26, 20), QPointF(29, 16));
    });
}

QPixmap orderForm(int size)
{
    return draw(size, [](QPainter &p) {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 2, 19, 27));
        p.setPen(QPen(QColor(90, 90, 90), 0.8));
        // Five rows, from y = 7 to 23, each with a short label stroke and a longer entry stroke.
        for (qreal y = 7; y < 26; y += 4) {
            p.drawLine(QPointF(8, y), QPointF(12, y));
            p.drawLine(QPointF(13, y), QPointF(21, y));
        }
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(230, 190, 70));
        p.drawPolygon(
            QPolygonF({QPointF(17, 27), QPointF(28, 12), QPointF(31, 14), QPointF(20, 29), QPointF(16, 30)}));
    });
}

QPixmap magnifier(int size)
{
    return draw(size, [](QPainter &p) {
        // The handle first, so the rim covers its end.
        p.setPen(QPen(QColor(90, 60, 30), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 19), QPointF(28, 28));
        p.setPen(QPen(ink, 2.5));
        p.setBrush(QColor(200, 230, 250));
        p.drawEllipse(QPointF(13, 13), 9, 9);
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        // A glint inside the rim, from 100 to 170 degrees, that is, at the upper left.
        p.drawArc(QRectF(8, 8, 10, 10), 100 * 16, 70 * 16);
    });
}

QPixmap question(int size)
{
    return draw(size, [](QPainter &p) {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(40, 90, 180));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        QFont f(QStringLiteral("Liberation Sans"));
        // A pixel size is measured in grid units here and so grows with the picture; a point size
        // would also depend on the device's resolution.
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QIcon icon(QPixmap (*picture)(int))
{
    QIcon result;
    // Each size is painted afresh rather than scaled from one bitmap, which keeps the edges crisp.
    for (int size : {16, 24, 32, 48, 64})
        result.addPixmap(picture(size));
    return result;
}

QCursor buttonPointer()
{
    return QCursor(Qt::PointingHandCursor);
}

QPixmap shelves(QSize size)
{
    QPixmap picture(size);
    picture.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&picture);
    // The fixed seed makes every call with the same size return the same picture. The order of the
    // next() calls is part of that: adding or moving one changes all the books after it.
    quint32 seed = 0x5e1f;
    auto next = [&seed](int range) {
        // The unsigned arithmetic wraps around by design. The result comes from the upper 16 bits,
        // as the low bits of such a generator repeat quickly, and lies between 0 and range - 1.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(range));
    };
    constexpr int shelf = 26;
    // A row starts wherever any of it fits, and the pixmap's edge cuts the last one: a height of
    // 100 gives rows at 0, 26, 52 and 78.
    for (int top = 0; top < size.height(); top += shelf) {
        int x = next(6);
        while (x < size.width()) {
            const int width = 5 + next(7);
            // Heights run from 14 to 20 pixels, and the spine's bottom is fixed at 23 below the
            // row's top, where the board begins.
            const int height = shelf - 6 - next(7);
            const int grey = 0xB4 + next(0x14);
            const QRect spine(x, top + shelf - 3 - height, width, height);
            p.fillRect(spine, QColor(grey, grey, grey));
            // The greys run from 180 to 199, so the lighter and darker edges stay within 162 to
            // 213.
            p.setPen(QColor(grey + 14, grey + 14, grey + 14));
            p.drawLine(spine.topLeft(), spine.bottomLeft());
            p.setPen(QColor(grey - 18, grey - 18, grey - 18));
            p.drawLine(spine.topRight(), spine.bottomRight());
            // One pixel separates the books, and about one time in nine a wider gap of five. The
            // step is at least 6, so the row always ends.
            x += width + 1 + (next(9) == 0 ? 4 : 0);
        }
        // The shelf board.
        p.fillRect(QRect(0, top + shelf - 3, size.width(), 2), QColor(0xA8, 0xA8, 0xA8));
        p.fillRect(QRect(0, top + shelf - 1, size.width(), 1), QColor(0xD4, 0xD4, 0xD4));
    }
    return picture;
}

} // namespace rt::art
