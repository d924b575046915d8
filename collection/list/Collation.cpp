#include "collection/list/Collation.h"

#include "runtime/FixedText.h"

#include <QCollator>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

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

// A text's weights one after another: a character gives none (ignored), one, or two (a
// letter the collator expands, Æ as A E).
struct Weights
{
    quint8 first = 0;
    quint8 second = 0;
};

template <typename Of> class WeightStream
{
public:
    WeightStream(QStringView text, const Of &of) : m_text(text), m_of(of) {}
    // The next weight; 0 at the end.
    quint8 next()
    {
        if (const quint8 w = m_pending) {
            m_pending = 0;
            return w;
        }
        while (m_at < m_text.size()) {
            const Weights w = m_of(m_text[m_at++]);
            if (w.first) {
                m_pending = w.second;
                return w.first;
            }
        }
        return 0;
    }

private:
    QStringView m_text;
    const Of &m_of;
    qsizetype m_at = 0;
    quint8 m_pending = 0;
};

template <typename Of> int compareWeights(QStringView a, QStringView b, const Of &of)
{
    WeightStream<Of> sa(a, of), sb(b, of);
    for (;;) {
        const quint8 wa = sa.next(), wb = sb.next();
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (wa == 0)
            return 0; // both at their end
    }
}

} // namespace

Collation::Collation(const QLocale &locale)
    : m_locale(collatingLocale(locale)), m_primary(CodeUnits, Foreign), m_primary2(CodeUnits, 0),
      m_secondary(CodeUnits, 0), m_secondary2(CodeUnits, 0)
{
    QCollator collator(m_locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto &characters = rt::cp1252Characters();
    auto before = [&collator](const QString &x, const QString &y) { return collator.compare(x, y) < 0; };
    // Equal letters, accents aside: followed by a space, each still sorts after the other.
    const QString space = QStringLiteral(" ");
    auto sameLetters = [&](const QString &x, const QString &y) {
        return !before(x + space, y) && !before(y + space, x);
    };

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
                     [&before](QChar x, QChar y) { return before(QString(x), QString(y)); });

    // Neighbours in that order share a letter when only an accent tells them apart, and
    // share both weights when the collator finds them equal (capitals ignored).
    struct Letter
    {
        size_t from, to; // in ranked
    };
    std::vector<Letter> letters;
    int secondary = 0;
    for (size_t k = 0; k < ranked.size(); ++k) {
        const QChar c = ranked[k];
        if (k == 0 || !sameLetters(QString(ranked[k - 1]), QString(c))) {
            letters.push_back({k, k + 1});
            secondary = 1;
        } else {
            letters.back().to = k + 1;
            if (collator.compare(QString(ranked[k - 1]), QString(c)) != 0)
                ++secondary;
        }
        // Some 220 letters and signs are ranked (the control characters are ignored), far
        // below Foreign; the cap only keeps a strange collator from wrapping around.
        m_primary[c.unicode()] = quint8(std::min<size_t>(letters.size(), Foreign - 1));
        m_secondary[c.unicode()] = quint8(secondary);
    }

    // A letter the collator writes out as two (Æ as A E, ß as s s) sorts just after the
    // first of the two, the last plain letter before it: the second is found among the
    // letters by halving. One that is no such pair stays a letter of its own.
    auto first = [&](size_t letter) { return ranked[letters[letter].from]; };
    size_t plain = 0;
    for (size_t l = 1; l < letters.size(); ++l) {
        const QString written = QString(first(l)), x = QString(first(plain));
        std::optional<QChar> y;
        for (size_t lo = 0, hi = letters.size(); lo < hi && !y;) {
            const size_t mid = (lo + hi) / 2;
            const QString pair = x + first(mid);
            if (sameLetters(pair, written))
                y = first(mid);
            else if (before(pair, written))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (!y) {
            plain = l;
            continue;
        }
        const QString pair = x + *y;
        for (size_t k = letters[l].from; k < letters[l].to; ++k) {
            const char16_t e = ranked[k].unicode();
            m_primary[e] = m_primary[x.at(0).unicode()];
            m_primary2[e] = m_primary[y->unicode()];
            // As the pair written out, or (Æ beside AE) after every accented form of it.
            const bool asWrittenOut = collator.compare(QString(ranked[k]), pair) == 0;
            m_secondary[e] = asWrittenOut ? m_secondary[x.at(0).unicode()] : Foreign;
            m_secondary2[e] = m_secondary[y->unicode()];
        }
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
    auto of = [this](QChar c) {
        const char16_t u = c.unicode();
        return m_primary[u] ? Weights{m_secondary[u], m_secondary2[u]} : Weights{};
    };
    return compareWeights(a, b, of);
}

int Collation::compare(QStringView a, QStringView b) const
{
    auto of = [this](QChar c) { return Weights{m_primary[c.unicode()], m_primary2[c.unicode()]}; };
    if (const int p = compareWeights(a, b, of))
        return p;
    return compareSecondary(a, b);
}

std::vector<int> Collation::order(const std::vector<QStringView> &texts) const
{
    // The letters' keys side by side in one block, zero-padded to one width, so that most
    // comparisons are one memcmp; accents and the given order only break their ties.
    auto keyLength = [this](QStringView t) {
        qsizetype n = 0;
        for (QChar c : t)
            n += (m_primary[c.unicode()] != 0) + (m_primary2[c.unicode()] != 0);
        return n;
    };
    qsizetype width = 0;
    for (QStringView t : texts)
        width = std::max(width, keyLength(t));
    std::vector<quint8> keys(texts.size() * size_t(width), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        quint8 *key = keys.data() + i * size_t(width);
        for (QChar c : texts[i]) {
            if (const quint8 w = m_primary[c.unicode()]) {
                *key++ = w;
                if (const quint8 w2 = m_primary2[c.unicode()])
                    *key++ = w2;
            }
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
