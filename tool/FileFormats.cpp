#include "FileFormats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <csv.h>

namespace shelvex::tool {

namespace {

const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray withoutByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith(ByteOrderMark) ? bytes.mid(ByteOrderMark.size()) : bytes;
}

// --- CSV -----------------------------------------------------------------------------------

// A field in double quotes, its quotes doubled, where a reader could take it otherwise:
// separators, quotes, line breaks, and spaces at either end (some readers trim them).
QByteArray csvField(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const bool plain = !utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') &&
                       !utf8.contains('\n') && !utf8.startsWith(' ') && !utf8.endsWith(' ');
    if (plain)
        return utf8;
    QByteArray quoted(utf8.size() * 2 + 2, Qt::Uninitialized);
    quoted.resize(
        qsizetype(csv_write(quoted.data(), size_t(quoted.size()), utf8.constData(), size_t(utf8.size()))));
    return quoted;
}

QByteArray csvRow(const QStringList &fields)
{
    QByteArray row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += csvField(fields[i]);
    }
    return row + "\r\n"; // RFC 4180 ends every row with CR LF
}

// One record as libcsv hands it over, with the line it starts on.
struct CsvRecord
{
    int line = 0;
    QStringList fields;
};

struct CsvReader
{
    std::vector<CsvRecord> records;
    QStringList fields;
    int startLine = 0; // of the record being read; 0 between records

    static void field(void *bytes, size_t length, void *self)
    {
        static_cast<CsvReader *>(self)->fields
            << QString::fromUtf8(static_cast<const char *>(bytes), qsizetype(length));
    }
    static void recordEnd(int, void *self)
    {
        auto *r = static_cast<CsvReader *>(self);
        r->records.push_back({r->startLine, r->fields});
        r->fields.clear();
        r->startLine = 0;
    }
};

// Spaces are text: leading spaces of Category to ISBN are kept.
int noSpace(unsigned char)
{
    return 0;
}

// The file's records, fed to the parser a line at a time so that each is known by the line
// it starts on. False with a message naming the line where the file is not CSV.
bool parseCsv(const QByteArray &bytes, std::vector<CsvRecord> &records, QString &error)
{
    csv_parser parser;
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, noSpace);
    CsvReader reader;
    int line = 0;
    qsizetype at = 0;
    bool ok = true;
    while (at < bytes.size()) {
        // A line ends at LF, CR LF, or a CR alone.
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const bool blank = end == at;
        if (end < bytes.size())
            end += (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        ++line;
        if (reader.startLine == 0 && !blank)
            reader.startLine = line;
        const size_t length = size_t(end - at);
        if (csv_parse(&parser, bytes.constData() + at, length, CsvReader::field, CsvReader::recordEnd,
                      &reader) != length) {
            error =
                QStringLiteral("line %1: not valid CSV: a double quote out of place (a field that holds "
                               "commas, double quotes or line breaks goes in double quotes, its own double "
                               "quotes doubled)")
                    .arg(line);
            ok = false;
            break;
        }
        at = end;
    }
    if (ok && csv_fini(&parser, CsvReader::field, CsvReader::recordEnd, &reader) != 0) {
        error =
            QStringLiteral("line %1: not valid CSV: a field in double quotes is not closed before the end "
                           "of the file")
                .arg(reader.startLine);
        ok = false;
    }
    csv_free(&parser);
    records = std::move(reader.records);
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

int lineAt(const QByteArray &bytes, qsizetype offset)
{
    return int(bytes.left(offset).count('\n')) + 1;
}

// One element of the top-level array as the text shows it: the line it starts on, and the
// first key that it gives twice (QJsonDocument silently keeps the last value of such a key).
struct ElementText
{
    int line = 0;
    QString twice;      // the key given twice, decoded; empty when none
    int firstLine = 0;  // where it is given first
    int secondLine = 0; // and again
};

// The key a JSON string names, its escapes decoded.
QString decodedKey(const QByteArray &quoted)
{
    const QJsonDocument key = QJsonDocument::fromJson('[' + quoted + ']');
    return key.isArray() ? key.array().at(0).toString() : QString::fromUtf8(quoted);
}

// Each element of the top-level array: a scan that only follows strings and nesting (the
// parse itself is QJsonDocument's).
std::vector<ElementText> elementTexts(const QByteArray &bytes)
{
    std::vector<ElementText> elements;
    std::vector<std::pair<QString, int>> keys; // of the element's own object, with their lines
    int depth = 0;
    int line = 1;
    bool inString = false;
    bool expectElement = false;
    bool expectKey = false; // at depth 2, the next string is a key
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
                    const auto seen = std::find_if(keys.cbegin(), keys.cend(),
                                                   [&](const auto &k) { return k.first == key; });
                    if (seen != keys.cend() && element.twice.isEmpty())
                        element = {element.line, key, seen->second, line};
                    keys.emplace_back(key, line);
                }
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (depth == 1 && expectElement && c != ']') {
            elements.push_back({line, QString(), 0, 0});
            keys.clear();
            expectElement = false;
        }
        if (c == '"') {
            inString = true;
            stringStart = i;
            stringIsKey = depth == 2 && expectKey;
            expectKey = false;
        } else if (c == '[' || c == '{') {
            ++depth;
            if (depth == 1)
                expectElement = true;
            expectKey = depth == 2 && c == '{';
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectElement = true;
        } else if (c == ',' && depth == 2) {
            expectKey = true;
        }
    }
    return elements;
}

} // namespace

