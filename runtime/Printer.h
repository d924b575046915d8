#pragma once

#include "runtime/TextCanvas.h"

#include <QPageSize>
#include <QString>

#include <optional>
#include <vector>

namespace rt {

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

    // The printable area of the page (inside the 0.25 in margins), twips.
    qreal pageWidth() const { return m_pageWidth; }
    qreal pageHeight() const { return m_pageHeight; }

protected:
    void addRun(TextRun run) override;
    void beforeText(qreal lineHeight) override;

private:
    void startAgainAfterEndDoc();

    QString m_program;
    QString m_document;
    std::vector<PageModel> m_pages;
    QPageSize m_pageSize;
    qreal m_pageWidth = 0;
    qreal m_pageHeight = 0;
    bool m_ended = false;
    std::optional<QString> m_pdfPath;
};

// Keeps the documents that Printers end while it exists, for tests and the benchmark, which
// read the printouts of handlers that make and end Printers of their own (as the scripting
// point does for boxes). Without one, nothing keeps an ended document: a user who prints a long
// list again and again holds no earlier printout in memory. Captures nest; the newest gets them.
class PrintCapture
{
public:
    PrintCapture();
    ~PrintCapture();
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;

    static PrintCapture *current();

    // How many documents were ended (a printout that was asked and declined ends none).
    int count() const { return int(m_documents.size()); }
    const std::vector<std::vector<PageModel>> &documents() const { return m_documents; }
    // The pages of the last document ended; none when none was.
    const std::vector<PageModel> &last() const;

    // Used by Printer::EndDoc.
    void keep(const std::vector<PageModel> &pages) { m_documents.push_back(pages); }

private:
    std::vector<std::vector<PageModel>> m_documents;
    PrintCapture *m_previous = nullptr;
};

} // namespace rt
