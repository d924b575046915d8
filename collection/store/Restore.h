#pragma once

// What bringing a change back would do, worked out from the history alone: where the book it
// touched is now (record numbers shift as books before it are deleted), and what must be
// found there before anything is written. No widget code here.

#include "collection/store/History.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace shelvex {

// The book a change left at `position`, followed through the changes after it: its record
// number now, or 0 with the reason it is no longer there.
struct Whereabouts
{
    int position = 0;
    QString gone; // empty while position holds
};
// `entries` holds the whole kept history, oldest first; `at` indexes the change.
Whereabouts whereNow(const std::vector<HistoryEntry> &entries, size_t at);

// The restore of the change that ends the chain: a change undone by a later one that is not
// itself undone. 0 when it stands.
quint64 undoneBy(const std::vector<HistoryEntry> &entries, size_t at);

struct RestorePlan
{
    enum class Action {
        Refuse,            // `why` says why; nothing is written
        AppendBook,        // `bytes` appended, as an add is
        RewriteBook,       // `bytes` over book `position`, when it still holds `expected`
        RemoveBook,        // book `position` removed, when it still holds `expected`
        PutBackCollection, // Shelvex.Bak, as entry `of` left it, in place of the collection
    };
    Action action = Action::Refuse;
    QString why;
    int position = 0;
    QByteArray expected;
    QByteArray bytes;
    quint64 of = 0;   // the entry restored
    size_t later = 0; // changes made after it (a collection put back drops theirs)

    bool operator==(const RestorePlan &other) const = default;
};

// What `restore ID` does for entry `id`; `collection`: what `restore --collection` does (the
// newest import, or collection put back, and `id` is ignored). `damaged`: the entries of a
// damaged history that cannot be read; a change is restored only when none after it is one
// (what came after it decides where its book is and whether it is undone already).
RestorePlan planRestore(const std::vector<HistoryEntry> &entries, quint64 id, bool collection = false,
                        const std::vector<quint64> &damaged = {});

} // namespace shelvex
