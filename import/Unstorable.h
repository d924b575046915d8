#pragma once

// Characters Windows-1252 cannot hold, made storable when the user asks: transliterated
// through ICU (Any-Latin, then Latin-ASCII, only where needed) or replaced by "?".

#include <QString>

namespace shelvex::tool {

enum class Unstorable { Refuse, Transliterate, Replace };

// Whether every character of `text` has a Windows-1252 byte.
bool allStorable(QStringView text);

// `text` with each run of characters Windows-1252 cannot hold transliterated (what ICU cannot
// make storable becomes "?") or replaced, one "?" a character. Everything else stays as it is:
// é, Š and Œ are Windows-1252's own.
// Safe to call from several threads at once.
QString storable(const QString &text, Unstorable how);

} // namespace shelvex::tool
