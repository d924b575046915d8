/*
 * Turns an import plan into English text in two forms: short lines that each sum up a group of
 * items, and a full report with the items' own texts. Both take their wording of a refusal from
 * problemText, so a problem reads the same in either. The short form goes from a group through
 * groupText and groupLine into one of three lists; the full form goes from an item through
 * itemText, worded in parallel and then joined in the plan's order. Nothing here changes the plan
 * or keeps state between calls. Items point into the file's rows by index, so the plan and its
 * rows must belong together.
 */
#include "tool/ImportReport.h"

#include "import/Parallel.h"
#include "tool/Terminal.h"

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
// Twice this is less than LongText, so even a text of 61 characters comes out shorter, as the 50
// around a refused character in its middle.
constexpr qsizetype Around = 25;

// Keeps a text on one line of the report: a line break becomes a visible backslash and n.
// Quotation marks inside the text stay as they are, so the result is for reading and not for
// parsing back.
QString quoted(const QString &text)
{
    if (!text.contains(u'\n'))
        return QLatin1Char('"') % text % QLatin1Char('"');
    QString shown = text;
    // The pair goes first: were the lone line feed replaced before it, each carriage return would
    // be left behind in the text.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(u'\n', QLatin1String("\\n"));
    return QLatin1Char('"') % shown % QLatin1Char('"');
}

// `text` from `from` to `to`, with "…" where it goes on.
QString excerpt(const QString &text, qsizetype from, qsizetype to)
{
    // Callers pass positions such as start - Around without checking them, so both ends are
    // brought into the text here, and `to` never falls before `from`. Of 100 characters, -5 to 45
    // gives the first 45 and a "…" after them only.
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
    // Finds the change by dropping what the two texts share at the front and then at the back.
    // When 100 characters are cut to 80, start is 80 and the ends stay 100 and 80: the first text
    // shows from 55 to its end, the second its last 25 characters.
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < common && before[start] == after[start])
        ++start;
    qsizetype endBefore = before.size(), endAfter = after.size();
    // Stopping at start keeps the shared end from overlapping the shared front, as it otherwise
    // would where "aa" became "aaa", and keeps both indexes above zero.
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
    // A negative field means that no single column is concerned, and gives an empty name. There is
    // no check at the upper end: the field must be an index into columnNames().
    return field >= 0 ? columnNames()[field] : QString();
}

// The wording of one problem without its line or the field's text, which the callers add where
// they want them. NotRead brings its own sentence; the other kinds build theirs around the
// column's name.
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
    // The three texts go into one arg() call, which fills the places in a single pass. With
    // chained calls a "%" in the refused text could be taken for a place still to fill.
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
    // A book number above zero means the match is in the collection; otherwise same.row is the
    // index of the file's row it matches. The number is filled in before the title and author, so
    // that a "%2" in a title is not replaced.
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
    // The spot to show: for a text too long, the field's width, where the excess begins; otherwise
    // the first place the refused text occurs, or the start if it is not found. A character at 100
    // in a text of 200 is shown with what lies from 75 to 125, "…" on both sides.
    const qsizetype at = p.kind == RowProblem::TooLong ? BookRecord::Widths[size_t(item.field)]
                                                       : std::max<qsizetype>(0, text.indexOf(p.text));
    const QString shown = text.size() <= LongText ? text : excerpt(text, at - Around, at + Around);
    return QStringLiteral(" (%1 %2)").arg(fieldName(item.field), quoted(shown));
}

