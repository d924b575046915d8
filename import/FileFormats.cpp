#include "import/FileFormats.h"

#include "import/CsvParts.h"
#include "import/Parallel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

#include <csv.h>

namespace shelvex::tool {

namespace {

const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// --- CSV -----------------------------------------------------------------------------------

// A field in double quotes, its quotes doubled, where a reader could take it otherwise:
// separators, quotes, line breaks, and spaces at either end (some readers trim them).
QByteArray csvField(const QString &text, char delimiter)
{
    const QByteArray utf8 = text.toUtf8();
    const bool plain = !utf8.contains(delimiter) && !utf8.contains('"') && !utf8.contains('\r') &&
                       !utf8.contains('\n') && !utf8.startsWith(' ') && !utf8.endsWith(' ');
    if (plain)
        return utf8;
    QByteArray quoted(utf8.size() * 2 + 2, Qt::Uninitialized);
    quoted.resize(
        qsizetype(csv_write(quoted.data(), size_t(quoted.size()), utf8.constData(), size_t(utf8.size()))));
    return quoted;
}

} // namespace

QByteArray csvRow(const QStringList &fields, char delimiter)
{
    QByteArray row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += delimiter;
        row += csvField(fields[i], delimiter);
    }
    return row + "\r\n"; // RFC 4180 ends every row with CR LF
}

