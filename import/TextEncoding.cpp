/*
 * Turns the raw bytes of an import into UTF-8 without a byte order mark, or into a message naming
 * the line that stops it. toUtf8 picks one path by the encoding asked for: Windows-1252 and marked
 * UTF-16 go through a QString, while the rest is checked as UTF-8 in place. One scanner, badIn,
 * judges UTF-8 for every path: whole for a strict check, split across cores, or from stretch to
 * stretch where faults are stepped over. The functions share no state beyond the constant marks.
 */
#include "import/TextEncoding.h"

#include "import/Parallel.h"
#include "runtime/FixedText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace shelvex::tool {

namespace {

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray Utf16LeMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray Utf16BeMark = QByteArrayLiteral("\xFE\xFF");

int lineAt(const QByteArray &bytes, qsizetype offset)
{
    return int(bytes.left(offset).count('\n')) + 1;
}

// UTF-16 as text; `bad` is where an unpaired surrogate or an odd last byte lies, or -1.
QString fromUtf16(const QByteArray &bytes, bool littleEndian, qsizetype &bad)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        text[i / 2] = QChar(char16_t(littleEndian ? (b << 8 | a) : (a << 8 | b)));
    }
    // An odd last byte is placed just past the text, so the caller counts every line before it; an
    // unpaired surrogate found below lies earlier and takes its place.
    bad = bytes.size() % 2 != 0 ? text.size() : -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            bad = i;
            break;
        }
    }
    return text;
}

// Where the first character that starts in [from, to) and is not UTF-8 lies, or -1. `from`
// starts a character; one may end past `to`, within the n bytes.
qsizetype badIn(const unsigned char *p, qsizetype from, qsizetype to, qsizetype n)
{
    for (qsizetype i = from; i < to;) {
        // ASCII eight bytes at a time: a large file is mostly ASCII.
        quint64 eight;
        // The mask tests the top bit of all eight bytes, so byte order does not matter. The step
        // may run past `to`, harmlessly, as it passes only ASCII.
        if (i + 8 <= n && (std::memcpy(&eight, p + i, 8), (eight & 0x8080808080808080ULL) == 0)) {
            i += 8;
            continue;
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        char32_t least;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            least = 0x10000;
        } else {
            return i;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three bytes
        // more. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t u = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return i;
            u = u << 6 | (p[i + k] & 0x3F);
        }
        // Well-formed bytes can still be refused: E0 80 80 is an overlong 0, ED A0 80 the
        // surrogate 0xD800, and F4 90 80 80 is 0x110000.
        if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
            return i;
        i += more + 1;
    }
    return -1;
}

// firstBadUtf8 of a large file on every core, in parts across them. A part starts at the first byte
// that starts a character (none of UTF-8's continuation bytes), so that each finds what the
// whole scan would: the first fault of the first part that has one.
qsizetype firstBadUtf8OnEveryCore(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    // At most one part for each full MiB and one more, so a file under 1 MiB is scanned as a
    // single part.
    const size_t parts = std::min(partsAcrossCores(), size_t(n >> 20) + 1);
    std::vector<qsizetype> starts(parts + 1, n);
    for (size_t k = 0; k < parts; ++k) {
        qsizetype s = n * qsizetype(k) / qsizetype(parts);
        // Continuation bytes skipped here fall to the part before, whose end is this start. The
        // first part skips none, or a stray one opening the file would go unseen.
        while (s < n && (p[s] & 0xC0) == 0x80 && k > 0)
            ++s;
        starts[k] = s;
    }
    std::vector<qsizetype> bad(parts, -1);
    inParallel(parts, [&](size_t k) { bad[k] = badIn(p, starts[k], starts[k + 1], n); });
    const auto first = std::find_if(bad.cbegin(), bad.cend(), [](qsizetype b) { return b >= 0; });
    return first == bad.cend() ? -1 : *first;
}

} // namespace

qsizetype firstBadUtf8(const QByteArray &bytes)
{
    return badIn(reinterpret_cast<const unsigned char *>(bytes.constData()), 0, bytes.size(), bytes.size());
}

bool markedUtf16(const QByteArray &bytes)
{
    return bytes.startsWith(Utf16LeMark) || bytes.startsWith(Utf16BeMark);
}

// Goes from one valid stretch to the next; a single valid character beyond ASCII settles it as
// Mixed. Pure ASCII or empty input gives Windows1252.
Encoding encodingThatReads(const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const qsizetype bad =
            firstBadUtf8(QByteArray::fromRawData(bytes.constData() + at, bytes.size() - at));
        const qsizetype end = bad < 0 ? bytes.size() : at + bad;
        for (qsizetype i = at; i < end; ++i)
            if (static_cast<unsigned char>(bytes[i]) >= 0x80)
                return Encoding::Mixed;
        if (bad < 0)
            break;
        // Stops on the bad byte itself; the loop's ++at then steps over it.
        at = end;
    }
    return Encoding::Windows1252;
}

std::optional<QString> toUtf8(const QByteArray &bytes, Encoding encoding, QByteArray &utf8,
                              std::vector<StrayByte> *strays)
{
    if (encoding == Encoding::Windows1252) {
        utf8 = rt::decodeCp1252(bytes.constData(), int(bytes.size())).toUtf8();
        return {};
    }
    if (encoding == Encoding::Auto && markedUtf16(bytes)) {
        qsizetype bad = -1;
        const QString text = fromUtf16(bytes.mid(2), bytes.startsWith(Utf16LeMark), bad);
        if (bad >= 0)
            return QStringLiteral(
                       "line %1 is not UTF-16, though the file starts with UTF-16's byte order mark")
                .arg(text.left(bad).count(u'\n') + 1);
        utf8 = text.toUtf8();
        return {};
    }
    // The mark holds no newline, so lines counted without it are still the file's.
    utf8 = bytes.startsWith(Utf8Mark) ? bytes.mid(Utf8Mark.size()) : bytes;
    if (encoding == Encoding::Mixed) {
        QByteArray mixed;
        int line = 1;
        for (qsizetype at = 0; at < utf8.size();) {
            qsizetype bad = firstBadUtf8(QByteArray::fromRawData(utf8.constData() + at, utf8.size() - at));
            const QByteArray good = utf8.mid(at, bad < 0 ? utf8.size() - at : bad);
            mixed += good;
            line += int(good.count('\n'));
            if (bad < 0)
                break;
            const QString character = rt::decodeCp1252(utf8.constData() + at + bad, 1);
            mixed += character.toUtf8();
            if (strays)
                strays->push_back({line, static_cast<unsigned char>(utf8[at + bad]), character});
            at += bad + 1;
        }
        utf8 = mixed;
        return {};
    }
    // `utf8` is already filled here, even if an error follows, so the result must be checked
    // before it is used.
    const qsizetype bad = firstBadUtf8OnEveryCore(utf8);
    if (bad >= 0)
        return QStringLiteral(
                   "line %1 is not UTF-8 (byte 0x%2); if it is a Windows-1252 file, add "
                   "--encoding windows-1252 (or, where only a few bytes are not UTF-8, --encoding mixed)")
            .arg(lineAt(utf8, bad))
            .arg(
                QString::number(static_cast<unsigned char>(utf8[bad]), 16).toUpper().rightJustified(2, u'0'));
    return {};
}

} // namespace shelvex::tool