// A value the book leaves out, and why.
QString notStoredText(const PlanItem &item)
{
    const QString name = fieldName(item.field);
    // There is no second text to compare with, so a long value is shown by its first 60 characters
    // and not around a change.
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
    // Looked up before the kind is known, so the item must have a row: fullReport passes only
    // items whose row is not negative, and words those of the whole file itself.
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
    // Title, author and the match's text come from the file or the collection, so all five are
    // filled in one call: a "%4" in a title stays as written.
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

// "1 row", "3 rows"; "1 byte", "15 bytes": what a note of the file counts.
QString rowsText(qsizetype n)
{
    // Has the signature groupLine takes as `counted`, as bytesText below has, so that each kind of
    // group chooses the unit its number is said in.
    return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
}
QString bytesText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

// What a part of a group is, as the terminal names it before its count.
QString partName(const PlanGroup &group, const PlanGroup::Part &part)
{
    if (group.kind == PlanGroup::Kind::InCollection || group.kind == PlanGroup::Kind::InFile)
        return part.byIsbn ? QStringLiteral("the same ISBN") : QStringLiteral("the same Title and Author");
    if (group.kind == PlanGroup::Kind::ReadableForm)
        return fieldName(part.field) + QLatin1String(" from ") + part.what;
    return group.kind == PlanGroup::Kind::NotBooks ? part.what : fieldName(part.field);
}

// One group on a line: "cut to width: 12 books (Title 9, Comments 3; lines 4, 8, 15, ...)",
// `tail` after the parenthesis.
QString groupLine(const PlanGroup &group, const QString &what, QString (*counted)(qsizetype),
                  const QString &tail = {})
{
    // Without this, a group could hold fewer lines than the terminal means to name, and "..."
    // would follow too few numbers.
    static_assert(LinesShown <= FirstLines, "a group keeps the lines the terminal names");
    QStringList inside;
    for (const PlanGroup::Part &part : group.parts)
        inside << partName(group, part) + u' ' + QString::number(part.count);
    const std::vector<int> &first = group.lines.first;
    const bool more = group.lines.more || first.size() > size_t(LinesShown);
    QStringList numbers;
    for (size_t i = 0; i < first.size() && i < size_t(LinesShown); ++i)
        numbers << QString::number(first[i]);
    if (more)
        numbers << QStringLiteral("...");
    // The singular needs exactly one line and nothing left out: one number followed by "..." still
    // reads "lines".
    const QString where = (first.size() == 1 && !more ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                          numbers.join(QStringLiteral(", "));
    const QString within = inside.isEmpty() ? where : inside.join(QStringLiteral(", ")) + "; " + where;
    // The count is the group's own total and not the number of lines listed. One call fills all
    // four places, so a "%" in a file name within `what` or in a problem within `tail` is left
    // alone.
    return QStringLiteral("%1: %2 (%3)%4").arg(what, counted(group.lines.books), within, tail);
}

// A group's line as the terminal says it; what a file's notes and columns are, a line each.
QStringList groupText(const PlanGroup &group, Unstorable how, const QString &source)
{
    using Kind = PlanGroup::Kind;
    const QString leftOut = group.leftOut ? QStringLiteral(", left out (--skip-duplicates)")
                                          : QStringLiteral(", imported all the same (--skip-duplicates "
                                                           "leaves them out)");
    const QString first = QStringLiteral("; the first: ");
    switch (group.kind) {
    case Kind::FileNote:
        return group.texts;
    case Kind::NotBooks:
        return {groupLine(group, QStringLiteral("left out, not books"), rowsText)};
    // Here the total held in lines.books is a number of bytes, so bytesText words it, while the
    // parenthesis still names lines.
    case Kind::ReadAsWindows1252:
        return {groupLine(group, QStringLiteral("bytes not UTF-8, read as Windows-1252"), bytesText)};
    case Kind::StrayBytes:
        return {groupLine(group, QStringLiteral("bytes not UTF-8 where no field takes them"), bytesText)};
    case Kind::LeftBehind:
        return {QStringLiteral("not imported, as Shelvex's record has no field for them: %1")
                    .arg(group.texts.join(QStringLiteral(", ")))};
    case Kind::Defaulted:
        return {groupLine(group, QStringLiteral("missing, filled with the default"), booksText)};
    case Kind::ReadableForm:
        return {groupLine(group, QStringLiteral("in another script, stored as the Latin form the row holds"),
                          booksText)};
    // The group does not say how its characters were changed, so `how` must be the choice the plan
    // was made with, or the line would claim the wrong treatment.
    case Kind::MadeStorable:
        return {groupLine(group,
                          how == Unstorable::Replace
                              ? QStringLiteral("characters Windows-1252 lacks replaced by \"?\"")
                              : QStringLiteral("characters Windows-1252 lacks transliterated"),
                          booksText)};
    case Kind::CutToWidth:
        return {groupLine(group, QStringLiteral("cut to width"), booksText)};
    case Kind::InCollection:
        return {groupLine(group, QStringLiteral("already in the collection"), booksText, leftOut)};
    case Kind::InFile:
        return {groupLine(group, QStringLiteral("twice in %1").arg(source), booksText, leftOut)};
    case Kind::NotAnIsbn:
        return {groupLine(group, QStringLiteral("not stored, not an ISBN"), booksText)};
    case Kind::Asin:
        return {groupLine(group, QStringLiteral("not stored, an ASIN and not an ISBN"), booksText)};
    case Kind::NoRoom:
        return {
            groupLine(group, QStringLiteral("a series not stored, no room beside its number"), booksText)};
    case Kind::MoreAuthors:
        return {
            groupLine(group, QStringLiteral("authors past the first not stored (\"et al.\")"), booksText)};
    case Kind::AnotherText:
        return {groupLine(group,
                          QStringLiteral("a description not stored, as Comments holds the review or notes"),
                          booksText)};
    case Kind::Missing:
        return {groupLine(group, QStringLiteral("a field missing"), booksText)};
    // Gives the first problem in full after the counts, since the characters concerned can differ
    // from row to row; the control character and unread kinds do likewise.
    case Kind::NotStorable:
        return {groupLine(group, QStringLiteral("characters Shelvex cannot store"), booksText,
                          first + problemText(group.first))};
    case Kind::TooLong:
        return {groupLine(group, QStringLiteral("longer than the field"), booksText)};
    case Kind::ControlCharacter:
        return {groupLine(group, QStringLiteral("a control character"), booksText,
                          first + problemText(group.first))};
    case Kind::NotRead:
        return {groupLine(group, QStringLiteral("not read as a book"), booksText, first + group.first.text)};
    }
    return {};
}

} // namespace

GroupedReport groupedReport(const std::vector<PlanGroup> &groups, Unstorable how, const QString &source)
{
    GroupedReport report;
    // The conditional picks one of the three lists itself, not a copy, and the group's lines are
    // appended to it. Notes are asked for first, so a group of the whole file lands there whatever
    // refuses() says. The groups' order is kept within each list.
    for (const PlanGroup &group : groups)
        (group.notesTheFile() ? report.notes
         : group.refuses()    ? report.refusals
                              : report.changes)
            << groupText(group, how, source);
    return report;
}

QStringList refusalReasons(const ImportPlan &plan)
{
    QStringList reasons;
    qsizetype row = -1;
    for (const PlanItem &item : plan.items) {
        if (item.kind != PlanItem::Kind::Refused)
            continue;
        // Items that are not refusals are skipped before this, so they do not split a row's
        // reasons. Refusals on rows 4, 4 and 7 give two texts, the first joining two problems with
        // "; ". This counts on a row's refusals following each other and on refused items having a
        // row, as -1 stands for none yet.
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
    // Each call writes only the slot of its own item, so no lock is needed and the order does not
    // depend on which thread ends first. What itemText calls must therefore stay free of shared
    // state that changes. Items without a row leave their slot empty.
    forEachInParallel(plan.items.size(), [&](size_t i) {
        if (plan.items[i].row >= 0)
            texts[i] = itemText(plan.items[i], plan.file.rows) + u'\n';
    });
    // The head comes first, then the notes, then the unused columns on one line, and only then the
    // rows. An empty head still leaves a blank line at the top.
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
            // Takes off the line break that ended the row's line so far, so that the next problem
            // continues it. The text worded for this item above is passed over, as it would repeat
            // the place and "refused": the line becomes "...: refused, Title is missing; Author is
            // missing".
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
