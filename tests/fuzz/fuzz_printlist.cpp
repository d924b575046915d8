// Fuzz target: the print list's layout (TextCanvas, on the printer's page model) with the
// fonts and sizes the programs print in and any text a book's fields can hold.
//
// Input: a sequence of commands, one byte each with its arguments after it: a text (length
// byte, then that many bytes in the data file's code page), a number, Tab(column), ';', ',',
// end of line, blank lines, a new page, a font, a size, bold. The list is printed in pieces
// as the bytes say.

#include "tests/fuzz/FuzzCheck.h"

#include "runtime/FixedText.h"
#include "runtime/Printer.h"
#include "runtime/Units.h"

#include <QGuiApplication>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made once and never destroyed: fonts need it for the whole run, and exit handlers run
// after the statics it would use are gone.
QGuiApplication *g_app = nullptr;

class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    int byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    QString text(int length)
    {
        const size_t n = std::min(size_t(length), m_size - std::min(m_pos, m_size));
        const QString decoded = rt::decodeCp1252(reinterpret_cast<const char *>(m_data + m_pos), int(n));
        m_pos += n;
        return decoded;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const char *folder = fuzzScratchFolder("fuzz_printlist");
    ::setenv("SHELVEX_PRINT_DIR", folder, 1); // the page model only; nothing is sent anywhere
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    ::chmod(folder, 0700);
    g_app = new QGuiApplication(*argc, *argv);
    rt::installFontSubstitutions();
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const fonts[] = {"Fixedsys", "MS Sans Serif", "MS Serif", "Courier New", "Arial"};
    static const qreal sizes[] = {8, 8.25, 9, 10, 12, 14, 18, 24};

    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Fuzz"));
    Input in(data, size);
    std::vector<rt::PrintItem> list;
    int printed = 0;
    while (!in.atEnd() && printed < 2000) {
        const int command = in.byte();
        switch (command % 12) {
        case 0:
        case 1:
            list.emplace_back(in.text(in.byte()));
            break;
        case 2: {
            long long n = 0;
            for (int i = 0; i < 8; ++i)
                n = (n << 8) | in.byte();
            list.emplace_back(n);
            break;
        }
        case 3: // the columns a line of the programs' printouts can reach, and beyond
            list.emplace_back(rt::Tab{(in.byte() << 1) - 40});
            break;
        case 4:
            list.emplace_back(rt::Semi);
            break;
        case 5:
            list.emplace_back(rt::Comma);
            break;
        case 6:
            printer.PrintList(list);
            list.clear();
            ++printed;
            break;
        case 7:
            printer.PrintBlankLines(in.byte() - 100);
            break;
        case 8:
            printer.NewPage();
            break;
        case 9:
            printer.setFontName(QString::fromLatin1(fonts[in.byte() % 5]));
            break;
        case 10:
            printer.setFontSize(sizes[in.byte() % 8]);
            break;
        case 11:
            printer.setFontBold(in.byte() & 1);
            break;
        }
    }
    printer.PrintList(list);

    // Every run lies on its page, at or after the left margin, on a line of its own page.
    const auto &pages = printer.pages();
    FUZZ_CHECK(!pages.empty());
    for (const rt::PageModel &page : pages) {
        for (const rt::TextRun &run : page.runs) {
            FUZZ_CHECK(run.x >= 0);
            FUZZ_CHECK(run.y >= 0);
            FUZZ_CHECK(run.column >= 1);
            FUZZ_CHECK(run.line >= 0);
            FUZZ_CHECK(run.width >= 0);
            FUZZ_CHECK(!run.text.contains(QLatin1Char('\r')) && !run.text.contains(QLatin1Char('\n')));
            const qreal height = rt::twipsMetrics(run.fontName, run.fontSize, run.bold).lineHeight;
            FUZZ_CHECK(run.y == 0 || run.y + height <= printer.pageHeight() + 0.5);
        }
        const QStringList lines = page.lines();
        FUZZ_CHECK(lines.size() <= int(printer.pageHeight() / 100) + 2);
    }
    return 0;
}
