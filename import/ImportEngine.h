#pragma once

// The import in stages a reader can follow, for shelvex-tool and a window alike:
//   1. readImport   reads the file; its source's reader maps each row onto the ten fields;
//   2. planImport   checks every row against the collection and plans what it would hold;
//   3. commitImport writes the plan's records as the collection, through a collection session.
// Reading and planning report progress and stop when asked, from any thread. Nothing here
// words anything for a person: each caller says the plan its own way.

#include "import/ImportPlan.h"

#include "collection/store/CollectionSession.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <vector>

namespace shelvex::tool {

// What the user chose for an import.
struct ImportChoices
{
    ReadOptions read;
    OptionSet options; // --truncate, --unstorable, --default-category, --default-author
    bool skipDuplicates = false;
    // With skipDuplicates, also a book the file holds twice is left out after its first; without,
    // only one the collection has already (a school may well own two copies).
    bool skipRepeats = true;
    bool keepRefused = false; // --skip-bad: refused rows keep their cells, and refuse nothing else
    bool replace = false;     // the books replace the collection's
};

enum class ImportStage { Reading, Planning };

// Watches an import from another thread: each stage says how far it is (on the thread that
// runs it: done rises to total), and a cancel stops it. Reading says its start and its end (in
// bytes), and its readers look for a cancel at every row they map (not inside the parse of a
// CSV file's text, nor its check for UTF-8); planning says every 1024 rows and its end, and
// looks for a cancel at every row.
class ImportControl
{
public:
    using Progress = std::function<void(ImportStage stage, size_t done, size_t total)>;
    explicit ImportControl(Progress progress = {}) : m_progress(std::move(progress)) {}

    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // The flag itself, for the readers to look at between rows.
    const std::atomic<bool> &flag() const { return m_cancelled; }
    void report(ImportStage stage, size_t done, size_t total) const
    {
        if (m_progress)
            m_progress(stage, done, total);
    }

private:
    std::atomic<bool> m_cancelled{false};
    Progress m_progress;
};

// Stage 1: the file read as its source, and mapped.
struct ImportRead
{
    SourceFile file; // `errors` non-empty: it cannot be imported
    // When a source was named and the file does not read as it: what it reads as without the
    // name ("a Goodreads export (comma-separated)"); empty when nothing else does either.
    QString readsAs;
    bool cancelled = false;
};
ImportRead readImport(const QByteArray &bytes, const ImportChoices &choices,
                      ImportControl *control = nullptr);

// Stage 2: every row checked (on every core) and the collection it would make, after the
// books it has (none for a replace). Takes the rows of `read`.
ImportPlan planImport(ImportRead &&read, const std::vector<BookRecord> &collection,
                      const ImportChoices &choices, ImportControl *control = nullptr);

// Stage 3: the plan's records written as the collection, through an opened session whose
// history keeps the one before, to be put back; the plan's records are let go after. Nothing
// is written for a plan that adds no book or may not be committed. `replaced`: the new
// collection is in place, though an error may follow (the folder's sync, the history's).
struct Committed
{
    MaybeError error;
    bool replaced = false;
    bool wrote = false; // a write was tried
};
Committed commitImport(ImportPlan &plan, const ImportChoices &choices, CollectionSession &session);

// Lets a plan's texts go on every core: tens of thousands of strings made on the threads that
// checked the rows go faster so than one by one.
void letGo(ImportPlan &plan);

} // namespace shelvex::tool
