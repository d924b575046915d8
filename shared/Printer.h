#pragma once

#include "TextCanvas.h"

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

    // The pages of the last document any Printer of this process ended, for tests of
    // printouts whose handlers make and end their own Printer.
    static const std::vector<PageModel> &lastDocument();
    // How many documents were ended in this process (a printout that was asked and
    // declined ends none).
    static int documentsEnded();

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

} // namespace rt
