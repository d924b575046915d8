/*
 * Holds the fixed list of book categories in one read-only table, built once and shared by its
 * callers.
 */
#include "collection/store/CategoryChoices.h"

namespace shelvex {

// The list is built on the first call, and later calls hand back the same object; C++ makes that
// first construction happen once even if threads race to it.
const QStringList &categoryChoices()
{
    // Entries stand in alphabetical order, so "Other" comes between "Occult" and "Philosophy", not
    // last; a new one belongs in its sorted place. Each must fit BookRecord::CategoryWidth, 25
    // characters: the longest here, "Magazine/Periodical", has 19. A longer one would be cut when
    // stored, and the book's category would no longer equal its entry. Keep to characters that
    // Windows-1252 has, since records are encoded in it.
    static const QStringList list{"Action/Adventure",
                                  "Art/Photography",
                                  "Autobiography",
                                  "Automotive",
                                  "Biography",
                                  "Business",
                                  "Children",
                                  "Classic Literature",
                                  "Collectors",
                                  "Comic Book",
                                  "Computers",
                                  "Cooking/Nutrition",
                                  "Fiction",
                                  "Game/Puzzle",
                                  "Health/Fitness",
                                  "History, American",
                                  "History, General",
                                  "History, Military",
                                  "Hobby",
                                  "Horror",
                                  "Humor/Comedy",
                                  "Magazine/Periodical",
                                  "Manual/How-to",
                                  "Medical",
                                  "Music",
                                  "Mystery",
                                  "Needlecraft",
                                  "New Age",
                                  "Newsletter",
                                  "Non-Fiction",
                                  "Occult",
                                  "Other",
                                  "Philosophy",
                                  "Poetry",
                                  "Political Science",
                                  "Psychology",
                                  "Recreation",
                                  "Reference",
                                  "Religious",
                                  "Romance",
                                  "Science Fiction",
                                  "Self-Help",
                                  "Sports",
                                  "Travel",
                                  "True Crimes",
                                  "Western",
                                  "Young Adult"};
    // A reference, not a copy: it stays valid until the program's statics are destroyed.
    return list;
}

} // namespace shelvex
