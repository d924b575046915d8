#pragma once

// The order of the item list: the user's language's collation, capitals ignored, over the
// 256 characters a record can hold (Windows-1252), ranked once into weight tables so that
// sorting 32,000 lines costs about what a case-folded sort does. No widget code here.

#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace shelvex {

// Two levels of the collation, as the language's collator compares: first the letters
// (primary: a = á = A), and only where those are equal the accents (secondary: a < á).
// Capitals count at neither. Characters the collator ignores (control characters, the
// soft hyphen) are skipped. A letter that the collator writes out as two (Æ as AE, ß as ss,
// ™ as TM) weighs as those two; one it writes out as three (¼, …) ranks as a letter of its
// own. Characters no record can hold rank after all others.
class Collation
{
public:
    explicit Collation(const QLocale &locale);
    // The system's collation, built once; English where the system's is C or POSIX, whose
    // collation is the order of the character codes.
    static const Collation &forSystem();
    // The locale whose collation the system asks for (LC_ALL, LC_COLLATE, else the system
    // locale).
    static QLocale systemLocale();
    QLocale locale() const { return m_locale; }

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(QStringView a, QStringView b) const;
    // The indexes of `texts` in sorted order, equal texts in their given order; each
    // text's key is computed once.
    std::vector<int> order(const std::vector<QStringView> &texts) const;

    // The weights of a character, for code that builds the same keys itself: the letter's
    // (0: ignored) and, for a letter written out as two, the second one's (else 0); the
    // accent's likewise, which count only where the letters are equal.
    quint8 primary(QChar c) const { return m_primary[c.unicode()]; }
    quint8 secondPrimary(QChar c) const { return m_primary2[c.unicode()]; }
    quint8 secondary(QChar c) const { return m_secondary[c.unicode()]; }
    quint8 secondSecondary(QChar c) const { return m_secondary2[c.unicode()]; }

private:
    int compareSecondary(QStringView a, QStringView b) const;

    QLocale m_locale;
    // Indexed by UTF-16 code unit: a lookup per character, no conversion to the byte first.
    std::vector<quint8> m_primary;
    std::vector<quint8> m_primary2; // 0 but for a letter written out as two
    std::vector<quint8> m_secondary;
    std::vector<quint8> m_secondary2;
};

} // namespace shelvex