namespace {

struct CsvReader
{
    Table &table;      // where the records and the cells' bounds go
    const QChar *base; // the text the bounds count in
    QChar *out;        // where the next cell goes in it
    // The bytes were checked as UTF-8: each cell is whole characters, read by itself.
    QStringDecoder decoder{QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    qsizetype first = 0; // the record's first cell
    int startLine = 0;   // of the record being read; 0 between records

    static void field(void *bytes, size_t length, void *self)
    {
        auto *r = static_cast<CsvReader *>(self);
        const auto *in = static_cast<const unsigned char *>(bytes);
        // Most cells are ASCII, which the decoder's call costs more than a copy: copied as
        // Latin-1, and decoded again over the copy where a byte says otherwise.
        unsigned char high = 0;
        for (size_t i = 0; i < length; ++i) {
            high |= in[i];
            r->out[i] = QChar(char16_t(in[i]));
        }
        if (high < 0x80) {
            r->out += length;
        } else {
            r->out = r->decoder.appendToBuffer(
                r->out, QByteArrayView(static_cast<const char *>(bytes), qsizetype(length)));
        }
        r->table.bounds.push_back(quint32(r->out - r->base));
    }
    static void recordEnd(int, void *self)
    {
        auto *r = static_cast<CsvReader *>(self);
        const auto cells = qsizetype(r->table.bounds.size()) - 1;
        r->table.rows.push_back({r->startLine, r->first, cells - r->first});
        r->first = cells;
        r->startLine = 0;
    }
};

// Spaces are text: leading spaces of Category to ISBN are kept.
int noSpace(unsigned char)
{
    return 0;
}

// Where the next `c` at or after `from` lies, or `size`.
qsizetype nextOf(QByteArrayView bytes, qsizetype from, char c)
{
    const void *at = std::memchr(bytes.data() + from, c, size_t(bytes.size() - from));
    return at ? static_cast<const char *>(at) - bytes.data() : bytes.size();
}

// The records of `bytes`, whose first line is `firstLine`, fed to the parser a line at a time
// so that each is known by the line it starts on: into `table`, their cells' text from `out`
// on (where `table`'s bounds already end), the bounds counted from `base`. Where the text ends
// comes back in `out`. False with a message naming the line where the bytes are not CSV.
// Parsing stops at the end of a line once `table` holds more than `records`.
bool parseLines(QByteArrayView bytes, int firstLine, char delimiter, size_t records, Table &table,
                const QChar *base, QChar *&out, QString &error)
{
    csv_parser parser;
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, noSpace);
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    CsvReader reader{table, base, out};
    reader.first = qsizetype(table.bounds.size()) - 1;
    int line = firstLine - 1;
    qsizetype at = 0;
    qsizetype lf = -1, cr = -1; // the next LF and CR at or after `at`
    bool ok = true;
    while (at < bytes.size()) {
        // A line ends at LF, CR LF, or a CR alone.
        if (lf < at)
            lf = nextOf(bytes, at, '\n');
        if (cr < at)
            cr = nextOf(bytes, at, '\r');
        qsizetype end = std::min(lf, cr);
        const bool blank = end == at;
        if (end < bytes.size())
            end += (end == cr && end + 1 == lf && lf < bytes.size()) ? 2 : 1;
        ++line;
        if (reader.startLine == 0 && !blank)
            reader.startLine = line;
        const size_t length = size_t(end - at);
        if (csv_parse(&parser, bytes.data() + at, length, CsvReader::field, CsvReader::recordEnd, &reader) !=
            length) {
            error = QStringLiteral("line %1: not valid CSV: a double quote out of place (a field that holds "
                                   "%2, double quotes or line breaks goes in double quotes, its own double "
                                   "quotes doubled)")
                        .arg(line)
                        .arg(delimiterName(delimiter, true));
            ok = false;
            break;
        }
        at = end;
        if (table.rows.size() > records) {
            table.more = true; // what is left, a field open across lines too, is never read
            break;
        }
    }
    if (ok && !table.more && csv_fini(&parser, CsvReader::field, CsvReader::recordEnd, &reader) != 0) {
        error =
            QStringLiteral("line %1: not valid CSV: a field in double quotes is not closed before the end "
                           "of the file")
                .arg(reader.startLine);
        ok = false;
    }
    csv_free(&parser);
    out = reader.out;
    return ok;
}

// The file's records. A large file is parsed in parts across the cores, each into its own stretch
// of the one text (a cell's text is never longer than its bytes, so the stretches cannot meet);
// should any part fail, the file is parsed whole, which finds the first fault as it lies. Each
// part stops once it holds more than `records`.
bool parseCsv(const QByteArray &bytes, char delimiter, size_t records, Table &table, QString &error)
{
    table.text = QString(bytes.size(), Qt::Uninitialized);
    QChar *const base = table.text.data();
    const std::vector<CsvPart> parts = csvParts(bytes, 1, partsAcrossCores());
    if (parts.size() > 1) {
        std::vector<Table> pieces(parts.size());
        std::vector<QChar *> ends(parts.size());
        std::vector<char> parsed(parts.size());
        inParallel(parts.size(), [&](size_t p) {
            const CsvPart &part = parts[p];
            pieces[p].bounds = {quint32(part.begin)};
            pieces[p].rows.reserve(size_t((part.end - part.begin) / 64));
            pieces[p].bounds.reserve(size_t((part.end - part.begin) / 8) + 2);
            ends[p] = base + part.begin;
            QString ignored;
            parsed[p] = parseLines(QByteArrayView(bytes).sliced(part.begin, part.end - part.begin),
                                   part.firstLine, delimiter, records, pieces[p], base, ends[p], ignored);
        });
        if (std::all_of(parsed.cbegin(), parsed.cend(), [](char ok) { return ok; })) {
            // Each piece's bounds and records into their place among all, on every core.
            std::vector<size_t> boundsBefore(parts.size() + 1, 0), rowsBefore(parts.size() + 1, 0);
            for (size_t p = 0; p < parts.size(); ++p) {
                boundsBefore[p + 1] = boundsBefore[p] + pieces[p].bounds.size();
                rowsBefore[p + 1] = rowsBefore[p] + pieces[p].rows.size();
            }
            table.bounds.resize(boundsBefore.back());
            table.rows.resize(rowsBefore.back());
            table.more = std::any_of(pieces.cbegin(), pieces.cend(), [](const Table &t) { return t.more; });
            inParallel(parts.size(), [&](size_t p) {
                std::copy(pieces[p].bounds.cbegin(), pieces[p].bounds.cend(),
                          table.bounds.begin() + qsizetype(boundsBefore[p]));
                std::transform(pieces[p].rows.cbegin(), pieces[p].rows.cend(),
                               table.rows.begin() + qsizetype(rowsBefore[p]), [&](Table::Record record) {
                                   record.first += qsizetype(boundsBefore[p]);
                                   return record;
                               });
                pieces[p] = Table();
            });
            // What lies between the parts' cells is no cell's, but is text all the same; of a
            // file cut short no cell is read, and the rest of its text is never touched.
            for (size_t p = 0; p + 1 < parts.size() && !table.more; ++p)
                std::fill(ends[p], base + parts[p + 1].begin, QChar(u' '));
            table.text.resize(ends.back() - base);
            return true;
        }
        table.rows.clear();
        table.bounds = {0};
        table.more = false;
    }
    QChar *out = base;
    table.bounds.reserve(size_t(bytes.size() / 8) + 2);
    const bool ok = parseLines(bytes, 1, delimiter, records, table, base, out, error);
    table.text.resize(out - base);
    return ok;
}

// --- JSON ----------------------------------------------------------------------------------

// A JSON string (RFC 8259): quotes, backslashes and control characters escaped, the rest as
// it is. Written here rather than through QJsonDocument, which cannot keep the keys in
// column order (and takes ten times as long a field).
QString jsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// The key a JSON string names, its escapes decoded.
QString decodedKey(const QByteArray &quoted)
{
    const QJsonDocument key = QJsonDocument::fromJson('[' + quoted + ']');
    return key.isArray() ? key.array().at(0).toString() : QString::fromUtf8(quoted);
}

// Each element of the array at `arrayDepth`, up to `most`: a scan that only follows strings and
// nesting (the parse itself is QJsonDocument's).
std::vector<ElementText> elementTexts(const QByteArray &bytes, int arrayDepth, size_t most)
{
    std::vector<ElementText> elements;
    // The keys of the element's own object, with their lines: looked up by hash, as an object
    // of a million keys would otherwise take a million times a million comparisons.
    QHash<QString, int> keys;
    const int keyDepth = arrayDepth + 1;
    int depth = 0;
    int line = 1;
    bool inString = false;
    bool expectElement = false;
    bool inArray = false;   // what is open at arrayDepth is an array, not an object's members
    bool expectKey = false; // at keyDepth, the next string is a key
    qsizetype stringStart = 0;
    bool stringIsKey = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n')
            ++line;
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (stringIsKey && !elements.empty()) {
                    const QString key = decodedKey(bytes.mid(stringStart, i + 1 - stringStart));
                    ElementText &element = elements.back();
                    const auto seen = keys.constFind(key);
                    if (seen != keys.cend() && element.twice.isEmpty())
                        element = {element.line, key, seen.value(), line};
                    if (seen == keys.cend())
                        keys.insert(key, line);
                }
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (depth == arrayDepth && expectElement && c != ']') {
            if (elements.size() == most)
                break;
            elements.push_back({line, QString(), 0, 0});
            keys.clear();
            expectElement = false;
        }
        if (c == '"') {
            inString = true;
            stringStart = i;
            stringIsKey = depth == keyDepth && expectKey;
            expectKey = false;
        } else if (c == '[' || c == '{') {
            ++depth;
            if (depth == arrayDepth)
                expectElement = inArray = c == '[';
            expectKey = depth == keyDepth && c == '{';
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == arrayDepth && inArray) {
            expectElement = true;
        } else if (c == ',' && depth == keyDepth) {
            expectKey = true;
        }
    }
    return elements;
}

} // namespace

