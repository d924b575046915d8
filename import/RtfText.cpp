#include "import/RtfText.h"

#include "runtime/FixedText.h"

#include <QStringList>

#include <vector>

namespace shelvex::tool {

namespace {

// The groups whose text is no part of what a reader sees: the document's tables, its
// information, pictures, and every destination marked \* that a reader may skip.
bool hiddenGroup(QStringView word)
{
    static const char *const hidden[] = {
        "fonttbl",   "colortbl",  "stylesheet", "info",      "pict",
        "object",    "header",    "footer",     "listtable", "listoverridetable",
        "themedata", "datastore", "generator",  "xmlnstbl",  "rsidtbl"};
    for (const char *h : hidden) {
        if (word == QLatin1String(h))
            return true;
    }
    return false;
}

} // namespace

QString textOfRtf(QStringView rtf)
{
    const QStringView start = rtf.trimmed();
    if (!start.startsWith(QLatin1String("{\\rtf")))
        return rtf.toString();
    QString text;
    // A group's state, innermost last: whether its text is hidden, and how many characters
    // follow a \u as its stand-in for readers without Unicode (\ucN; 1 unless said).
    struct Group
    {
        bool hidden = false;
        int standIn = 1;
    };
    std::vector<Group> groups{Group()};
    int skip = 0; // stand-in characters still to leave out
    for (qsizetype i = 0; i < start.size(); ++i) {
        const QChar c = start[i];
        if (c == u'{') {
            groups.push_back(groups.back());
            // "{\*\destination ...}": a part a reader that does not know it leaves out.
            if (start.mid(i + 1).startsWith(QLatin1String("\\*")))
                groups.back().hidden = true;
            continue;
        }
        if (c == u'}') {
            if (groups.size() > 1)
                groups.pop_back();
            skip = 0;
            continue;
        }
        if (c == u'\r' || c == u'\n')
            continue; // line ends in RTF's text are no part of it
        Group &group = groups.back();
        if (c != u'\\') {
            if (skip > 0)
                --skip;
            else if (!group.hidden)
                text += c;
            continue;
        }
        // A control word (\par, \u8364, \fs24 ...), or a symbol (\', \\, \{, \~ ...).
        if (i + 1 >= start.size())
            break;
        const QChar next = start[i + 1];
        if (!next.isLetter()) {
            i += 1;
            QString symbol;
            if (next == u'\'' && i + 2 < start.size()) {
                bool ok = false;
                const uint byte = start.mid(i + 1, 2).toUInt(&ok, 16);
                i += 2;
                if (ok) {
                    const char b = char(byte);
                    symbol = rt::decodeCp1252(&b, 1);
                }
            } else if (next == u'\\' || next == u'{' || next == u'}') {
                symbol = next;
            } else if (next == u'~') {
                symbol = QChar(0xA0);
            } else if (next == u'\n' || next == u'\r') {
                symbol = QStringLiteral("\n"); // a backslash before a line end is \par
            }
            if (skip > 0)
                --skip;
            else if (!group.hidden)
                text += symbol;
            continue;
        }
        qsizetype end = i + 1;
        while (end < start.size() && start[end].isLetter())
            ++end;
        const QStringView word = start.sliced(i + 1, end - i - 1);
        qsizetype numberEnd = end;
        if (numberEnd < start.size() && start[numberEnd] == u'-')
            ++numberEnd;
        while (numberEnd < start.size() && start[numberEnd].isDigit())
            ++numberEnd;
        const QStringView digits = start.sliced(end, numberEnd - end);
        const bool hasNumber = !digits.isEmpty() && digits != QLatin1String("-");
        const int number = hasNumber ? digits.toInt() : 0;
        // One space after a control word belongs to it.
        i = numberEnd < start.size() && start[numberEnd] == u' ' ? numberEnd : numberEnd - 1;
        if (hiddenGroup(word)) {
            group.hidden = true;
        } else if (word == QLatin1String("uc")) {
            group.standIn = number;
        } else if (word == QLatin1String("u") && hasNumber) {
            if (!group.hidden) {
                const char32_t u = char32_t(number < 0 ? number + 65536 : number);
                text += QString::fromUcs4(&u, 1);
            }
            skip = group.standIn;
        } else if (!group.hidden && (word == QLatin1String("par") || word == QLatin1String("line"))) {
            text += u'\n';
        } else if (!group.hidden && word == QLatin1String("tab")) {
            text += u'\t';
        }
    }
    // Paragraphs as lines, no line ending in spaces, no more than one blank line in a row.
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QStringView kept = line.trimmed();
        if (kept.isEmpty() && (lines.isEmpty() || lines.back().isEmpty()))
            continue;
        lines << kept.toString();
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

} // namespace shelvex::tool
