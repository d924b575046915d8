#pragma once

// How shelvex-tool speaks: its name, and the lines it writes to the terminal. Every command
// says its messages so. No widgets.

#include <QString>

#include <cstdio>

namespace shelvex::tool {

inline const QString Program = QStringLiteral("shelvex-tool");

// `text` as UTF-8 on `to`, as it is.
void print(std::FILE *to, const QString &text);
// "shelvex-tool: text" and a line end on `err`, the text's control characters escaped (it
// may quote a book, a user name, a lock file: rt::terminalText).
void say(std::FILE *err, const QString &text);
// "1 book", "2 books".
QString booksText(qsizetype n);

} // namespace shelvex::tool
