#pragma once

// An import's plan told together, as data: a group for each kind of note, change, duplicate and
// refusal, with the books it is about, its count for each field and the first of its lines.
// Which item falls in which group, and what is counted, is decided here once; shelvex-tool and
// the import window each word the groups their own way, in their own order.

#include "import/ImportPlan.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace shelvex::tool {

// The most lines a group keeps of its first books: as many as any wording names.
inline constexpr int FirstLines = 8;

// The books a group, or a part of it, is about, and the first of their lines.
struct GroupLines
{
    qsizetype books = 0;    // for the notes of bytes: the bytes
    std::vector<int> first; // their lines, a line two books after each other share named once
    bool more = false;      // further lines follow
    // Where in the plan's items the first of them is, that a wording may keep the order met.
    qsizetype firstItem = -1;

    // One item of the book `row` (counted once however many it has), on `line`.
    void add(qsizetype item, qsizetype row, int line);

private:
    qsizetype m_lastRow = -1;
};

struct PlanGroup
{
    enum class Kind {
        // What the reader says of the file, which refuses nothing.
        FileNote,          // of the whole file, in the reader's own words: `texts`
        NotBooks,          // rows the source's filter leaves out; a part for each thing they are
        ReadAsWindows1252, // bytes not UTF-8, read so (--encoding mixed)
        StrayBytes,        // bytes not UTF-8 where no field takes them
        LeftBehind,        // the source's columns that hold something no field takes: `texts`
        // What the import does to the books it takes.
        Defaulted,    // a mandatory field filled; a part's `what` is the text filled in
        ReadableForm, // a field in another script stored as the row's readable form of it; a
                      // part's `what` is the column that form comes from
        MadeStorable, // characters Windows-1252 lacks made storable
        CutToWidth,
        InCollection, // the same book as one in the collection (a part by how it was found)
        InFile,       // the same book as an earlier row
        NotAnIsbn,    // values the books leave out, by why (NotStored::Why)
        Asin,
        NoRoom,
        MoreAuthors,
        AnotherText,
        // The rows it cannot take, by their problem (RowProblem::Kind).
        Missing,
        NotStorable,
        TooLong,
        ControlCharacter,
        NotRead,
    };

    // What some items of a group are about: a field, how a duplicate was found, what a row
    // that is not a book is.
    struct Part
    {
        int field = -1;
        bool byIsbn = false; // a duplicate: found by its ISBN, else by its Title and Author
        // A default: the text filled in; a readable form: its column; a row that is not a book:
        // what it is ("movie").
        QString what;
        int count = 0; // its items
        GroupLines lines;
    };

    Kind kind = Kind::FileNote;
    GroupLines lines;
    // In record order of their fields; a duplicate's ISBN before its Title and Author; what the
    // rows that are not books are, in the order met.
    std::vector<Part> parts;
    QStringList texts;
    RowProblem first;     // a refusal: the problem of its first row's first item
    bool leftOut = false; // a duplicate: left out (--skip-duplicates), else imported all the same

    bool refuses() const { return kind >= Kind::Missing; }
    bool notesTheFile() const { return kind <= Kind::LeftBehind; }
};

// The plan's groups that hold something, in the order of their kinds. A refused row's changes
// are not counted: the book is not imported.
std::vector<PlanGroup> groupsOf(const ImportPlan &plan);

} // namespace shelvex::tool
