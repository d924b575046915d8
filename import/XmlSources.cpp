#include "import/SourceEntries.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace shelvex::tool {

namespace {

// Where `text` (at `from` or after) ends, just past it, counting the lines passed; the end of
// `bytes` where it is not there.
const char *past(const char *from, const char *end, QByteArrayView text, int &line)
{
    const char *at = std::search(from, end, text.begin(), text.end());
    const char *after = at == end ? end : at + text.size();
    line += int(std::count(from, after, '\n'));
    return after;
}

// A declaration (<!DOCTYPE ...>) to just past its end: its quoted texts, its internal subset in
// brackets and the comments in that may all hold a '>'.
const char *pastDeclaration(const char *p, const char *end, int &line)
{
    int brackets = 0;
    char quote = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n')
            ++line;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<' && QByteArrayView(p, end - p).startsWith("<!--")) {
            p = past(p + 4, end, "-->", line) - 1;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return p + 1;
        }
    }
    return end;
}

// A tag that gives more than MaxXmlAttributes attributes: its line and its name.
struct CrowdedTag
{
    int line = 0; // 0: no tag is
    QString name;
};

// The first such tag of a text whose markup is in ASCII bytes (UTF-8, Latin-1, ...).
CrowdedTag crowdedTagIn(QByteArrayView xml, bool rootOnly)
{
    const char *p = xml.data();
    const char *const end = p + xml.size();
    int line = 1;
    while (p < end) {
        const char *open = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!open)
            break;
        line += int(std::count(p, open, '\n'));
        const QByteArrayView rest(open, end - open);
        if (rest.startsWith("<!--")) {
            p = past(open + 4, end, "-->", line);
        } else if (rest.startsWith("<![CDATA[")) {
            p = past(open + 9, end, "]]>", line);
        } else if (rest.startsWith("<?")) {
            p = past(open + 2, end, "?>", line);
        } else if (rest.startsWith("<!")) {
            p = pastDeclaration(open + 2, end, line);
        } else {
            const int tagLine = line;
            const char *nameEnd = open + 1;
            while (nameEnd < end && !std::strchr(" \t\r\n/>", *nameEnd))
                ++nameEnd;
            int attributes = 0;
            char quote = 0;
            for (p = nameEnd; p < end; ++p) {
                const char c = *p;
                if (c == '\n')
                    ++line;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=' && ++attributes > MaxXmlAttributes) {
                    return {tagLine, QString::fromUtf8(QByteArrayView(open + 1, nameEnd - open - 1))};
                } else if (c == '>') {
                    ++p;
                    break;
                }
            }
            if (rootOnly)
                break;
        }
    }
    return {};
}

// The first such tag (looking at the root's alone, with `rootOnly`): a look at the file before
// Qt's reader sees it, as it checks each attribute of a tag against every other one before it
// (300,000 take minutes). An attribute is its '=' outside quotes; comments, character data,
// processing instructions and declarations hold none. A file in UTF-16 or UTF-32 (its byte
// order mark, or its first '<', says so) is looked at as UTF-8: a byte of its text could read as
// a quote or a '='.
CrowdedTag crowdedTag(const QByteArray &bytes, bool rootOnly)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    if (!encoding || *encoding == QStringConverter::Utf8)
        return crowdedTagIn(bytes, rootOnly);
    QStringDecoder decoder(*encoding);
    const QString text = decoder.decode(bytes);
    return crowdedTagIn(text.toUtf8(), rootOnly);
}

// Qt's reader, and how deep in the file's elements it is: past MaxXmlDepth it stops with an
// error of its own, before a file nested for it takes the memory of the names open below a book.
class Tokens
{
public:
    explicit Tokens(const QByteArray &bytes) : xml(bytes) {}

    void next()
    {
        if (xml.readNext() == QXmlStreamReader::StartElement && ++depth > MaxXmlDepth)
            xml.raiseError(QStringLiteral("an element nests deeper than %1 elements").arg(MaxXmlDepth));
        else if (xml.isEndElement())
            --depth;
    }

    QXmlStreamReader xml;

private:
    int depth = 0;
};

// The names of the elements open below a book, joined: "mainsection/authors/author".
QString pathOf(const std::vector<std::pair<QString, QString>> &open)
{
    QString path;
    for (const auto &[name, text] : open) {
        if (!path.isEmpty())
            path += u'/';
        path += name;
    }
    return path;
}

