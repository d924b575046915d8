#include "ImportReport.h"

#include "Parallel.h"
#include "Terminal.h"

#include <QStringBuilder>

#include <algorithm>
#include <map>

namespace shelvex::tool {

namespace {

// How many of a kind's lines the terminal names before "...".
constexpr int LinesShown = 3;
// A text longer than this is shown in --report's file around what changed, so many characters
// on each side.
constexpr qsizetype LongText = 60;
constexpr qsizetype Around = 25;

QString quoted(const QString &text)
{
    if (!text.contains(u'\n'))
        return QLatin1Char('"') % text % QLatin1Char('"');
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(u'\n', QLatin1String("\\n"));
    return QLatin1Char('"') % shown % QLatin1Char('"');
}

// `text` from `from` to `to`, with "…" where it goes on.
QString excerpt(const QString &text, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    return (from > 0 ? QStringLiteral("…") : QString()) % text.mid(from, to - from) %
           (to < text.size() ? QStringLiteral("…") : QString());
}

// A change's texts as --report shows them: whole while short, else around where they differ.
std::pair<QString, QString> aroundChange(const QString &before, const QString &after)
{
    if (before.size() <= LongText && after.size() <= LongText)
        return {before, after};
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < common && before[start] == after[start])
        ++start;
    qsizetype endBefore = before.size(), endAfter = after.size();
    while (endBefore > start && endAfter > start && before[endBefore - 1] == after[endAfter - 1]) {
        --endBefore;
        --endAfter;
    }
    // A long change (the part a cut takes off) is shown by its start.
    return {excerpt(before, start - Around, std::min(endBefore + Around, start + 2 * Around)),
            excerpt(after, start - Around, std::min(endAfter + Around, start + 2 * Around))};
}

QString fieldName(int field)
{
    return field >= 0 ? columnNames()[field] : QString();
}

QString problemText(const RowProblem &p)
{
    const QString name = fieldName(p.field);
    switch (p.kind) {
    case RowProblem::NotRead:
        return p.text;
    case RowProblem::Missing:
        return QStringLiteral("%1 is missing").arg(name);
    case RowProblem::ControlCharacter:
        return QStringLiteral("%1 holds a control character (%2)").arg(name, codePointText(p.codePoint));
    case RowProblem::NotStorable:
        return QStringLiteral("%1 holds \"%2\" (%3), which Shelvex cannot store")
            .arg(name, p.codePoint == QChar::ReplacementCharacter ? QStringLiteral("?") : p.text,
                 codePointText(p.codePoint));
    case RowProblem::TooLong:
        return (p.field == CommentsField
                    ? QStringLiteral("%1 is longer than %2 characters (%3, a line break counting two)")
                    : QStringLiteral("%1 is longer than %2 characters (%3)"))
            .arg(name)
            .arg(BookRecord::Widths[size_t(p.field)])
            .arg(p.length);
    }
    return {};
}

// "has the same ISBN as book 3, "Dune" by Frank Herbert", "is also on line 12", ...
QString sameText(const SameBook &same, const std::vector<Row> &rows)
{
    if (same.byIsbn && same.book > 0)
        return QStringLiteral("has the same ISBN as book %1, %2 by %3")
            .arg(same.book)
            .arg(quoted(same.otherTitle), same.otherAuthor);
    if (same.byIsbn)
        return QStringLiteral("has the same ISBN as %1 by %2 on %3")
            .arg(quoted(same.otherTitle), same.otherAuthor, rows[size_t(same.row)].place());
    return same.book > 0 ? QStringLiteral("is already in the collection (book %1)").arg(same.book)
                         : QStringLiteral("is also on %1").arg(rows[size_t(same.row)].place());
}

// The text a refused field held, around its problem.
QString refusedText(const PlanItem &item, const std::vector<Row> &rows)
{
    const RowProblem &p = item.problem;
    // A control character is named by its code point alone: the report's reader sees no text.
    if (item.field < 0 || p.kind == RowProblem::Missing || p.kind == RowProblem::ControlCharacter)
        return {};
    const QString &text = rows[size_t(item.row)].fields[item.field];
    const qsizetype at = p.kind == RowProblem::TooLong ? BookRecord::Widths[size_t(item.field)]
                                                       : std::max<qsizetype>(0, text.indexOf(p.text));
    const QString shown = text.size() <= LongText ? text : excerpt(text, at - Around, at + Around);
    return QStringLiteral(" (%1 %2)").arg(fieldName(item.field), quoted(shown));
}

// A value the book leaves out, and why.
QString notStoredText(const PlanItem &item)
{
    const QString name = fieldName(item.field);
    const QString value =
        quoted(item.before.size() <= LongText ? item.before : excerpt(item.before, 0, LongText));
    switch (item.notStored) {
    case NotStored::NotAnIsbn:
        return QStringLiteral("%1 %2 not stored, as it is not an ISBN").arg(name, value);
    case NotStored::Asin:
        return QStringLiteral("%1 %2 not stored, as it is an ASIN and not an ISBN").arg(name, value);
    case NotStored::NoRoom:
        return QStringLiteral("%1 holds the number alone; its series %2 does not fit beside it")
            .arg(name, value);
    case NotStored::MoreAuthors:
        return QStringLiteral("%1 holds the first and \"et al.\"; %2 do not fit").arg(name, value);
    case NotStored::Another:
        return QStringLiteral("%1 holds the review or notes; the description %2 not stored").arg(name, value);
    }
    return {};
}

// One item of a row in full, as --report's file says it.
QString itemText(const PlanItem &item, const std::vector<Row> &rows)
{
    const QString name = fieldName(item.field);
    const QString place = rows[size_t(item.row)].place();
    switch (item.kind) {
    case PlanItem::Kind::Defaulted:
        return QStringLiteral("%1: %2 is missing; stored as %3").arg(place, name, quoted(item.after));
    case PlanItem::Kind::MadeStorable:
    case PlanItem::Kind::CutToWidth: {
        const auto [before, after] = aroundChange(item.before, item.after);
        if (item.kind == PlanItem::Kind::CutToWidth)
            return place % QLatin1String(": ") % name % QLatin1String(" cut from ") % quoted(before) %
                   QLatin1String(" to ") % quoted(after);
        return place % QLatin1String(": ") % name % QLatin1Char(' ') % quoted(before) %
               QLatin1String(" stored as ") % quoted(after);
    }
    case PlanItem::Kind::ReadableForm:
        return place % QLatin1String(": ") % name % QLatin1Char(' ') % quoted(item.before) %
               QLatin1String(" stored as ") % quoted(item.after) % QLatin1String(", as its ") %
               QLatin1String(item.readableFrom) % QLatin1String(" spells it");
    case PlanItem::Kind::Refused:
        return place % QLatin1String(": refused, ") % problemText(item.problem) % refusedText(item, rows);
    case PlanItem::Kind::Duplicate:
        return QStringLiteral("%1: %2 by %3 %4; %5")
            .arg(place, quoted(item.same.title), item.same.author, sameText(item.same, rows),
                 item.same.leftOut ? QStringLiteral("left out (--skip-duplicates)")
                                   : QStringLiteral("imported again (--skip-duplicates leaves it out)"));
    case PlanItem::Kind::NotStored:
        return place % QLatin1String(": ") % notStoredText(item);
    case PlanItem::Kind::Note:
    case PlanItem::Kind::UnusedColumn:
        break; // of the whole file
    }
    return {};
}

// One kind of item, told together.
struct Group
{
    QString what;
    QString tail; // after the count and its parenthesis
    // What the items are about (a field, how a duplicate was found), in the order given, with
    // their counts.
    std::map<int, std::pair<QString, int>> parts;
    qsizetype books = 0;
    qsizetype lastRow = -1;
    std::vector<int> lines;
    bool more = false;

