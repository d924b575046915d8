#include "import/CsvParts.h"

#include "import/Parallel.h"

#include <algorithm>
#include <cstring>

namespace shelvex::tool {

namespace {

// A line ends at LF, at CR LF (counted at its LF), or at a CR alone.
bool endsLine(QByteArrayView text, qsizetype at)
{
    return text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'));
}

struct Counts
{
    qsizetype quotes = 0;
    qsizetype lines = 0;
};

} // namespace

std::vector<CsvPart> csvParts(QByteArrayView text, int firstLine, size_t parts)
{
    const qsizetype n = text.size();
    if (n == 0)
        return {{0, 0, firstLine}};
    parts = std::max<size_t>(1, std::min<size_t>(parts, size_t(n / 4096 + 1)));
    // The quotes and line ends of each stretch, counted on every core.
    std::vector<Counts> counts(parts);
    inParallel(parts, [&](size_t p) {
        const char *from = text.data() + n * qsizetype(p) / qsizetype(parts);
        const char *to = text.data() + n * qsizetype(p + 1) / qsizetype(parts);
        Counts c;
        c.quotes = std::count(from, to, '"');
        c.lines = std::count(from, to, '\n');
        // A CR ends a line of its own only where no LF follows it.
        for (const char *cr = from; (cr = static_cast<const char *>(std::memchr(cr, '\r', size_t(to - cr))));
             ++cr)
            c.lines += endsLine(text, cr - text.data()) ? 1 : 0;
        counts[p] = c;
    });
    std::vector<CsvPart> cut{{0, n, firstLine}};
    Counts before = counts[0];
    for (size_t p = 1; p < parts; ++p) {
        // From the stretch's start on to the first line end outside quotes.
        qsizetype at = n * qsizetype(p) / qsizetype(parts);
        bool quoted = before.quotes % 2 != 0;
        qsizetype lines = before.lines;
        before.quotes += counts[p].quotes;
        before.lines += counts[p].lines;
        if (at < cut.back().begin)
            continue; // the previous part's cut lies beyond this stretch's start
        for (; at < n; ++at) {
            if (text[at] == '"') {
                quoted = !quoted;
            } else if (endsLine(text, at)) {
                ++lines;
                if (!quoted)
                    break;
            }
        }
        if (at + 1 >= n)
            break;
        cut.back().end = at + 1;
        cut.push_back({at + 1, n, firstLine + int(lines)});
    }
    return cut;
}

} // namespace shelvex::tool
