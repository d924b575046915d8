#pragma once

// The file formats of export and import. CSV is RFC 4180 in UTF-8 (read and written through
// libcsv), with any of the separators spreadsheets use; JSON is an array of objects, one a
// book, keyed by the column names. The tool's own files carry ExportMark: a last column of
// the CSV header, a top-level key of the JSON object around the array.

#include "BookRows.h"

#include <QByteArray>

#include <optional>

namespace shelvex::tool {

enum class Format { Csv, Json };

// Books' fields (exportFields) as a file: a header row, then one row a book.
QByteArray writeCsv(const std::vector<QStringList> &books);
QByteArray writeJson(const std::vector<QStringList> &books);
// The books as Goodreads' own library export lays them out, for moving a collection there.
QByteArray writeGoodreads(const std::vector<QStringList> &books);
// One CSV row, quoted where needed, ended by CR LF.
QByteArray csvRow(const QStringList &fields, char delimiter = ',');

// "comma", "tab", "semicolon" (or their plurals).
QString delimiterName(char delimiter, bool plural = false);
// The separator of a delimited file, from its header line: tab, semicolon or comma.
char guessDelimiter(const QByteArray &utf8);

// One record of a delimited file, with the line it starts on.
struct CsvRecord
{
    int line = 0;
    QStringList fields;
};
struct Table
{
    int headerLine = 1;
    QStringList header;
    std::vector<CsvRecord> rows;
};
// A delimited file (UTF-8, no byte order mark) as its header and rows, or why it is not one.
std::optional<QString> readTable(const QByteArray &utf8, char delimiter, Table &table);

// One book of a JSON file as the text shows it: the line it starts on, and the first key that
// it gives twice (QJsonDocument silently keeps the last value of such a key).
struct ElementText
{
    int line = 0;
    QString twice;      // the key given twice, decoded; empty when none
    int firstLine = 0;  // where it is given first
    int secondLine = 0; // and again
};
// The books of a JSON file: the elements of the top-level array, or of the array inside the
// object the tool writes (`wrapped`).
std::vector<ElementText> jsonElements(const QByteArray &bytes, bool wrapped);

} // namespace shelvex::tool
