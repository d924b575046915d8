#include "SameBooks.h"

#include "BookRows.h"

#include <QHashFunctions>

namespace shelvex::tool {

namespace {

constexpr int offsetOf(int field)
{
    int at = 0;
    for (int f = 0; f < field; ++f)
        at += BookRecord::Widths[size_t(f)];
    return at;
}

// A field of a stored record without the spaces that pad it.
QString fieldOf(const char *record, int field)
{
    QString text = rt::decodeCp1252(record + offsetOf(field), BookRecord::Widths[size_t(field)]);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text.truncate(end);
    return text;
}

// The ISBN's digits (an X too), where there are at least ten.
QString isbnKey(const QString &isbn)
{
    QString key;
    for (QChar c : isbn) {
        if (c.isDigit() || c == u'X' || c == u'x')
            key += c.toUpper();
    }
    return key.size() >= 10 ? key : QString();
}

QString nameKey(const QString &title, const QString &author)
{
    QString key;
    key.reserve(title.size() + author.size() + 1);
    for (QStringView part : {QStringView(title), QStringView(u"\x1f"), QStringView(author)}) {
        for (QChar c : part) {
            if (!c.isSpace())
                key += c;
        }
    }
    return std::move(key).toCaseFolded();
}

} // namespace

SameBooks::SameBooks(const char *records, qsizetype books) : m_records(records)
{
    for (QHash<size_t, qsizetype> &first : m_first)
        first.reserve(books);
    m_books.reserve(size_t(2 * books));
}

QString SameBooks::keyOf(Kind kind, const char *record)
{
    return kind == Isbn ? isbnKey(fieldOf(record, field::Isbn))
                        : nameKey(fieldOf(record, field::Title), fieldOf(record, field::Author));
}

SameBooks::Keys SameBooks::keysOf(const char *record)
{
    // Qt's seed for the process: a file cannot be made whose keys all collide.
    const size_t seed = QHashSeed::globalSeed();
    Keys keys;
    const QString isbn = keyOf(Isbn, record);
    keys.hasIsbn = !isbn.isEmpty();
    keys.isbn = keys.hasIsbn ? qHash(isbn, seed) : 0;
    keys.name = qHash(keyOf(Name, record), seed);
    return keys;
}

const SameBooks::Seen *SameBooks::match(Kind kind, size_t hash, const char *record) const
{
    const auto first = m_first[kind].constFind(hash);
    if (first == m_first[kind].cend())
        return nullptr;
    const QString mine = keyOf(kind, record);
    for (qsizetype b = *first; b >= 0; b = m_books[size_t(b)].next) {
        const Seen &seen = m_books[size_t(b)];
        if (keyOf(kind, m_records + seen.place * BookRecord::Size) == mine)
            return &seen;
    }
    return nullptr;
}

void SameBooks::remember(Kind kind, size_t hash, qsizetype place, qsizetype who)
{
    const qsizetype book = qsizetype(m_books.size());
    const auto first = m_first[kind].find(hash);
    m_books.push_back({place, who, first == m_first[kind].end() ? -1 : *first});
    if (first == m_first[kind].end())
        m_first[kind].insert(hash, book);
    else
        *first = book;
}

qsizetype SameBooks::find(const Keys &keys, const char *record, bool &byIsbn) const
{
    byIsbn = false;
    if (const Seen *same = keys.hasIsbn ? match(Isbn, keys.isbn, record) : nullptr) {
        byIsbn = true;
        return same->who;
    }
    const Seen *same = match(Name, keys.name, record);
    return same ? same->who : 0;
}

void SameBooks::add(const Keys &keys, qsizetype place, qsizetype who)
{
    const char *record = m_records + place * BookRecord::Size;
    if (keys.hasIsbn && !match(Isbn, keys.isbn, record))
        remember(Isbn, keys.isbn, place, who);
    if (!match(Name, keys.name, record))
        remember(Name, keys.name, place, who);
}

} // namespace shelvex::tool
