#include "Bench.h"

#include "DataStore.h"
#include "ItemList.h"
#include "ListLines.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

// Keeps results alive, so that the compiler cannot drop the work that made them.
volatile qsizetype g_sink = 0;

// Our code: every record in one read, decoded; or the list's lines built in one pass and
// sorted as the list sorts them.
void readAndSort(bool sort)
{
    shelvex::DataStore store;
    if (!sort) {
        std::vector<shelvex::BookRecord> records;
        store.ReadAllRecords(records);
        g_sink = qsizetype(records.size());
        return;
    }
    std::vector<shelvex::ItemList::Line> lines;
    shelvex::buildListLines(store, 1, nullptr, lines);
    shelvex::ItemList::sortLines(lines);
    g_sink = lines.front().itemData;
}

// The floor in plain C++: the same table, the same case folding for Latin-1, no Qt.
struct PlainTables
{
    std::array<char16_t, 256> decode{};
    std::array<char16_t, 256> fold{};
    PlainTables()
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            decode[b] = rt::decodeCp1252(&byte, 1).at(0).unicode();
            const bool upper = (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7);
            fold[b] = char16_t(upper ? b + 32 : b);
        }
    }
};

const PlainTables &plain()
{
    static const PlainTables tables;
    return tables;
}

std::string readPlain(const char *name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    std::string bytes(size_t(info.st_size), '\0');
    ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    return bytes;
}

} // namespace

// Also the floor of the list model's rebuild (ListBench.cpp).
void plainReadAndSort(bool sort)
{
    const PlainTables &t = plain();
    const std::string bytes = readPlain("Shelvex.Dat");
    std::u16string text(bytes.size(), u' ');
    for (size_t i = 0; i < bytes.size(); ++i)
        text[i] = t.decode[uchar(bytes[i])];
    if (!sort) {
        g_sink = qsizetype(text.size());
        return;
    }
    const size_t n = text.size() / shelvex::RecordLength;
    std::vector<std::u16string> lines(n);
    for (size_t i = 0; i < n; ++i) {
        const char16_t *r = text.data() + i * shelvex::RecordLength;
        lines[i].reserve(79);
        lines[i].append(r, 30).append(u"  ").append(r + 50, 25).append(u"  ").append(r + 100, 20);
    }
    auto fold = [&t](char16_t c) { return c < 256 ? t.fold[c] : c; };
    std::sort(lines.begin(), lines.end(), [&fold](const std::u16string &a, const std::u16string &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&fold](char16_t x, char16_t y) { return fold(x) < fold(y); });
    });
    g_sink = qsizetype(lines.front().size());
}

namespace {

void removeMiddle(int books)
{
    shelvex::DataStore store;
    int kept = 0;
    store.RemoveRecord(books / 2, kept);
    g_sink = kept;
}

void syncFile(const char *name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

void copyWithCp()
{
    const char *argv[] = {"cp", "Shelvex.Dat", "Copy.Dat", nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char **>(argv), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    syncFile("Copy.Dat");
}

void copyInProcess()
{
    const std::string bytes = readPlain("Shelvex.Dat");
    const int fd = ::open("Copy.Dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::pwrite(fd, bytes.data(), bytes.size(), 0);
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void addStoreMeasurements()
{
    addMeasurement({QStringLiteral("ReadAllRecords (one read, decode)"),
                    QStringLiteral("pread + table decode"),
                    [](const Collection &) {
                        return Timed{{}, [] { readAndSort(false); }};
                    },
                    [](const Collection &) {
                        return Timed{{}, [] { plainReadAndSort(false); }};
                    }});
    addMeasurement({QStringLiteral("buildListLines + sortLines (the list's order)"),
                    QStringLiteral("pread + table decode + lines + std::sort"),
                    [](const Collection &) {
                        return Timed{{}, [] { readAndSort(true); }};
                    },
                    [](const Collection &) {
                        return Timed{{}, [] { plainReadAndSort(true); }};
                    }});
    auto remove = [](const Collection &c) {
        return Timed{[n = c.books] { writeCollection(n); }, [n = c.books] { removeMiddle(n); }};
    };
    // The same start for both: the collection freshly written and on the disk, no copy.
    auto uncopied = [](const Collection &c) {
        return [n = c.books] {
            writeCollection(n);
            ::unlink("Copy.Dat");
        };
    };
    addMeasurement({QStringLiteral("RemoveRecord (middle record)"), QStringLiteral("cp + fsync of the copy"),
                    remove, [uncopied](const Collection &c) {
                        return Timed{uncopied(c), copyWithCp};
                    }});
    addMeasurement({QStringLiteral("RemoveRecord (middle record)"),
                    QStringLiteral("copy in process (read, write) + fsync"), remove,
                    [uncopied](const Collection &c) {
                        return Timed{uncopied(c), copyInProcess};
                    }});
}

} // namespace bench
