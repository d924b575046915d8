#pragma once

#include <QString>

#include <algorithm>
#include <array>

namespace rt {

// A fixed-length text field: storing pads with spaces on the right and cuts at the width,
// as the old fixed-length strings did. Reading gives all N characters.
template <int N> class FixedText
{
public:
    static constexpr int Width = N;
    FixedText() : m_text(spaces()) {}
    FixedText(const QString &text) : m_text(padded(text)) {} // NOLINT: assignment is the point
    FixedText &operator=(const QString &text)
    {
        m_text = padded(text);
        return *this;
    }
    // The field of N bytes of the data file's code page (decodeCp1252); one of spaces, an empty
    // field's, takes no allocation.
    static FixedText fromCp1252(const char *bytes);
    const QString &text() const { return m_text; }
    operator const QString &() const { return m_text; } // NOLINT
    bool operator==(const FixedText &other) const = default;

private:
    // An empty field shares one text of spaces; a text of the width is shared as it is; any
    // other takes one allocation, filled in place: a collection holds tens of thousands.
    static const QString &spaces()
    {
        static const QString all(N, u' ');
        return all;
    }
    static QString padded(const QString &text)
    {
        if (text.size() == N)
            return text;
        if (text.isEmpty())
            return spaces();
        QString out(N, Qt::Uninitialized);
        const qsizetype kept = std::min<qsizetype>(text.size(), N);
        char16_t *to = reinterpret_cast<char16_t *>(out.data());
        std::copy_n(reinterpret_cast<const char16_t *>(text.constData()), kept, to);
        std::fill(to + kept, to + N, u' ');
        return out;
    }

    QString m_text;
};

// The data file's code page, Windows-1252, as a table over all 256 bytes both ways: the
// five bytes it leaves undefined map to U+0081, U+008D, U+008F, U+0090 and U+009D, so any
// byte read is written back unchanged.
QString decodeCp1252(const char *bytes, int length);
// The character of each byte: the table the decoding uses, for code that decodes in bulk.
const std::array<char16_t, 256> &cp1252Characters();
// Writes exactly text.size() bytes. Characters the table cannot hold are refused where they
// are entered (cp1252CanEncode), so none should reach here; if one does it is written as '?'.
void encodeCp1252(QStringView text, char *out);
bool cp1252CanEncode(QChar c);
// The text with every character the table cannot hold removed.
QString cp1252Filter(const QString &text);

// The old Trim: spaces only, at both ends (tabs and line breaks stay).
QString trimSpaces(const QString &text);

template <int N> FixedText<N> FixedText<N>::fromCp1252(const char *bytes)
{
    FixedText field;
    if (!std::all_of(bytes, bytes + N, [](char b) { return b == ' '; }))
        field.m_text = decodeCp1252(bytes, N);
    return field;
}

} // namespace rt