QString delimiterName(char delimiter, bool plural)
{
    switch (delimiter) {
    case '\t':
        return plural ? QStringLiteral("tabs") : QStringLiteral("tab");
    case ';':
        return plural ? QStringLiteral("semicolons") : QStringLiteral("semicolon");
    default:
        return plural ? QStringLiteral("commas") : QStringLiteral("comma");
    }
}

char guessDelimiter(const QByteArray &utf8)
{
    // The header's first line, outside double quotes: whichever of the three it holds most.
    // A header without any there is one a spreadsheet wrapped whole in quotes: then inside.
    int outside[3] = {0, 0, 0}, inside[3] = {0, 0, 0};
    const char separators[3] = {'\t', ';', ','};
    bool quoted = false;
    for (qsizetype i = 0; i < utf8.size() && (quoted || (utf8[i] != '\n' && utf8[i] != '\r')); ++i) {
        const char c = utf8[i];
        if (c == '"')
            quoted = !quoted;
        for (int k = 0; k < 3; ++k) {
            if (c == separators[k])
                ++(quoted ? inside : outside)[k];
        }
    }
    const int *count = outside[0] + outside[1] + outside[2] > 0 ? outside : inside;
    if (count[0] > 0 && count[0] >= count[1] && count[0] >= count[2])
        return '\t';
    return count[1] > count[2] ? ';' : ',';
}

