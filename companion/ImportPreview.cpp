/*
 * Turns an import's plan into the texts and look-ups that a window shows. The constructor settles
 * which rows of the file become books and numbers them, and that number is the key by which the
 * changed fields are then stored and found. Refused rows are kept apart, each with its problems
 * joined into one reason. The report takes a path of its own: the plan's groups are worded by kind
 * in addLines(), then sorted by rank and first item. After construction nothing changes any more;
 * field() and change() only read what was stored.
 */
#include "companion/ImportPreview.h"

#include "companion/ChangeWords.h"
#include "import/BookRows.h"
#include "import/PlanGroups.h"

#include <algorithm>

namespace shelvex::companion {

using tool::PlanItem;
using tool::RowProblem;
using Kind = PlanItem::Kind;

namespace {

// How many of a group's lines the report names before "...".
constexpr int LinesNamed = 8;

QString fieldName(int f)
{
    // A field number outside 0 to FieldCount - 1 gives an empty name instead of a read past the
    // column names. problemText() relies on this, as it asks for the name before it looks at the
    // kind of problem.
    return f >= 0 && f < BookRecord::FieldCount ? tool::columnNames()[f] : QString();
}

// "1 row", "3 rows"; "1 byte", "15 bytes": what a note of the file counts.
QString rowsText(qsizetype n)
{
    // Only exactly 1 takes the singular, so a count of 0 is worded in the plural.
    return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(countText(n));
}
QString bytesText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(countText(n));
}
QString booksCounted(qsizetype n)
{
    // Has the same signature as rowsText() and bytesText(), so that groupLine() can take any of
    // the three as its `counted`; the count is narrowed to the int that booksText() is given.
    return booksText(int(n));
}

// One line of the report: a kind of change or refusal, the books it touches, their fields (or
// what the rows are), the first of their lines.
QString groupLine(const QString &head, const tool::GroupLines &lines,
                  const std::vector<tool::PlanGroup::Part> &parts, bool notBooks = false,
                  QString (*counted)(qsizetype) = booksCounted)
{
    // Checked when compiling: with LinesNamed above FirstLines, a group could hold fewer line
    // numbers than the report is meant to name.
    static_assert(LinesNamed <= tool::FirstLines, "a group keeps the lines the window names");
    QStringList inside;
    QStringList named;
    // For books a part is named by its field and one without a field adds nothing; for rows that
    // are not books the part's own words take the place of the field's name.
    for (const tool::PlanGroup::Part &part : parts) {
        if (part.field >= 0 || notBooks)
            named
                << QStringLiteral("%1 %2").arg(notBooks ? part.what : fieldName(part.field)).arg(part.count);
    }
    if (!named.isEmpty())
        inside << named.join(QStringLiteral(", "));
    // A row of no known line (a book of a JSON file read without them) names none.
    QStringList numbers;
    // Numbers of 0 or less are passed over without using up one of the eight places.
    for (int line : lines.first) {
        if (line > 0 && numbers.size() < LinesNamed)
            numbers << QString::number(line);
    }
    if (!numbers.isEmpty()) {
        const bool one = numbers.size() == 1;
        // Nine kept lines with known numbers give eight numbers and the dots; so does a group of
        // eight that says it has more than it kept.
        if (lines.more || qsizetype(lines.first.size()) > LinesNamed)
            numbers << QStringLiteral("...");
        inside << (one ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                      numbers.join(QStringLiteral(", "));
    }
    return QStringLiteral("%1: %2").arg(head, counted(lines.books)) +
           (inside.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(inside.join(QStringLiteral("; "))));
}

// The report's groups in the order a reader wants them: what the file says of itself, then what
// keeps books out, then what fills, cuts and respells them, then the books found twice and the
// values left out (those two in the order met).
int rankOf(tool::PlanGroup::Kind kind)
{
    using Kind = tool::PlanGroup::Kind;
    // Without a default, a compiler that warns of enum values not handled points here when a kind
    // is added. Kinds that share a rank, such as InCollection and InFile, are interleaved by their
    // first item when word() sorts.
    switch (kind) {
    case Kind::FileNote:
        return 0;
    case Kind::NotBooks:
        return 1;
    case Kind::ReadAsWindows1252:
        return 2;
    case Kind::StrayBytes:
        return 3;
    case Kind::LeftBehind:
        return 4;
    case Kind::NotRead:
        return 5;
    case Kind::Missing:
        return 6;
    case Kind::TooLong:
        return 7;
    case Kind::NotStorable:
        return 8;
    case Kind::ControlCharacter:
        return 9;
    case Kind::Defaulted: // a line a field, in the order met
        return 10;
    case Kind::CutToWidth:
        return 11;
    case Kind::ReadableForm: // a line a column, in the order met
        return 12;
    case Kind::MadeStorable:
        return 13;
    case Kind::InCollection:
    case Kind::InFile:
        return 14;
    case Kind::NotAnIsbn:
    case Kind::Asin:
    case Kind::NoRoom:
    case Kind::MoreAuthors:
    case Kind::AnotherText:
        return 15;
    }
    return 0;
}

// A group's heading, where one line says it.
QString headOf(const tool::PlanGroup &group)
{
    using Kind = tool::PlanGroup::Kind;
    // Four kinds at the end give an empty heading, so addLines() has to deal with them before it
    // asks for one.
    switch (group.kind) {
    case Kind::NotBooks:
        return QStringLiteral("Left out, as they are not books");
    case Kind::ReadAsWindows1252:
        return QStringLiteral("Not UTF-8, read as Windows-1252");
    case Kind::StrayBytes:
        return QStringLiteral("Not UTF-8, in a column Shelvex does not import");
    case Kind::NotRead:
        return QStringLiteral("Left out, as the row cannot be read as a book");
    case Kind::Missing:
        return QStringLiteral("Left out, as a field that must be filled is empty");
    case Kind::TooLong:
        return QStringLiteral("Left out, as a field is too long to store");
    case Kind::NotStorable:
        return QStringLiteral("Left out, as a field holds letters Shelvex cannot store");
    case Kind::ControlCharacter:
        return QStringLiteral("Left out, as a field holds a control character");
    case Kind::CutToWidth:
        return QStringLiteral("Shortened at a word to fit");
    case Kind::MadeStorable:
        return QStringLiteral("Spelt in letters Shelvex can store");
    case Kind::InCollection:
        return group.leftOut ? QStringLiteral("Already in the collection, left out")
                             : QStringLiteral("Already in the collection, imported again");
    case Kind::InFile:
        return group.leftOut ? QStringLiteral("Twice in the file, left out after the first")
                             : QStringLiteral("Twice in the file, imported each time");
    case Kind::NotAnIsbn:
        return QStringLiteral("Not kept, as it is no ISBN");
    case Kind::Asin:
        return QStringLiteral("Not kept, as it is an Amazon number (ASIN) and no ISBN");
    case Kind::NoRoom:
        return QStringLiteral("A series not kept, as it does not fit beside its number");
    case Kind::MoreAuthors:
        return QStringLiteral("Authors after the first not kept, as they do not fit (\"et al.\")");
    case Kind::AnotherText:
        return QStringLiteral("A second text not kept beside the one the field holds");
    case Kind::FileNote:
    case Kind::LeftBehind:
    case Kind::Defaulted:
    case Kind::ReadableForm:
        break; // said otherwise
    }
    return {};
}

// A group's lines of the report, each with where it goes among the others.
struct ReportLine
{
    // The lower rank comes first in the report.
    int rank = 0;
    // Decides between lines of equal rank, the lower value first.
    qsizetype firstItem = 0;
    QString text;
};

// A group gives one line, except that a FileNote gives one for each text, and Defaulted and
// ReadableForm one for each part. A part's line carries the part's own first item, so that the
// sort can place it apart from the others of its group.
void addLines(std::vector<ReportLine> &lines, const tool::PlanGroup &group)
{
    using Kind = tool::PlanGroup::Kind;
    const int rank = rankOf(group.kind);
    switch (group.kind) {
    case Kind::FileNote:
        // All notes of a group get the same rank and first item; that they stay in this order
        // rests on the stable sort in word().
        for (const QString &note : group.texts)
            lines.push_back({rank, group.lines.firstItem, note});
        return;
    case Kind::LeftBehind:
        lines.push_back({rank, group.lines.firstItem,
                         QStringLiteral("Not imported, as Shelvex has no field for them: %1")
                             .arg(group.texts.join(QStringLiteral(", ")))});
        return;
    case Kind::Defaulted:
        // The part is handed on as a list of one with its own lines, so that the books and line
        // numbers named are those of this field and not of the whole group.
        for (const tool::PlanGroup::Part &part : group.parts)
            lines.push_back(
                {rank, part.lines.firstItem,
                 groupLine(
                     QStringLiteral("%1 empty, filled in as \"%2\"").arg(fieldName(part.field), part.what),
                     part.lines, {part})});
        return;
    case Kind::ReadableForm:
        // The heading names the file's column from part.what, while groupLine() adds the stored
        // field from part.field.
        for (const tool::PlanGroup::Part &part : group.parts)
            lines.push_back({rank, part.lines.firstItem,
                             groupLine(QStringLiteral("Spelt as the file's %1 gives it").arg(part.what),
                                       part.lines, {part})});
        return;
    case Kind::NotBooks:
        // The `true` makes groupLine() name the parts by their own words, and rowsText words the
        // group's count as rows, since these were no books.
        lines.push_back({rank, group.lines.firstItem,
                         groupLine(headOf(group), group.lines, group.parts, true, rowsText)});
        return;
    case Kind::ReadAsWindows1252:
    case Kind::StrayBytes:
        // For these two kinds the group's count is worded as bytes, not as books.
        lines.push_back({rank, group.lines.firstItem,
                         groupLine(headOf(group), group.lines, group.parts, false, bytesText)});
        return;
    // The kinds that leave the switch here share the plain form below it: heading, number of
    // books, fields and lines.
    case Kind::MadeStorable:
    case Kind::CutToWidth:
    case Kind::InCollection:
    case Kind::InFile:
    case Kind::NotAnIsbn:
    case Kind::Asin:
    case Kind::NoRoom:
    case Kind::MoreAuthors:
    case Kind::AnotherText:
    case Kind::Missing:
    case Kind::NotStorable:
    case Kind::TooLong:
    case Kind::ControlCharacter:
    case Kind::NotRead:
        break;
    }
    lines.push_back({rank, group.lines.firstItem, groupLine(headOf(group), group.lines, group.parts)});
}

} // namespace

QString readText(const tool::SourceFile &file)
{
    // The engine names the shape as a phrase inside a sentence ("a Goodreads export
    // (comma-separated)"); the window shows it as a heading.
    QString shape = file.shape;
    // The blank belongs to each article, so that a shape such as "archive" keeps its first letter.
    // The loop ends at the first match, which cuts one article at most.
    for (const QLatin1String article : {QLatin1String("a "), QLatin1String("an "), QLatin1String("the ")}) {
        if (shape.startsWith(article)) {
            shape = shape.mid(article.size());
            break;
        }
    }
    // An empty string has no first letter to ask for.
    if (!shape.isEmpty())
        shape[0] = shape[0].toUpper();
    // Counts the rows read, before the refused and the duplicates are taken out, so it can be more
    // than the books that come in.
    return QStringLiteral("%1, %2").arg(shape, booksText(int(file.rows.size())));
}

QString problemText(const RowProblem &p)
{
    const QString name = fieldName(p.field);
    switch (p.kind) {
    case RowProblem::NotRead:
        // The row could not be read as a book, so there is no field to name and the engine's text
        // is shown as it is.
        return p.text;
    case RowProblem::Missing:
        return QStringLiteral("%1 is empty").arg(name);
    case RowProblem::ControlCharacter:
        return QStringLiteral("%1 holds a control character (%2)")
            .arg(name, tool::codePointText(p.codePoint));
    case RowProblem::NotStorable:
        // The replacement character only stands for something unreadable and would tell the user
        // nothing when shown, so its code point is named; other letters are shown as they are.
        return QStringLiteral("%1 holds \"%2\", which Shelvex cannot store")
            .arg(name,
                 p.codePoint == QChar::ReplacementCharacter ? tool::codePointText(p.codePoint) : p.text);
    case RowProblem::TooLong:
        // p.field indexes the widths directly here, so a TooLong problem must carry a real field.
        return QStringLiteral("%1 is %2 characters long, and Shelvex stores %3")
            .arg(name)
            .arg(p.length)
            .arg(BookRecord::Widths[size_t(p.field)]);
    }
    return {};
}

QString importCaption(qsizetype imported, qsizetype refused)
{
    // The ampersand marks the letter that works with Alt. With 1 imported and 3 refused the button
    // reads "Import 1 Book, Leave Out 3"; with nothing refused no number is shown, also when no
    // plan is there yet.
    if (refused == 0)
        return QStringLiteral("&Import");
    return QStringLiteral("&Import %1 %2, Leave Out %3")
        .arg(imported)
        .arg(imported == 1 ? QStringLiteral("Book") : QStringLiteral("Books"))
        .arg(refused);
}

QString importedText(qsizetype added, bool replaced, const QString &folder)
{
    // After a replacement the imported books are the whole collection, so the count is worded as
    // what it holds and not as what was added.
    if (replaced)
        return QStringLiteral("The collection in %1 now holds the %2 imported.")
            .arg(folder, booksText(int(added)));
    return QStringLiteral("%1 added to the collection in %2.").arg(booksText(int(added)), folder);
}

QString busyText(const QString &program)
{
    return QStringLiteral("%1 is open on this collection; close it to import.")
        .arg(program.isEmpty() ? QStringLiteral("Another program") : program);
}

QString CellChange::tip() const
{
    const QString file = source.isEmpty() ? QStringLiteral("In the file: nothing")
                                          : QStringLiteral("In the file: %1").arg(source);
    // Defaulted returns without the file's text, as the field was empty there; the other changes
    // show that text on a line of its own, for comparison.
    switch (kind) {
    case Kind::Defaulted:
        return QStringLiteral("Filled in, as the file has nothing here");
    case Kind::CutToWidth:
        return QStringLiteral("Shortened at a word to fit.\n") + file;
    case Kind::MadeStorable:
        return QStringLiteral("Spelt in letters Shelvex can store.\n") + file;
    case Kind::ReadableForm:
        return QStringLiteral("Spelt as the file's %1 gives it.\n").arg(QLatin1String(readableFrom)) + file;
    // The constructor stores no change of these kinds; a tip asked of one would give the file's
    // text alone.
    case Kind::Refused:
    case Kind::Duplicate:
    case Kind::Note:
    case Kind::UnusedColumn:
    case Kind::NotStored:
        break;
    }
    return file;
}

// The first plan.kept records are the books that were there before, so m_first makes book 0 the
// first imported one. The steps below depend on their order: rows left out, then book numbers,
// then the changes that are keyed by them.
ImportPreview::ImportPreview(const tool::ImportPlan &plan) : m_records(plan.records), m_first(plan.kept)
{
    const std::vector<tool::Row> &rows = plan.file.rows;
    // Which rows come in: all but the refused and the ones left out as already there.
    std::vector<char> out(rows.size(), 0);
    for (qsizetype r : plan.refused)
        out[size_t(r)] = 1;
    // A duplicate loses its row only where its item says it was left out; one that is imported
    // again stays a book.
    for (const PlanItem &item : plan.items)
        if (item.kind == Kind::Duplicate && item.same.leftOut)
            out[size_t(item.row)] = 1;
    // The book each row becomes, or -1 for a row that stays out: of four rows with the second
    // refused, this holds 0, -1, 1, 2.
    std::vector<qsizetype> bookOfRow(rows.size(), -1);
    m_lines.reserve(size_t(plan.added));
    for (size_t r = 0; r < rows.size(); ++r) {
        if (out[r])
            continue;
        // Taken before the push, when the size is still the new book's index.
        bookOfRow[r] = qsizetype(m_lines.size());
        m_lines.push_back(rows[r].line);
    }
    // An item without a row or field belongs to no cell, and one whose row stays out has no book
    // to be shown on. The row is tested first because it is used as an index.
    for (const PlanItem &item : plan.items) {
        if (item.row < 0 || item.field < 0 || bookOfRow[size_t(item.row)] < 0)
            continue;
        // Book and field share one key: with ten fields, field 3 of book 2 is 2 * 10 + 3 = 23.
        // Should a field have two such items, the later one replaces the earlier.
        if (item.kind == Kind::Defaulted || item.kind == Kind::CutToWidth ||
            item.kind == Kind::MadeStorable || item.kind == Kind::ReadableForm)
            m_changes.insert(bookOfRow[size_t(item.row)] * BookRecord::FieldCount + item.field,
                             CellChange{item.kind, item.before, item.readableFrom});
    }
    for (qsizetype r : plan.refused) {
        // Each entry lands at the same index as its row in plan.refused, which the loop below and
        // reasons() count on.
        const tool::Row &row = rows[size_t(r)];
        m_refused.push_back({row.line,
                             tool::withoutPad(row.fields.value(tool::field::Title)),
                             tool::withoutPad(row.fields.value(tool::field::Author)),
                             {}});
    }
    // A refused row's problems follow each other in the items, its rows in the file's order.
    size_t at = 0;
    for (const PlanItem &item : plan.items) {
        if (item.kind != Kind::Refused)
            continue;
        // Both lists run in the same order, so one index that only moves forward is enough. It
        // stays where it is while further items belong to the same row.
        while (at < plan.refused.size() && plan.refused[at] != item.row)
            ++at;
        // The index cannot go back, so once it has passed the end no later item could find its
        // row.
        if (at == plan.refused.size())
            break;
        QString &reason = m_refused[at].reason;
        // Two problems of one row become "Title is empty; Author is empty".
        reason += (reason.isEmpty() ? QString() : QStringLiteral("; ")) + problemText(item.problem);
    }
    word(plan);
}

void ImportPreview::word(const tool::ImportPlan &plan)
{
    std::vector<ReportLine> lines;
    for (const tool::PlanGroup &group : tool::groupsOf(plan))
        addLines(lines, group);
    // Stable, so that lines equal in both rank and first item keep the order in which addLines()
    // made them.
    std::stable_sort(lines.begin(), lines.end(), [](const ReportLine &a, const ReportLine &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.firstItem < b.firstItem;
    });
    for (ReportLine &line : lines)
        m_report << std::move(line.text);
}

QString ImportPreview::field(qsizetype book, int f) const
{
    // Unpacks the record on each call instead of keeping every book unpacked. With m_first at 100,
    // book 2 is record 102. `book` must lie between 0 and books() - 1.
    const BookRecord record =
        BookRecord::fromBytes(m_records.constData() + (m_first + book) * BookRecord::Size);
    return tool::withoutPad(record.field(f));
}

const CellChange *ImportPreview::change(qsizetype book, int f) const
{
    const auto found = m_changes.constFind(book * BookRecord::FieldCount + f);
    // The pointer leads into m_changes, so it holds only until this preview is assigned to or
    // destroyed.
    return found == m_changes.cend() ? nullptr : &*found;
}

QStringList ImportPreview::reasons() const
{
    QStringList all;
    for (const LeftOutRow &row : m_refused)
        all << row.reason;
    return all;
}

} // namespace shelvex::companion
