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

// Reads RTF a character at a time, keeping the text a reader sees.
class RtfReader
{
public:
    explicit RtfReader(QStringView rtf) : m_rtf(rtf) {}

    QString text()
    {
        for (m_at = 0; m_at < m_rtf.size(); ++m_at) {
            const QChar c = m_rtf[m_at];
            if (c == u'{')
                openGroup();
            else if (c == u'}')
                closeGroup();
            else if (c == u'\\')
                control();
            else if (c != u'\r' && c != u'\n') // line ends in RTF's text are no part of it
                keep(c);
        }
        return m_text;
    }

private:
    // A group's state: whether its text is hidden, and how many characters follow a \u as
    // its stand-in for readers without Unicode (\ucN; 1 unless said).
    struct Group
    {
        bool hidden = false;
        int standIn = 1;
    };

    void openGroup()
    {
        m_groups.push_back(m_groups.back());
        // "{\*\destination ...}": a part a reader that does not know it leaves out.
        if (m_rtf.mid(m_at + 1).startsWith(QLatin1String("\\*")))
            m_groups.back().hidden = true;
    }
    void closeGroup()
    {
        if (m_groups.size() > 1)
            m_groups.pop_back();
        m_skip = 0;
    }
    // Text of the group, unless it stands in for a \u just read.
    void keep(const QString &text)
    {
        if (m_skip > 0)
            --m_skip;
        else if (!m_groups.back().hidden)
            m_text += text;
    }
    // A control word (\par, \u8364, \fs24 ...), or a symbol (\', \\, \{, \~ ...).
    void control()
    {
        if (m_at + 1 >= m_rtf.size()) {
            m_at = m_rtf.size();
            return;
        }
        if (m_rtf[m_at + 1].isLetter())
            controlWord();
        else
            keep(symbol());
    }
    QString symbol()
    {
        const QChar next = m_rtf[++m_at];
        if (next == u'\'' && m_at + 2 < m_rtf.size()) {
            bool ok = false;
            const uint byte = m_rtf.mid(m_at + 1, 2).toUInt(&ok, 16);
            m_at += 2;
            const char b = char(byte);
            return ok ? rt::decodeCp1252(&b, 1) : QString();
        }
        if (next == u'\\' || next == u'{' || next == u'}')
            return next;
        if (next == u'~')
            return QChar(0xA0);
        if (next == u'\n' || next == u'\r')
            return QStringLiteral("\n"); // a backslash before a line end is \par
        return {};
    }
    void controlWord()
    {
        qsizetype end = m_at + 1;
        while (end < m_rtf.size() && m_rtf[end].isLetter())
            ++end;
        const QStringView word = m_rtf.sliced(m_at + 1, end - m_at - 1);
        qsizetype numberEnd = end;
        if (numberEnd < m_rtf.size() && m_rtf[numberEnd] == u'-')
            ++numberEnd;
        while (numberEnd < m_rtf.size() && m_rtf[numberEnd].isDigit())
            ++numberEnd;
        const QStringView digits = m_rtf.sliced(end, numberEnd - end);
        const bool hasNumber = !digits.isEmpty() && digits != QLatin1String("-");
        const int number = hasNumber ? digits.toInt() : 0;
        // One space after a control word belongs to it.
        m_at = numberEnd < m_rtf.size() && m_rtf[numberEnd] == u' ' ? numberEnd : numberEnd - 1;
        Group &group = m_groups.back();
        if (hiddenGroup(word)) {
            group.hidden = true;
        } else if (word == QLatin1String("uc")) {
            group.standIn = number;
        } else if (word == QLatin1String("u") && hasNumber) {
            if (!group.hidden) {
                const char32_t u = char32_t(number < 0 ? number + 65536 : number);
                m_text += QString::fromUcs4(&u, 1);
            }
            m_skip = group.standIn;
        } else if (!group.hidden && (word == QLatin1String("par") || word == QLatin1String("line"))) {
            m_text += u'\n';
        } else if (!group.hidden && word == QLatin1String("tab")) {
            m_text += u'\t';
        }
    }

    QStringView m_rtf;
    qsizetype m_at = 0;
    QString m_text;
    std::vector<Group> m_groups{Group()};
    int m_skip = 0; // stand-in characters still to leave out
};

// Paragraphs as lines, no line ending in spaces, no more than one blank line in a row.
QString tidyLines(const QString &text)
{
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

} // namespace

QString textOfRtf(QStringView rtf)
{
    const QStringView start = rtf.trimmed();
    if (!start.startsWith(QLatin1String("{\\rtf")))
        return rtf.toString();
    return tidyLines(RtfReader(start).text());
}

} // namespace shelvex::tool