    QString (*counted)(qsizetype) = booksText;

    void add(const PlanItem &item, int part, const QString &partName)
    {
        add(item.row, item.line, part, partName);
    }
    // One of the row `row` (counted once however many it has), on `line`.
    void add(qsizetype row, int line, int part, const QString &partName)
    {
        if (part >= 0) {
            auto &[name, n] = parts[part];
            name = partName;
            ++n;
        }
        if (row == lastRow)
            return;
        lastRow = row;
        ++books;
        if (!lines.empty() && lines.back() == line)
            return;
        if (lines.size() < LinesShown)
            lines.push_back(line);
        else
            more = true;
    }
    QString text() const
    {
        QStringList inside;
        for (const auto &[order, part] : parts)
            inside << part.first + u' ' + QString::number(part.second);
        QStringList numbers;
        for (int line : lines)
            numbers << QString::number(line);
        if (more)
            numbers << QStringLiteral("...");
        const QString where =
            (lines.size() == 1 && !more ? QStringLiteral("line ") : QStringLiteral("lines ")) +
            numbers.join(QStringLiteral(", "));
        const QString within = inside.isEmpty() ? where : inside.join(QStringLiteral(", ")) + "; " + where;
        return QStringLiteral("%1: %2 (%3)%4").arg(what, counted(books), within, tail);
    }
};

// The kinds of item, in the order the report says them.
enum GroupKind {
    Defaulted,
    ReadableFormUsed,
    MadeStorable,
    CutToWidth,
    InCollection,
    InFile,
    Missing,
    NotStorable,
    TooLong,
    ControlCharacter,
    NotRead,
    GroupKinds
};
// Of the changes, after the duplicates: the values a book leaves out, a kind each.
constexpr int NotStoredKinds = 5;

GroupKind refusalKind(RowProblem::Kind kind)
{
    switch (kind) {
    case RowProblem::NotRead:
        return NotRead;
    case RowProblem::Missing:
        return Missing;
    case RowProblem::ControlCharacter:
        return ControlCharacter;
    case RowProblem::NotStorable:
        return NotStorable;
    case RowProblem::TooLong:
        return TooLong;
    }
    return NotRead;
}

} // namespace

