/*
 * Walks the plan's items once and sorts them into an array with one slot a kind, then hands back
 * the slots that counted something, in the order of the enumeration. Each item is counted twice
 * over: in its group's lines and, where it has a key, in the lines of the part that key picks. The
 * counts lean on the plan's order, since a row is told from the one before it only by comparing
 * with the last row seen.
 */
#include "import/PlanGroups.h"

#include <algorithm>
#include <array>

namespace shelvex::tool {

namespace {

using Kind = PlanGroup::Kind;
// NotRead must stay the last enumerator: a kind put after it would index past the end of both
// arrays in Groups.
constexpr size_t KindCount = size_t(Kind::NotRead) + 1;

// The switch has no default, so that a compiler can warn of an enumerator without a case; the
// return after it serves only a value outside them.
Kind refusalKind(RowProblem::Kind kind)
{
    switch (kind) {
    case RowProblem::NotRead:
        return Kind::NotRead;
    case RowProblem::Missing:
        return Kind::Missing;
    case RowProblem::ControlCharacter:
        return Kind::ControlCharacter;
    case RowProblem::NotStorable:
        return Kind::NotStorable;
    case RowProblem::TooLong:
        return Kind::TooLong;
    }
    return Kind::NotRead;
}

Kind notStoredKind(NotStored::Why why)
{
    switch (why) {
    case NotStored::NotAnIsbn:
        return Kind::NotAnIsbn;
    case NotStored::Asin:
        return Kind::Asin;
    case NotStored::NoRoom:
        return Kind::NoRoom;
    case NotStored::MoreAuthors:
        return Kind::MoreAuthors;
    case NotStored::Another:
        return Kind::AnotherText;
    }
    return Kind::NotAnIsbn;
}

Kind noteKind(LineNote::Kind kind)
{
    switch (kind) {
    case LineNote::NotABook:
        return Kind::NotBooks;
    case LineNote::ReadAsWindows1252:
        return Kind::ReadAsWindows1252;
    case LineNote::StrayByte:
        return Kind::StrayBytes;
    }
    return Kind::NotBooks;
}

// The part `key` orders among a group's parts, made where it is the first of it.
PlanGroup::Part &partOf(PlanGroup &group, std::vector<int> &keys, int key)
{
    // The keys stay sorted and run beside the parts, index for index: with keys 0 and 3, key 2
    // gets index 1 and both vectors grow there. The index is taken first because the insertion
    // invalidates the iterator. The returned reference holds only until the group gets another
    // part.
    const auto at = std::lower_bound(keys.begin(), keys.end(), key);
    const auto index = at - keys.begin();
    if (at == keys.end() || *at != key) {
        keys.insert(at, key);
        group.parts.insert(group.parts.begin() + index, PlanGroup::Part());
    }
    return group.parts[size_t(index)];
}

// The groups as they fill, each with the keys that order its parts.
struct Groups
{
    std::array<PlanGroup, KindCount> of;
    std::array<std::vector<int>, KindCount> keys;
    QStringList notBooks; // what the rows that are not books are, in the order met

    PlanGroup &group(Kind kind) { return of[size_t(kind)]; }

