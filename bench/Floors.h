#pragma once

// The floors: the same work as the product's figures, done the plainest fast way in C++
// (POSIX calls, tables, std::sort), with no Qt in the timed part.

#include <QByteArray>

#include <array>
#include <memory>

namespace bench::plain {

// Weights for each byte of the data file: two list lines compare as the primary weights of
// their bytes do, left to right (0: the byte is skipped), and only where those are all equal
// as the secondary weights do (when there are any).
struct Keys
{
    std::array<quint8, 256> primary{};
    std::array<quint8, 256> secondary{};
    bool twoLevels = false;
};

// Each byte's character folded to its small letter, the folded characters in code order:
// what a comparison ignoring case does. One level.
const Keys &caseFoldedKeys();
// The product's collation (the list's order) for the bytes: its weights, taken once.
const Keys &productKeys();

// The whole file in one pread, into memory nothing fills first.
struct Buffer
{
    std::unique_ptr<char[]> data;
    size_t size = 0;
};
Buffer readWhole(const char *name);

// Read the file, decode the three key fields of each record into its list line for
// `sortOrder` (1 Title, 2 Author, 3 Category: the product's columns), compute each line's key
// with `keys`, and sort the lines by key (ties in file order). With `match`, only the
// records whose fields, joined as they lie, hold it (capitalization ignored: `match` in small
// letters) are
// listed. Returns the number of lines.
size_t listLines(int sortOrder, const Keys &keys, const char *match = nullptr);

// The write floors, on Shelvex.Dat in the current folder.
void appendRecord(const QByteArray &record);         // 500 bytes at the end + fsync
void writeRecordAt(int n, const QByteArray &record); // 500 bytes at record n (from 1) + fsync
void copyAndReplace();                               // copy + fsync + rename + folder fsync

} // namespace bench::plain
