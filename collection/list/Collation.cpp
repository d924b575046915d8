#include "Collation.h"

#include "FixedText.h"

#include <QCollator>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace shelvex {

namespace {

constexpr int CodeUnits = 0x10000;
constexpr quint8 Foreign = 255; // a character no record holds: after every other

QLocale collatingLocale(const QLocale &locale)
{
    // The C locale's collator compares character codes ("Zola" before "Émile"): English
    // stands in as a language-neutral order.
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

template <typename Weight> int compareWeights(QStringView a, QStringView b, Weight weight)
{
    qsizetype i = 0, j = 0;
    for (;;) {
        quint8 wa = 0, wb = 0;
        while (i < a.size() && (wa = weight(a[i])) == 0)
            ++i;
        while (j < b.size() && (wb = weight(b[j])) == 0)
            ++j;
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (wa == 0)
            return 0; // both at their end
        ++i;
        ++j;
    }
}

} // namespace

Collation::Collation(const QLocale &locale)
    : m_locale(collatingLocale(locale)), m_primary(CodeUnits, Foreign), m_secondary(CodeUnits, 0)
{
    QCollator collator(m_locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto &characters = rt::cp1252Characters();

    // Ignored characters add nothing to a text. (QCollator sorts any text after the empty
    // one, so the test is made beside an "a".)
    const QString a = QStringLiteral("a");
    std::vector<QChar> ranked;
    for (char16_t c : characters) {
        if (collator.compare(a + QChar(c), a) == 0) {
            m_primary[c] = 0;
            m_secondary[c] = 0;
        } else {
            ranked.push_back(QChar(c));
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&collator](QChar x, QChar y) { return collator.compare(QString(x), QString(y)) < 0; });

    // Neighbours in that order share a letter when the first followed by a space still
    // sorts after the second: only an accent told them apart. They share both weights when
    // the collator finds them equal (capitals ignored).
    int primary = 0, secondary = 0;
    for (size_t k = 0; k < ranked.size(); ++k) {
        const QChar c = ranked[k];
        if (k == 0) {
            primary = secondary = 1;
        } else {
            const QChar before = ranked[k - 1];
            if (collator.compare(QString(before) + QLatin1Char(' '), QString(c)) < 0) {
                ++primary;
                secondary = 1;
            } else if (collator.compare(QString(before), QString(c)) != 0) {
                ++secondary;
            }
        }
        // Some 220 letters and signs are ranked (the control characters are ignored), far
        // below Foreign; the cap only keeps a strange collator from wrapping around.
        m_primary[c.unicode()] = quint8(std::min<int>(primary, Foreign - 1));
        m_secondary[c.unicode()] = quint8(secondary);
    }
}

QLocale Collation::systemLocale()
{
    // Sorting is the collation category's business: LC_ALL, else LC_COLLATE, else the
    // system locale (LC_MESSAGES, LANG), as other programs on the system sort.
    for (const char *category : {"LC_ALL", "LC_COLLATE"}) {
        if (const QString name = qEnvironmentVariable(category); !name.isEmpty())
            return QLocale(name);
    }
    return QLocale::system();
}

const Collation &Collation::forSystem()
{
    static const Collation collation(systemLocale());
    return collation;
}

int Collation::compareSecondary(QStringView a, QStringView b) const
{
    // Only called where the letters are equal, so both skip the same ignored characters.
    return compareWeights(
        a, b, [this](QChar c) { return m_primary[c.unicode()] ? m_secondary[c.unicode()] : quint8(0); });
}

int Collation::compare(QStringView a, QStringView b) const
{
    if (const int p = compareWeights(a, b, [this](QChar c) { return m_primary[c.unicode()]; }))
        return p;
    return compareSecondary(a, b);
}

std::vector<int> Collation::order(const std::vector<QStringView> &texts) const
{
    // The letters' keys side by side in one block, zero-padded to one width, so that most
    // comparisons are one memcmp; accents and the given order only break their ties.
    qsizetype width = 0;
    for (QStringView t : texts)
        width = std::max(width, t.size());
    std::vector<quint8> keys(texts.size() * size_t(width), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        quint8 *key = keys.data() + i * size_t(width);
        for (QChar c : texts[i]) {
            if (const quint8 w = m_primary[c.unicode()])
                *key++ = w;
        }
    }
    std::vector<int> indexes(texts.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    std::sort(indexes.begin(), indexes.end(), [&](int x, int y) {
        if (const int p = width == 0 ? 0
                                     : std::memcmp(keys.data() + size_t(x) * size_t(width),
                                                   keys.data() + size_t(y) * size_t(width), size_t(width)))
            return p < 0;
        if (const int s = compareSecondary(texts[size_t(x)], texts[size_t(y)]))
            return s < 0;
        return x < y;
    });
    return indexes;
}

} // namespace shelvex
