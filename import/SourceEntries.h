#pragma once

// Inside the import sources: one book of a source as the source names its values, the
// readers of the XML sources, and the mapping of each source onto the ten fields.

#include "import/FileFormats.h"
#include "import/Sources.h"

#include <QHash>
#include <QSet>

#include <array>
#include <span>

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

    // `taken`: a field takes what it gives (else it is only looked at, and stays among the
    // columns left behind unless a field takes it).
    QStringList values(const QString &key, bool taken = true) const;
    // What a mapping keeps of a value: a copy, as the row outlives the text it was read from.
    static QString kept(QStringView value) { return value.toString(); }
    // A shelf, tag or genre as a category ("science-fiction" is "Science Fiction"); of a
    // delimited row, made once a thread for each shelf.
    QString category(QStringView shelf) const;
    // The first value, trimmed; empty where there is none. A view of the entry's own text, or
    // of its table's.
    QStringView value(const QString &key, bool taken = true) const;
    // A value for `field` that the mapping leaves out, to be said.
    void leaveOut(int field, QStringView value, NotStored::Why why) const
    {
        notStored.push_back({field, value.toString(), why});
    }
    mutable std::vector<NotStored> notStored;
    // The readable forms the row holds of fields the mapping made in another script (calibre's
    // author_sort), for a transliteration to store instead.
    mutable std::vector<ReadableForm> readable;
};

// --- The table of sources -----------------------------------------------------------------

// A source's mapping: the ten fields of one of its books.
using Fields = QStringList;
using FieldsOf = Fields (*)(const Entry &);
// The tool's own files, and any file whose columns are named as the fields: mapped by the
// names (ignoring case) and --map, each a whole file's header or a JSON book's keys at once.
struct ByColumnNames
{
};
struct Mapping
{
    constexpr Mapping(FieldsOf of) : fields(of) {}
    constexpr Mapping(ByColumnNames) : byNames(true) {}
    FieldsOf fields = nullptr;
    bool byNames = false;
};

// The readers of the files the sources write; a source may have several (Tellico's CSV, XML
// and .tc archive).
enum class Reader : unsigned { Delimited = 1, Json = 2, Xml = 4, Zip = 8 };

// Some names of columns or keys, the unused ones null.
using Names = std::array<const char *, 3>;
// A source's delimited export is known by its header: it holds every column of one of these.
using HeaderMarks = std::array<Names, 2>;

// A column of a delimited export that the mapping knows under another name: Tellico's CSV
// titles ("ISBN#") and the names its XML gives the same values ("isbn"). A list's cell holds
// its values joined with "; ".
struct ColumnRename
{
    const char *title;
    const char *name;
    bool list;
};

// Of a delimited export's rows, those that are books: a row whose `column` holds something
// other than `value` (ignoring case) is left out, and said so (Libib's other media).
struct RowFilter
{
    const char *column = nullptr;
    const char *value = nullptr;
};

// An XML file of the source: known by `marker` among its first bytes; its books are the
// `book` elements inside the root element `root`. `shape` is what the import says it read.
struct XmlForm
{
    const char *marker = nullptr;
    const char *root = nullptr;
    const char *book = nullptr;
    const char *shape = nullptr;
    // A book's values go under their path from the book ("mainsection/title"), where its
    // children group values that a name alone would mix up.
    bool byPath = false;
};

// How a program's JSON export holds its books: a list, or one object whose keys are the books'
// ids (LibraryThing's).
enum class JsonBooks { List, ById };

// A zip archive of the source holding its XML file `member`.
struct ZipForm
{
    const char *member = nullptr;
    const char *shape = nullptr;
};

// What reads a source's files and how each reader knows them, as a table entry spells it:
// Reads().delimited(header(...)).xml(...).
struct Reads
{
    unsigned readers = 0;
    HeaderMarks header{};
    RowFilter filter;
    std::span<const ColumnRename> renames;
    Names jsonKeys{}; // a JSON list of books whose first holds one of these keys
    JsonBooks jsonBooks = JsonBooks::List;
    // A JSON export's keys that the mapping knows by the names of the source's delimited export.
    std::span<const ColumnRename> jsonRenames;
    XmlForm xmlForm;
    ZipForm zipForm;

