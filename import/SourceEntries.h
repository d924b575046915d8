#pragma once

// Inside the import sources: one book of a source as the source names its values, the
// readers of the XML sources, and the mapping of each source onto the ten fields.

#include "FileFormats.h"
#include "Sources.h"

#include <QHash>
#include <QSet>

#include <array>

namespace shelvex::tool {

// A delimited file's columns by header name. A mapping asks for the same dozen names, each a
// literal, in every row of a large file: after the first row it finds them by where the
// literal's text lies rather than hashing the name again.
class ColumnIndex
{
public:
    explicit ColumnIndex(const QHash<QString, int> &byName) : byName(byName) {}
    // The name's cell, or -1 where the header has no such column.
    int of(const QString &name) const
    {
        const auto at = quintptr(name.constData());
        Seen &seen = recent[((at >> 3) ^ (at >> 9)) % recent.size()];
        if (!seen.filled || seen.name.constData() != name.constData() || seen.name.size() != name.size())
            seen = {name, byName.value(name, -1),
                    true}; // the copy keeps the text, which no other name then takes
        return seen.column;
    }

private:
    struct Seen
    {
        QString name;
        int column = -1;
        bool filled = false;
    };
    const QHash<QString, int> &byName;
    mutable std::array<Seen, 64> recent;
};

class Categories;

// A book as its source holds it: the cells of a delimited row under their header, or the
// named values (several for a list) of an XML element or a JSON object.
struct Entry
{
    int line = 0;
    QString where;
    const ColumnIndex *columns = nullptr; // delimited: header name -> cell
    const Table *table = nullptr;         // and the row's cells
    const Table::Record *record = nullptr;
    Categories *categories = nullptr;  // and the categories it made
    QHash<QString, QStringList> lists; // XML and JSON
    // What the mapping asked for, for the note on what stays behind.
    std::vector<char> *usedColumns = nullptr;
    QSet<QString> *usedKeys = nullptr;

    QStringList values(const QString &key) const;
    // What a mapping keeps of a value: a copy, as the row outlives the text it was read from.
    static QString kept(QStringView value) { return value.toString(); }
    // A shelf, tag or genre as a category ("science-fiction" is "Science Fiction"); of a
    // delimited row, made once a thread for each shelf.
    QString category(QStringView shelf) const;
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
