#include "import/BookRows.h"

#include "collection/store/DataStore.h"

#include <algorithm>

namespace shelvex::tool {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// The five bytes Windows-1252 leaves undefined decode to their own code points.
bool isUndefinedByte(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// Any line end of a file (CR LF, LF, or CR alone) as the CR LF the field stores.
QString storedLineBreaks(QStringView text)
{
    QString stored;
    stored.reserve(text.size() + text.count(u'\n') + text.count(u'\r'));
    // The text between the line ends at once: a review is mostly such runs.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        stored += text.sliced(from, i - from);
        stored += LineBreak;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    stored += text.sliced(from);
    return stored;
}

bool isBreak(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

// The start of `text` that fits `width` stored characters: at a word boundary where one lies
// in the last fifth of the width, never half a CR LF.
QString cutToWidth(const QString &text, int width)
{
    qsizetype end = width;
    if (!isBreak(text[width])) {
        for (qsizetype at = width; at >= width - width / 5 && at > 0; --at) {
            if (isBreak(text[at - 1]) && !isBreak(text[at])) {
                end = at;
                break;
            }
        }
    }
    // The spaces and line breaks before the cut go with the rest; so no CR LF is halved.
    QString cut = text.left(end);
    while (!cut.isEmpty() && isBreak(cut.back()))
        cut.chop(1);
    return cut;
}

} // namespace

char32_t codePointAt(QStringView text, qsizetype at)
{
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    return text[at].unicode();
}

QString codePointText(char32_t codePoint)
{
    return QStringLiteral("U+") + QString::number(uint(codePoint), 16).toUpper().rightJustified(4, u'0');
}

namespace {

// The first character of field `f` that keeps it out: a control character (a line break in
// Comments excepted; in a file of the tool's own, stored as written), or one Windows-1252 lacks.
std::optional<RowProblem> firstUnstorable(QStringView text, int f, bool asWritten)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            continue;
        if (f == CommentsField && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
            continue;
        }
        if (isControl(c) && !asWritten)
            return RowProblem{RowProblem::ControlCharacter, f, QString(c), codePointAt(text, i), 0};
        if (!rt::cp1252CanEncode(c) || c.isSurrogate())
            return RowProblem{RowProblem::NotStorable, f,
                              c.isHighSurrogate() ? text.mid(i, 2).toString() : QString(c),
                              codePointAt(text, i), 0};
    }
    return std::nullopt;
}

} // namespace

QString categoryKey(QStringView category)
{
    QString key;
    key.reserve(category.size());
    for (QChar c : category) {
        if (!spellingOnly(c))
            key += c.toCaseFolded();
    }
    return key;
}

QString firstLast(QStringView name)
{
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0 || name.indexOf(u',', comma + 1) >= 0)
        return {};
    const QStringView last = name.left(comma).trimmed(), first = name.mid(comma + 1).trimmed();
    if (last.isEmpty() || first.isEmpty())
        return {};
    return first.toString() + u' ' + last.toString();
}

QString Row::place() const
{
    return where.isEmpty() ? QStringLiteral("line ") + QString::number(line) : where;
}

QStringView withoutPad(QStringView text)
{
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}

QString withoutPad(const QString &text)
{
    return text.left(withoutPad(QStringView(text)).size());
}

const QStringList &columnNames()
{
    static const QStringList names = {
        QStringLiteral("Title"),    QStringLiteral("Author"),  QStringLiteral("Category"),
        QStringLiteral("Volume"),   QStringLiteral("Edition"), QStringLiteral("Copyright Date"),
        QStringLiteral("Pages"),    QStringLiteral("ISBN"),    QStringLiteral("Publisher"),
        QStringLiteral("Comments"),
    };
    static_assert(BookRecord::FieldCount == 10, "a column for every field");
    return names;
}

QStringList exportFields(const BookRecord &book)
{
    QStringList fields;
    for (int i = 0; i < BookRecord::FieldCount; ++i)
        fields << withoutPad(book.field(i));
    return fields;
}

int OddCharacter::byte() const
{
    QByteArray one(1, '\0');
    rt::encodeCp1252(QString(character), one.data());
    return static_cast<unsigned char>(one[0]);
}

std::vector<OddCharacter> oddCharacters(const BookRecord &book)
{
    std::vector<OddCharacter> odd;
    for (int f = 0; f < BookRecord::FieldCount; ++f) {
        const QString &text = book.field(f);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
                continue; // printable ASCII, most of any file
            if (f == CommentsField && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i; // a line break, as the window stores it
                continue;
            }
            if (isUndefinedByte(c))
                odd.push_back({f, c, true});
            else if (isControl(c))
                odd.push_back({f, c, false});
        }
    }
    return odd;
}

QString describe(const OddCharacter &odd)
{
    const QString byte =
        QStringLiteral("0x") + QString::number(odd.byte(), 16).toUpper().rightJustified(2, u'0');
    return odd.undefined ? QStringLiteral("%1 holds byte %2, which Windows-1252 leaves undefined")
                               .arg(columnNames()[odd.field], byte)
                         : QStringLiteral("%1 holds control byte %2").arg(columnNames()[odd.field], byte);
}

