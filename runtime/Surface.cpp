/*
 * Keeps printed text as runs in twips, so it can be redrawn whenever the window system asks. Cls
 * and addRun change the model and schedule a repaint; paintEvent scales the runs to pixels.
 */
#include "runtime/Surface.h"

#include <QPaintEvent>
#include <QPainter>

namespace rt {

Surface::Surface(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
}

void Surface::Cls()
{
    m_model.runs.clear();
    CurrentX = 0;
    CurrentY = 0;
    setAccessibleDescription(QString());
    update();
}

const PageModel &Surface::model() const
{
    return m_model;
}

void Surface::addRun(TextRun run)
{
    m_model.runs.push_back(std::move(run));
    // What is drawn is what assistive technology reads of the surface.
    setAccessibleDescription(m_model.lines().join(QLatin1Char('\n')).trimmed());
    update();
}

void Surface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A twip is 1/1440 inch: at 96 dpi, x = 720 lands on pixel 48.
    const qreal sx = logicalDpiX() / 1440.0;
    const qreal sy = logicalDpiY() / 1440.0;
    for (const TextRun &run : m_model.runs) {
        const TwipsMetrics &m = twipsMetrics(run.fontName, run.fontSize, run.bold);
        // The few spare pixels keep glyphs that overhang their measured box from being skipped in
        // a partial repaint.
        const QRectF place(run.x * sx, run.y * sy, run.width * sx + 4, m.lineHeight * sy + 2);
        if (!event->rect().intersects(place.toAlignedRect()))
            continue;
        painter.setFont(QFont(m.font, this));
        painter.setPen(run.color.isValid() ? run.color : palette().color(QPalette::WindowText));
        // drawText places the baseline, so the ascent is added to the run's top.
        painter.drawText(QPointF(run.x * sx, (run.y + m.ascent) * sy), run.text);
    }
}

} // namespace rt
