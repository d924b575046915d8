#include "import/ImportEngine.h"

#include "collection/store/CategoryChoices.h"
#include "import/Parallel.h"
#include "import/SameBooks.h"

#include <QHash>
#include <QVarLengthArray>

#include <cstring>

namespace shelvex::tool {

namespace {

// How often planning says how far it is, in rows.
constexpr size_t ProgressStep = 1024;

RowRules rulesOf(const OptionSet &options, bool asWritten)
{
    return RowRules{options.truncate, options.unstorable, asWritten};
}

// Fills the mandatory fields a row lacks with the defaults `options` has, each filled one an
// item when `items` is given; a row its reader refused is left as it is. The fields filled, a
// bit each.
unsigned fillDefaults(Row &row, qsizetype r, const OptionSet &options, std::vector<PlanItem> *items)
{
    const std::pair<int, const QString *> defaults[] = {{field::Author, &options.defaultAuthor},
                                                        {field::Category, &options.defaultCategory}};
    unsigned filled = 0;
    for (const auto &[f, text] : defaults) {
        if (text->isEmpty() || !withoutPad(row.fields[f]).isEmpty() || !row.refused.isEmpty())
            continue;
        row.fields[f] = *text;
        filled |= 1u << f;
        if (items)
            items->push_back({PlanItem::Kind::Defaulted, row.line, r, f, {}, *text, -1, {}, {}, {}, {}});
    }
    return filled;
}

// The spellings an imported category takes, by categoryKey: the collection's own (the one most
// of its books have, where it has several), else the Category box's choice.
using Spellings = QHash<QString, QString>;

Spellings spellingsOf(const std::vector<BookRecord> &collection)
{
    QHash<QString, int> booksOf;
    for (const BookRecord &book : collection)
        ++booksOf[withoutPad(book.Category.text())];
    Spellings spellings;
    QHash<QString, int> most;
    for (auto it = booksOf.cbegin(); it != booksOf.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        const QString key = categoryKey(it.key());
        int &books = most[key];
        // Of two spellings as common, the one first in order, so that the choice is the same each time.
        if (it.value() > books || (it.value() == books && it.key() < spellings.value(key))) {
            books = it.value();
            spellings.insert(key, it.key());
        }
    }
    for (const QString &choice : categoryChoices()) {
        const QString key = categoryKey(choice);
        if (!spellings.contains(key))
            spellings.insert(key, choice);
    }
    return spellings;
}

// A row's Category spelt as the collection or the box spells it. Every row asks: its key is
// made on the stack (a category is short), as categoryKey makes it.
void respell(Row &row, const Spellings &spellings)
{
    if (row.fields.size() <= field::Category || spellings.isEmpty())
        return;
    QString &category = row.fields[field::Category];
    if (category.isEmpty())
        return;
    QVarLengthArray<QChar, 64> key;
    for (QChar c : std::as_const(category)) {
        if (!spellingOnly(c))
            key.append(c.toCaseFolded());
    }
    const auto it = spellings.constFind(QString::fromRawData(key.constData(), key.size()));
    if (it != spellings.cend() && *it != category)
        category = *it;
}

void addChanges(std::vector<PlanItem> &items, PlanItem::Kind kind, const Row &row, qsizetype r,
                std::vector<Change> &changes)
{
    for (Change &change : changes)
        items.push_back({change.readableFrom ? PlanItem::Kind::ReadableForm : kind,
                         row.line,
                         r,
                         change.field,
                         std::move(change.before),
                         std::move(change.after),
                         -1,
                         {},
                         {},
                         {},
                         {},
                         change.readableFrom});
}

// One row as the plan sees it, checked on a worker thread.
struct CheckedRow
{
    std::vector<PlanItem> items; // defaults, changes and cuts; then the refusals
    bool refused = false;
    int changed = 0, cut = 0;
    SameBooks::Keys keys;
};

CheckedRow checkRow(const Row &source, qsizetype r, const OptionSet &options, bool asWritten,
                    const std::array<int, BookRecord::FieldCount> &columnOf, const Spellings &spellings,
                    char *record)
{
    CheckedRow c;
    Row row = source; // shares the file's text until a default fills a field
    respell(row, spellings);
    fillDefaults(row, r, options, &c.items);
    ImportedBook book = importRow(row, rulesOf(options, asWritten));
    c.changed = int(book.changed.size());
    c.cut = int(book.cut.size());
    addChanges(c.items, PlanItem::Kind::MadeStorable, row, r, book.changed);
    addChanges(c.items, PlanItem::Kind::CutToWidth, row, r, book.cut);
    for (const NotStored &left : row.notStored) {
        c.items.push_back(
            {PlanItem::Kind::NotStored, row.line, r, left.field, left.value, {}, -1, {}, {}, {}, left.why});
    }
    c.refused = !book.problems.isEmpty();
    for (RowProblem &problem : book.problems)
        c.items.push_back({PlanItem::Kind::Refused,
                           row.line,
                           r,
                           problem.field,
                           {},
                           {},
                           -1,
                           std::move(problem),
                           {},
                           {},
                           {}});
    for (PlanItem &item : c.items)
        item.sourceColumn = item.field >= 0 ? columnOf[size_t(item.field)] : -1;
    if (!c.refused) {
        BookRecord::toBytes(book.stored, record);
        c.keys = SameBooks::keysOf(record);
    }
    return c;
}

// The notes of the reader and the columns it left behind, as the plan's first items.
void addFileItems(ImportPlan &plan)
{
    for (QString &note : plan.file.notes)
        plan.items.push_back({PlanItem::Kind::Note, 0, -1, -1, {}, std::move(note), -1, {}, {}, {}, {}});
    plan.file.notes.clear();
    for (LineNote &note : plan.file.lineNotes) {
        plan.items.push_back({PlanItem::Kind::Note,
                              note.line,
                              -1,
                              -1,
                              std::move(note.what),
                              std::move(note.text),
                              -1,
                              {},
                              {},
                              note.kind,
                              {}});
    }
    plan.file.lineNotes.clear();
    for (const QString &name : plan.file.leftBehind)
        plan.items.push_back({PlanItem::Kind::UnusedColumn,
                              0,
                              -1,
                              -1,
                              name,
                              {},
                              int(plan.file.header.indexOf(name)),
                              {},
                              {},
                              {},
                              {}});
}

// The collection's books into the plan's records, each remembered by what makes two the same.
void seeCollection(ImportPlan &plan, const std::vector<BookRecord> &collection, SameBooks &known)
{
    std::vector<SameBooks::Keys> keys(collection.size());
    forEachInParallel(collection.size(), [&](size_t b) {
        char *const at = plan.records.data() + qsizetype(b) * BookRecord::Size;
        collection[b].toBytes(at);
        keys[b] = SameBooks::keysOf(at);
    });
    for (size_t b = 0; b < collection.size(); ++b) {
        bool byIsbn = false;
        known.see(keys[b], plan.records.constData() + qsizetype(b) * BookRecord::Size, qsizetype(b),
                  qsizetype(b) + 1, false, byIsbn);
    }
}

// Title and Author of a stored record, without their pad.
std::pair<QString, QString> nameOf(const char *record)
{
    const BookRecord book = BookRecord::fromBytes(record);
    return {withoutPad(book.Title.text()), withoutPad(book.Author.text())};
}

// The book `same` (as SameBooks::see gives it) that the row at `r` repeats.
SameBook sameBook(const ImportPlan &plan, qsizetype same, bool byIsbn, bool leftOut, const char *record)
{
    SameBook s;
    s.byIsbn = byIsbn;
    s.leftOut = leftOut;
    std::tie(s.title, s.author) = nameOf(record);
    if (same > 0) {
        s.book = same;
        std::tie(s.otherTitle, s.otherAuthor) =
            nameOf(plan.records.constData() + qsizetype(same - 1) * BookRecord::Size);
    } else {
        s.row = -same - 1;
        const Row &other = plan.file.rows[size_t(s.row)];
        s.otherTitle = withoutPad(other.fields[field::Title]);
        s.otherAuthor = withoutPad(other.fields[field::Author]);
    }
    return s;
}

// A checked row into the plan, in the file's order: refused, or compared with the books before
// it and, unless it is a duplicate left out, moved up to its place among the records.
void takeInOrder(ImportPlan &plan, SameBooks &known, const CheckedRow &row, size_t r,
                 const ImportChoices &choices)
{
    if (row.refused) {
        plan.refused.push_back(qsizetype(r));
        return;
    }
    plan.changedFields += row.changed;
    plan.changedBooks += row.changed == 0 ? 0 : 1;
    plan.cutFields += row.cut;
    plan.cutBooks += row.cut == 0 ? 0 : 1;

    char *const incoming = plan.records.data() + plan.kept * BookRecord::Size;
    const char *const record = incoming + qsizetype(r) * BookRecord::Size;
    bool byIsbn = false;
    const qsizetype same = known.see(row.keys, record, plan.kept + plan.added, -qsizetype(r) - 1,
                                     choices.skipDuplicates, byIsbn);
    if (same != 0) {
        const bool leftOut = choices.skipDuplicates && (same > 0 || choices.skipRepeats);
        ++plan.duplicates;
        PlanItem item;
        item.kind = PlanItem::Kind::Duplicate;
        item.line = plan.file.rows[r].line;
        item.row = qsizetype(r);
        item.same = sameBook(plan, same, byIsbn, leftOut, record);
        plan.items.push_back(std::move(item));
        if (leftOut) {
            ++plan.leftOut;
            return;
        }
    }
    if (plan.added != qsizetype(r))
        std::memmove(incoming + plan.added * BookRecord::Size, record, BookRecord::Size);
    ++plan.added;
}

// The options that would take every refused row some option can take, and the rows none can:
// each refused row checked again with every option that makes a row storable.
void proposeOptions(ImportPlan &plan, const ImportChoices &choices, const Spellings &spellings)
{
    plan.proposed = choices.options;
    if (plan.refused.empty())
        return;
    OptionSet widest = choices.options;
    widest.truncate = true;
    if (widest.unstorable == Unstorable::Refuse)
        widest.unstorable = Unstorable::Transliterate;
    if (widest.defaultCategory.isEmpty())
        widest.defaultCategory = QLatin1String(ProposedCategory);
    if (widest.defaultAuthor.isEmpty())
        widest.defaultAuthor = QLatin1String(ProposedAuthor);
    struct Needs
    {
        bool taken = false, cut = false, changed = false;
        unsigned defaulted = 0;
    };
    std::vector<Needs> needs(plan.refused.size());
    forEachInParallel(
        needs.size(),
        [&](size_t i) {
            Row row = plan.file.rows[size_t(plan.refused[i])];
            respell(row, spellings);
            const unsigned filled = fillDefaults(row, plan.refused[i], widest, nullptr);
            const ImportedBook book = importRow(row, rulesOf(widest, plan.file.asWritten));
            needs[i] = {book.problems.isEmpty(), !book.cut.empty(), !book.changed.empty(), filled};
        },
        64);
    for (size_t i = 0; i < needs.size(); ++i) {
        if (!needs[i].taken) {
            plan.unfixable.push_back(plan.refused[i]);
            continue;
        }
        plan.proposed.truncate |= needs[i].cut;
        if (needs[i].changed && plan.proposed.unstorable == Unstorable::Refuse)
            plan.proposed.unstorable = widest.unstorable;
        if (needs[i].defaulted & (1u << field::Category))
            plan.proposed.defaultCategory = widest.defaultCategory;
        if (needs[i].defaulted & (1u << field::Author))
            plan.proposed.defaultAuthor = widest.defaultAuthor;
    }
}

} // namespace

ImportRead readImport(const QByteArray &bytes, const ImportChoices &choices, ImportControl *control)
{
    ImportRead read;
    if (control && control->cancelled()) {
        read.cancelled = true;
        return read;
    }
    if (control)
        control->report(ImportStage::Reading, 0, size_t(bytes.size()));
    ReadOptions options = choices.read;
    options.defaulted = (choices.options.defaultAuthor.isEmpty() ? 0u : 1u << field::Author) |
                        (choices.options.defaultCategory.isEmpty() ? 0u : 1u << field::Category);
    options.keepCells = choices.keepRefused;
    options.stop = control ? &control->flag() : nullptr;
    read.file = readSource(bytes, options);
    if (!read.file.errors.empty() && options.source != Source::Auto && !options.stopped()) {
        ReadOptions guess = options;
        guess.source = Source::Auto;
        const SourceFile other = readSource(bytes, guess);
        if (other.errors.empty() && other.source != options.source)
            read.readsAs = other.shape;
    }
    if (control && !(read.cancelled = control->cancelled()))
        control->report(ImportStage::Reading, size_t(bytes.size()), size_t(bytes.size()));
    return read;
}

ImportPlan planImport(ImportRead &&read, const std::vector<BookRecord> &collection,
                      const ImportChoices &choices, ImportControl *control)
{
    ImportPlan plan;
    if (read.cancelled || (control && control->cancelled())) {
        plan.state = ImportPlan::State::Cancelled;
        return plan;
    }
    plan.file = std::move(read.file);
    addFileItems(plan);
    const std::vector<Row> &rows = plan.file.rows;
    const size_t n = rows.size();
    if (control)
        control->report(ImportStage::Planning, 0, n);

    // Every row is checked on every core (most of a large import's time goes there), each
    // checked book straight into its place among the bytes the collection will hold; and,
    // following the threads as they go, in file order against the books before it.
    plan.kept = qsizetype(collection.size());
    plan.records = QByteArray(qsizetype(collection.size() + n) * BookRecord::Size, Qt::Uninitialized);
    // The books there, by what makes two the same: a book's number in the collection, or a row
    // of the file as the index of its place (less than 0).
    SameBooks known(plan.records.constData(), qsizetype(collection.size() + n));
    seeCollection(plan, collection, known);
    char *const incoming = plan.records.data() + plan.kept * BookRecord::Size;
    std::vector<CheckedRow> checked(n);
    // The tool's own export comes back as it was written; any other file's categories take the
    // spelling the collection (or the Category box) has for them.
    const Spellings spellings = plan.file.asWritten ? Spellings() : spellingsOf(collection);
    auto cancelled = [control] { return control && control->cancelled(); };
    auto check = [&](size_t r) {
        if (!cancelled())
            checked[r] = checkRow(rows[r], qsizetype(r), choices.options, plan.file.asWritten,
                                  plan.file.columnOf, spellings, incoming + qsizetype(r) * BookRecord::Size);
    };
    bool stopped = false;
    forEachThenInOrder(n, check, [&](size_t r) {
        if (stopped || (stopped = cancelled()))
            return;
        CheckedRow &row = checked[r];
        std::move(row.items.begin(), row.items.end(), std::back_inserter(plan.items));
        row.items = {};
        if (control && ((r + 1) % ProgressStep == 0 || r + 1 == n))
            control->report(ImportStage::Planning, r + 1, n);
        takeInOrder(plan, known, row, r, choices);
    });
    if (stopped || cancelled()) {
        plan = ImportPlan();
        plan.state = ImportPlan::State::Cancelled;
        return plan;
    }
    plan.records.truncate((plan.kept + plan.added) * BookRecord::Size);
    proposeOptions(plan, choices, spellings);
    return plan;
}

Committed commitImport(ImportPlan &plan, const ImportChoices &choices, CollectionSession &session)
{
    Committed done;
    if (!plan.committable(choices.keepRefused) || plan.added == 0)
        return done;
    done.error = session.writeImport(
        plan.records, choices.replace ? CollectionSession::Import::Replaces : CollectionSession::Import::Adds,
        done.replaced);
    done.wrote = true;
    // Giving tens of megabytes back takes a while too: here, not on the way to the end.
    plan.records = QByteArray();
    return done;
}

void letGo(ImportPlan &plan)
{
    forEachInParallel(plan.items.size(), [&](size_t i) { plan.items[i] = PlanItem(); });
    plan.items = {};
    // The rows' texts as well: given back on this one thread, they took longer than the writing
    // beside it.
    forEachInParallel(plan.file.rows.size(), [&](size_t i) { plan.file.rows[i] = Row(); });
    plan.file.rows = {};
}

} // namespace shelvex::tool
