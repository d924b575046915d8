/*
 * Turns history entries and restore plans into the English the user reads. The functions keep no
 * state: what they say follows from the entry or plan passed in and, for dates, from the clock,
 * the time zone and the locale. The kind of change picks the wording of a list row or button,
 * while the question before an undo goes by the plan's action. Book names pass from raw record
 * bytes through bookOf() and titleAndAuthor(), which strips the padding and turns the author's
 * name round.
 */
#include "companion/ChangeWords.h"

#include "collection/store/DataStore.h"
#include "import/BookRows.h"

#include <QLocale>

namespace shelvex::companion {

namespace {

using tool::columnNames;
using tool::withoutPad;

// The exact length is the test for a book being there at all: an empty array, or one of another
// size, counts as none.
bool holdsBook(const QByteArray &bytes)
{
    return bytes.size() == RecordLength;
}

// Only the pointer is handed on, not the length, so the bytes must be a whole record of
// RecordLength.
BookRecord bookOf(const QByteArray &bytes)
{
    return BookRecord::fromBytes(bytes.constData());
}

// The book as the change left it, or as it was when it went.
QByteArray bookBytes(const HistoryEntry &e)
{
    return holdsBook(e.newRecord) ? e.newRecord : e.oldRecord;
}

// True for a plain import too, although that adds to the collection: both kinds concern many
// books, not one record.
bool replacesCollection(const HistoryEntry &e)
{
    return e.kind == ChangeKind::Imported || e.kind == ChangeKind::Replaced;
}

} // namespace

QString titleAndAuthor(const QByteArray &record)
{
    const BookRecord book = bookOf(record);
    // Both texts go in with one arg() call, so a title that itself contains "%2" is left as it is.
    return QStringLiteral("\"%1\" by %2").arg(withoutPad(book.Title.text()), spokenName(book.Author.text()));
}

QString booksText(int n)
{
    return n == 1 ? QStringLiteral("1 book") : QStringLiteral("%1 books").arg(countText(n));
}

QString whatText(const HistoryEntry &e)
{
    // Tested before the kind, because a restore carries a kind as well and would otherwise read as
    // "added" or "changed".
    if (e.restore)
        return QStringLiteral("put back");
    switch (e.kind) {
    case ChangeKind::Added:
        return QStringLiteral("added");
    case ChangeKind::Changed:
        return QStringLiteral("changed");
    case ChangeKind::Deleted:
        return QStringLiteral("deleted");
    case ChangeKind::Imported:
        return QStringLiteral("added by import");
    case ChangeKind::Replaced:
        return QStringLiteral("collection replaced by import");
    }
    return {};
}

QString bookText(const HistoryEntry &e)
{
    switch (e.kind) {
    case ChangeKind::Added:
    case ChangeKind::Changed:
    case ChangeKind::Deleted:
        return titleAndAuthor(bookBytes(e));
    case ChangeKind::Imported:
        return booksText(e.count);
    case ChangeKind::Replaced:
        return QStringLiteral("%1 in place of %2").arg(booksText(e.count), booksText(e.before));
    }
    return {};
}

QString spokenName(const QString &author)
{
    const QString name = withoutPad(author).trimmed();
    // Turned round only with exactly one comma and text on both sides: "Herbert, Frank" splits
    // into "Herbert" and " Frank" and gives "Frank Herbert". "Doe, John, Jr." has three parts and
    // "Homer," a blank second one, so both come back unturned.
    const QStringList parts = name.split(u',');
    if (parts.size() != 2 || parts[0].trimmed().isEmpty() || parts[1].trimmed().isEmpty())
        return name;
    return parts[1].trimmed() + u' ' + parts[0].trimmed();
}

QString whenText(const HistoryEntry &e)
{
    // The history holds milliseconds since the epoch; the user sees local time.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(e.when).toLocalTime();
    return QLocale::system().toString(when.date(), QLocale::ShortFormat) + u' ' +
           when.time().toString(QStringLiteral("HH:mm"));
}

QString whenInSentence(const HistoryEntry &e, const QDateTime &now)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(e.when).toLocalTime();
    // The sentences are English, and so are their months, whatever the system's language.
    const QString day = QLocale::c().toString(when.date(), when.date().year() == now.date().year()
                                                               ? QStringLiteral("d MMMM")
                                                               : QStringLiteral("d MMMM yyyy"));
    return QStringLiteral("%1 at %2").arg(day, when.time().toString(QStringLiteral("HH:mm")));
}

