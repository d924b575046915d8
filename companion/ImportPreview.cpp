#include "ImportPreview.h"

#include "BookRows.h"
#include "ChangeWords.h"

#include <QMap>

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
    return f >= 0 && f < BookRecord::FieldCount ? tool::columnNames()[f] : QString();
}

// One line of the report: a kind of change or refusal, the books it touches, their fields.
struct Group
{
    explicit Group(QString head) : head(std::move(head)) {}
    QString head;
    qsizetype books = 0;
    qsizetype lastRow = -2;
    QMap<int, int> fields; // by field, in record order
    QList<int> lines;      // the first LinesNamed lines
    qsizetype moreLines = 0;

    void add(const PlanItem &item)
    {
        if (item.field >= 0)
            ++fields[item.field];
        if (item.row == lastRow)
            return;
        lastRow = item.row;
        ++books;
        if (item.line <= 0)
            return;
        if (lines.size() < LinesNamed)
            lines << item.line;
        else
            ++moreLines;
    }
    QString text() const
    {
        QStringList parts;
        QStringList named;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            named << QStringLiteral("%1 %2").arg(fieldName(it.key())).arg(it.value());
        if (!named.isEmpty())
            parts << named.join(QStringLiteral(", "));
        if (!lines.isEmpty()) {
            QStringList numbers;
            for (int line : lines)
                numbers << QString::number(line);
            if (moreLines > 0)
                numbers << QStringLiteral("...");
            parts << (lines.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                         numbers.join(QStringLiteral(", "));
        }
        return QStringLiteral("%1: %2").arg(head, booksText(int(books))) +
               (parts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral("; "))));
    }
};

// The report's groups in the order a reader wants them: what keeps books out first, then what
// fills, cuts and respells them, then the books found twice.
enum GroupOrder {
    NotReadGroup,
    MissingGroup,
    TooLongGroup,
    NotStorableGroup,
    ControlGroup,
    DefaultedGroup, // one a field and its default: after the fixed ones, in the order met
};

QString refusedHead(RowProblem::Kind kind)
{
    switch (kind) {
    case RowProblem::NotRead:
        return QStringLiteral("Left out, as the row cannot be read as a book");
    case RowProblem::Missing:
        return QStringLiteral("Left out, as a field that must be filled is empty");
    case RowProblem::TooLong:
        return QStringLiteral("Left out, as a field is too long to store");
    case RowProblem::NotStorable:
        return QStringLiteral("Left out, as a field holds letters Shelvex cannot store");
    case RowProblem::ControlCharacter:
        return QStringLiteral("Left out, as a field holds a control character");
    }
    return {};
}

int refusedOrder(RowProblem::Kind kind)
{
    switch (kind) {
    case RowProblem::NotRead:
        return NotReadGroup;
    case RowProblem::Missing:
        return MissingGroup;
    case RowProblem::TooLong:
        return TooLongGroup;
    case RowProblem::NotStorable:
        return NotStorableGroup;
    case RowProblem::ControlCharacter:
        return ControlGroup;
    }
    return NotReadGroup;
}

QString duplicateHead(const tool::SameBook &same)
{
    if (same.book > 0)
        return same.leftOut ? QStringLiteral("Already in the collection, left out")
                            : QStringLiteral("Already in the collection, imported again");
    return same.leftOut ? QStringLiteral("Twice in the file, left out after the first")
                        : QStringLiteral("Twice in the file, imported each time");
}

// What a field leaves out of the file, by why.
QString leftOutHead(tool::NotStored::Why why)
{
    switch (why) {
    case tool::NotStored::NotAnIsbn:
        return QStringLiteral("Not kept, as it is no ISBN");
    case tool::NotStored::Asin:
        return QStringLiteral("Not kept, as it is an Amazon number (ASIN) and no ISBN");
    case tool::NotStored::NoRoom:
        return QStringLiteral("A series not kept, as it does not fit beside its number");
    case tool::NotStored::MoreAuthors:
        return QStringLiteral("Authors after the first not kept, as they do not fit (\"et al.\")");
    case tool::NotStored::Another:
        return QStringLiteral("A second text not kept beside the one the field holds");
    }
    return {};
}

} // namespace