// One book: its attributes, then the text of each element below it that holds no element, in
// order, under the name of the book's child it lies in ("authors") or, where the form asks, under
// its path from the book ("mainsection/authors/author/person/displayname"). Read without
// recursion: a deep file costs memory for the names open, never the stack. Leaves the reader at
// the book's end.
Entry readEntry(Tokens &tokens, int number, bool byPath)
{
    QXmlStreamReader &xml = tokens.xml;
    Entry entry;
    entry.line = int(xml.lineNumber());
    entry.where = QStringLiteral("line %1 (book %2)").arg(entry.line).arg(number);
    for (const QXmlStreamAttribute &a : xml.attributes())
        entry.lists[a.name().toString()] << a.value().toString();
    // The elements open below the book, outermost first, each with its text so far; an element
    // that opens another inside it gives up its own text.
    std::vector<std::pair<QString, QString>> open;
    std::vector<bool> holdsElements;
    while (!xml.atEnd()) {
        tokens.next();
        if (xml.isStartElement()) {
            if (!open.empty())
                holdsElements.back() = true;
            open.emplace_back(xml.name().toString(), QString());
            holdsElements.push_back(false);
        } else if (xml.isCharacters() && !open.empty()) {
            open.back().second += xml.text();
        } else if (xml.isEndElement()) {
            if (open.empty())
                break; // the book's own end
            if (!holdsElements.back())
                entry.lists[byPath ? pathOf(open) : open.front().first] << open.back().second;
            open.pop_back();
            holdsElements.pop_back();
        }
    }
    return entry;
}

} // namespace

std::optional<QString> readXmlEntries(const QByteArray &bytes, const XmlForm &form, qsizetype most,
                                      std::vector<Entry> &entries)
{
    if (const CrowdedTag crowded = crowdedTag(bytes, false); crowded.line > 0)
        return QStringLiteral("line %1: an element has more than %2 attributes")
            .arg(crowded.line)
            .arg(MaxXmlAttributes);
    const QLatin1String root(form.root), book(form.book);
    Tokens tokens(bytes);
    QXmlStreamReader &xml = tokens.xml;
    bool rootSeen = false;
    while (!xml.atEnd() && entries.size() <= size_t(most)) {
        tokens.next();
        if (!xml.isStartElement())
            continue;
        if (!rootSeen) {
            if (xml.name() != root)
                return QStringLiteral("line %1: the file's root element is <%2>, not <%3>")
                    .arg(xml.lineNumber())
                    .arg(xml.name().toString(), QString(root));
            rootSeen = true;
        } else if (xml.name() == book) {
            entries.push_back(readEntry(tokens, int(entries.size()) + 1, form.byPath));
        }
    }
    if (xml.error() == QXmlStreamReader::CustomError)
        return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    if (xml.hasError())
        return QStringLiteral("line %1: not valid XML: %2").arg(xml.lineNumber()).arg(xml.errorString());
    if (!rootSeen)
        return QStringLiteral("line 1: no XML element in the file");
    return {};
}

QString xmlRoot(const QByteArray &bytes)
{
    // A root too crowded for Qt's reader is named as its bytes spell it; reading refuses it.
    if (const CrowdedTag crowded = crowdedTag(bytes, true); crowded.line > 0)
        return crowded.name;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name().toString();
    }
    return {};
}

std::optional<QString> unzipTellico(const QByteArray &zip, QByteArray &xml, qint64 limit)
{
    return unzipMember(zip, entryOf(Source::Tellico).reads.zipForm.member, xml, limit);
}

namespace {

// The archive in `bytes`, or why it cannot be opened.
std::unique_ptr<zip_t, int (*)(zip_t *)> openZip(const QByteArray &bytes, QString &why)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        why = QStringLiteral("not a readable zip archive (%1)").arg(reason);
        return {nullptr, zip_close};
    }
    zip_error_fini(&error);
    return {archive, zip_close};
}

} // namespace

std::optional<QString> zipUnreadable(const QByteArray &bytes)
{
    QString why;
    if (openZip(bytes, why))
        return {};
    return why;
}

bool zipHolds(const QByteArray &bytes, const char *member)
{
    QString why;
    const auto archive = openZip(bytes, why);
    return archive && zip_name_locate(archive.get(), member, 0) >= 0;
}

std::optional<QString> unzipMember(const QByteArray &bytes, const char *member, QByteArray &xml, qint64 limit)
{
    QString why;
    const auto closer = openZip(bytes, why);
    if (!closer)
        return why;
    zip_t *const archive = closer.get();
    const QLatin1String name(member);
    const zip_int64_t index = zip_name_locate(archive, member, 0);
    if (index < 0)
        return QStringLiteral("the archive holds no %1").arg(name);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > zip_uint64_t(limit))
        return QStringLiteral("%1 would expand to %2 bytes, more than the %3 an import reads")
            .arg(name)
            .arg(stat.size)
            .arg(limit);
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        return QStringLiteral("cannot read %1 in the archive: %2")
            .arg(name, QString::fromUtf8(zip_strerror(archive)));
    // The size the archive states is not trusted: reading stops at the bound whatever it says.
    QByteArray out;
    char buffer[65536];
    zip_int64_t n;
    bool tooBig = false;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
        if (out.size() + n > limit) {
            tooBig = true;
            break;
        }
        out.append(buffer, qsizetype(n));
    }
    const QString readError = n < 0 ? QString::fromUtf8(zip_file_strerror(file)) : QString();
    zip_fclose(file);
    if (tooBig)
        return QStringLiteral("%1 expands to more than the %2 bytes an import reads").arg(name).arg(limit);
    if (n < 0)
        return QStringLiteral("cannot read %1 in the archive: %2").arg(name, readError);
    xml = std::move(out);
    return {};
}

} // namespace shelvex::tool
