#pragma once

// Text from files others may write (a book, a user name, a lock file, the settings file) as a
// terminal may be given it: its control characters shown as escapes, so that none of them
// moves the cursor, clears a line, rings the bell or starts a sequence the terminal obeys.

#include <QString>

namespace rt {

// `text` with each control character (C0, DEL and C1) written as an escape: "\t", "\n", "\r",
// "\e" for ESC, "\x07" for the others below U+0080, "\u009B" for those from U+0080 on. Every
// other character is kept as it is.
QString terminalText(const QString &text);

} // namespace rt
