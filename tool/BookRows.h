#pragma once

// Books as rows of text, for export and import: the columns, what export writes for a
// record, and the checks a row read from a file passes before it becomes a record.

#include "BookRecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace shelvex::tool {

// The columns of an exported file, in record order (the captions of the entry fields).
const QStringList &columnNames();
constexpr int CommentsField = BookRecord::FieldCount - 1;
// Title, Author and Category, the first three fields, must hold text.
constexpr int MandatoryFields = 3;

// The Title an interrupted delete of an older version left on the book it was removing.
inline constexpr const char *DeleteMarker = "$Killed$";

// A stored field without the spaces that pad it.
QString withoutPad(const QString &field);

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

// One book read from a file: the line it starts on and its text for each field, in record
// order (empty where the file has no such column).
struct Row
{
    int line = 0;
    QString where; // "line 12", or "line 12 (book 3)" where the line alone says less
    QStringList fields;
};

// Why a row or a file cannot be read, naming the line (0 where it is about no one line).
struct LineProblem
{
    int line = 0;
    QString text;
};

// A file read into rows, and the rows (or the whole file) that could not be.
struct ReadResult
{
    std::vector<Row> rows;
    std::vector<LineProblem> errors;
};

// The field of each column of a header (names matched ignoring case), or why not.
std::optional<QString> mapHeader(const QStringList &names, std::vector<int> &fieldOfColumn);

// A row made into a record as the window would store it: trailing spaces trimmed, Comments'
// line breaks stored as CR LF. `problems` lists everything that keeps it out; `cut` counts
// the fields --truncate shortened.
struct ImportedBook
{
    BookRecord record;
    QStringList problems;
    int cut = 0;
};
ImportedBook importRow(const Row &row, bool truncate);

} // namespace shelvex::tool
