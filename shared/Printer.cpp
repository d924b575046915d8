/*
 * Collects positioned text runs page by page and, at EndDoc(), paints them on the default printer
 * or into a PDF file. The constructor fixes the page size in twips; beforeText() uses it to break
 * pages before addRun() appends to the last one. EndDoc() marks the document as ended but leaves
 * its pages readable, and the next print, NewPage() or EndDoc() clears them through
 * startAgainAfterEndDoc(). Page size and output both follow chooseDestination(), and paintPages()
 * serves both kinds of device.
 */
#include "Printer.h"

#include "MsgBox.h"
#include "Units.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>

namespace rt {

namespace {

// The old printers could not print the outer quarter inch; we keep that border.
const QMarginsF pageMargins(18, 18, 18, 18); // points

// Where a document goes, decided the same way for its page size and for EndDoc.
struct Destination
{
    bool pdf = false;
    QString folder;       // for a PDF
    bool tellUser = true; // the information box saying where the PDF went
    bool noPrinter = false;
};

// The first match wins: the environment variable, then the PrintFolder setting, then the documents
// folder when there is no printer. If none applies, pdf stays false and the default printer is
// used.
Destination chooseDestination(const QString &program)
{
    Destination d;
    // For the program "Shelvex" this reads SHELVEX_PRINT_DIR. It also turns off the box that
    // reports where the PDF went.
    const QString forced = qEnvironmentVariable(program.toUpper().toLatin1() + "_PRINT_DIR");
    if (!forced.isEmpty()) {
        d.pdf = true;
        d.folder = forced;
        d.tellUser = false;
        return d;
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Varrow Software"),
                       program);
    const QString folder = settings.value(QStringLiteral("PrintFolder")).toString().trimmed();
    if (!folder.isEmpty()) {
        d.pdf = true;
        d.folder = QDir::cleanPath(folder);
        return d;
    }
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        d.pdf = true;
        d.noPrinter = true;
        // The documents folder, made when missing; the working folder when it cannot be.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        d.folder = !documents.isEmpty() && QDir().mkpath(documents) ? documents : QDir::currentPath();
    }
    return d;
}

QPageSize defaultPageSize(const Destination &d)
{
    if (!d.pdf) {
        const QPageSize size = QPrinterInfo::defaultPrinter().defaultPageSize();
        if (size.isValid())
            return size;
    }
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

// One list for the whole process, replaced by each EndDoc() of whichever Printer object.
std::vector<PageModel> &lastEnded()
{
    static std::vector<PageModel> pages;
    return pages;
}

// Draws the pages on a printer or PDF writer already begun by the painter; false when
// the device refuses a new page.
bool paintPages(QPainter &painter, QPagedPaintDevice &device, const std::vector<PageModel> &pages)
{
    // Twips to device units: at 1200 dpi the scale is 1200 / 1440, so a run at x = 1440 lands at
    // 1200, one inch in.
    const qreal scale = device.logicalDpiX() / 1440.0;
    const qreal scaleY = device.logicalDpiY() / 1440.0;
    for (size_t i = 0; i < pages.size(); ++i) {
        // The painter's begin() has already opened the first page, so a new one is asked for only
        // between pages.
        if (i > 0 && !device.newPage())
            return false;
        for (const TextRun &run : pages[i].runs) {
            const TwipsMetrics m = twipsMetrics(run.fontName, run.fontSize, run.bold);
            // The measured font belongs to the 1440-dpi reference device; binding it to this
            // device makes its point size come out right here.
            painter.setFont(QFont(m.font, &device));
            painter.setPen(run.color.isValid() ? run.color : QColor(Qt::black));
            // drawText() takes the baseline, while run.y is the top of the line, hence the ascent.
            painter.drawText(QPointF(run.x * scale, (run.y + m.ascent) * scaleY), run.text);
        }
    }
    return true;
}

// "Shelvex-List-2026-12-22-1430.pdf", or with -2, -3 ... when that name is taken. The file
// is created here, empty, so that no other job can take the name before it is written.
std::optional<QString> reservePdfName(const QString &folder, const QString &stem, QString &error)
{
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            n == 1 ? stem + QStringLiteral(".pdf") : QStringLiteral("%1-%2.pdf").arg(stem).arg(n);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // NewOnly makes the open fail when the file exists, so testing and taking the name are one
        // step.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // The open failed though the name is free, so the folder itself is at fault and further
        // numbers would not help.
        if (!file.exists()) {
            error = QStringLiteral("%1\r\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
            return std::nullopt;
        }
    }
    error = QStringLiteral("%1\r\nEvery file name for this printout is already taken.").arg(folder);
    return std::nullopt;
}

} // namespace

Printer::Printer(const QString &program, const QString &document) : m_program(program), m_document(document)
{
    QPageLayout layout(defaultPageSize(chooseDestination(program)), QPageLayout::Portrait, pageMargins,
                       QPageLayout::Point);
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    // A point is 20 twips. Letter paper, 612 x 792 points less 18 on each side, gives 11520 x
    // 15120 twips.
    m_pageWidth = paint.width() * 20;
    m_pageHeight = paint.height() * 20;
    // m_pages must hold at least one page from here on, because addRun() appends to the last one
    // without a check.
    m_pages.emplace_back();
}

Printer::~Printer() = default;

// Clearing waits until the next document begins, so that pages() can still show the one just
// ended.
void Printer::startAgainAfterEndDoc()
{
    if (!m_ended)
        return;
    m_ended = false;
    m_pages.clear();
    m_pages.emplace_back();
}

void Printer::NewPage()
{
    startAgainAfterEndDoc();
    m_pages.emplace_back();
    CurrentX = 0;
    CurrentY = 0;
}

int Printer::Page() const
{
    // After EndDoc() the old pages are still held, but the next text would go on page 1 of a new
    // document.
    return m_ended ? 1 : int(m_pages.size());
}

const std::vector<PageModel> &Printer::pages() const
{
    return m_pages;
}

std::optional<QString> Printer::pdfPath() const
{
    return m_pdfPath;
}

const std::vector<PageModel> &Printer::lastDocument()
{
    return lastEnded();
}

void Printer::beforeText(qreal lineHeight)
{
    startAgainAfterEndDoc();
    // A line that would run past the bottom of the page goes on to the next page.
    if (CurrentY > 0 && CurrentY + lineHeight > m_pageHeight + 0.5) {
        // NewPage() sets CurrentX to 0, but the text must go on in its own column.
        const qreal x = CurrentX;
        NewPage();
        CurrentX = x;
    }
}

void Printer::addRun(TextRun run)
{
    m_pages.back().runs.push_back(std::move(run));
}

// The document counts as ended whether or not the output succeeds: the state is reset and the
// pages copied for lastDocument() before a destination is chosen. A failure shows a message box
// and returns false.
bool Printer::EndDoc()
{
    startAgainAfterEndDoc(); // an EndDoc right after another sends one empty page
    m_ended = true;
    m_pdfPath.reset();
    CurrentX = 0;
    CurrentY = 0;
    lastEnded() = m_pages;

    const Destination d = chooseDestination(m_program);
    const QPageLayout layout(defaultPageSize(d), QPageLayout::Portrait, pageMargins, QPageLayout::Point);
    const QString title = m_program + QLatin1Char(' ') + m_document;

    if (!d.pdf) {
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        printer.setPageLayout(layout);
        printer.setDocName(title);
        QPainter painter;
        bool ok = painter.begin(&printer);
        if (ok) {
            ok = paintPages(painter, printer, m_pages);
            // end() stands first so that it runs even when painting failed.
            ok = painter.end() && ok;
        }
        if (!ok || printer.printerState() == QPrinter::Error) {
            MsgBox(QStringLiteral("The printout could not be sent to the printer \"%1\".\r\n"
                                  "The printer did not accept the document; check that it is "
                                  "switched on and ready.")
                       .arg(printer.printerName()),
                   vbCritical, m_program);
            return false;
        }
        return true;
    }

    QString error;
    std::optional<QString> path;
    std::error_code made;
    // The error_code form reports failure in made instead of throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(QFile::encodeName(d.folder).toStdString(), made);
    if (made)
        error = QStringLiteral("%1\r\n%2")
                    .arg(QDir::toNativeSeparators(d.folder), QString::fromLocal8Bit(made.message()));
    else
        path =
            reservePdfName(d.folder,
                           QStringLiteral("%1-%2-%3")
                               .arg(m_program, m_document,
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmm"))),
                           error);
    if (path) {
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("%1\r\n%2").arg(QDir::toNativeSeparators(*path), file.errorString());
        } else {
            bool ok = false;
            {
                // The inner block destroys the painter and then the writer before the file is
                // flushed and checked, so the whole PDF has been handed over by then.
                QPdfWriter writer(&file);
                writer.setPageLayout(layout);
                writer.setResolution(1200);
                writer.setTitle(title);
                writer.setCreator(m_program);
                QPainter painter;
                if (painter.begin(&writer)) {
                    ok = paintPages(painter, writer, m_pages);
                    ok = painter.end() && ok;
                }
            }
            // A full disk shows up when the last bytes go out.
            const bool written = file.flush() && file.error() == QFileDevice::NoError;
            // Read before close(), which can reset the error text.
            const QString reason = file.errorString();
            file.close();
            // m_pdfPath was reset at the start, so a value set here is what marks this call as a
            // success below. Otherwise the incomplete file is removed.
            if (ok && written && file.error() == QFileDevice::NoError) {
                m_pdfPath = *path;
            } else {
                error = QStringLiteral("%1\r\n%2")
                            .arg(QDir::toNativeSeparators(*path),
                                 ok ? reason : QStringLiteral("The PDF could not be drawn."));
                QFile::remove(*path);
            }
        }
    }
    if (!m_pdfPath) {
        MsgBox(QStringLiteral("The printout could not be saved as a PDF file:\r\n%1").arg(error), vbCritical,
               m_program);
        return false;
    }
    // False only for a folder forced by the environment variable. The failure box above appears in
    // either case.
    if (d.tellUser) {
        const QString where = QDir::toNativeSeparators(*m_pdfPath);
        MsgBox(d.noPrinter ? QStringLiteral("No printer is installed, so the printout was saved as a PDF "
                                            "file:\r\n%1")
                                 .arg(where)
                           : QStringLiteral("The printout was saved as a PDF file:\r\n%1").arg(where),
               vbInformation, m_program);
    }
    return true;
}

} // namespace rt