QStringList Table::cells(const Record &record) const
{
    QStringList list;
    list.reserve(record.size);
    for (qsizetype c = 0; c < record.size; ++c)
        list << cell(record, c).toString();
    return list;
}

void Table::add(int line, const QStringList &cells)
{
    const auto first = qsizetype(bounds.size()) - 1;
    for (const QString &c : cells) {
        text += c;
        bounds.push_back(quint32(text.size()));
    }
    rows.push_back({line, first, cells.size()});
}

std::optional<QString> readTable(const QByteArray &utf8, char delimiter, Table &table, qsizetype most)
{
    table = Table();
    QString error;
    // The header is a record too.
    const size_t records = most < 0 ? std::numeric_limits<size_t>::max() : size_t(most) + 1;
    if (!parseCsv(utf8, delimiter, records, table, error))
        return error;
    if (table.rows.empty())
        return QStringLiteral("line 1: no header row");
    table.headerLine = table.rows.front().line;
    table.header = table.cells(table.rows.front());
    table.rows.erase(table.rows.begin());
    return {};
}

namespace {

// The cells of a record up to its last that holds something, joined again with the separator
// that cut them apart.
QString joinedCells(const Table &table, const Table::Record &record, char separator)
{
    qsizetype last = record.size - 1;
    while (last > 0 && table.cell(record, last).isEmpty())
        --last;
    QString line;
    for (qsizetype c = 0; c <= last; ++c) {
        if (c > 0)
            line += QLatin1Char(separator);
        line += table.cell(record, c);
    }
    return line;
}

// How many lines a text ends, as the reader counts them: at LF, CR LF, or a CR alone.
int lineEnds(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++n;
    }
    return n;
}

// The header's one cell, read with `outer`, or an empty text where it is not one cell so.
QString headerCell(const QByteArray &firstLine, char outer)
{
    Table header;
    if (readTable(firstLine, outer, header) || header.header.isEmpty() || header.header.front().isEmpty())
        return {};
    const bool wrapped = firstLine.startsWith('"') && firstLine.endsWith('"');
    if (header.header.size() == 1 && !wrapped)
        return {}; // unquoted, the header ends in the separator
    for (qsizetype c = 1; c < header.header.size(); ++c) {
        if (!header.header[c].isEmpty())
            return {};
    }
    return header.header.front();
}

} // namespace

