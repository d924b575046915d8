#pragma once

// The two file formats of export and import. CSV is RFC 4180 in UTF-8 (read and written
// through libcsv); JSON is an array of objects, one a book, keyed by the column names.

#include "BookRows.h"

#include <QByteArray>

namespace shelvex::tool {

enum class Format { Csv, Json };

// Books' fields (exportFields) as a file: a header row, then one row a book.
QByteArray writeCsv(const std::vector<QStringList> &books);
QByteArray writeJson(const std::vector<QStringList> &books);

// A file's books as rows. A file the format cannot read, or whose columns are not ours,
// gives errors and no rows; a UTF-8 byte order mark at the start is skipped.
ReadResult readCsv(const QByteArray &bytes);
ReadResult readJson(const QByteArray &bytes);

} // namespace shelvex::tool
