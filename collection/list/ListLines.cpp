#include "collection/list/ListLines.h"

#include "runtime/FixedText.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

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

// What each byte stands for in a search: its character, or when capitals do not count its
// case-folded one, and the byte that stands for the same (the first of those: É and é
// both as é). The same for every search, so built once for each way.
struct SearchBytes
{
    std::array<char16_t, 256> standsFor{};
    std::array<char, 256> as{};

    explicit SearchBytes(bool fold)
    {
        const auto &characters = rt::cp1252Characters();
        for (int b = 0; b < 256; ++b) {
            const QChar c(characters[size_t(b)]);
            standsFor[size_t(b)] = fold ? c.toCaseFolded().unicode() : c.unicode();
            const auto first = std::find(standsFor.begin(), standsFor.begin() + b, standsFor[size_t(b)]);
            as[size_t(b)] = char(first - standsFor.begin());
        }
    }
    static const SearchBytes &of(bool fold)
    {
        static const SearchBytes exact(false), folded(true);
        return fold ? folded : exact;
    }
};

// A BookSearch made ready for many records: the phrase in search bytes, looked for in the
// record's bytes (folded, when capitals do not count) with no character decoded. A phrase
// character that no byte stands for can match nothing.
class Matcher
{
public:
    explicit Matcher(const BookSearch &search)
        : m_bytes(SearchBytes::of(search.ignoreCase)), m_fold(search.ignoreCase),
          m_length(search.includeComments ? BookRecord::Size : CommentsAt)
    {
        const QString phrase = m_fold ? search.phrase.toCaseFolded() : search.phrase;
        for (QChar c : phrase) {
            const auto at = std::find(m_bytes.standsFor.begin(), m_bytes.standsFor.end(), c.unicode());
            if (at == m_bytes.standsFor.end()) {
                m_possible = false;
                break;
            }
            m_phrase += m_bytes.as[size_t(at - m_bytes.standsFor.begin())];
        }
    }

    bool matches(const char *record) const
    {
        if (!m_possible)
            return false;
        if (!m_fold)
            return std::string_view(record, size_t(m_length)).find(m_phrase) != std::string_view::npos;
        char folded[BookRecord::Size];
        for (int i = 0; i < m_length; ++i)
            folded[i] = m_bytes.as[uchar(record[i])];
        return std::string_view(folded, size_t(m_length)).find(m_phrase) != std::string_view::npos;
    }

private:
    const SearchBytes &m_bytes;
    bool m_fold;
    int m_length;
    std::string m_phrase; // in search bytes
    bool m_possible = true;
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
