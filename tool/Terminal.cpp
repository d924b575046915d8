/*
 * Messages pass from say to print, which encodes and writes them; booksText only builds wording.
 */
#include "tool/Terminal.h"

#include "runtime/TerminalText.h"

#include <QByteArray>
#include <QStringBuilder>

namespace shelvex::tool {

void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Written by size, so a NUL in the text does not end it.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

void say(std::FILE *err, const QString &text)
{
    print(err, Program % QLatin1String(": ") % rt::terminalText(text) % QLatin1Char('\n'));
}

QString booksText(qsizetype n)
{
    // Zero takes the plural: "0 books".
    return n == 1 ? QStringLiteral("1 book") : QStringLiteral("%1 books").arg(n);
}

} // namespace shelvex::tool
