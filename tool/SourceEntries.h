#pragma once

// Inside the import sources: one book of a source as the source names its values, the
// readers of the XML sources, and the mapping of each source onto the ten fields.

#include "FileFormats.h"
#include "Sources.h"

#include <QHash>
#include <QSet>

namespace shelvex::tool {

// A book as its source holds it: the cells of a delimited row under their header, or the
// named values (several for a list) of an XML element or a JSON object.
struct Entry
{
    int line = 0;
    QString where;
    const QHash<QString, int> *columns = nullptr; // delimited: header name -> cell
    const Table *table = nullptr;                 // and the row's cells
    const Table::Record *record = nullptr;
    QHash<QString, QStringList> lists; // XML and JSON
    // What the mapping asked for, for the note on what stays behind.
    std::vector<char> *usedColumns = nullptr;
    QSet<QString> *usedKeys = nullptr;

    QStringList values(const QString &key) const;
    // The first value, trimmed; empty where there is none. A view of the entry's own text, or
    // of its table's.
    QStringView value(const QString &key) const;
};

// The books of a Tellico or GCstar XML file, or why it cannot be read. Both keep a book's
// single values under their element or attribute names and a list's values under the
// list's name ("authors", "genres").
std::optional<QString> readTellicoXml(const QByteArray &xml, std::vector<Entry> &entries);
std::optional<QString> readGcstar(const QByteArray &xml, std::vector<Entry> &entries);
// The tellico.xml of a Tellico .tc archive, read within a bound on its size.
std::optional<QString> unzipTellico(const QByteArray &zip, QByteArray &xml, qint64 limit = MaxSourceBytes);

} // namespace shelvex::tool
