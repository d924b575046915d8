#pragma once

// The file formats of export and import. CSV is RFC 4180 in UTF-8 (read and written through
// libcsv), with any of the separators spreadsheets use; JSON is an array of objects, one a
// book, keyed by the column names. The tool's own files carry ExportMark: a last column of
// the CSV header, a top-level key of the JSON object around the array.

#include "import/BookRows.h"

#include <QByteArray>
#include <QStringView>

#include <optional>
#include <utility>

namespace shelvex::tool {

enum class Format { Csv, Json };

// Books' fields (exportFields) as a file: a header row, then one row a book.
QByteArray writeCsv(const std::vector<QStringList> &books);
QByteArray writeJson(const std::vector<QStringList> &books);
// The books as Goodreads' own library export lays them out, for moving a collection there: a
// Category that is a reading status as the status, any other as a shelf of its own.
QByteArray writeGoodreads(const std::vector<QStringList> &books);
// Goodreads' reading statuses, its exclusive shelves, as it writes them ("currently-reading").
const QStringList &goodreadsStatuses();
// One CSV row, quoted where needed, ended by CR LF.
QByteArray csvRow(const QStringList &fields, char delimiter = ',');

// "comma", "tab", "semicolon" (or their plurals).
QString delimiterName(char delimiter, bool plural = false);
// The separator of a delimited file, from its header line: tab, semicolon or comma.
char guessDelimiter(const QByteArray &utf8);

// A delimited file as its header and rows. Every cell of the rows lies in one text, a view
// each: a large file's million cells are then one allocation rather than a QString each.
struct Table
{
    // One record of the file: the line it starts on and where its cells lie among all.
    struct Record
    {
        int line = 0;
        qsizetype first = 0;
        qsizetype size = 0;
    };
    int headerLine = 1;
    QStringList header;
    std::vector<Record> rows;
    // Reading stopped past the most rows asked for, before the end of the file: it holds more.
    bool more = false;

    QStringView cell(const Record &record, qsizetype c) const
    {
        const qsizetype k = record.first + c;
        return QStringView(text).sliced(bounds[size_t(k)], bounds[size_t(k) + 1] - bounds[size_t(k)]);
    }
    // The record's cells as a list, where a message or a file needs them so.
    QStringList cells(const Record &record) const;
    // A record after the last, with these cells.
    void add(int line, const QStringList &cells);

    QString text;
    // Cell k is text[bounds[k], bounds[k + 1]). 32 bits are enough (a file is read up to
    // MaxSourceBytes), and half the memory a large file's million cells would otherwise take.
    std::vector<quint32> bounds{0};
};
// A delimited file (UTF-8, no byte order mark) as its header and rows, or why it is not one.
// With `most` (not -1), reading may stop once more rows than that are read (`more` says so):
// a file of millions of rows then takes no more than its text.
std::optional<QString> readTable(const QByteArray &utf8, char delimiter, Table &table, qsizetype most = -1);

// A delimited file that a spreadsheet opened with a separator of its own (a locale's semicolon)
// and saved again: each line became one cell, quoted where it held a double quote, and a line
// that held the spreadsheet's separator was cut there into several cells, every other line
// padded with empty cells to as many. Known by its shape: the header is one cell (unquoted and
// followed by the separator, or wrapped whole in quotes) that reads as a header of its own,
// with another separator, and a row's cells joined again read as a row of as many columns.
struct Resaved
{
    bool found = false;
    char outer = 0;               // the spreadsheet's separator
    char inner = 0;               // the file's own
    std::optional<QString> error; // found, but its rows as the file had them are not CSV
};
// The rows as the file had them into `table`, their lines the lines they are on; `given` is
// the separator the user named (either), or 0; `most` as readTable's.
Resaved readResaved(const QByteArray &utf8, char given, Table &table, qsizetype most = -1);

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
// object the tool writes (`wrapped`); no more than `most` (-1: every one).
std::vector<ElementText> jsonElements(const QByteArray &bytes, bool wrapped, qsizetype most = -1);
// The keys of a JSON file's top-level object, in the file's order, each with the line its value
// starts on.
std::vector<std::pair<QString, int>> jsonMembers(const QByteArray &bytes);

} // namespace shelvex::tool
