#pragma once

// The item list's lines built from the data file: the line of a book for a sort order, the
// rule that finds the books holding a phrase, and the one pass over the file that builds the
// lines of the books chosen. Used by the all-items view, the find results and the benchmark.
// No widget code here.

#include "collection/list/ItemList.h"
#include "collection/store/BookRecord.h"
#include "collection/store/DataStore.h"

#include <QString>

#include <vector>

namespace shelvex {

// The list line of a book for a sort order (1 Title, 2 Author, 3 Category), the window's
// FormatString: three columns, each the first n characters of the stored field, joined by two
// spaces. Nothing is trimmed.
QString formatLine(const BookRecord &book, qint16 sortOrder);
// The same line from a record as it lies on disk (RecordLength bytes), decoding only the
// characters the line shows.
QString formatLine(const char *record, qint16 sortOrder);

// Whether a book holds a phrase: the phrase occurs anywhere in the book's fields joined in
// record order at their full stored widths, pad spaces included and nothing between them
// (the first 245 characters, or all 500 with Comments), so a phrase can run from one field
// into the next. Capitals count unless ignoreCase; ignoring them compares case-folded.
struct BookSearch
{
    QString phrase;
    bool includeComments = false;
    bool ignoreCase = false;
    bool matches(const BookRecord &book) const;
    // The same for a record as it lies on disk (RecordLength bytes).
    bool matches(const char *record) const;
};

// The lines of the books of the data file (all, or those `match` finds) in file order, each
// with its record number, read in one pass (DataStore::ForEachRecord); ItemList::setLines
// sorts them. On an error `lines` is empty.
MaybeError buildListLines(DataStore &store, qint16 sortOrder, const BookSearch *match,
                          std::vector<ItemList::Line> &lines);

} // namespace shelvex