QString readText(const tool::SourceFile &file)
{
    // The engine names the shape as a phrase inside a sentence ("a Goodreads export
    // (comma-separated)"); the window shows it as a heading.
    QString shape = file.shape;
    for (const QLatin1String article : {QLatin1String("a "), QLatin1String("an "), QLatin1String("the ")}) {
        if (shape.startsWith(article)) {
            shape = shape.mid(article.size());
            break;
        }
    }
    if (!shape.isEmpty())
        shape[0] = shape[0].toUpper();
    return QStringLiteral("%1, %2").arg(shape, booksText(int(file.rows.size())));
}

QString problemText(const RowProblem &p)
{
    const QString name = fieldName(p.field);
    switch (p.kind) {
    case RowProblem::NotRead:
        return p.text;
    case RowProblem::Missing:
        return QStringLiteral("%1 is empty").arg(name);
    case RowProblem::ControlCharacter:
        return QStringLiteral("%1 holds a control character (%2)")
            .arg(name, tool::codePointText(p.codePoint));
    case RowProblem::NotStorable:
        return QStringLiteral("%1 holds \"%2\", which Shelvex cannot store")
            .arg(name,
                 p.codePoint == QChar::ReplacementCharacter ? tool::codePointText(p.codePoint) : p.text);
    case RowProblem::TooLong:
        return QStringLiteral("%1 is %2 characters long, and Shelvex stores %3")
            .arg(name)
            .arg(p.length)
            .arg(BookRecord::Widths[size_t(p.field)]);
    }
    return {};
}

QString importCaption(qsizetype imported, qsizetype refused)
{
    if (refused == 0)
        return QStringLiteral("&Import");
    return QStringLiteral("&Import %1 %2, Leave Out %3")
        .arg(imported)
        .arg(imported == 1 ? QStringLiteral("Book") : QStringLiteral("Books"))
        .arg(refused);
}

QString importedText(qsizetype added, bool replaced, const QString &folder)
{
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
    switch (kind) {
    case Kind::Defaulted:
        return QStringLiteral("Filled in, as the file has nothing here");
    case Kind::CutToWidth:
        return QStringLiteral("Shortened at a word to fit.\n") + file;
    case Kind::MadeStorable:
        return QStringLiteral("Spelt in letters Shelvex can store.\n") + file;
    case Kind::ReadableForm:
        return QStringLiteral("Spelt as the file's %1 gives it.\n").arg(QLatin1String(readableFrom)) + file;
    case Kind::Refused:
    case Kind::Duplicate:
    case Kind::Note:
    case Kind::UnusedColumn:
    case Kind::NotStored:
        break;
    }
    return file;
}

ImportPreview::ImportPreview(const tool::ImportPlan &plan) : m_records(plan.records), m_first(plan.kept)
{
    const std::vector<tool::Row> &rows = plan.file.rows;
    // Which rows come in: all but the refused and the ones left out as already there.
    std::vector<char> out(rows.size(), 0);
    for (qsizetype r : plan.refused)
        out[size_t(r)] = 1;
    for (const PlanItem &item : plan.items)
        if (item.kind == Kind::Duplicate && item.same.leftOut)
            out[size_t(item.row)] = 1;
    std::vector<qsizetype> bookOfRow(rows.size(), -1);
    m_lines.reserve(size_t(plan.added));
    for (size_t r = 0; r < rows.size(); ++r) {
        if (out[r])
            continue;
        bookOfRow[r] = qsizetype(m_lines.size());
        m_lines.push_back(rows[r].line);
    }
    for (const PlanItem &item : plan.items) {
        if (item.row < 0 || item.field < 0 || bookOfRow[size_t(item.row)] < 0)
            continue;
        if (item.kind == Kind::Defaulted || item.kind == Kind::CutToWidth ||
            item.kind == Kind::MadeStorable || item.kind == Kind::ReadableForm)
            m_changes.insert(bookOfRow[size_t(item.row)] * BookRecord::FieldCount + item.field,
                             CellChange{item.kind, item.before, item.readableFrom});
    }
    for (qsizetype r : plan.refused) {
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
        while (at < plan.refused.size() && plan.refused[at] != item.row)
            ++at;
        if (at == plan.refused.size())
            break;
        QString &reason = m_refused[at].reason;
        reason += (reason.isEmpty() ? QString() : QStringLiteral("; ")) + problemText(item.problem);
    }
    word(plan);
}

