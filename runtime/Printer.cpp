#include "runtime/Printer.h"

#include "runtime/AppRecord.h"
#include "runtime/MsgBox.h"
#include "runtime/Units.h"

#include <QBuffer>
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

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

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

Destination chooseDestination(const QString &program)
{
    Destination d;
    const QString forced = qEnvironmentVariable(program.toUpper().toLatin1() + "_PRINT_DIR");
    if (!forced.isEmpty()) {
        d.pdf = true;
        d.folder = forced;
        d.tellUser = false;
        return d;
    }
    const QSettings settings = programSettings(program);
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
    if (!d.pdf && !QPrinterInfo::defaultPrinter().isNull()) {
        const QPageSize size = QPrinterInfo::defaultPrinter().defaultPageSize();
        if (size.isValid())
            return size;
    }
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

PrintCapture *g_capture = nullptr;

// Draws the pages on a printer or PDF writer already begun by the painter; false when
// the device refuses a new page.
bool paintPages(QPainter &painter, QPagedPaintDevice &device, const std::vector<PageModel> &pages)
{
    const qreal scale = device.logicalDpiX() / 1440.0;
    const qreal scaleY = device.logicalDpiY() / 1440.0;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !device.newPage())
            return false;
        for (const TextRun &run : pages[i].runs) {
            const TwipsMetrics &m = twipsMetrics(run.fontName, run.fontSize, run.bold);
            painter.setFont(QFont(m.font, &device));
            painter.setPen(run.color.isValid() ? run.color : QColor(Qt::black));
            painter.drawText(QPointF(run.x * scale, (run.y + m.ascent) * scaleY), run.text);
        }
    }
    return true;
}

// Qt hands a job to the print server without looking at the server's answer, so a queue
// that rejects jobs would pass as printed. The CUPS library that Qt's print plugin has loaded
// keeps the answer to this thread's last request: a refusal is told from there. Empty when the
// job was accepted, or when no CUPS library is loaded.
QString printServerRefusal()
{
    void *cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups)
        return {};
    const auto lastError = reinterpret_cast<int (*)()>(::dlsym(cups, "cupsLastError"));
    const auto lastErrorText = reinterpret_cast<const char *(*)()>(::dlsym(cups, "cupsLastErrorString"));
    constexpr int firstFailure = 0x0400; // IPP status codes from client-error-bad-request on
    QString refusal;
    if (lastError && lastError() >= firstFailure) {
        const char *text = lastErrorText ? lastErrorText() : nullptr;
        refusal =
            text && *text ? QString::fromUtf8(text) : QStringLiteral("The print server refused the job.");
    }
    ::dlclose(cups);
    return refusal;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The document as a PDF, in memory, so that writing it to disk is one step whose errors
// are the system's own.
std::optional<QByteArray> renderPdf(const QPageLayout &layout, const QString &title, const QString &program,
                                    const std::vector<PageModel> &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(layout);
        writer.setResolution(1200);
        writer.setTitle(title);
        writer.setCreator(program);
        QPainter painter;
        if (painter.begin(&writer)) {
            ok = paintPages(painter, writer, pages);
            ok = painter.end() && ok;
        }
    }
    if (!ok || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Writes the bytes as "Shelvex-List-2026-12-22-1430.pdf" in the folder, or with -2, -3 ...
// when that name is taken: an earlier printout is never overwritten. A file that could
// not be written whole is removed. Returns the path, or the error as "file CR LF reason".
std::optional<QString> writeNewPdf(const QString &folder, const QString &stem, const QByteArray &bytes,
                                   QString &error)
{
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            n == 1 ? stem + QStringLiteral(".pdf") : QStringLiteral("%1-%2.pdf").arg(stem).arg(n);
        const QString path = QDir(folder).filePath(name);
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = QStringLiteral("%1\r\n%2").arg(QDir::toNativeSeparators(path), systemReason(errno));
            return std::nullopt;
        }
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        int failed = 0;
        while (left > 0 && !failed) {
            const ssize_t done = ::write(fd, data, size_t(left));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                failed = done < 0 ? errno : ENOSPC;
                break;
            }
            data += done;
            left -= done;
        }
        if (!failed && ::fsync(fd) != 0 && errno != EINVAL)
            failed = errno;
        if (::close(fd) != 0 && !failed)
            failed = errno;
        if (failed) {
            ::unlink(native.constData());
            error = QStringLiteral("%1\r\n%2").arg(QDir::toNativeSeparators(path), systemReason(failed));
            return std::nullopt;
        }
        return path;
    }
    error = QStringLiteral("%1\r\nEvery file name for this printout is already taken.")
                .arg(QDir::toNativeSeparators(folder));
    return std::nullopt;
}

} // namespace

