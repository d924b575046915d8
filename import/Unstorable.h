#pragma once

// Characters Windows-1252 cannot hold, made storable when the user asks: transliterated
// through ICU (Cyrillic as BGN/PCGN spells Russian, other scripts through Any-Latin, then
// Latin-ASCII over a word that still needs it) or replaced by "?".

#include <QString>

namespace shelvex::tool {

enum class Unstorable { Refuse, Transliterate, Replace };

// Whether every character of `text` has a Windows-1252 byte.
bool allStorable(QStringView text);

// `text` with each character Windows-1252 cannot hold made storable, or replaced by "?" (one a
// character). Transliterated, each word holding such a character is written in Latin letters
// whole ("Фёдор" is "Fëdor", "Чехов" "Chekhov", "Οδύσσεια" "Odýsseia"), and where the word
// then still holds a letter Windows-1252 lacks, in ASCII whole ("Dvořák" is "Dvorak", while
// "Brontë" stays); what ICU cannot make storable becomes "?". Everything else stays as it is:
// é, Š and Œ are Windows-1252's own.
// Safe to call from several threads at once.
QString storable(const QString &text, Unstorable how);

} // namespace shelvex::tool