void ImportPreview::word(const tool::ImportPlan &plan)
{
    std::vector<Group> fixed(DefaultedGroup, Group(QString()));
    for (const RowProblem::Kind kind : {RowProblem::NotRead, RowProblem::Missing, RowProblem::TooLong,
                                        RowProblem::NotStorable, RowProblem::ControlCharacter})
        fixed[size_t(refusedOrder(kind))].head = refusedHead(kind);
    // The others in the order met: defaults by field and text, then cuts, respellings, repeats.
    std::vector<Group> defaulted;
    Group cut(QStringLiteral("Shortened at a word to fit"));
    Group storable(QStringLiteral("Spelt in letters Shelvex can store"));
    std::vector<Group> readable; // a group for each column a readable form comes from
    std::vector<Group> repeated;
    std::vector<Group> leftOut; // values a field leaves out, by why
    auto groupIn = [](std::vector<Group> &groups, const QString &head) -> Group & {
        for (Group &g : groups)
            if (g.head == head)
                return g;
        groups.push_back(Group(head));
        return groups.back();
    };
    QStringList notes, unused;
    for (const PlanItem &item : plan.items) {
        switch (item.kind) {
        case Kind::Note:
            notes << item.after;
            break;
        case Kind::UnusedColumn:
            unused << item.before;
            break;
        case Kind::Refused:
            fixed[size_t(refusedOrder(item.problem.kind))].add(item);
            break;
        case Kind::Defaulted:
            groupIn(defaulted,
                    QStringLiteral("%1 empty, filled in as \"%2\"").arg(fieldName(item.field), item.after))
                .add(item);
            break;
        case Kind::CutToWidth:
            cut.add(item);
            break;
        case Kind::MadeStorable:
            storable.add(item);
            break;
        case Kind::ReadableForm:
            groupIn(readable,
                    QStringLiteral("Spelt as the file's %1 gives it").arg(QLatin1String(item.readableFrom)))
                .add(item);
            break;
        case Kind::Duplicate:
            groupIn(repeated, duplicateHead(item.same)).add(item);
            break;
        case Kind::NotStored:
            groupIn(leftOut, leftOutHead(item.notStored)).add(item);
            break;
        }
    }
    m_report = notes;
    if (!unused.isEmpty())
        m_report << QStringLiteral("Not imported, as Shelvex has no field for them: %1")
                        .arg(unused.join(QStringLiteral(", ")));
    std::vector<Group> all = std::move(fixed);
    all.insert(all.end(), defaulted.begin(), defaulted.end());
    all.push_back(cut);
    all.insert(all.end(), readable.begin(), readable.end());
    all.push_back(storable);
    all.insert(all.end(), repeated.begin(), repeated.end());
    all.insert(all.end(), leftOut.begin(), leftOut.end());
    for (const Group &g : all)
        if (g.books > 0)
            m_report << g.text();
}

QString ImportPreview::field(qsizetype book, int f) const
{
    const BookRecord record =
        BookRecord::fromBytes(m_records.constData() + (m_first + book) * BookRecord::Size);
    return tool::withoutPad(record.field(f));
}

const CellChange *ImportPreview::change(qsizetype book, int f) const
{
    const auto found = m_changes.constFind(book * BookRecord::FieldCount + f);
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