    constexpr bool has(Reader r) const { return (readers & unsigned(r)) != 0; }
    constexpr Reads delimited(HeaderMarks marks = {}) const
    {
        Reads r = *this;
        r.readers |= unsigned(Reader::Delimited);
        r.header = marks;
        return r;
    }
    constexpr Reads keeping(RowFilter books) const
    {
        Reads r = *this;
        r.filter = books;
        return r;
    }
    constexpr Reads renaming(std::span<const ColumnRename> columns) const
    {
        Reads r = *this;
        r.renames = columns;
        return r;
    }
    constexpr Reads json(Names keys = {}, JsonBooks books = JsonBooks::List,
                         std::span<const ColumnRename> renames = {}) const
    {
        Reads r = *this;
        r.readers |= unsigned(Reader::Json);
        r.jsonKeys = keys;
        r.jsonBooks = books;
        r.jsonRenames = renames;
        return r;
    }
    constexpr Reads xml(XmlForm form) const
    {
        Reads r = *this;
        r.readers |= unsigned(Reader::Xml);
        r.xmlForm = form;
        return r;
    }
    constexpr Reads zip(ZipForm form) const
    {
        Reads r = *this;
        r.readers |= unsigned(Reader::Zip);
        r.zipForm = form;
        return r;
    }
};

// The header marks of a source: the columns of one alternative, or of the other.
constexpr HeaderMarks header(Names all, Names orAll = {})
{
    return {all, orAll};
}

// One source: all the import knows about it. Every part is given; an entry lacking one does
// not compile.
struct SourceEntry
{
    constexpr SourceEntry(Source source, const char *name, const char *title, Reads reads, Mapping mapping)
        : source(source), name(name), title(title), reads(reads), mapping(mapping)
    {
    }
    Source source;
    const char *name;  // --from's
    const char *title; // as the user knows it
    Reads reads;
    Mapping mapping;
};

// Every source, in the order the help and the messages name them and recognition tries them.
std::span<const SourceEntry> sourceTable();
const SourceEntry &entryOf(Source source);
// Whether a delimited file's header holds the columns by which the source's export is known.
bool markedAs(const SourceEntry &source, const QStringList &header);

// Real collections nest their elements under 20 deep and give an element a few dozen
// attributes; a file past these bounds is refused, naming the line, before it can take the
// reader's stack or minutes of Qt's check that no attribute is given twice.
inline constexpr int MaxXmlDepth = 64;
inline constexpr int MaxXmlAttributes = 256;

// The books of an XML file read as `form` says, or why it cannot be read. A book's single
// values go under their element or attribute names and a list's values under the list's name
// ("authors", "genres"). Reading stops at the book after the first `most`: more than `most`
// entries say that the file holds more.
std::optional<QString> readXmlEntries(const QByteArray &xml, const XmlForm &form, qsizetype most,
                                      std::vector<Entry> &entries);
// The name of an XML file's root element; empty where it has none (or is no XML).
QString xmlRoot(const QByteArray &bytes);
// Why the bytes are no zip archive that can be read, if they are not.
std::optional<QString> zipUnreadable(const QByteArray &bytes);
// Whether a zip archive holds the file `member`.
bool zipHolds(const QByteArray &zip, const char *member);
// The file `member` of a zip archive, read within a bound on its size.
std::optional<QString> unzipMember(const QByteArray &zip, const char *member, QByteArray &xml,
                                   qint64 limit = MaxSourceBytes);
// The tellico.xml of a Tellico .tc archive.
std::optional<QString> unzipTellico(const QByteArray &zip, QByteArray &xml, qint64 limit = MaxSourceBytes);

} // namespace shelvex::tool
