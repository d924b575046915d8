#include "SourceEntries.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace shelvex::tool {

namespace {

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
Entry readEntry(QXmlStreamReader &xml, int number, bool byPath)
{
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
        xml.readNext();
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

std::optional<QString> readXmlEntries(const QByteArray &bytes, const XmlForm &form,
                                      std::vector<Entry> &entries)
{
    const QLatin1String root(form.root), book(form.book);
    QXmlStreamReader xml(bytes);
    bool rootSeen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (!rootSeen) {
            if (xml.name() != root)
                return QStringLiteral("line %1: the file's root element is <%2>, not <%3>")
                    .arg(xml.lineNumber())
                    .arg(xml.name().toString(), QString(root));
            rootSeen = true;
        } else if (xml.name() == book) {
            entries.push_back(readEntry(xml, int(entries.size()) + 1, form.byPath));
        }
    }
    if (xml.hasError())
        return QStringLiteral("line %1: not valid XML: %2").arg(xml.lineNumber()).arg(xml.errorString());
    if (!rootSeen)
        return QStringLiteral("line 1: no XML element in the file");
    return {};
}

QString xmlRoot(const QByteArray &bytes)
{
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