GroupedReport groupedReport(const ImportPlan &plan, Unstorable how, const QString &source)
{
    std::array<Group, GroupKinds> groups;
    std::array<Group, NotStoredKinds> left;
    left[NotStored::NotAnIsbn].what = QStringLiteral("not stored, not an ISBN");
    left[NotStored::Asin].what = QStringLiteral("not stored, an ASIN and not an ISBN");
    left[NotStored::NoRoom].what = QStringLiteral("a series not stored, no room beside its number");
    left[NotStored::MoreAuthors].what = QStringLiteral("authors past the first not stored (\"et al.\")");
    left[NotStored::Another].what =
        QStringLiteral("a description not stored, as Comments holds the review or notes");
    groups[Defaulted].what = QStringLiteral("missing, filled with the default");
    groups[MadeStorable].what = how == Unstorable::Replace
                                    ? QStringLiteral("characters Windows-1252 lacks replaced by \"?\"")
                                    : QStringLiteral("characters Windows-1252 lacks transliterated");
    groups[ReadableFormUsed].what =
        QStringLiteral("in another script, stored as the Latin form the row holds");
    groups[CutToWidth].what = QStringLiteral("cut to width");
    groups[InCollection].what = QStringLiteral("already in the collection");
    groups[InFile].what = QStringLiteral("twice in %1").arg(source);
    groups[Missing].what = QStringLiteral("a field missing");
    groups[NotStorable].what = QStringLiteral("characters Shelvex cannot store");
    groups[TooLong].what = QStringLiteral("longer than the field");
    groups[ControlCharacter].what = QStringLiteral("a control character");
    groups[NotRead].what = QStringLiteral("not read as a book");
    // A refused row's changes are not counted: the book is not imported.
    std::vector<char> refused(plan.file.rows.size(), 0);
    for (qsizetype r : plan.refused)
        refused[size_t(r)] = 1;
    for (const PlanItem &item : plan.items) {
        if (item.row < 0 || (refused[size_t(item.row)] && item.kind != PlanItem::Kind::Refused))
            continue;
        switch (item.kind) {
        case PlanItem::Kind::Defaulted:
            groups[Defaulted].add(item, item.field, fieldName(item.field));
            break;
        case PlanItem::Kind::MadeStorable:
            groups[MadeStorable].add(item, item.field, fieldName(item.field));
            break;
        case PlanItem::Kind::ReadableForm:
            groups[ReadableFormUsed].add(item, item.field,
                                         fieldName(item.field) + QLatin1String(" from ") +
                                             QLatin1String(item.readableFrom));
            break;
        case PlanItem::Kind::CutToWidth:
            groups[CutToWidth].add(item, item.field, fieldName(item.field));
            break;
        case PlanItem::Kind::Duplicate: {
            Group &group = groups[item.same.book > 0 ? InCollection : InFile];
            group.add(item, item.same.byIsbn ? 0 : 1,
                      item.same.byIsbn ? QStringLiteral("the same ISBN")
                                       : QStringLiteral("the same Title and Author"));
            group.tail = item.same.leftOut ? QStringLiteral(", left out (--skip-duplicates)")
                                           : QStringLiteral(", imported all the same (--skip-duplicates "
                                                            "leaves them out)");
            break;
        }
        case PlanItem::Kind::Refused: {
            const GroupKind kind = refusalKind(item.problem.kind);
            Group &group = groups[kind];
            group.add(item, item.field, fieldName(item.field));
            // The first of them named, where what it holds says more than the field.
            if (group.books == 1 && group.tail.isEmpty()) {
                if (kind == NotRead)
                    group.tail = QStringLiteral("; the first: ") + item.problem.text;
                else if (kind == NotStorable || kind == ControlCharacter)
                    group.tail = QStringLiteral("; the first: %1").arg(problemText(item.problem));
            }
            break;
        }
        case PlanItem::Kind::NotStored:
            left[size_t(item.notStored)].add(item, item.field, fieldName(item.field));
            break;
        case PlanItem::Kind::Note:
        case PlanItem::Kind::UnusedColumn:
            break; // said as the file is read
        }
    }
    GroupedReport report;
    for (int g = 0; g < GroupKinds; ++g) {
        if (groups[size_t(g)].books > 0)
            (g < Missing ? report.changes : report.refusals) << groups[size_t(g)].text();
        if (g + 1 == Missing) {
            for (const Group &kind : left) {
                if (kind.books > 0)
                    report.changes << kind.text();
            }
        }
    }
    return report;
}

