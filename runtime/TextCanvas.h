#pragma once

// The old print list over one model of positioned text runs, shared by paper (Printer) and
// window surfaces (Surface). Columns are one average character of the current font wide,
// counted from the left margin (column 1 is at the margin).

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <variant>
#include <vector>

namespace rt {

struct Tab
{
    int column;
};
enum class Sep { Semicolon, Comma };
// `printer.Print({Tab(12), line})`, `printer.Print({"Page", n, Semi})`, `printer.Print()`.
inline constexpr Sep Semi = Sep::Semicolon;
inline constexpr Sep Comma = Sep::Comma;

// One element of a print list: a text, a number (printed with a space before for the
// sign, or "-", and one space after), a tab to a column, or ';' / ','.
class PrintItem
{
public:
    PrintItem(const QString &text) : m_item(text) {}
    PrintItem(const char *text) : m_item(QString::fromUtf8(text)) {}
    PrintItem(int n) : m_item(static_cast<long long>(n)) {}
    PrintItem(long long n) : m_item(n) {}
    PrintItem(Tab t) : m_item(t) {}
    PrintItem(Sep s) : m_item(s) {}
    const std::variant<QString, long long, Tab, Sep> &item() const { return m_item; }

private:
    std::variant<QString, long long, Tab, Sep> m_item;
};

// A piece of text drawn at one place in one font. x and y are twips from the top-left of
// the printable area (paper) or of the surface; column and line are where the print list
// put it (column from 1, line from 0 on its page), for tests that read layout.
struct TextRun
{
    QString text;
    QString fontName;
    qreal fontSize = 0;
    bool bold = false;
    QColor color;
    qreal x = 0;
    qreal y = 0;
    int column = 1;
    int line = 0;
    qreal width = 0; // twips, in the run's font
};

struct PageModel
{
    std::vector<TextRun> runs;
    // The page as text lines: each run placed at its column, lines padded with spaces.
    QStringList lines() const;
};

struct TwipsMetrics;

// The state and print list shared by paper and surfaces: font, colour, CurrentX/CurrentY.
class TextCanvas
{
public:
    virtual ~TextCanvas() = default;

    void setFontName(const QString &name);
    void setFontSize(qreal points);
    void setFontBold(bool bold);
    void setForeColor(QColor color);
    QString fontName() const;
    qreal fontSize() const;
    bool fontBold() const;

    qreal CurrentX = 0; // twips
    qreal CurrentY = 0; // twips

    // Prints the list; ends the line unless the list ends in Semi or Comma. A line break
    // inside a text (CR LF, LF or CR) moves to the start of the next line, as it did on paper.
    void Print(std::initializer_list<PrintItem> items = {});
    // The same, for a list built at run time.
    void PrintList(const std::vector<PrintItem> &items);
    // PrintBlankLines(n): n empty prints, nothing for n <= 0.
    void PrintBlankLines(int n);

    qreal TextWidth(const QString &text) const; // twips, current font
    qreal TextHeight() const;                   // one line of the current font, twips
    // One print column of the current font: its average character width, twips.
    qreal ColumnWidth() const;
    // The font as drawn, the old name kept (mapped by installFontSubstitutions).
    QFont printFont() const;

protected:
    virtual void addRun(TextRun run) = 0;
    // Called before a run of text of this line height is placed at CurrentY; the printer
    // starts a new page here when the line would run past the bottom.
    virtual void beforeText(qreal lineHeight);

private:
    void printItems(const PrintItem *begin, const PrintItem *end);
    void appendText(const QString &text);
    void flushText();
    void endLine();

    QString m_fontName = QStringLiteral("MS Sans Serif");
    qreal m_fontSize = 8.25;
    bool m_bold = false;
    QColor m_color = Qt::black;
    // Text of the current print list not yet placed, and where it starts.
    QString m_pending;
    qreal m_pendingX = 0;
    const TwipsMetrics &metrics() const;
    mutable const TwipsMetrics *m_metrics = nullptr; // of the current font
};

// Metrics of the old fonts on a 1440-dpi reference device, so that layouts are in twips
// whatever the output. Measured once per font and kept for the life of the program.
struct TwipsMetrics
{
    explicit TwipsMetrics(const QFont &font);
    QFont font;
    QFontMetricsF metrics;
    qreal ascent = 0;
    qreal lineHeight = 0;
    qreal averageCharWidth = 0;
    qreal width(const QString &text) const { return metrics.horizontalAdvance(text); }
};
const TwipsMetrics &twipsMetrics(const QString &fontName, qreal points, bool bold);

} // namespace rt
