#pragma once

// The floors: the same work as the product's figures, done the plainest fast way in C++
// (POSIX calls, tables, std::sort), with no Qt in the timed part.

#include <QByteArray>

#include <array>
#include <string>

namespace bench::plain {

// A weight for each byte of the data file: two list lines compare as the weights of their
// bytes do, left to right. The product's collation, brought to one table over Windows-1252.
using Weights = std::array<quint8, 256>;

// Each byte's character folded to its small letter, the folded characters in code order:
// what a comparison ignoring case does.
const Weights &caseFoldedWeights();

// The whole file in one pread.
std::string readFile(const char *name);

// Read the file, decode the three key fields of each record into its list line for
// `sortOrder` (1 Title, 2 Author, 3 Category: the product's columns), compute each line's key
// with `weights`, and sort the lines by key (ties in file order). With `match`, only the
// records whose fields, joined as they lie, hold it (capitalization ignored: `match` in small
// letters) are
// listed. Returns the number of lines.
size_t listLines(int sortOrder, const Weights &weights, const char *match = nullptr);

// The write floors, on Shelvex.Dat in the current folder.
void appendRecord(const QByteArray &record);         // 500 bytes at the end + fsync
void writeRecordAt(int n, const QByteArray &record); // 500 bytes at record n (from 1) + fsync
void copyAndReplace();                               // copy + fsync + rename + folder fsync

} // namespace bench::plain