Resaved readResaved(const QByteArray &utf8, char given, Table &table, qsizetype most)
{
    Resaved found;
    qsizetype end = 0;
    while (end < utf8.size() && utf8[end] != '\n' && utf8[end] != '\r')
        ++end;
    const QByteArray firstLine = utf8.left(end);
    const char last = firstLine.isEmpty() ? 0 : firstLine.back();
    // Followed by the separator, the header tells it; wrapped whole, any the header lacks.
    QByteArray outers;
    if (last == ';' || last == '\t' || last == ',')
        outers = QByteArray(1, last);
    else if (firstLine.startsWith('"') && last == '"')
        outers = given != 0 ? QByteArray(1, given) + ";\t," : QByteArray(";\t,");
    for (const char outer : outers) {
        const QString cell = headerCell(firstLine, outer);
        if (cell.isEmpty())
            continue;
        const QByteArray inside = cell.toUtf8();
        const char inner = given != 0 && given != outer ? given : guessDelimiter(inside);
        Table innerHeader;
        if (inner == outer || readTable(inside, inner, innerHeader) || innerHeader.header.size() < 2)
            continue;
        Table outside;
        if (readTable(utf8, outer, outside, most))
            continue;
        // The rows as the file had them, each on the line it is on in the file.
        QString text;
        int at = 1;
        bool placed = false;
        auto place = [&](int line, const QString &row) {
            if (placed) {
                text += u'\n';
                ++at;
            }
            for (; at < line; ++at)
                text += u'\n';
            text += row;
            at += lineEnds(row);
            placed = true;
        };
        place(outside.headerLine, cell);
        for (const Table::Record &record : outside.rows)
            place(record.line, joinedCells(outside, record, outer));
        text += u'\n';
        Table rows;
        std::optional<QString> bad = readTable(text.toUtf8(), inner, rows, most);
        // Cut short, the file holds more rows than asked for, however its last read one ends.
        if (outside.more) {
            rows.more = true;
            bad.reset();
        }
        const qsizetype columns = innerHeader.header.size();
        const bool fits = bad || rows.rows.empty() ||
                          std::any_of(rows.rows.cbegin(), rows.rows.cend(),
                                      [&](const Table::Record &r) { return r.size == columns; });
        if (!fits)
            continue;
        found = {true, outer, inner, bad};
        if (!bad)
            table = std::move(rows);
        return found;
    }
    return found;
}

QByteArray writeCsv(const std::vector<QStringList> &books)
{
    QByteArray out = csvRow(columnNames() + QStringList{QString::fromLatin1(ExportMark)});
    for (const QStringList &book : books)
        out += csvRow(book + QStringList{QString()});
    return out;
}

QByteArray writeJson(const std::vector<QStringList> &books)
{
    QString out = QStringLiteral("{%1: 1, \"books\": [").arg(jsonString(QString::fromLatin1(ExportMark)));
    for (size_t b = 0; b < books.size(); ++b) {
        out += QLatin1String(b == 0 ? "\n  {" : ",\n  {");
        for (int f = 0; f < books[b].size(); ++f) {
            if (f > 0)
                out += QLatin1String(", ");
            out += jsonString(columnNames()[f]) + QLatin1String(": ") + jsonString(books[b][f]);
        }
        out += u'}';
    }
    out += QLatin1String(books.empty() ? "]}\n" : "\n]}\n");
    return out.toUtf8();
}

namespace {

const QStringList &goodreadsHeader()
{
    static const QStringList header = QStringLiteral("Book Id,Title,Author,Author l-f,Additional "
                                                     "Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,"
                                                     "Binding,Number of Pages,Year Published,Original "
                                                     "Publication Year,Date Read,Date Added,Bookshelves,"
                                                     "Bookshelves with positions,Exclusive Shelf,My "
                                                     "Review,Spoiler,Private Notes,Read Count,Owned Copies")
                                          .split(u',');
    return header;
}

// A category as one Goodreads shelf: a reading status as Goodreads writes it ("Currently
// Reading" is "currently-reading"), any other with a hyphen for each run of spaces and commas
// (a comma would part it in two) and its capitals kept, so that it comes back as it was.
QString shelfOf(const QString &category)
{
    const QString key = categoryKey(category);
    for (const QString &status : goodreadsStatuses()) {
        if (key == categoryKey(status))
            return status;
    }
    static const QRegularExpression gaps(QStringLiteral("[\\s,]+"));
    return category.trimmed().replace(gaps, QStringLiteral("-"));
}

// A name of Author as Goodreads writes it, "First Last".
QString goodreadsName(QStringView name)
{
    const QString turned = firstLast(name);
    return turned.isEmpty() ? name.trimmed().toString() : turned;
}

// Goodreads' spreadsheet guard around an ISBN.
QString guarded(const QString &isbn)
{
    return QStringLiteral("=\"%1\"").arg(isbn);
}

// Comments as a Goodreads review: HTML, its line breaks as <br/>.
QString reviewOf(QString comments)
{
    comments.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"));
    comments.replace(QLatin1String("\r\n"), QLatin1String("<br/>")).replace(u'\n', QLatin1String("<br/>"));
    return comments;
}

} // namespace