QStringList groupedNotes(const std::vector<LineNote> &notes)
{
    std::array<Group, 3> groups;
    groups[LineNote::NotABook].what = QStringLiteral("left out, not books");
    groups[LineNote::NotABook].counted = [](qsizetype n) {
        return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
    };
    groups[LineNote::ReadAsWindows1252].what = QStringLiteral("bytes not UTF-8, read as Windows-1252");
    groups[LineNote::StrayByte].what = QStringLiteral("bytes not UTF-8 where no field takes them");
    for (Group *bytes : {&groups[LineNote::ReadAsWindows1252], &groups[LineNote::StrayByte]})
        bytes->counted = [](qsizetype n) {
            return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
        };
    // What a row is, by the order each is first met.
    QStringList kinds;
    for (size_t i = 0; i < notes.size(); ++i) {
        const LineNote &note = notes[i];
        int part = -1;
        if (note.kind == LineNote::NotABook) {
            if (!kinds.contains(note.what))
                kinds << note.what;
            part = int(kinds.indexOf(note.what));
        }
        groups[note.kind].add(qsizetype(i), note.line, part, note.what);
    }
    QStringList lines;
    for (const Group &group : groups)
        if (group.books > 0)
            lines << group.text();
    return lines;
}

QStringList refusalReasons(const ImportPlan &plan)
{
    QStringList reasons;
    qsizetype row = -1;
    for (const PlanItem &item : plan.items) {
        if (item.kind != PlanItem::Kind::Refused)
            continue;
        if (item.row == row) {
            reasons.back() += QStringLiteral("; ") + problemText(item.problem);
            continue;
        }
        row = item.row;
        reasons << problemText(item.problem);
    }
    return reasons;
}

QByteArray fullReport(const ImportPlan &plan, const QStringList &head)
{
    // Worded on every core: a large import's report has a line for most of its books.
    std::vector<QString> texts(plan.items.size());
    forEachInParallel(plan.items.size(), [&](size_t i) {
        if (plan.items[i].row >= 0)
            texts[i] = itemText(plan.items[i], plan.file.rows) + u'\n';
    });
    QString all = head.join(u'\n') + u'\n';
    QStringList unused;
    for (const PlanItem &item : plan.items) {
        if (item.kind == PlanItem::Kind::Note)
            all += item.after + u'\n';
        else if (item.kind == PlanItem::Kind::UnusedColumn)
            unused << item.before;
    }
    if (!unused.isEmpty())
        all += QStringLiteral("not imported, as Shelvex's record has no field for them: %1\n")
                   .arg(unused.join(QStringLiteral(", ")));
    for (size_t i = 0; i < texts.size(); ++i) {
        const PlanItem &item = plan.items[i];
        // A refused row's problems follow each other: one line says them all.
        const bool sameRow = i > 0 && item.kind == PlanItem::Kind::Refused &&
                             plan.items[i - 1].kind == PlanItem::Kind::Refused &&
                             plan.items[i - 1].row == item.row;
        if (sameRow) {
            all.chop(1);
            all +=
                QStringLiteral("; ") + problemText(item.problem) + refusedText(item, plan.file.rows) + u'\n';
        } else {
            all += texts[i];
        }
    }
    return all.toUtf8();
}

} // namespace shelvex::tool