    // An item of the row `row` on `line`, about `key`'s part where it has one (-1: none).
    PlanGroup::Part *add(Kind kind, qsizetype item, qsizetype row, int line, int key)
    {
        PlanGroup &g = group(kind);
        g.lines.add(item, row, line);
        if (key < 0)
            return nullptr;
        PlanGroup::Part &part = partOf(g, keys[size_t(kind)], key);
        // Counts items, while the part's lines count rows, so the two can differ.
        ++part.count;
        part.lines.add(item, row, line);
        return &part;
    }
    // A field's item: its part the field.
    PlanGroup::Part *addField(Kind kind, qsizetype item, const PlanItem &i)
    {
        // The field's number is the key, which is what keeps the parts in record order.
        PlanGroup::Part *part = add(kind, item, i.row, i.line, i.field);
        if (part)
            part->field = i.field;
        return part;
    }
    void addNote(qsizetype item, const PlanItem &i)
    {
        const Kind kind = noteKind(*i.noted);
        int key = -1;
        if (kind == Kind::NotBooks) {
            if (!notBooks.contains(i.before))
                notBooks << i.before;
            // The position in the list is the key, so a new text sorts after those already met.
            key = int(notBooks.indexOf(i.before));
        }
        // Each note is its own: a row that is not a book, or one byte.
        if (PlanGroup::Part *part = add(kind, item, item, i.line, key))
            part->what = i.before;
    }
};

} // namespace

void GroupLines::add(qsizetype item, qsizetype row, int line)
{
    if (firstItem < 0)
        firstItem = item;
    if (row == m_lastRow)
        return;
    m_lastRow = row;
    ++books;
    // The book is already counted here; only its line is not named again, nor does it set `more`
    // when the list is full.
    if (!first.empty() && first.back() == line)
        return;
    if (first.size() < size_t(FirstLines))
        first.push_back(line);
    else
        more = true;
}

std::vector<PlanGroup> groupsOf(const ImportPlan &plan)
{
    Groups groups;
    for (size_t k = 0; k < KindCount; ++k)
        groups.of[k].kind = Kind(k);
    std::vector<char> refused(plan.file.rows.size(), 0);
    for (qsizetype r : plan.refused)
        refused[size_t(r)] = 1;
    for (size_t n = 0; n < plan.items.size(); ++n) {
        const PlanItem &item = plan.items[n];
        const qsizetype at = qsizetype(n);
        // The test for a negative row comes first, as -1 turned into size_t would index far
        // outside the flags.
        if (item.row >= 0 && refused[size_t(item.row)] && item.kind != PlanItem::Kind::Refused)
            continue;
        switch (item.kind) {
        case PlanItem::Kind::Note:
            if (item.noted) {
                groups.addNote(at, item);
            } else {
                groups.group(Kind::FileNote).texts << item.after;
                groups.group(Kind::FileNote).lines.add(at, at, item.line);
            }
            break;
        case PlanItem::Kind::UnusedColumn:
            groups.group(Kind::LeftBehind).texts << item.before;
            groups.group(Kind::LeftBehind).lines.add(at, at, item.line);
            break;
        case PlanItem::Kind::Defaulted:
            if (PlanGroup::Part *part = groups.addField(Kind::Defaulted, at, item))
                part->what = item.after;
            break;
        case PlanItem::Kind::ReadableForm:
            // A source takes a field's readable form from one column: the field says which.
            if (PlanGroup::Part *part = groups.addField(Kind::ReadableForm, at, item))
                part->what = QLatin1String(item.readableFrom);
            break;
        case PlanItem::Kind::MadeStorable:
            groups.addField(Kind::MadeStorable, at, item);
            break;
        case PlanItem::Kind::CutToWidth:
            groups.addField(Kind::CutToWidth, at, item);
            break;
        case PlanItem::Kind::Duplicate: {
            const Kind kind = item.same.book > 0 ? Kind::InCollection : Kind::InFile;
            // Key 0 puts the ISBN's part before that of Title and Author; as neither key is
            // negative, add returns a part and the pointer needs no check.
            groups.add(kind, at, item.row, item.line, item.same.byIsbn ? 0 : 1)->byIsbn = item.same.byIsbn;
            groups.group(kind).leftOut = item.same.leftOut;
            break;
        }
        case PlanItem::Kind::NotStored:
            groups.addField(notStoredKind(item.notStored), at, item);
            break;
        case PlanItem::Kind::Refused: {
            PlanGroup &group = groups.group(refusalKind(item.problem.kind));
            // Looked at before addField, which raises the count and would hide that this is the
            // group's first item.
            if (group.lines.books == 0)
                group.first = item.problem;
            groups.addField(group.kind, at, item);
            break;
        }
        }
    }
    std::vector<PlanGroup> held;
    for (PlanGroup &group : groups.of) {
        if (group.lines.books > 0)
            held.push_back(std::move(group));
    }
    return held;
}

} // namespace shelvex::tool
