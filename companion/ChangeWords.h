#pragma once

// How the window "Recent Changes to Your Books" words what the history keeps: a change's kind,
// its book, its time, the button that undoes it and the question asked first. shelvex-tool
// words the same entries its own way. No widget code here.

#include "collection/store/History.h"
#include "collection/store/Restore.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace shelvex::companion {

// "added", "changed", "deleted", "added by import", "collection replaced by import", "put back".
QString whatText(const HistoryEntry &e);
// "Dune" by Frank Herbert; for an import, the books it added ("122 books").
QString bookText(const HistoryEntry &e);
// The same for a record's 500 bytes.
QString titleAndAuthor(const QByteArray &record);
// "1 book", "1,234 books".
QString booksText(int n);
// "Herbert, Frank" as the name is said: "Frank Herbert". A name without one comma stays.
QString spokenName(const QString &author);
// When, for the table: the system's short date and a 24-hour time.
QString whenText(const HistoryEntry &e);
// When, in a sentence: "3 January at 14:40" (the year added when it is not this one's).
QString whenInSentence(const HistoryEntry &e, const QDateTime &now = QDateTime::currentDateTime());

// Whether Find a book's `text` is in the Title or Author of the book the change touched.
bool mentions(const HistoryEntry &e, const QString &text);

// The button's caption for undoing the change: "Bring Back" a book deleted or changed,
// "Remove Again" one added, "Put Back the Collection as It Was" an import or a put-back
// collection; with the letter Alt takes marked.
QString undoCaption(const HistoryEntry &e);
// What is asked before the restore `plan` (planned for `e`) is done.
QString undoQuestion(const HistoryEntry &e, const RestorePlan &plan,
                     const QDateTime &now = QDateTime::currentDateTime());

// One field a change touched: its name and its text before and after (empty: none).
struct FieldChange
{
    QString field;
    QString before;
    QString after;
};
// Each field the change made different; for a book added or deleted, each field it holds.
std::vector<FieldChange> fieldChanges(const HistoryEntry &e);

} // namespace shelvex::companion
