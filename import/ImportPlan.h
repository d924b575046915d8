#pragma once

// What an import would do, as data: the bytes the collection would hold and every change,
// refusal, duplicate and note as an item, with the options that would take more of the file.
// Nothing here is worded: shelvex-tool and a window each say it their own way.

#include "collection/store/DataStore.h"
#include "import/BookRows.h"
#include "import/Sources.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace shelvex::tool {

// The book a row is the same as: one of the collection, or an earlier row of the file.
struct SameBook
{
    qsizetype book = 0;   // its number in the collection (1 the first), 0 when it is a row
    qsizetype row = -1;   // else its index among the file's rows
    bool byIsbn = false;  // found by the ISBN (else by Title and Author)
    bool leftOut = false; // --skip-duplicates: the row is not imported
    // Title and Author as stored, of the row and of the other book.
    QString title, author;
    QString otherTitle, otherAuthor;
};

struct PlanItem
{
    enum class Kind {
        Defaulted,    // a missing mandatory field filled: `after` is the default
        MadeStorable, // characters Windows-1252 lacks transliterated or replaced: `before`, `after`
        ReadableForm, // a field in another script stored as the readable form the row holds of it
                      // (in `readableFrom`): `before`, `after`
        CutToWidth,   // a field longer than its width cut at a word: `before`, `after`
        Refused,      // the row cannot become a book: `problem` says why (one item a problem)
        Duplicate,    // the row is the same book as another: `same`
        Note,         // what the reader says of the file that refuses nothing: `after`; and `noted`
        UnusedColumn, // a column that holds something and that no field takes: its name in `before`
        NotStored,    // a value the source holds for `field` that the book leaves out: `before`, why
                      // in `notStored`
    };
    Kind kind = Kind::Note;
    int line = 0;       // the line the row starts on; 0 for the whole file (or a row of no known line)
    qsizetype row = -1; // the row's index among the plan's rows; -1 for the whole file
    int field = -1;     // the record's field (field::Title ...); -1 for none
    QString before, after;
    int sourceColumn = -1; // the column of the file's header it is about; -1 where it is no one column
    RowProblem problem;
    SameBook same;
    // A note of one line: its kind (its `line`, `before` what LineNote::what says); none for a
    // note of the whole file.
    std::optional<LineNote::Kind> noted;
    NotStored::Why notStored = NotStored::NotAnIsbn;
    const char *readableFrom = nullptr; // ReadableForm: the column, as the source names it
};

// The options of an import (beside how the file is read) that a plan can weigh.
struct OptionSet
{
    bool truncate = false;
    Unstorable unstorable = Unstorable::Refuse;
    QString defaultCategory; // empty: a book without a Category is refused
    QString defaultAuthor;
    friend bool operator==(const OptionSet &, const OptionSet &) = default;
};

// The defaults the option set proposes where the user gave none.
inline constexpr const char *ProposedCategory = "Other";
inline constexpr const char *ProposedAuthor = "Unknown";

struct ImportPlan
{
    enum class State {
        Planned,   // complete: the items say everything the import would do
        Cancelled, // stopped on request: no records, and nothing may be committed
    };
    State state = State::Planned;
    // The file as read; the items name its rows by index. Where `keepCells` was asked, the
    // refused rows keep their cells as the file has them.
    SourceFile file;
    // What the collection would hold: the books it has (`kept`), then the `added` ones, each
    // BookRecord::Size bytes as stored.
    QByteArray records;
    qsizetype kept = 0;
    qsizetype added = 0;
    // In the file's order: the notes, the columns left behind, then each row's items.
    std::vector<PlanItem> items;
    // The rows refused, in the file's order.
    std::vector<qsizetype> refused;
    // Counts over the books that would be imported.
    int changedFields = 0, changedBooks = 0; // made storable (a readable form used counts)
    int cutFields = 0, cutBooks = 0;         // cut to width
    int duplicates = 0, leftOut = 0;         // same as another; of those, left out
    // The options that would take every book some option can take (the user's own and what
    // the refused rows need besides), and the rows that none can take.
    OptionSet proposed;
    std::vector<qsizetype> unfixable;

    // Why the plan cannot be committed, besides refused rows: nothing to import, or more
    // books than a collection keeps.
    bool holdsNoBooks() const { return refused.empty() && added == 0 && leftOut == 0; }
    bool tooMany() const { return kept + added > MaxItems; }
    // Whether it may be committed: planned, with nothing in the way (refused rows only where
    // they are kept elsewhere, as --skip-bad does).
    bool committable(bool refusedKept) const
    {
        return state == State::Planned && (refused.empty() || refusedKept) && !holdsNoBooks() && !tooMany();
    }
};

} // namespace shelvex::tool