// Looks in the record before and the record after, so a book whose title was changed is found
// under either title. An entry with no whole record matches a blank search only.
bool mentions(const HistoryEntry &e, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return true;
    for (const QByteArray *bytes : {&e.oldRecord, &e.newRecord}) {
        if (!holdsBook(*bytes))
            continue;
        const BookRecord book = bookOf(*bytes);
        // The author is tried as stored and as spoken: "herbert, f" is found in the first form,
        // "frank herbert" in the second.
        if (withoutPad(book.Title.text()).contains(wanted, Qt::CaseInsensitive) ||
            withoutPad(book.Author.text()).contains(wanted, Qt::CaseInsensitive) ||
            spokenName(book.Author.text()).contains(wanted, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString undoCaption(const HistoryEntry &e)
{
    switch (e.kind) {
    case ChangeKind::Added:
        return QStringLiteral("&Remove Again");
    case ChangeKind::Changed:
    case ChangeKind::Deleted:
        return QStringLiteral("&Bring Back");
    case ChangeKind::Imported:
    case ChangeKind::Replaced:
        return QStringLiteral("&Put Back the Collection as It Was");
    }
    return {};
}

QString undoQuestion(const HistoryEntry &e, const RestorePlan &plan, const QDateTime &now)
{
    const QString when = whenInSentence(e, now);
    // The plan decides the question, not the entry's kind; a refused plan has none and gives an
    // empty text.
    switch (plan.action) {
    case RestorePlan::Action::AppendBook:
    case RestorePlan::Action::RewriteBook:
        return QStringLiteral("Bring back %1 as it was before the change of %2?")
            .arg(titleAndAuthor(holdsBook(plan.bytes) ? plan.bytes : bookBytes(e)), when);
    case RestorePlan::Action::RemoveBook:
        return QStringLiteral("Remove %1, added on %2, from the collection again?")
            .arg(titleAndAuthor(plan.expected), when);
    case RestorePlan::Action::PutBackCollection: {
        const QString change =
            e.restore ? QStringLiteral("the collection was put back") : QStringLiteral("the import");
        // An import into an empty collection put back leaves none: "with the 0 books" reads wrong.
        QString text = e.before == 0
                           ? QStringLiteral("Put back the collection as it was before %1 of %2, "
                                            "when it held no books?")
                                 .arg(change, when)
                           : QStringLiteral("Put back the collection as it was before %1 of %2, with "
                                            "the %3 it held then?")
                                 .arg(change, when, booksText(e.before));
        if (plan.later > 0)
            text += QStringLiteral("\n\nThe %1 made since go with the collection as it is now.")
                        .arg(plan.later == 1 ? QStringLiteral("change")
                                             : QStringLiteral("%1 changes").arg(plan.later));
        text += QStringLiteral("\n\nThe collection as it is now is kept, so that this can be undone too.");
        return text;
    }
    case RestorePlan::Action::Refuse:
        break;
    }
    return {};
}

std::vector<FieldChange> fieldChanges(const HistoryEntry &e)
{
    std::vector<FieldChange> changes;
    // No single book to compare; the empty list makes the window hide its table of fields.
    if (replacesCollection(e))
        return changes;
    const bool before = holdsBook(e.oldRecord), after = holdsBook(e.newRecord);
    const BookRecord a = before ? bookOf(e.oldRecord) : BookRecord(),
                     b = after ? bookOf(e.newRecord) : BookRecord();
    for (int f = 0; f < BookRecord::FieldCount; ++f) {
        // Padding is removed before comparing, so records that differ in padding alone show no
        // change. A missing side counts as empty text: an added book gives a row for its title,
        // from "" to "Dune", but none for a field left blank.
        const QString was = before ? withoutPad(a.field(f)) : QString();
        const QString is = after ? withoutPad(b.field(f)) : QString();
        // The name is looked up by the field's own index, so columnNames() must keep the order of
        // BookRecord::field().
        if (was != is)
            changes.push_back({columnNames().at(f), was, is});
    }
    return changes;
}

} // namespace shelvex::companion
