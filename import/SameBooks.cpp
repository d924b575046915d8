#include "import/SameBooks.h"

#include "import/BookRows.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>

namespace shelvex::tool {

namespace {

constexpr int offsetOf(int field)
{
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

// What a key holds of each of Windows-1252's characters: nothing of white space, else the
// character case folded. Qt folds a text a character at a time, each into one, so a key made
// of these is its text folded whole.
struct KeyCharacter
{
    bool kept;
    char16_t folded;
};
const std::array<KeyCharacter, 256> &keyCharacters()
{
    static const std::array<KeyCharacter, 256> table = [] {
        std::array<KeyCharacter, 256> t;
        const auto &characters = rt::cp1252Characters();
        for (size_t b = 0; b < t.size(); ++b) {
            const QChar c(characters[b]);
            t[b] = {!c.isSpace(), QString(c).toCaseFolded().front().unicode()};
        }
        return t;
    }();
    return table;
}

} // namespace

// A key's text, made on the stack: an import makes two for every book it sees.
class SameBooks::Key
{
public:
    QStringView text() const { return QStringView(m_text, m_size); }
    bool operator==(const Key &other) const { return text() == other.text(); }

    // The ISBN's digits (an X too), where there are at least ten; Windows-1252's only digits
    // are ASCII's.
    static Key isbn(QByteArrayView isbn)
    {
        Key key;
        for (const char c : isbn) {
            if ((c >= '0' && c <= '9') || c == 'X' || c == 'x')
                key.m_text[key.m_size++] = c == 'x' ? u'X' : char16_t(c);
        }
        if (key.m_size < 10)
            key.m_size = 0;
        return key;
    }
    // Title and Author without their white space, and ignoring case.
    static Key name(QByteArrayView title, QByteArrayView author)
    {
        Key key;
        key.appendFolded(title);
        key.m_text[key.m_size++] = u'\x1f';
        key.appendFolded(author);
        return key;
    }

private:
    void appendFolded(QByteArrayView part)
    {
        const auto &characters = keyCharacters();
        for (const char byte : part) {
            const KeyCharacter &c = characters[static_cast<unsigned char>(byte)];
            if (c.kept)
                m_text[m_size++] = c.folded;
        }
    }

    char16_t m_text[BookRecord::TitleWidth + 1 + BookRecord::AuthorWidth];
    qsizetype m_size = 0;
};

SameBooks::SameBooks(const char *records, qsizetype books) : m_records(records)
{
    for (Heads &first : m_first)
        first.reserve(books);
    m_books.reserve(size_t(2 * books));
}

SameBooks::Key SameBooks::keyOf(Kind kind, const char *record)
{
    return kind == Isbn ? Key::isbn(fieldOf(record, field::Isbn))
                        : Key::name(fieldOf(record, field::Title), fieldOf(record, field::Author));
}

SameBooks::Keys SameBooks::keysOf(const char *record)
{
    // Qt's seed for the process: a file cannot be made whose keys all collide.
    const size_t seed = QHashSeed::globalSeed();
    Keys keys;
    const Key isbn = keyOf(Isbn, record);
    keys.hasIsbn = !isbn.text().isEmpty();
    keys.isbn = keys.hasIsbn ? qHash(isbn.text(), seed) : 0;
    keys.name = qHash(keyOf(Name, record).text(), seed);
    return keys;
}

const SameBooks::Seen *SameBooks::inChain(Kind kind, qsizetype head, const char *record) const
{
    if (head == 0)
        return nullptr;
    const Key mine = keyOf(kind, record);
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
    const size_t hashes[2] = {keys.isbn, keys.name};
    const bool has[2] = {keys.hasIsbn, true};
    const Seen *same[2] = {nullptr, nullptr};
    size_t slotOf[2] = {0, 0};
    for (int kind : {Isbn, Name}) {
        if (has[kind]) {
            slotOf[kind] = m_first[kind].find(hashes[kind]);
            same[kind] = inChain(Kind(kind), m_first[kind].headAt(slotOf[kind]), record);
        }
    }
    byIsbn = same[Isbn] != nullptr;
    const qsizetype found = same[Isbn] ? same[Isbn]->who : same[Name] ? same[Name]->who : 0;
    if (found != 0 && skipSame)
        return found;
    for (int kind : {Isbn, Name}) {
        if (has[kind] && !same[kind]) {
            m_books.push_back({place, who, m_first[kind].headAt(slotOf[kind])});
            m_first[kind].setAt(slotOf[kind], hashes[kind], qsizetype(m_books.size()));
        }
    }
    return found;
}

void SameBooks::Heads::reserve(qsizetype count)
{
    size_t room = 16; // a power of two, for the mask
    while (room < 2 * size_t(std::max<qsizetype>(count, 1)))
        room *= 2;
    if (room <= m_slots.size())
        return;
    std::vector<Slot> old(room);
    old.swap(m_slots);
    m_used = 0;
    for (const Slot &slot : old) {
        if (slot.head != 0)
            setAt(find(slot.hash), slot.hash, slot.head);
    }
}

size_t SameBooks::Heads::find(size_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].head != 0 && m_slots[at].hash != hash)
        at = (at + 1) & mask;
    return at;
}

void SameBooks::Heads::setAt(size_t at, size_t hash, qsizetype head)
{
    Slot &slot = m_slots[at];
    if (slot.head == 0) {
        slot.hash = hash;
        if (2 * ++m_used > m_slots.size()) {
            slot.head = head;
            reserve(qsizetype(m_slots.size()));
            return;
        }
    }
    slot.head = head;
}

} // namespace shelvex::tool
