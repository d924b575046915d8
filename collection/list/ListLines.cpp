#include "ListLines.h"

#include "FixedText.h"

#include <array>
#include <optional>

namespace shelvex {

namespace {

// Where the fields of a list line lie in the record.
constexpr int TitleAt = 0;
constexpr int AuthorAt = TitleAt + BookRecord::TitleWidth;
constexpr int CategoryAt = AuthorAt + BookRecord::AuthorWidth;
// The joined text a search looks at: every field before Comments, or the whole record.
constexpr int CommentsAt = BookRecord::Size - BookRecord::CommentsWidth;

struct Column
{
    int at;    // in the record
    int count; // characters shown
};
using Columns = std::array<Column, 3>;

// The three columns of each sort order.
constexpr Columns ByTitle = {{{TitleAt, 30}, {AuthorAt, 25}, {CategoryAt, 20}}};
constexpr Columns ByAuthor = {{{AuthorAt, 25}, {TitleAt, 30}, {CategoryAt, 20}}};
constexpr Columns ByCategory = {{{CategoryAt, 20}, {TitleAt, 30}, {AuthorAt, 30}}};

const Columns &columnsOf(qint16 sortOrder)
{
    switch (sortOrder) {
    case 2:
        return ByAuthor;
    case 3:
        return ByCategory;
    default:
        return ByTitle;
    }
}

constexpr char16_t Gap[] = u"  ";
constexpr int GapLength = 2;

// A BookSearch made ready for many records: the phrase in the form the comparison uses, and
// the characters of the 256 bytes in that form (case-folded when capitals do not count).
class Matcher
{
public:
    explicit Matcher(const BookSearch &search)
        : m_phrase(search.ignoreCase ? search.phrase.toCaseFolded() : search.phrase),
          m_length(search.includeComments ? BookRecord::Size : CommentsAt)
    {
        const auto &characters = rt::cp1252Characters();
        for (int b = 0; b < 256; ++b)
            m_table[size_t(b)] = search.ignoreCase ? QChar(characters[size_t(b)]).toCaseFolded().unicode()
                                                   : characters[size_t(b)];
    }

    bool matches(const char *record) const
    {
        const auto *text = reinterpret_cast<const unsigned char *>(record);
        const auto *phrase = reinterpret_cast<const char16_t *>(m_phrase.constData());
        const int n = int(m_phrase.size());
        for (int at = 0; at + n <= m_length; ++at) {
            int i = 0;
            while (i < n && m_table[text[at + i]] == phrase[i])
                ++i;
            if (i == n)
                return true;
        }
        return false;
    }

private:
    QString m_phrase;
    int m_length;
    std::array<char16_t, 256> m_table{};
};

} // namespace

QString formatLine(const char *record, qint16 sortOrder)
{
    const Columns &columns = columnsOf(sortOrder);
    const auto &characters = rt::cp1252Characters();
    const auto *bytes = reinterpret_cast<const unsigned char *>(record);
    QString line(columns[0].count + GapLength + columns[1].count + GapLength + columns[2].count,
                 Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(line.data());
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            out = std::copy(Gap, Gap + GapLength, out);
        for (int i = 0; i < columns[c].count; ++i)
            *out++ = characters[bytes[columns[c].at + i]];
    }
    return line;
}

QString formatLine(const BookRecord &book, qint16 sortOrder)
{
    char record[BookRecord::Size];
    book.toBytes(record);
    return formatLine(record, sortOrder);
}

bool BookSearch::matches(const BookRecord &book) const
{
    char record[BookRecord::Size];
    book.toBytes(record);
    return matches(record);
}

bool BookSearch::matches(const char *record) const
{
    return Matcher(*this).matches(record);
}

MaybeError buildListLines(DataStore &store, qint16 sortOrder, const BookSearch *match,
                          std::vector<ItemList::Line> &lines)
{
    lines.clear();
    std::optional<Matcher> matcher;
    if (match)
        matcher.emplace(*match);
    MaybeError err = store.ForEachRecord([&](int n, const char *record) {
        if (!matcher || matcher->matches(record))
            lines.push_back({formatLine(record, sortOrder), qint32(n)});
    });
    if (err)
        lines.clear();
    return err;
}

} // namespace shelvex
