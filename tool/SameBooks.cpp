#include "SameBooks.h"

#include "BookRows.h"

#include <QHashFunctions>

namespace shelvex::tool {

namespace {

constexpr int offsetOf(int field)
{
    // Fields lie end to end, so a field starts at the sum of the widths before it: field 0 at 0,
    // field 2 at Widths[0] + Widths[1].
    int at = 0;
    for (int f = 0; f < field; ++f)
        at += BookRecord::Widths[size_t(f)];
    return at;
}

// A field of a stored record as its bytes, without the spaces that pad it.
QByteArrayView fieldOf(const char *record, int field)
{
    QByteArrayView bytes(record + offsetOf(field), BookRecord::Widths[size_t(field)]);
    while (!bytes.isEmpty() && bytes.back() == ' ')
        bytes.chop(1);
    return bytes;
}

// The ISBN's digits (an X too), where there are at least ten; Windows-1252's only digits are
// ASCII's.
QString isbnKey(QByteArrayView isbn)
{
    char key[BookRecord::ISBNWidth];
    int n = 0;
    for (const char c : isbn) {
        if ((c >= '0' && c <= '9') || c == 'X' || c == 'x')
            key[n++] = c == 'x' ? 'X' : c;
    }
    // 0-441-17271-7 gives 0441172717; 978-0-441 has only seven digits and gives no key.
    return n >= 10 ? QString::fromLatin1(key, n) : QString();
}

// Title and Author without their white space, and ignoring case.
QString nameKey(QByteArrayView title, QByteArrayView author)
{
    const auto &characters = rt::cp1252Characters();
    QString key(title.size() + author.size() + 1, Qt::Uninitialized);
    QChar *out = key.data();
    auto copy = [&](QByteArrayView part) {
        for (const char byte : part) {
            const QChar c(characters[static_cast<unsigned char>(byte)]);
            if (!c.isSpace())
                *out++ = c;
        }
    };
    // The separator after the title keeps "AB" by "C" apart from "A" by "BC"; it is the extra
    // character in the key's size.
    copy(title);
    *out++ = QChar(u'\x1f');
    copy(author);
    key.truncate(out - key.constData());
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

const SameBooks::Seen *SameBooks::inChain(Kind kind, qsizetype head, const char *record) const
{
    if (head == 0)
        return nullptr;
    const QString mine = keyOf(kind, record);
    for (qsizetype b = head; b != 0; b = m_books[size_t(b - 1)].next) {
        const Seen &seen = m_books[size_t(b - 1)];
        if (keyOf(kind, m_records + seen.place * BookRecord::Size) == mine)
            return &seen;
    }
    return nullptr;
}

qsizetype SameBooks::see(const Keys &keys, const char *record, qsizetype place, qsizetype who, bool skipSame,
                         bool &byIsbn)
{
    // One look into each table: an empty chain is made where there is none, for the book to join.
    qsizetype *const heads[2] = {keys.hasIsbn ? &m_first[Isbn][keys.isbn] : nullptr,
                                 &m_first[Name][keys.name]};
    const Seen *const same[2] = {heads[Isbn] ? inChain(Isbn, *heads[Isbn], record) : nullptr,
                                 inChain(Name, *heads[Name], record)};
    byIsbn = same[Isbn] != nullptr;
    const qsizetype found = same[Isbn] ? same[Isbn]->who : same[Name] ? same[Name]->who : 0;
    if (found != 0 && skipSame)
        return found;
    for (int kind : {Isbn, Name}) {
        if (heads[kind] && !same[kind]) {
            m_books.push_back({place, who, *heads[kind]});
            *heads[kind] = qsizetype(m_books.size());
        }
    }
    return found;
}

} // namespace shelvex::tool
