#pragma once

// What the window "Import Books into Shelvex" shows of an import's plan, worded for a person who
// never opens a terminal: every book as it will be stored, what the import changes in it, the
// rows it leaves out with their reason, and the report grouped by kind. shelvex-tool words the
// same plan its own way. No widget code here, so that tests drive it without a window.

#include "import/ImportPlan.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace shelvex::companion {

// "Goodreads export (comma-separated), 122 books": what the file was read as.
QString readText(const tool::SourceFile &file);
// A refused row's problem, as the window says it: "Title is missing".
QString problemText(const tool::RowProblem &problem);
// The Import button: "Import", or "Import 120 Books, Leave Out 2" when some rows are refused.
QString importCaption(qsizetype imported, qsizetype refused);
// After the import: "122 books added to the collection in ~/Shelvex." (`folder` as shown).
QString importedText(qsizetype added, bool replaced, const QString &folder);
// While another program holds the collection: "Shelvex is open on this collection; close it to
// import." (`program`: the holder's name, empty when it is not known).
QString busyText(const QString &program);

// A field the import stores other than the file has it.
struct CellChange
{
    tool::PlanItem::Kind kind = tool::PlanItem::Kind::MadeStorable;
    QString source;                     // the file's text (empty: the file has none)
    const char *readableFrom = nullptr; // ReadableForm: the column the stored text comes from
    // "Shortened at a word to fit; in the file: ...", for the cell's tooltip.
    QString tip() const;
};

// A row that will not come in, and why.
struct LeftOutRow
{
    int line = 0;
    QString title, author; // as the file has them
    QString reason;
};

class ImportPreview
{
public:
    ImportPreview() = default;
    // The plan's books and items, worded; the plan's records are shared, not copied, and stay
    // readable here after a commit lets the plan's go.
    explicit ImportPreview(const tool::ImportPlan &plan);

    // The books that will come in, in the file's order.
    qsizetype books() const { return qsizetype(m_lines.size()); }
    int lineOf(qsizetype book) const { return m_lines[size_t(book)]; }
    // Field `f` of book `book` as it will be stored, without its pad.
    QString field(qsizetype book, int f) const;
    // How the import changed the field; nothing where it stores the file's own text.
    const CellChange *change(qsizetype book, int f) const;

    const std::vector<LeftOutRow> &refused() const { return m_refused; }
    // Each refused row's reason, in the plan's order: the last column of the left-out file.
    QStringList reasons() const;
    // One line a kind of change or refusal, with its count and its first lines; never a line a book.
    const QStringList &report() const { return m_report; }

private:
    void word(const tool::ImportPlan &plan);

    QByteArray m_records;  // the collection's bytes, shared with the plan's
    qsizetype m_first = 0; // the first book that will come in
    std::vector<int> m_lines;
    QHash<qsizetype, CellChange> m_changes; // by book * FieldCount + field
    std::vector<LeftOutRow> m_refused;
    QStringList m_report;
};

} // namespace shelvex::companion
