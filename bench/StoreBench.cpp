// The store's writes, each the write alone (no list rebuild after it): adding a book at the
// end, writing one over a record in the middle, and the safe compaction of a delete; each with
// its journal entry and its entry in the history of changes, as the window writes them.

#include "bench/Bench.h"
#include "bench/Floors.h"
#include "bench/Generator.h"

#include "collection/store/CollectionSession.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

volatile int g_sink = 0;

// A store as the window has it: one for the program's run (the history is read whole at its
// first change, then only its newest entries at each), every change told to the history.
struct Writer
{
    shelvex::CollectionSession session;
    shelvex::DataStore &store = session.store();
    static Writer &window()
    {
        static Writer w;
        return w;
    }
};

void complain(const shelvex::MaybeError &err)
{
    if (err)
        std::fprintf(stderr, "shelvex_bench: %s\n", qPrintable(err->message()));
}

// As cmdAddSave_Click writes: open (recount), write record gItemCount + 1, close.
void addBook(const shelvex::BookRecord &book)
{
    Writer &w = Writer::window();
    shelvex::DataStore &store = w.store;
    complain(store.OpenDataFile());
    store.gCurrentBook = book;
    complain(store.WriteRecord(store.gItemCount + 1));
    complain(store.CloseDataFile());
    g_sink = store.gItemCount;
}

// As saving a modified book writes: open, read record n back (the window's check that it is
// still the book shown), write it in place, close.
void writeBookAt(const shelvex::BookRecord &book, int n)
{
    Writer &w = Writer::window();
    shelvex::DataStore &store = w.store;
    complain(store.OpenDataFile());
    complain(store.ReadRecord(n));
    store.gCurrentBook = book;
    complain(store.WriteRecord(n));
    complain(store.CloseDataFile());
    g_sink = store.gItemCount;
}

void removeBook(int r)
{
    Writer &w = Writer::window();
    int kept = 0;
    complain(w.store.RemoveRecord(r, kept));
    g_sink = kept;
}

// The collection one book short, on the disk, so that every append adds the last of its
// books (a full collection of 32,000 takes no more).
void oneShort(const Collection &c)
{
    const int fd = ::open(qPrintable(shelvex::DataFileName), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, c.pristine.size() - shelvex::RecordLength) != 0 || ::fsync(fd) != 0)
        std::perror("shelvex_bench: truncate");
    ::close(fd);
}

// An fsync takes either a fraction of a millisecond or the disk's journal commit (about
// 4 ms here), as the journal happens to stand: more runs keep the median steady.
constexpr int WriteRuns = 31;

} // namespace

void addStoreFigures()
{
    const QByteArray record = sampleRecord();
    const shelvex::BookRecord book = shelvex::BookRecord::fromBytes(record.constData());

    {
        Figure f;
        f.key = QStringLiteral("add");
        f.name = QStringLiteral(
            "add one book, the write alone (WriteRecord n+1, the last book; journal, history)");
        f.floorName = QStringLiteral("append 500 bytes + fsync");
        f.ourRun = [book](const Collection &c) {
            return Timed{[&c] { oneShort(c); }, [book] { addBook(book); }};
        };
        f.floorRun = [record](const Collection &c) {
            return Timed{[&c] { oneShort(c); }, [record] { plain::appendRecord(record); }};
        };
        // The journal's entry (with the history's) costs about one more fsync.
        f.ratioTarget = 2.5;
        f.runs = WriteRuns;
        f.growth = Growth::Constant;
        addFigure(std::move(f));
    }

    {
        Figure f;
        f.key = QStringLiteral("modify");
        f.name = QStringLiteral(
            "modify one book, the write alone (ReadRecord n to check, WriteRecord n; journal, history)");
        f.floorName = QStringLiteral("write 500 bytes in place + fsync");
        f.ourRun = [book](const Collection &c) {
            return Timed{{}, [book, n = c.books / 2] { writeBookAt(book, n); }};
        };
        f.floorRun = [record](const Collection &c) {
            return Timed{{}, [record, n = c.books / 2] { plain::writeRecordAt(n, record); }};
        };
        // The journal's entry (with the history's) costs about one more fsync.
        f.ratioTarget = 2.5;
        f.runs = WriteRuns;
        f.growth = Growth::Constant;
        addFigure(std::move(f));
    }

    {
        Figure f;
        f.key = QStringLiteral("delete");
        f.name = QStringLiteral("delete one book, the safe compaction (RemoveRecord; history)");
        f.floorName = QStringLiteral("copy + fsync + rename + folder fsync");
        f.ourRun = [](const Collection &c) {
            return Timed{[&c] { restoreCollection(c); }, [n = c.books / 2] { removeBook(n); }};
        };
        f.floorRun = [](const Collection &c) {
            return Timed{[&c] { restoreCollection(c); }, [] { plain::copyAndReplace(); }};
        };
        f.ratioTarget = 1.5;
        f.runs = WriteRuns;
        addFigure(std::move(f));
    }
}

} // namespace bench
