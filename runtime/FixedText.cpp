#include "runtime/FixedText.h"

#include <algorithm>
#include <array>

namespace rt {

namespace {

// Bytes 0x80 to 0x9F, the only ones where Windows-1252 differs from Latin-1. The five it
// leaves undefined keep their own code point, so they come back as the same byte.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

constexpr std::array<char16_t, 256> makeDecodeTable()
{
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = char16_t(b);
    for (int i = 0; i < 32; ++i)
        table[0x80 + i] = HighControls[i];
    return table;
}

constexpr std::array<char16_t, 256> DecodeTable = makeDecodeTable();

// The highest character of the table: any above it, most of Unicode, has no byte.
constexpr char16_t HighestControl = [] {
    char16_t highest = 0;
    for (char16_t c : HighControls)
        highest = std::max(highest, c);
    return highest;
}();

// The byte for a character, or -1 when Windows-1252 has none.
int encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The rest of the table lies in four stretches; Greek, Cyrillic, CJK and the like in none.
    if ((c > 0x9F && c < 0x152) || (c > 0x192 && c < 0x2C6) || (c > 0x2DC && c < 0x2013) ||
        c > HighestControl)
        return -1;
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

const std::array<char16_t, 256> &cp1252Characters()
{
    return DecodeTable;
}

QString decodeCp1252(const char *bytes, int length)
{
    // ASCII, nearly every byte, is widened in one plain pass (a vector loop); only a text
    // holding a byte above it goes through the table.
    QString text(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    unsigned char high = 0;
    for (int i = 0; i < length; ++i) {
        out[i] = in[i];
        high |= in[i];
    }
    if (high & 0x80) {
        for (int i = 0; i < length; ++i)
            out[i] = DecodeTable[in[i]];
    }
    return text;
}

void encodeCp1252(QStringView text, char *out)
{
    // Nearly every character is ASCII or Latin-1 outside 0x80-0x9F, whose byte is the
    // character itself: one plain pass narrows them all (the compiler makes it a vector loop)
    // and notes whether any other is there; only then do the others go through the table.
    const char16_t *in = text.utf16();
    const qsizetype n = text.size();
    char16_t high = 0, controls = 0; // in 16-bit lanes, so that a vector step takes 8 or 16
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        out[i] = char(c);
        high |= c & 0xFF00;
        controls |= char16_t((c & 0xFFE0) == 0x80);
    }
    const bool others = high != 0 || controls != 0;
    if (!others)
        return;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] >= 0x80 && (in[i] < 0xA0 || in[i] > 0xFF)) {
            const int byte = encodeOne(in[i]);
            out[i] = byte < 0 ? '?' : char(byte);
        }
    }
}

bool cp1252CanEncode(QChar c)
{
    return encodeOne(c.unicode()) >= 0;
}

QString cp1252Filter(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (cp1252CanEncode(c))
            kept += c;
    }
    return kept;
}

QString trimSpaces(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace rt
