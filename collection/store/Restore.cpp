/*
 * Works out how to undo one recorded change by replaying, in memory, the entries after it; no file
 * is touched. planRestore() has planFrom() pick the entry and choose an action or a refusal:
 * undoneBy() tells whether a deleted book is back already, whereNow() gives the present number of
 * an added or changed one. planRestore() then overrules that plan where damaged entries make it
 * unreliable. The functions share no state and take index order as time, oldest first.
 */
#include "collection/store/Restore.h"

#include <algorithm>
#include <map>

namespace shelvex {

namespace {

bool replacesCollection(ChangeKind kind)
{
    return kind == ChangeKind::Imported || kind == ChangeKind::Replaced;
}

QString idText(quint64 id)
{
    return QStringLiteral("#%1").arg(id);
}

} // namespace

Whereabouts whereNow(const std::vector<HistoryEntry> &entries, size_t at)
{
    Whereabouts where{entries[at].position, {}};
    // The book's place before each later import or replace, for a collection put back.
    std::map<quint64, Whereabouts> before;
    for (size_t i = at + 1; i < entries.size(); ++i) {
        const HistoryEntry &later = entries[i];
        // Saved before this entry's own effect is applied, and even when the book is gone, so that
        // a later put-back can return to exactly this point.
        if (replacesCollection(later.kind))
            before[later.id] = where;
        // Handled before the test for a gone book, because a put-back can revive one. With the
        // book at 5, import 20, then 21 deleting record 2 (the book moves to 4), then 22 undoing
        // 20, it is at 5 again. An `undoes` not found in the map names no import or replace after
        // `at`, so the book counts as gone.
        if (later.kind == ChangeKind::Replaced && later.undoes != 0) {
            // The collection of before `undoes` is back, and the book with it where it was then.
            const auto it = before.find(later.undoes);
            where =
                it != before.end()
                    ? it->second
                    : Whereabouts{
                          0, QStringLiteral("%1 put back a collection of before it").arg(idText(later.id))};
            continue;
        }
        if (where.position == 0)
            continue;
        switch (later.kind) {
        case ChangeKind::Deleted:
            // A book at 5 moves to 4 when record 3 is deleted, is gone when record 5 is, and stays
            // at 5 when record 8 is.
            if (later.position == where.position)
                where = {0, QStringLiteral("%1 deleted it").arg(idText(later.id))};
            else if (later.position < where.position)
                --where.position;
            break;
        case ChangeKind::Replaced:
            where = {0, QStringLiteral("%1 replaced the collection").arg(idText(later.id))};
            break;
        case ChangeKind::Added:
        case ChangeKind::Changed:
        case ChangeKind::Imported:
            break; // appends and rewrites move no book
        }
    }
    return where;
}

// Each call looks only at entries after `at`, so the recursion ends. If 11 undoes 10 and 12 undoes
// 11, nothing undoes 12, so 11 is undone by 12 and no longer counts: the result for 10 is 0, and
// it stands again.
quint64 undoneBy(const std::vector<HistoryEntry> &entries, size_t at)
{
    // Newest first: the restore that undid this one counts only while it stands itself.
    for (size_t i = entries.size(); i-- > at + 1;)
        if (entries[i].undoes == entries[at].id && undoneBy(entries, i) == 0)
            return entries[i].id;
    return 0;
}

namespace {

// The plan as the entries alone tell it.
RestorePlan planFrom(const std::vector<HistoryEntry> &entries, quint64 id, bool collection)
{
    RestorePlan plan;
    // One past the last index means not found, until a search below sets it.
    size_t at = entries.size();
    if (collection) {
        for (size_t i = entries.size(); i-- > 0;)
            if (replacesCollection(entries[i].kind)) {
                at = i;
                break;
            }
        if (at == entries.size()) {
            plan.why = QStringLiteral("the history holds no import that replaced the collection");
            return plan;
        }
    } else {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].id == id)
                at = i;
        if (at == entries.size()) {
            plan.why = QStringLiteral("the history holds no change %1").arg(idText(id));
            return plan;
        }
    }
    const HistoryEntry &e = entries[at];
    plan.of = e.id;
    plan.later = entries.size() - at - 1;

    if (replacesCollection(e.kind)) {
        // One collection is kept: only the one the newest import or put-back replaced.
        for (size_t i = at + 1; i < entries.size(); ++i)
            if (replacesCollection(entries[i].kind)) {
                plan.why =
                    QStringLiteral("the collection as it was before %1 is no longer kept: %2 changed the "
                                   "whole collection after it, and %3 keeps only the one before the newest")
                        .arg(idText(e.id), idText(entries[i].id), QStringLiteral("Shelvex.Bak"));
                return plan;
            }
        plan.action = RestorePlan::Action::PutBackCollection;
        return plan;
    }
    if (e.kind == ChangeKind::Deleted) {
        // Without this check a second restore of the same delete would append the book twice.
        if (const quint64 by = undoneBy(entries, at)) {
            plan.why = QStringLiteral("the book %1 deleted is back already: %2 restored it")
                           .arg(idText(e.id), idText(by));
            return plan;
        }
        plan.action = RestorePlan::Action::AppendBook;
        plan.bytes = e.oldRecord;
        return plan;
    }
    const Whereabouts where = whereNow(entries, at);
    if (where.position == 0) {
        plan.why = QStringLiteral("the book %1 %2 is no longer in the collection: %3")
                       .arg(idText(e.id),
                            e.kind == ChangeKind::Added ? QStringLiteral("added") : QStringLiteral("changed"),
                            where.gone);
        return plan;
    }
    plan.position = where.position;
    // whereNow() follows moves, not edits: a later change to the same book leaves its position
    // valid but its bytes different, which only this record can reveal.
    plan.expected = e.newRecord;
    if (e.kind == ChangeKind::Added) {
        plan.action = RestorePlan::Action::RemoveBook;
    } else {
        plan.action = RestorePlan::Action::RewriteBook;
        plan.bytes = e.oldRecord;
    }
    return plan;
}

} // namespace

RestorePlan planRestore(const std::vector<HistoryEntry> &entries, quint64 id, bool collection,
                        const std::vector<quint64> &damaged)
{
    RestorePlan plan = planFrom(entries, id, collection);
    if (damaged.empty())
        return plan;
    // Ids are compared as ages, so the highest damaged one decides: with 7 and 12 damaged, a plan
    // for entry 9 is refused and one for 15 stands.
    const quint64 newestDamaged = *std::max_element(damaged.begin(), damaged.end());
    const bool isDamaged = std::find(damaged.begin(), damaged.end(), id) != damaged.end();
    if (!collection && isDamaged) {
        plan = {};
        plan.why = QStringLiteral("change %1 is damaged in the history and cannot be read").arg(idText(id));
    } else if (plan.action != RestorePlan::Action::Refuse ? newestDamaged > plan.of : collection) {
        // Copied out because the reset below clears it; the reset also brings back the default
        // action, Refuse. A refusal for a single entry keeps its own reason and does not come
        // here, but a collection search that found nothing does, as the damaged entry may have
        // been the import.
        const quint64 of = plan.of;
        plan = {};
        plan.why = collection || of == 0
                       ? QStringLiteral("change %1 is damaged in the history: which import came last cannot "
                                        "be told")
                             .arg(idText(newestDamaged))
                       : QStringLiteral("change %1, made after %2, is damaged in the history: what it did "
                                        "to the book cannot be told")
                             .arg(idText(newestDamaged), idText(of));
    }
    return plan;
}

} // namespace shelvex
