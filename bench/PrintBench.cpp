// The list printout of every book to PDF, through the main window's Print List (the
// question answered Yes), against the same lines drawn straight onto a QPdfWriter.

#include "bench/Bench.h"
#include "bench/BenchWindow.h"

#include "collection/list/ItemList.h"
#include "collection/printing/ListPrintout.h"
#include "runtime/Controls.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "runtime/TextCanvas.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace bench {

namespace {

QString printFolder()
{
    return qEnvironmentVariable("SHELVEX_PRINT_DIR");
}

// Earlier runs' PDFs go, so that every run writes a new file into an empty folder.
void emptyPrintFolder()
{
    QDir folder(printFolder());
    for (const QString &name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        folder.remove(name);
}

// The floor: the list's pages as the printout lays them out (the header's six lines under
// five blank ones, 40 lines a page at column 10, the rule and the total at the end), each
// text drawn straight onto the writer, the file then written and put on the disk.
void drawStraight(const QStringList &lines, const QString &total)
{
    using shelvex::ListPrintout;
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 18, 18, 18), QPageLayout::Point));
        writer.setResolution(1200);
        const rt::TwipsMetrics &m = rt::twipsMetrics(QStringLiteral("FixedSys"), 10, false);
        const qreal scale = 1200.0 / 1440.0;
        const qreal x = ListPrintout::Column * m.averageCharWidth * scale;
        const qreal pageX = ListPrintout::PageColumn * m.averageCharWidth * scale;
        const QString rule(ListPrintout::RuleWidth, u'-');
        QPainter painter(&writer);
        painter.setFont(QFont(m.font, &writer));
        int line = 0;
        const auto print = [&](const QString &text, qreal at) {
            painter.drawText(QPointF(at, (line * m.lineHeight + m.ascent) * scale), text);
        };
        const auto header = [&](int page) {
            line = 5;
            print(QStringLiteral("Shelvex"), x);
            print(QStringLiteral("Page  %1 ").arg(page), pageX);
            ++line;
            print(QStringLiteral("Bench Owner"), x);
            line += 4;
            print(QStringLiteral("List of All Items"), x);
            ++line;
            print(QStringLiteral("22/12/2026 06:00"), x);
            ++line;
            print(rule, x);
            ++line;
        };
        int page = 1;
        header(page);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0 && i % ListPrintout::LinesPerPage == 0) {
                writer.newPage();
                header(++page);
            }
            print(lines.at(i), x);
            ++line;
        }
        print(rule, x);
        ++line;
        print(total, x);
    }
    // In memory first, then one write: the file is made in one step.
    const QString path = printFolder() + QStringLiteral("/floor.pdf");
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (::write(fd, pdf.constData(), size_t(pdf.size())) != pdf.size())
        std::perror("shelvex_bench: floor.pdf");
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void addPrintFigures()
{
    Figure f;
    f.key = QStringLiteral("print");
    f.name = QStringLiteral("print the whole list to PDF (cmdPrintList, Yes to the question)");
    f.floorName = QStringLiteral("the same lines and headers drawn straight onto a QPdfWriter + fsync");
    auto failures = std::make_shared<QStringList>();
    // The last run's printout only: a capture made afresh before each run.
    auto printed = std::make_shared<std::optional<rt::PrintCapture>>();
    f.ourRun = [failures, printed](const Collection &) {
        auto window = std::make_shared<BenchWindow>();
        auto script = std::shared_ptr<rt::ModalScript>(new rt::ModalScript, [failures](rt::ModalScript *s) {
            *failures = s->failures();
            delete s;
        });
        const QString question = QStringLiteral("You wish to print this list\r\nof %1 items?")
                                     .arg(window->page->lstBoxLines->ListCount());
        return Timed{[script, question, printed] {
                         emptyPrintFolder();
                         printed->reset();
                         printed->emplace();
                         script->expectBox(QStringLiteral("Confirm"), question, rt::vbQuestion + rt::vbYesNo,
                                           rt::vbYes);
                     },
                     [window] { window->page->cmdPrintList->press(); }};
    };
    f.floorRun = [](const Collection &) {
        BenchWindow window;
        QStringList lines;
        for (int i = 0; i < window.page->lstBoxLines->ListCount(); ++i)
            lines << window.page->lstBoxLines->List(i);
        const QString total = window.page->txtTotalItems->text();
        return Timed{emptyPrintFolder, [lines, total] { drawStraight(lines, total); }};
    };
    f.detail = [failures, printed](const Collection &) {
        const size_t pages = *printed ? (*printed)->last().size() : 0;
        printed->reset();
        QString text = QStringLiteral("the printout had %1 pages").arg(pages);
        if (!failures->isEmpty())
            reportProblem(QStringLiteral("the list printout: ") + failures->join(QStringLiteral("; ")));
        if (!failures->isEmpty())
            text += QStringLiteral("; NOT PRINTED AS MEANT: ") + failures->join(QStringLiteral("; "));
        return text;
    };
    f.ratioTarget = 1.5;
    f.runs = 5; // 800 pages at 32,000 books: a second or more each
    addFigure(std::move(f));
}

} // namespace bench
