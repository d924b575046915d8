#pragma once

// A large delimited file parsed in parts, a part a core: where the rows can be cut apart.

#include <QByteArrayView>

#include <vector>

namespace shelvex::tool {

// A stretch of whole rows, and the line of the file it starts on.
struct CsvPart
{
    qsizetype begin = 0;
    qsizetype end = 0;
    int firstLine = 1;
};

// `text` (rows only, starting at line `firstLine` outside any quoted field) in about `parts`
// stretches of whole rows, cut just after a line end outside double quotes (an even number of
// them before it). Lines end as the reader counts them: at LF, CR LF, or a CR alone. Where a
// file is not valid CSV a cut may fall inside a field: each part then fails to parse on its
// own, and the caller reads the file whole instead.
std::vector<CsvPart> csvParts(QByteArrayView text, int firstLine, size_t parts);

} // namespace shelvex::tool
