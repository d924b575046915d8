#pragma once

#include "bench/Bench.h"

namespace bench {

// Writes a realistic collection of `books` books as Shelvex.Dat into the current folder,
// through the store's own record code, and puts it on the disk before anything is timed.
// Every field is used and of varied length; Comments hold CR LF line breaks; categories
// come from `categories` (the program's own list); some titles, authors, publishers and
// comments hold Windows-1252 characters beyond ASCII; about a third of the books hold the
// word "garden" in some field and some capitalization. A fixed seed: every run of the
// benchmark measures the same files.
Collection generateCollection(int books, const QStringList &categories);

// The record the write figures add or write over an existing one.
QByteArray sampleRecord();

} // namespace bench
