#pragma once

// Where the books of an import come from: the tool's own files, or the exports of the
// catalogue programs people move from. Each source is recognised from its file and has its
// own mapping of its columns onto the ten fields (the README and the man page describe them).

#include "collection/store/DataStore.h"
#include "import/BookRows.h"
#include "import/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace shelvex::tool {

// Each source has its entry in the table of sources (SourceEntries.h), which says all else of it.
enum class Source {
    Auto, // recognised from the file
    Shelvex,
    Goodreads,
    LibraryThing,
    StoryGraph,
    Calibre,
    Libib,
    Tellico,
    Gcstar,
    Bookcase,
    DataCrow,
    DeliciousLibrary,
    Collectorz,
    End // no source: one past the last, for the table's check that each has its entry
};

// --from's names ("goodreads"), and a source's name as the user knows it ("Goodreads").
std::optional<Source> sourceNamed(const QString &name);
QString sourceTitle(Source source);
QStringList sourceNames();
// For the help: --from's choices ("auto (recognised from the file)", "shelvex", "goodreads",
// ...), and the programs whose exports an import reads ("Goodreads'", "LibraryThing's", ...).
QStringList sourceChoices();
QStringList programsRead();

// A file written in a shape the tool reads: how to read it.
struct ReadOptions
{
    Source source = Source::Auto;
    bool json = false; // the Shelvex source: JSON rather than CSV
    Encoding encoding = Encoding::Auto;
    char delimiter = 0;         // 0: found from the header line
    std::vector<ColumnFor> map; // --map
    bool ignoreUnknown = false;
    // The mandatory fields (a bit each, Title the lowest) that a default fills: a file may lack
    // their columns.
    unsigned defaulted = 0;
    // Rows keep their cells as the file has them (Row::original), for --skip-bad; without it
    // the cells go as soon as the rows are mapped.
    bool keepCells = false;
    // The most rows the file may hold: the room the collection has, MaxItems less the books it
    // holds (all of it for a replace). A reader stops at the first row past it: a file of
    // millions of rows is refused having taken little more memory than its text.
    qsizetype room = MaxItems;
    // Set from another thread, the readers stop mapping rows at the next one; what they read
    // is then of no use.
    const std::atomic<bool> *stop = nullptr;
    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};

// What a reader says of one line that refuses nothing, as data, that notes of a kind may be
// told together; `text` says it as the reader words it.
struct LineNote
{
    enum Kind {
        NotABook,          // a row the source's filter leaves out: `what` is what it is ("movie")
        ReadAsWindows1252, // a byte that is not UTF-8, read so (--encoding mixed): `what` is "E9"
        StrayByte,         // a byte that is not UTF-8 where no field takes it, left so: `what` is "E9"
    };
    Kind kind = NotABook;
    int line = 0;
    QString what;
    QString text;
};

struct SourceFile : ReadResult
{
    Source source = Source::Shelvex;
    QString shape; // what it was read as: "a Goodreads export (comma-separated)"
    // The tool's own export: every character is stored as written.
    bool asWritten = false;
    // Rows of a delimited file keep their cells (Row::original) under this header.
    bool delimited = false;
    char delimiter = ',';
    QStringList header;
    // What the user should know that refuses nothing: of the whole file, and of its lines
    // (rows that are not books, bytes read another way), in the file's order.
    QStringList notes;
    std::vector<LineNote> lineNotes;
    // Where the file is not UTF-8 in a field some book takes, the encoding that would read it
    // (`errors` then says so); Auto where none is needed.
    Encoding readsWith = Encoding::Auto;
    // The file holds more rows than ReadOptions::room: reading stopped at the first past it,
    // and `errors` says so.
    bool pastRoom = false;
    // A CSV whose header no known program wrote and that the tool's column names do not read:
    // the columns --map could take for fields they name another way ("Book Title", "Genre"),
    // where --map with them and --ignore-unknown for the other columns read the header (with
    // defaults for Author and Category where no column gives them).
    std::optional<std::vector<ColumnFor>> mapHint;
    // The source's columns (or names) that hold something and that no field took.
    QStringList leftBehind;
    // The header's column each field is read from, where one column alone gives it (a file of
    // the ten columns, --map); -1 where a source makes the field from several, or none has it.
    std::array<int, BookRecord::FieldCount> columnOf = [] {
        std::array<int, BookRecord::FieldCount> none;
        none.fill(-1);
        return none;
    }();
};

// The most an import reads of any source: the file or standard input, and what a Tellico
// archive expands to. A 32,000-book export is some 20 MB.
inline constexpr qint64 MaxSourceBytes = 256LL * 1024 * 1024;

SourceFile readSource(const QByteArray &bytes, const ReadOptions &options);

// The tool's own formats (or any file with its column names), as readSource reads them.
ReadResult readCsv(const QByteArray &bytes);
ReadResult readJson(const QByteArray &bytes);

} // namespace shelvex::tool
