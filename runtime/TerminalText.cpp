/*
 * Makes text printable by replacing each control character with a visible escape, in one pass over
 * its UTF-16 units.
 */
#include "runtime/TerminalText.h"

#include <algorithm>

namespace rt {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString terminalText(const QString &text)
{
    // Ordinary text is returned as it came, without a rebuild.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            shown += c;
        else if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u == 0x1B)
            shown += QLatin1String("\\e");
        else
            shown += (u < 0x80 ? QLatin1String("\\x") : QLatin1String("\\u")) +
                     QString::number(uint(u), 16).toUpper().rightJustified(u < 0x80 ? 2 : 4, u'0');
    }
    return shown;
}

} // namespace rt