const QStringList &goodreadsStatuses()
{
    static const QStringList statuses = {QStringLiteral("read"), QStringLiteral("currently-reading"),
                                         QStringLiteral("to-read")};
    return statuses;
}

QByteArray writeGoodreads(const std::vector<QStringList> &books)
{
    using namespace field;
    QByteArray out = csvRow(goodreadsHeader());
    for (const QStringList &b : books) {
        QString isbn = b[Isbn].trimmed();
        isbn.remove(u'-').remove(u' ');
        const QString shelf = shelfOf(b[Category]);
        // Goodreads has no place for Volume or Edition. A book whose Category is no reading
        // status goes on the exclusive shelf "to-read": the collection says what is owned, not
        // what was read.
        const bool status = goodreadsStatuses().contains(shelf);
        // The authors as the import joins them: the first is Goodreads' Author (and its Author
        // l-f, where it is stored "Last, First"), the others its Additional Authors. Those an
        // "et al." stands for are not known.
        QString authors = b[Author].trimmed();
        if (authors.endsWith(QLatin1String(EtAl)))
            authors.chop(QLatin1String(EtAl).size());
        QStringList names = authors.split(QLatin1String(AuthorsJoin), Qt::SkipEmptyParts);
        const QString first = names.isEmpty() ? QString() : names.takeFirst().trimmed();
        for (QString &name : names)
            name = goodreadsName(name);
        out += csvRow({QString(),
                       b[Title].trimmed(),
                       goodreadsName(first),
                       firstLast(first).isEmpty() ? QString() : first,
                       names.join(QStringLiteral(", ")),
                       guarded(isbn.size() == 10 ? isbn : QString()),
                       guarded(isbn.size() == 13 ? isbn : QString()),
                       QStringLiteral("0"),
                       QString(),
                       b[Publisher].trimmed(),
                       QString(),
                       b[Pages].trimmed(),
                       b[CopyrightDate].trimmed(),
                       QString(),
                       QString(),
                       QString(),
                       shelf,
                       shelf.isEmpty() ? QString() : shelf + QStringLiteral(" (#1)"),
                       status ? shelf : QStringLiteral("to-read"),
                       reviewOf(b[Comments]),
                       QString(),
                       QString(),
                       QStringLiteral("0"),
                       QStringLiteral("1")});
    }
    return out;
}

std::vector<ElementText> jsonElements(const QByteArray &bytes, bool wrapped, qsizetype most)
{
    return elementTexts(bytes, wrapped ? 2 : 1, most < 0 ? std::numeric_limits<size_t>::max() : size_t(most));
}

std::vector<std::pair<QString, int>> jsonMembers(const QByteArray &bytes)
{
    std::vector<std::pair<QString, int>> members;
    int depth = 0, line = 1;
    bool expectKey = false, inString = false, isKey = false, expectValue = false;
    qsizetype stringStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n')
            ++line;
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (isKey)
                    members.emplace_back(decodedKey(bytes.mid(stringStart, i + 1 - stringStart)), 0);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (expectValue && c != ':') {
            members.back().second = line;
            expectValue = false;
        }
        if (c == '"') {
            inString = true;
            stringStart = i;
            isKey = depth == 1 && expectKey;
            expectKey = false;
        } else if (c == ':' && depth == 1 && isKey) {
            expectValue = true;
            isKey = false;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return members;
}

} // namespace shelvex::tool
