#pragma once

// The old print list, on paper (Printer) and on window surfaces (Surface), over one model
// of positioned text runs. Columns are one average character of the current font wide,
// counted from the left margin (column 1 is at the margin).

#include <QColor>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <optional>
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
};

struct PageModel
{
    std::vector<TextRun> runs;
    // The page as text lines: each run placed at its column, lines padded with spaces.
    QStringList lines() const;
};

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

    // Prints the list; ends the line unless the list ends in Semi or Comma.
    void Print(std::initializer_list<PrintItem> items = {});
    // PrintBlankLines(n): n empty prints, nothing for n <= 0.
    void PrintBlankLines(int n);

    qreal TextWidth(const QString &text) const;  // twips, current font
    qreal TextHeight() const;                     // one line of the current font, twips

protected:
    virtual void addRun(TextRun run) = 0;
    // (state of the implementation)
};

// The printer. EndDoc sends the document to the system's default printer, or writes a PDF
// (no printer; a PrintFolder setting; the program's *_PRINT_DIR variable). A failure is told
// to the user in a message box and EndDoc returns false; the program goes on.
class Printer : public TextCanvas
{
public:
    // program: "Shelvex" or "Catalog" (names the PDF, the settings and the variable
    // SHELVEX_PRINT_DIR / CATALOG_PRINT_DIR); document: "List", "Report", ... for the PDF name.
    Printer(const QString &program, const QString &document);
    ~Printer() override;

    void NewPage();
    int Page() const; // from 1
    bool EndDoc();

    const std::vector<PageModel> &pages() const;
    // Where the last EndDoc wrote its PDF, when it wrote one.
    std::optional<QString> pdfPath() const;

protected:
    void addRun(TextRun run) override;
};

// A window's or picture box's drawing surface: prints become text runs painted in
// paintEvent, so what is drawn survives repaints (AutoRedraw).
class Surface : public QWidget, public TextCanvas
{
    Q_OBJECT
public:
    explicit Surface(const QString &name, QWidget *parent);
    void Cls();
    const PageModel &model() const;

protected:
    void addRun(TextRun run) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace rt
