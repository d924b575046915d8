#include "runtime/TextCanvas.h"

#include "runtime/Units.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace rt {

namespace {

constexpr int zoneColumns = 14;
// Positions come from sums of font advances; a hair's difference is the same place.
constexpr qreal epsilon = 0.01;

// 1440 dots per inch: a font measured here is measured in twips.
const QImage &referenceDevice()
{
    static const QImage image = [] {
        QImage im(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = qRound(1440 / 0.0254);
        im.setDotsPerMeterX(dotsPerMeter);
        im.setDotsPerMeterY(dotsPerMeter);
        return im;
    }();
    return image;
}

// The old runtime's average character: the weighted mean width of the lower-case letters
// and the space (weights per thousand, by their frequency in English text), as the fonts
// of its day defined it. Newer fonts average over every glyph instead, which makes a
// column of a proportional font about a third wider than it was.
qreal averageCharacter(const QFontMetricsF &fm)
{
    static const int weights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6, 35, 20,
                                    56, 56, 17, 4,  49,  56, 71, 31, 10, 18, 3, 18, 2};
    qreal sum = 166 * fm.horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < 26; ++i)
        sum += weights[i] * fm.horizontalAdvance(QLatin1Char(char('a' + i)));
    return sum / 1000;
}

} // namespace

TwipsMetrics::TwipsMetrics(const QFont &f) : font(f), metrics(f, &referenceDevice())
{
    ascent = metrics.ascent();
    lineHeight = metrics.lineSpacing();
    averageCharWidth = averageCharacter(metrics);
}

const TwipsMetrics &twipsMetrics(const QString &fontName, qreal points, bool bold)
{
    // The printouts measure thousands of lines in a few fonts: keep what was measured.
    using Key = std::tuple<QString, qreal, bool>;
    static std::map<Key, TwipsMetrics> cache;
    const Key key{fontName, points, bold};
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, TwipsMetrics(oldFont(fontName, points, bold))).first;
    return found->second;
}

const TwipsMetrics &TextCanvas::metrics() const
{
    if (!m_metrics)
        m_metrics = &twipsMetrics(m_fontName, m_fontSize, m_bold);
    return *m_metrics;
}

QStringList PageModel::lines() const
{
    std::vector<const TextRun *> ordered;
    for (const TextRun &run : runs)
        ordered.push_back(&run);
    std::stable_sort(ordered.begin(), ordered.end(), [](const TextRun *a, const TextRun *b) {
        return a->line != b->line ? a->line < b->line : a->x < b->x;
    });
    QStringList result;
    qreal lineEnd = 0;
    for (const TextRun *run : ordered) {
        if (run->line < 0)
            continue;
        while (result.size() <= run->line) {
            result << QString();
            lineEnd = -1;
        }
        QString &line = result[run->line];
        // A run printed right after the one before (";") follows it directly; others stand
        // at their column, and never over text already there.
        const bool follows = lineEnd >= 0 && std::abs(run->x - lineEnd) < 1.0;
        if (!follows && line.size() < run->column - 1)
            line += QString(run->column - 1 - line.size(), QLatin1Char(' '));
        line += run->text;
        lineEnd = run->x + run->width;
    }
    return result;
}

void TextCanvas::setFontName(const QString &name)
{
    m_fontName = name;
    m_metrics = nullptr;
}

void TextCanvas::setFontSize(qreal points)
{
    m_fontSize = points;
    m_metrics = nullptr;
}

void TextCanvas::setFontBold(bool bold)
{
    m_bold = bold;
    m_metrics = nullptr;
}

void TextCanvas::setForeColor(QColor color)
{
    m_color = color;
}

QString TextCanvas::fontName() const
{
    return m_fontName;
}

qreal TextCanvas::fontSize() const
{
    return m_fontSize;
}

bool TextCanvas::fontBold() const
{
    return m_bold;
}

QFont TextCanvas::printFont() const
{
    return oldFont(m_fontName, m_fontSize, m_bold);
}

qreal TextCanvas::TextWidth(const QString &text) const
{
    return metrics().width(text);
}

qreal TextCanvas::TextHeight() const
{
    return metrics().lineHeight;
}

qreal TextCanvas::ColumnWidth() const
{
    return metrics().averageCharWidth;
}

void TextCanvas::Print(std::initializer_list<PrintItem> items)
{
    printItems(items.begin(), items.end());
}

void TextCanvas::PrintList(const std::vector<PrintItem> &items)
{
    printItems(items.data(), items.data() + items.size());
}

void TextCanvas::PrintBlankLines(int n)
{
    for (int i = 0; i < n; ++i)
        Print();
}

void TextCanvas::beforeText(qreal) {}

void TextCanvas::printItems(const PrintItem *begin, const PrintItem *end)
{
    bool staysOnLine = false;
    for (const PrintItem *it = begin; it != end; ++it) {
        staysOnLine = false;
        const auto &item = it->item();
        if (const QString *text = std::get_if<QString>(&item)) {
            // Each line break inside the text ends the printed line; CR LF is one break.
            qsizetype start = 0;
            for (qsizetype i = 0; i < text->size(); ++i) {
                const QChar c = text->at(i);
                if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                    continue;
                appendText(text->mid(start, i - start));
                endLine();
                if (c == QLatin1Char('\r') && i + 1 < text->size() && text->at(i + 1) == QLatin1Char('\n'))
                    ++i;
                start = i + 1;
            }
            appendText(text->mid(start));
        } else if (const long long *n = std::get_if<long long>(&item)) {
            // A number has room for its sign before it and one space after it.
            appendText((*n < 0 ? QString() : QStringLiteral(" ")) + QString::number(*n) + QLatin1Char(' '));
        } else if (const Tab *tab = std::get_if<Tab>(&item)) {
            flushText();
            const qreal target = (std::max(tab->column, 1) - 1) * ColumnWidth();
            if (CurrentX > target + epsilon)
                endLine();
            CurrentX = target;
        } else if (std::get<Sep>(item) == Sep::Comma) {
            flushText();
            const qreal zone = zoneColumns * ColumnWidth();
            CurrentX = (std::floor((CurrentX + epsilon) / zone) + 1) * zone;
            staysOnLine = true;
        } else {
            staysOnLine = true;
        }
    }
    if (staysOnLine)
        flushText();
    else
        endLine();
}

void TextCanvas::appendText(const QString &text)
{
    if (text.isEmpty())
        return;
    if (m_pending.isEmpty())
        m_pendingX = CurrentX;
    m_pending += text;
    CurrentX = m_pendingX + TextWidth(m_pending);
}

void TextCanvas::flushText()
{
    if (m_pending.isEmpty())
        return;
    const TwipsMetrics &m = metrics();
    beforeText(m.lineHeight);
    TextRun run;
    run.text = m_pending;
    run.fontName = m_fontName;
    run.fontSize = m_fontSize;
    run.bold = m_bold;
    run.color = m_color;
    run.x = m_pendingX;
    run.y = CurrentY;
    run.width = CurrentX - m_pendingX; // measured as the text was added
    run.column = qRound(m_pendingX / m.averageCharWidth) + 1;
    run.line = qRound(CurrentY / m.lineHeight);
    m_pending.clear();
    CurrentX = run.x + run.width;
    addRun(std::move(run));
}

void TextCanvas::endLine()
{
    flushText();
    CurrentX = 0;
    CurrentY += TextHeight();
}

} // namespace rt
