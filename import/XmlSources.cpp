#include "SourceEntries.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace shelvex::tool {

namespace {

// The text of every element below the current one that holds no element, in order; the
// current element's own text when it holds none. Leaves the reader at its end.
QStringList leafTexts(QXmlStreamReader &xml)
{
    QStringList leaves;
    QString text;
    bool hasChildren = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement()) {
            hasChildren = true;
            leaves += leafTexts(xml);
        } else if (xml.isEndElement()) {
            break;
        }
    }
    if (!hasChildren)
        leaves << text;
    return leaves;
}

// One book: its attributes, then its children, each child's leaves under the child's name.
Entry readEntry(QXmlStreamReader &xml, int number)
{
    Entry entry;
    entry.line = int(xml.lineNumber());
    entry.where = QStringLiteral("line %1 (book %2)").arg(entry.line).arg(number);
    for (const QXmlStreamAttribute &a : xml.attributes())
        entry.lists[a.name().toString()] << a.value().toString();
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        entry.lists[name] += leafTexts(xml);
    }
    return entry;
}

std::optional<QString> readEntries(const QByteArray &bytes, const QString &root, const QString &book,
                                   std::vector<Entry> &entries)
{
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
                    .arg(xml.name().toString(), root);
            rootSeen = true;
        } else if (xml.name() == book) {
            entries.push_back(readEntry(xml, int(entries.size()) + 1));
        }
    }
    if (xml.hasError())
        return QStringLiteral("line %1: not valid XML: %2").arg(xml.lineNumber()).arg(xml.errorString());
    if (!rootSeen)
        return QStringLiteral("line 1: no XML element in the file");
    return {};
}

} // namespace

std::optional<QString> readTellicoXml(const QByteArray &xml, std::vector<Entry> &entries)
{
    return readEntries(xml, QStringLiteral("tellico"), QStringLiteral("entry"), entries);
}

std::optional<QString> readGcstar(const QByteArray &xml, std::vector<Entry> &entries)
{
    return readEntries(xml, QStringLiteral("collection"), QStringLiteral("item"), entries);
}

std::optional<QString> unzipTellico(const QByteArray &bytes, QByteArray &xml, qint64 limit)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return QStringLiteral("not a readable zip archive (%1)").arg(why);
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, int (*)(zip_t *)> closer(archive, zip_close);
    const zip_int64_t index = zip_name_locate(archive, "tellico.xml", 0);
    if (index < 0)
        return QStringLiteral("the archive holds no tellico.xml");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > zip_uint64_t(limit))
        return QStringLiteral("tellico.xml would expand to %1 bytes, more than the %2 an import reads")
            .arg(stat.size)
            .arg(limit);
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        return QStringLiteral("cannot read tellico.xml in the archive: %1")
            .arg(QString::fromUtf8(zip_strerror(archive)));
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
        return QStringLiteral("tellico.xml expands to more than the %1 bytes an import reads").arg(limit);
    if (n < 0)
        return QStringLiteral("cannot read tellico.xml in the archive: %1").arg(readError);
    xml = std::move(out);
    return {};
}

} // namespace shelvex::tool
