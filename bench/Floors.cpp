/*
 * Does the measured program's work again with bare system calls and lookup tables, as a yardstick
 * for its timings. Tables built on first use give each byte its decoded character, its small
 * letter and its sorting weights. The listing reads the data file whole, builds each record's
 * line, text and key in fixed-width slots, then sorts slot indexes instead of moving lines. The
 * writers work on the same file in the current folder and call fsync before they return.
 */
#include "bench/Floors.h"

#include "collection/list/Collation.h"
#include "collection/store/DataStore.h"
#include "runtime/FixedText.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench::plain {

namespace {

// Keeps results alive, so that the compiler cannot drop the work that made them.
volatile size_t g_sink = 0;

constexpr int RecordLength = shelvex::RecordLength;

// Where the columns of a list line come from in a record: offset and width, joined by two
// spaces, as the product's list lines are.
struct Column
{
    int offset, width;
};
struct Layout
{
    std::array<Column, 3> columns;
    // The 4 is the two gaps of two spaces: by title, 30 + 25 + 20 + 4 = 79 bytes; by category,
    // where the author gets 30, it is 84.
    int length() const { return columns[0].width + columns[1].width + columns[2].width + 4; }
};

Layout layoutOf(int sortOrder)
{
    constexpr Column title{0, 30}, author{50, 25}, category{100, 20};
    switch (sortOrder) {
    case 2:
        return {{author, title, category}};
    case 3:
        return {{category, title, Column{50, 30}}};
    default:
        return {{title, author, category}};
    }
}

struct Tables
{
    std::array<char16_t, 256> decode{};
    std::array<char, 256> fold{}; // each byte to the byte of its small letter
    Keys folded;
    Tables()
    {
        std::array<char16_t, 256> foldedChar{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QChar c = rt::decodeCp1252(&byte, 1).at(0);
            decode[size_t(b)] = c.unicode();
            foldedChar[size_t(b)] = c.toCaseFolded().unicode();
        }
        // Folds within the byte set: 'A' (0x41) becomes 0x61, the first byte that decodes to 'a'.
        // A byte whose small letter has no byte of its own keeps its value.
        for (int b = 0; b < 256; ++b) {
            fold[size_t(b)] = char(b);
            for (int s = 0; s < 256; ++s)
                if (decode[size_t(s)] == foldedChar[size_t(b)]) {
                    fold[size_t(b)] = char(s);
                    break;
                }
        }
        // The rank of each byte's folded character among all of them.
        std::vector<char16_t> order(foldedChar.begin(), foldedChar.end());
        std::sort(order.begin(), order.end());
        order.erase(std::unique(order.begin(), order.end()), order.end());
        // Ranks start at 1 because 0 means a skipped byte. Capitals share the character of their
        // small letters, so there are fewer than 256 ranks and each fits in a byte.
        for (int b = 0; b < 256; ++b)
            folded.primary[size_t(b)] = quint8(
                1 + std::lower_bound(order.begin(), order.end(), foldedChar[size_t(b)]) - order.begin());
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

// Searches by length, since the folded copy does not end in a zero byte. `match` has to be folded
// already: a capital 'G' in it would never be found.
bool holds(const char *record, const char *match, size_t matchLength)
{
    const auto &fold = tables().fold;
    char folded[RecordLength];
    for (int i = 0; i < RecordLength; ++i)
        folded[i] = fold[uchar(record[i])];
    // The fields joined as they lie, as the product's search sees them.
    return ::memmem(folded, RecordLength, match, matchLength) != nullptr;
}

void syncAndClose(int fd)
{
    ::fsync(fd);
    ::close(fd);
}

} // namespace

const Keys &caseFoldedKeys()
{
    return tables().folded;
}

const Keys &productKeys()
{
    static const Keys keys = [] {
        const shelvex::Collation &collation = shelvex::Collation::forSystem();
        Keys k;
        k.twoLevels = true;
        for (int b = 0; b < 256; ++b) {
            const QChar c(tables().decode[size_t(b)]);
            k.primary[size_t(b)] = collation.primary(c);
            // A character the first level skips is skipped on the second too, whatever its weight
            // there.
            k.secondary[size_t(b)] = collation.primary(c) ? collation.secondary(c) : 0;
        }
        return k;
    }();
    return keys;
}

Buffer readWhole(const char *name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    Buffer b{std::make_unique_for_overwrite<char[]>(size_t(info.st_size)), size_t(info.st_size)};
    if (::pread(fd, b.data.get(), b.size, 0) < 0)
        b.size = 0;
    ::close(fd);
    return b;
}

size_t listLines(int sortOrder, const Keys &keys, const char *match)
{
    const Tables &t = tables();
    const Buffer bytes = readWhole("Shelvex.Dat");
    // Whole records only: with 500-byte records, 1,200 bytes hold two, and the last 200 are left
    // out.
    const size_t records = bytes.size / RecordLength;
    const Layout layout = layoutOf(sortOrder);
    const size_t length = size_t(layout.length());
    const size_t matchLength = match ? std::strlen(match) : 0;

    // Each listed book's line bytes, its decoded line and its primary key (skipped bytes
    // left out, zeros after), in blocks of fixed-width slots.
    std::vector<uchar> raw(records * length), primary(records * length);
    std::vector<char16_t> text(records * length);
    std::vector<int> numbers;
    numbers.reserve(records);
    for (size_t r = 0; r < records; ++r) {
        const char *record = bytes.data.get() + r * RecordLength;
        if (match && !holds(record, match, matchLength))
            continue;
        // Counts listed records, not read ones, so records the search passes over leave no gaps.
        const size_t slot = numbers.size() * length;
        uchar *line = raw.data() + slot;
        size_t at = 0;
        for (const Column &c : layout.columns) {
            if (at > 0) {
                line[at++] = ' ';
                line[at++] = ' ';
            }
            std::memcpy(line + at, record + c.offset, size_t(c.width));
            at += size_t(c.width);
        }
        char16_t *decoded = text.data() + slot;
        uchar *key = primary.data() + slot;
        for (size_t i = 0; i < length; ++i) {
            decoded[i] = t.decode[line[i]];
            // Weights are packed to the left, so a skipped byte does not separate its neighbours:
            // 5, 0, 7 is stored as 5, 7, 0.
            if (const uchar w = keys.primary[line[i]])
                *key++ = w;
        }
        numbers.push_back(int(r + 1));
    }
    const size_t listed = numbers.size();

    // Reads the raw bytes, as the packed primary key no longer tells which byte gave which weight.
    // Zero weights are stepped over on each side separately, so 1, 0, 2 equals 1, 2; a line that
    // runs out first counts as 0 and sorts ahead.
    const auto secondary = [&](int a, int b) {
        const uchar *x = raw.data() + size_t(a) * length, *y = raw.data() + size_t(b) * length;
        size_t i = 0, j = 0;
        for (;;) {
            while (i < length && keys.secondary[x[i]] == 0)
                ++i;
            while (j < length && keys.secondary[y[j]] == 0)
                ++j;
            const int wx = i < length ? keys.secondary[x[i]] : 0, wy = j < length ? keys.secondary[y[j]] : 0;
            if (wx != wy || wx == 0)
                return wx - wy;
            ++i;
            ++j;
        }
    };
    std::vector<int> order(listed);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        // The zeros after a short key put it ahead of a longer one that begins with it: 5, 7, 0
        // before 5, 7, 2.
        int c = std::memcmp(primary.data() + size_t(a) * length, primary.data() + size_t(b) * length, length);
        if (c == 0 && keys.twoLevels)
            c = secondary(a, b);
        // Indexes follow the file, so equal lines keep file order although std::sort is not
        // stable.
        return c != 0 ? c < 0 : a < b;
    });
    // The list in its order: where each line's text is, and its record number.
    std::vector<std::pair<const char16_t *, int>> sorted;
    sorted.reserve(listed);
    for (int i : order)
        sorted.emplace_back(text.data() + size_t(i) * length, numbers[size_t(i)]);
    g_sink = sorted.empty() ? 0 : size_t(sorted.front().second);
    return listed;
}

void appendRecord(const QByteArray &record)
{
    const int fd = ::open("Shelvex.Dat", O_WRONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    g_sink = size_t(::pwrite(fd, record.constData(), size_t(record.size()), info.st_size));
    syncAndClose(fd);
}

void writeRecordAt(int n, const QByteArray &record)
{
    const int fd = ::open("Shelvex.Dat", O_WRONLY | O_CLOEXEC);
    // Records count from 1: record 3 of 500 bytes starts at byte 1,000. The cast comes before the
    // product, so a large offset does not overflow an int.
    g_sink = size_t(::pwrite(fd, record.constData(), size_t(record.size()), off_t(n - 1) * RecordLength));
    syncAndClose(fd);
}

void copyAndReplace()
{
    const Buffer bytes = readWhole("Shelvex.Dat");
    const int fd = ::open("TempFile.Dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    g_sink = size_t(::pwrite(fd, bytes.data.get(), bytes.size, 0));
    // Synced before the rename, so that the name Shelvex.Dat does not come to stand for contents
    // still on their way to the disk; the folder's own fsync then makes the new name last.
    syncAndClose(fd);
    ::rename("TempFile.Dat", "Shelvex.Dat");
    syncAndClose(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace bench::plain