std::optional<QString> mapHeader(const QStringList &names, std::vector<int> &fieldOfColumn,
                                 const std::vector<ColumnFor> &map, bool ignoreUnknown, unsigned mayLack)
{
    fieldOfColumn.assign(size_t(names.size()), -1);
    std::vector<bool> seen(BookRecord::FieldCount, false);
    QStringList unknown;
    for (qsizetype c = 0; c < names.size(); ++c) {
        const QString name = names[c].trimmed();
        int field = -1;
        for (const ColumnFor &m : map) {
            if (m.column.compare(name, Qt::CaseInsensitive) == 0)
                field = m.field;
        }
        if (field < 0) {
            const auto found =
                std::find_if(columnNames().cbegin(), columnNames().cend(),
                             [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
            if (found != columnNames().cend() &&
                std::none_of(map.cbegin(), map.cend(),
                             [&](const ColumnFor &m) { return m.field == found - columnNames().cbegin(); }))
                field = int(found - columnNames().cbegin());
        }
        if (field < 0) {
            if (name != QLatin1String(ExportMark) &&
                name.compare(QLatin1String(ReasonColumn), Qt::CaseInsensitive) != 0 && !ignoreUnknown)
                unknown << QStringLiteral("\"%1\"").arg(names[c]);
            continue;
        }
        if (seen[size_t(field)])
            return QStringLiteral("column \"%1\" appears twice").arg(columnNames()[field]);
        seen[size_t(field)] = true;
        fieldOfColumn[size_t(c)] = field;
    }
    if (!unknown.isEmpty())
        return QStringLiteral(
                   "unknown column%1 %2 (the columns are %3; --map FIELD=COLUMN names the column of a "
                   "field, --ignore-unknown leaves the others out)")
            .arg(unknown.size() == 1 ? "" : "s", unknown.join(QStringLiteral(", ")),
                 columnNames().join(QStringLiteral(", ")));
    for (const ColumnFor &m : map) {
        if (!seen[size_t(m.field)])
            return QStringLiteral("--map names column \"%1\" for %2, and there is no such column")
                .arg(m.column, columnNames()[m.field]);
    }
    for (int mandatory = 0; mandatory < MandatoryFields; ++mandatory) {
        if (!seen[size_t(mandatory)] && !(mayLack & (1u << mandatory)))
            return QStringLiteral("no column \"%1\"").arg(columnNames()[mandatory]);
    }
    return {};
}

namespace {

const ReadableForm *readableOf(const Row &row, int f)
{
    const auto found = std::find_if(row.readable.cbegin(), row.readable.cend(),
                                    [f](const ReadableForm &r) { return r.field == f; });
    return found == row.readable.cend() ? nullptr : &*found;
}

} // namespace

ImportedBook importRow(const Row &row, const RowRules &rules)
{
    ImportedBook book;
    QList<RowProblem> &problems = book.problems;
    if (!row.refused.isEmpty()) {
        problems.push_back({RowProblem::NotRead, -1, row.refused, 0, 0});
        // A row its reader could not take apart (a key given twice, too few cells) holds no
        // field: the reason alone is said, not a missing Title, Author and Category besides.
        if (std::all_of(row.fields.begin(), row.fields.end(), [](const QString &f) { return f.isEmpty(); }))
            return book;
    }
    // Views of the row's texts: a large import's rows share one text, whose count of users would
    // otherwise be raised and lowered by every thread for every field. A field the import changes
    // gets a text of its own.
    for (int f = 0; f < BookRecord::FieldCount; ++f) {
        QString &own = book.made[f];
        QStringView text = f < row.fields.size() ? QStringView(row.fields[f]) : QStringView();
        if (f == CommentsField && !rules.asWritten && (text.contains(u'\r') || text.contains(u'\n'))) {
            own = storedLineBreaks(text);
            text = own;
        }
        text = withoutPad(text);

        if (f < MandatoryFields && text.isEmpty())
            problems.push_back({RowProblem::Missing, f, {}, 0, 0});
        // Printable ASCII, most of any file, needs none of the checks below.
        if (!std::all_of(text.cbegin(), text.cend(),
                         [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; })) {
            if (!allStorable(text)) {
                // A letter written as a base letter and a combining mark (as files from macOS
                // often have it) is the same letter as Windows-1252's composed one: composed,
                // it is stored.
                QString composed = text.toString();
                if (!rules.asWritten)
                    composed = composed.normalized(QString::NormalizationForm_C);
                // A readable form the row holds is what a transliteration stores, itself made
                // storable where it still needs it (an author the row has no form of).
                const ReadableForm *readable =
                    rules.unstorable == Unstorable::Transliterate ? readableOf(row, f) : nullptr;
                QString made = storable(readable ? readable->text : composed, rules.unstorable);
                if (made != composed)
                    book.changed.push_back({f, composed, made, readable ? readable->column : nullptr});
                else
                    made = composed;
                if (made != text) {
                    own = std::move(made);
                    text = own;
                }
            }
            if (auto problem = firstUnstorable(text, f, rules.asWritten))
                problems.push_back(std::move(*problem));
        }
        const int width = BookRecord::Widths[size_t(f)];
        if (text.size() > width) {
            if (rules.truncate) {
                QString whole = text.toString();
                QString shortened = cutToWidth(whole, width);
                book.cut.push_back({f, whole, shortened});
                own = std::move(shortened);
                text = own;
            } else {
                problems.push_back({RowProblem::TooLong, f, {}, 0, text.size()});
            }
        }
        book.stored[f] = text;
    }
    return book;
}

BookRecord ImportedBook::record() const
{
    auto text = [this](int f) { return stored[f].toString(); };
    return BookRecord{text(0), text(1), text(2), text(3), text(4),
                      text(5), text(6), text(7), text(8), text(9)};
}

} // namespace shelvex::tool