QByteArray writeCsv(const std::vector<QStringList> &books)
{
    QByteArray out = csvRow(columnNames());
    for (const QStringList &book : books)
        out += csvRow(book);
    return out;
}

QByteArray writeJson(const std::vector<QStringList> &books)
{
    QString out = QStringLiteral("[");
    for (size_t b = 0; b < books.size(); ++b) {
        out += QLatin1String(b == 0 ? "\n  {" : ",\n  {");
        for (int f = 0; f < books[b].size(); ++f) {
            if (f > 0)
                out += QLatin1String(", ");
            out += jsonString(columnNames()[f]) + QLatin1String(": ") + jsonString(books[b][f]);
        }
        out += u'}';
    }
    out += QLatin1String(books.empty() ? "]\n" : "\n]\n");
    return out.toUtf8();
}

ReadResult readCsv(const QByteArray &file)
{
    ReadResult result;
    const QByteArray bytes = withoutByteOrderMark(file);
    std::vector<CsvRecord> records;
    QString error;
    if (!parseCsv(bytes, records, error)) {
        result.errors.push_back({0, error});
        return result;
    }
    if (records.empty()) {
        result.errors.push_back(
            {1, QStringLiteral("line 1: no header row (%1)").arg(columnNames().join(u','))});
        return result;
    }
    std::vector<int> fieldOf;
    if (auto bad = mapHeader(records.front().fields, fieldOf)) {
        result.errors.push_back(
            {records.front().line, QStringLiteral("line %1: %2").arg(records.front().line).arg(*bad)});
        return result;
    }
    const qsizetype columns = records.front().fields.size();
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord &record = records[r];
        const QString where = QStringLiteral("line %1").arg(record.line);
        if (record.fields.size() != columns) {
            result.errors.push_back({record.line, QStringLiteral("%1: %2 fields where the header has %3")
                                                      .arg(where)
                                                      .arg(record.fields.size())
                                                      .arg(columns)});
            continue;
        }
        Row row{record.line, where, QStringList()};
        for (int f = 0; f < BookRecord::FieldCount; ++f)
            row.fields << QString();
        for (qsizetype c = 0; c < columns; ++c)
            row.fields[fieldOf[size_t(c)]] = record.fields[c];
        result.rows.push_back(row);
    }
    return result;
}

ReadResult readJson(const QByteArray &file)
{
    ReadResult result;
    const QByteArray bytes = withoutByteOrderMark(file);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const int line = lineAt(bytes, parseError.offset);
        result.errors.push_back(
            {line, QStringLiteral("line %1: not valid JSON: %2").arg(line).arg(parseError.errorString())});
        return result;
    }
    if (!document.isArray()) {
        result.errors.push_back(
            {1, QStringLiteral("line 1: not a JSON array of books ([{\"Title\": ...}, ...])")});
        return result;
    }
    const QJsonArray books = document.array();
    const std::vector<ElementText> texts = elementTexts(bytes);
    const bool linesKnown = texts.size() == size_t(books.size());
    for (qsizetype b = 0; b < books.size(); ++b) {
        const int line = linesKnown ? texts[size_t(b)].line : 0;
        const QString where = linesKnown ? QStringLiteral("line %1 (book %2)").arg(line).arg(b + 1)
                                         : QStringLiteral("book %1").arg(b + 1);
        if (!books[b].isObject()) {
            result.errors.push_back(
                {line, QStringLiteral("%1: not an object of the book's fields").arg(where)});
            continue;
        }
        if (linesKnown && !texts[size_t(b)].twice.isEmpty()) {
            const ElementText &text = texts[size_t(b)];
            result.errors.push_back(
                {text.secondLine, QStringLiteral("%1: key \"%2\" appears twice, on line %3 and "
                                                 "on line %4; give each field once")
                                      .arg(where, text.twice)
                                      .arg(text.firstLine)
                                      .arg(text.secondLine)});
            continue;
        }
        const QJsonObject object = books[b].toObject();
        std::vector<int> fieldOf;
        if (auto bad = mapHeader(object.keys(), fieldOf)) {
            result.errors.push_back({line, QStringLiteral("%1: %2").arg(where, *bad)});
            continue;
        }
        Row row{line, where, QStringList()};
        for (int f = 0; f < BookRecord::FieldCount; ++f)
            row.fields << QString();
        QStringList notText;
        const QStringList keys = object.keys();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const QJsonValue value = object.value(keys[k]);
            if (value.isString())
                row.fields[fieldOf[size_t(k)]] = value.toString();
            else if (!value.isNull())
                notText << keys[k];
        }
        if (!notText.isEmpty()) {
            result.errors.push_back({line, QStringLiteral("%1: %2 must be text in double quotes")
                                               .arg(where, notText.join(QStringLiteral(", ")))});
            continue;
        }
        result.rows.push_back(row);
    }
    return result;
}

} // namespace shelvex::tool
