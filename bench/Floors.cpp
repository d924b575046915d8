#include "Floors.h"

#include "DataStore.h"
#include "FixedText.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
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
    Weights folded{};
    Tables()
    {
        std::array<char16_t, 256> foldedChar{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QChar c = rt::decodeCp1252(&byte, 1).at(0);
            decode[size_t(b)] = c.unicode();
            foldedChar[size_t(b)] = c.toCaseFolded().unicode();
        }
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
        for (int b = 0; b < 256; ++b)
            folded[size_t(b)] =
                quint8(std::lower_bound(order.begin(), order.end(), foldedChar[size_t(b)]) - order.begin());
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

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

const Weights &caseFoldedWeights()
{
    return tables().folded;
}

std::string readFile(const char *name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    std::string bytes(size_t(info.st_size), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) < 0)
        bytes.clear();
    ::close(fd);
    return bytes;
}

size_t listLines(int sortOrder, const Weights &weights, const char *match)
{
    const Tables &t = tables();
    const std::string bytes = readFile("Shelvex.Dat");
    const size_t records = bytes.size() / RecordLength;
    const Layout layout = layoutOf(sortOrder);
    const size_t length = size_t(layout.length());
    const size_t matchLength = match ? std::strlen(match) : 0;

    std::vector<quint8> keys;
    std::vector<std::u16string> lines;
    std::vector<int> numbers;
    keys.reserve(records * length);
    lines.reserve(records);
    numbers.reserve(records);
    for (size_t r = 0; r < records; ++r) {
        const char *record = bytes.data() + r * RecordLength;
        if (match && !holds(record, match, matchLength))
            continue;
        std::u16string line(length, u' ');
        std::array<quint8, 100> key;
        key.fill(weights[' ']);
        size_t at = 0;
        for (const Column &c : layout.columns) {
            for (int i = 0; i < c.width; ++i) {
                const uchar b = uchar(record[c.offset + i]);
                line[at + size_t(i)] = t.decode[b];
                key[at + size_t(i)] = weights[b];
            }
            at += size_t(c.width) + 2;
        }
        keys.insert(keys.end(), key.begin(), key.begin() + qsizetype(length));
        lines.push_back(std::move(line));
        numbers.push_back(int(r + 1));
    }

    std::vector<int> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&keys, length](int a, int b) {
        const int c = std::memcmp(keys.data() + size_t(a) * length, keys.data() + size_t(b) * length, length);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<std::pair<std::u16string, int>> sorted;
    sorted.reserve(order.size());
    for (int i : order)
        sorted.emplace_back(std::move(lines[size_t(i)]), numbers[size_t(i)]);
    g_sink = sorted.empty() ? 0 : sorted.front().first.size();
    return sorted.size();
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
    g_sink = size_t(::pwrite(fd, record.constData(), size_t(record.size()), off_t(n - 1) * RecordLength));
    syncAndClose(fd);
}

void copyAndReplace()
{
    const std::string bytes = readFile("Shelvex.Dat");
    const int fd = ::open("TempFile.Dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    g_sink = size_t(::pwrite(fd, bytes.data(), bytes.size(), 0));
    syncAndClose(fd);
    ::rename("TempFile.Dat", "Shelvex.Dat");
    syncAndClose(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace bench::plain
