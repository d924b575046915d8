#pragma once

// The books an import has seen, by what makes two books the same: the ISBN's digits, else the
// Title and Author ignoring case and spacing. Only a hash of each key is kept (a large import
// would otherwise keep two strings a book); on a match of hashes the keys are made again from
// the stored records, so that only the same key counts.

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace shelvex::tool {

class SameBooks
{
public:
    // The hashes of a stored record's keys; `hasIsbn` false where it has no ISBN. Made on any
    // thread: it touches nothing shared.
    struct Keys
    {
        size_t isbn = 0;
        size_t name = 0;
        bool hasIsbn = false;
    };
    static Keys keysOf(const char *record);

    // `records`: the collection's bytes, in which every book added lies (by its place); about
    // `books` of them are to be added.
    SameBooks(const char *records, qsizetype books);

    // The book first seen with the same ISBN (looked for first) or the same Title and Author as
    // `record`, as it was seen; 0 for none (`byIsbn` says which key matched). The book is then
    // remembered as `who` (never 0), lying at `place` among the records once this returns,
    // under each of its keys that no book has yet; not at all if it is the same as another
    // and `skipSame`.
    qsizetype see(const Keys &keys, const char *record, qsizetype place, qsizetype who, bool skipSame,
                  bool &byIsbn);

private:
    struct Seen
    {
        qsizetype place;
        qsizetype who;
        qsizetype next; // the next book whose key has the same hash (its index + 1), 0 for none
    };
    enum Kind { Isbn, Name };
    class Key;
    static Key keyOf(Kind kind, const char *record);
    const Seen *inChain(Kind kind, qsizetype head, const char *record) const;

    const char *m_records;
    // By the hash of a key, the first of its books in m_books (index + 1, 0 for none): open
    // addressing in a table never more than half full, so that a look is mostly one read.
    class Heads
    {
    public:
        void reserve(qsizetype count);
        // The hash's slot, or the empty one where it would go: looked for once a book, as a
        // large import's table is too large for the cache.
        size_t find(size_t hash) const;
        qsizetype headAt(size_t slot) const { return m_slots[slot].head; }
        // `slot` is find(hash)'s, and no head was set since.
        void setAt(size_t slot, size_t hash, qsizetype head);

    private:
        struct Slot
        {
            size_t hash = 0;
            qsizetype head = 0;
        };
        std::vector<Slot> m_slots = std::vector<Slot>(16);
        size_t m_used = 0;
    };
    Heads m_first[2];
    std::vector<Seen> m_books;
};

} // namespace shelvex::tool