Printer::Printer(const QString &program, const QString &document) : m_program(program), m_document(document)
{
    // The page is laid out for the paper it will go to; EndDoc keeps that size.
    m_pageSize = defaultPageSize(chooseDestination(program));
    const QPageLayout layout(m_pageSize, QPageLayout::Portrait, pageMargins, QPageLayout::Point);
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    m_pageWidth = paint.width() * 20;
    m_pageHeight = paint.height() * 20;
    m_pages.emplace_back();
}

Printer::~Printer() = default;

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

void Printer::beforeText(qreal lineHeight)
{
    startAgainAfterEndDoc();
    // A line that would run past the bottom of the page goes on to the next page.
    if (CurrentY > 0 && CurrentY + lineHeight > m_pageHeight + 0.5) {
        const qreal x = CurrentX;
        NewPage();
        CurrentX = x;
    }
}

void Printer::addRun(TextRun run)
{
    m_pages.back().runs.push_back(std::move(run));
}

bool Printer::EndDoc()
{
    startAgainAfterEndDoc(); // an EndDoc right after another sends one empty page
    m_ended = true;
    m_pdfPath.reset();
    CurrentX = 0;
    CurrentY = 0;
    if (g_capture)
        g_capture->keep(m_pages);

    const Destination d = chooseDestination(m_program);
    const QPageLayout layout(m_pageSize, QPageLayout::Portrait, pageMargins, QPageLayout::Point);
    const QString title = m_program + QLatin1Char(' ') + m_document;

    if (!d.pdf) {
        QPrinterInfo target = QPrinterInfo::defaultPrinter();
        if (target.isNull()) // printers, but none chosen as the default: the first one
            target = QPrinterInfo::printerInfo(QPrinterInfo::availablePrinterNames().first());
        QPrinter printer(target, QPrinter::HighResolution);
        printer.setPageLayout(layout);
        printer.setDocName(title);
        QPainter painter;
        bool ok = painter.begin(&printer);
        if (ok) {
            ok = paintPages(painter, printer, m_pages);
            ok = painter.end() && ok;
        }
        ok = ok && printer.printerState() != QPrinter::Error;
        const QString refusal = ok ? printServerRefusal() : QString();
        if (!ok || !refusal.isEmpty()) {
            MsgBox(QStringLiteral("The printout could not be sent to the printer \"%1\".\r\n"
                                  "The printer did not accept the document; check that it is "
                                  "switched on and ready.")
                           .arg(printer.printerName()) +
                       (refusal.isEmpty() ? QString() : QStringLiteral("\r\n") + refusal),
                   vbCritical, m_program);
            return false;
        }
        return true;
    }

    QString error;
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(d.folder).toStdString(), made);
    if (made) {
        error = QStringLiteral("%1\r\n%2")
                    .arg(QDir::toNativeSeparators(d.folder), QString::fromLocal8Bit(made.message()));
    } else if (const auto bytes = renderPdf(layout, title, m_program, m_pages)) {
        const QString stem =
            QStringLiteral("%1-%2-%3")
                .arg(m_program, m_document,
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmm")));
        m_pdfPath = writeNewPdf(d.folder, stem, *bytes, error);
    } else {
        error = QStringLiteral("%1\r\nThe PDF could not be drawn.").arg(QDir::toNativeSeparators(d.folder));
    }
    if (!m_pdfPath) {
        MsgBox(QStringLiteral("The printout could not be saved as a PDF file:\r\n%1").arg(error), vbCritical,
               m_program);
        return false;
    }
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

PrintCapture::PrintCapture() : m_previous(g_capture)
{
    g_capture = this;
}

PrintCapture::~PrintCapture()
{
    g_capture = m_previous;
}

PrintCapture *PrintCapture::current()
{
    return g_capture;
}

const std::vector<PageModel> &PrintCapture::last() const
{
    static const std::vector<PageModel> none;
    return m_documents.empty() ? none : m_documents.back();
}

} // namespace rt
