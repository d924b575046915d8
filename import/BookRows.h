#pragma once

// Books as rows of text, for export and import: the columns, what export writes for a
// record, and the checks a row read from a file passes before it becomes a record.

#include "collection/store/BookRecord.h"
#include "import/Unstorable.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace shelvex::tool {

// The columns of an exported file, in record order (the captions of the entry fields).
const QStringList &columnNames();
constexpr int CommentsField = BookRecord::FieldCount - 1;
// The fields by their place in the record and among the columns.
namespace field {
enum : int { Title, Author, Category, Volume, Edition, CopyrightDate, Pages, Isbn, Publisher, Comments };
static_assert(Comments == CommentsField, "a name for every field");
} // namespace field
// Title, Author and Category, the first three fields, must hold text.
constexpr int MandatoryFields = 3;

// The Title an interrupted delete of an older version left on the book it was removing.
inline constexpr const char *DeleteMarker = "$Killed$";

// A stored field without the spaces that pad it.
QString withoutPad(const QString &field);
QStringView withoutPad(QStringView field);

// A category as a spelling of it, for telling two spellings of one apart: case, spaces,
// hyphens, underscores and commas aside ("History, American" and "history-american" are one).
QString categoryKey(QStringView category);
// Whether a category's spellings may differ by the character (besides its case).
inline bool spellingOnly(QChar c)
{
    return c.isSpace() || c == u'-' || c == u'_' || c == u',';
}

// Several authors in one field as the import joins them ("A & B"), and the end it gives the
// first of more than fit ("A et al.").
inline constexpr const char *AuthorsJoin = " & ";
inline constexpr const char *EtAl = " et al.";

// A name written "Last, First" ("Murakami, Haruki") as "First Last"; empty where the name is
// not written so (no comma, or more than one).
QString firstLast(QStringView name);

// A book's fields as export writes them: without the trailing pad, leading spaces kept,
// Comments' line breaks as stored (CR LF).
QStringList exportFields(const BookRecord &book);

// A character of a stored field that a file should not silently carry: a control character
// (a line break in Comments excepted) or one of the five bytes Windows-1252 leaves undefined.
struct OddCharacter
{
    int field;
    QChar character;
    bool undefined; // one of the five undefined bytes, else a control byte
    int byte() const;
};
std::vector<OddCharacter> oddCharacters(const BookRecord &book);
// "Title holds byte 0x81, which Windows-1252 leaves undefined" / "... control byte 0x00".
QString describe(const OddCharacter &odd);

// A value the source holds for one of the fields that the mapping did not store, and why: the
// import says so rather than lose it without a word.
struct NotStored
{
    enum Why {
        NotAnIsbn,   // the source's own id where an ISBN goes
        Asin,        // Amazon's number, where the source has no ISBN
        NoRoom,      // a series that does not fit beside its number in Volume
        MoreAuthors, // the authors after the first, where all do not fit ("et al.")
        Another,     // a second text for the field, which holds the first (a description)
    };
    int field = -1;
    QString value;
    Why why = NotAnIsbn;
};

// A readable form a row holds of a field written in another script, from another of its
// columns (calibre's author_sort "Murakami, Haruki" for 村上春樹), spelt as the field is
// ("Haruki Murakami"): what a transliteration of the field stores instead.
struct ReadableForm
{
    int field = -1;
    QString text;
    const char *column = nullptr; // the column (or key) it comes from, as the source names it
};

// One book read from a file: the line it starts on and its text for each field, in record
// order (empty where the file has no such column).
struct Row
{
    int line = 0;
    // "line 12 (book 3)" where the line alone says less; empty for a plain "line 12", which
    // place() makes only when a message needs it (a large import has a row for every line).
    QString where;
    QString place() const;
    QStringList fields;
    QStringList original; // a delimited file's cells, as the file has them
    QString refused;      // why the reader could not take it as a book, if it could not
    std::vector<NotStored> notStored;
    std::vector<ReadableForm> readable = {};
};

// Why a row or a file cannot be read, naming the line (0 where it is about no one line).
struct LineProblem
{
    int line = 0;
    QString text;
    // The text names the line itself though `line` is 0 (a parser's own message): it needs no
    // file's name before it.
    bool placed = false;
};

// A file read into rows, and the rows (or the whole file) that could not be.
struct ReadResult
{
    std::vector<Row> rows;
    std::vector<LineProblem> errors;
};

// The last column of the tool's own CSV header (a key of its JSON), which marks its files.
inline constexpr const char *ExportMark = "Shelvex export";
// The column --skip-bad adds to the rows it refused; import leaves it out.
inline constexpr const char *ReasonColumn = "Reason";

// A field's column as the user names it: --map "Category=Exclusive Shelf".
struct ColumnFor
{
    int field;
    QString column;
};

// The field of each column of a header (names matched ignoring case, `map` naming others), -1
// for a column left out (the mark, Reason, and with `ignoreUnknown` any other), or why not:
// every unknown column is named at once. A mandatory field whose bit `mayLack` holds needs no
// column.
std::optional<QString> mapHeader(const QStringList &names, std::vector<int> &fieldOfColumn,
                                 const std::vector<ColumnFor> &map = {}, bool ignoreUnknown = false,
                                 unsigned mayLack = 0);

// How a row becomes a record: what --truncate and --unstorable ask, and whether the file is
// the tool's own export, whose every character is stored as written.
struct RowRules
{
    bool truncate = false;
    Unstorable unstorable = Unstorable::Refuse;
    bool asWritten = false;
};

// A field the import stored other than the file has it.
struct Change
{
    int field;
    QString before;
    QString after;
    // Made storable from the row's readable form of it: that form's column.
    const char *readableFrom = nullptr;
};

// Why a row cannot become a book, as data: the tool and a window each word it their own way.
struct RowProblem
{
    enum Kind {
        NotRead,          // its reader could not take it as a book: `text` says why
        Missing,          // a mandatory field is empty
        ControlCharacter, // `text` holds the character, `codePoint` its value
        NotStorable,      // a character Windows-1252 lacks (a pair of UTF-16 halves where it takes two)
        TooLong,          // `length` characters, a CR LF counting two
    };
    Kind kind = NotRead;
    int field = -1; // the field it is about; -1 for NotRead
    QString text;
    char32_t codePoint = 0;
    qsizetype length = 0;
};

// A row made into a record as the window would store it: trailing spaces trimmed, Comments'
// line breaks stored as CR LF (a file of the tool's own: as written). `problems` lists
// everything that keeps it out; `changed` the characters made storable, `cut` the fields
// --truncate shortened.
struct ImportedBook
{
    // The texts as the fields store them, before padding (BookRecord::toBytes writes them):
    // views of the row's own texts, which must outlive them, or of `made`, where the import
    // changed a field.
    QStringView stored[BookRecord::FieldCount];
    QString made[BookRecord::FieldCount];
    QList<RowProblem> problems;
    std::vector<Change> changed;
    std::vector<Change> cut;
    BookRecord record() const;
};
ImportedBook importRow(const Row &row, const RowRules &rules);

// The character at `at`, a pair of UTF-16 halves as the one it makes.
char32_t codePointAt(QStringView text, qsizetype at);
// "U+1F680": a character by its code point.
QString codePointText(char32_t codePoint);

} // namespace shelvex::tool
