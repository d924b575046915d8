/*
 * Reads a file of numbered text lines into a hash and answers lookups and block reads from it.
 * Whichever query comes first makes loaded() parse the file through parseEntry() and keep both the
 * lines and the error messages; later queries share that result. Single lookups go through find(),
 * which stays silent about a missing number, while block reads step upwards through blockLine(),
 * which reports why a block breaks off.
 */
#include "runtime/TextResources.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace rt {

namespace {

// One entry: "<number> \"<text>\"" with "" for a quote inside the text. Returns the error.
std::optional<QString> parseEntry(QStringView line, int &number, QString &text)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].isDigit())
        ++i;
    // A sign is not a digit, so a row starting with "-5" stops here and no stored number is
    // negative.
    if (i == 0)
        return QStringLiteral("expected a line number");
    bool ok = false;
    number = line.first(i).toInt(&ok);
    if (!ok)
        return QStringLiteral("line number out of range");
    const qsizetype afterNumber = i;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    if (i == afterNumber)
        return QStringLiteral("expected blanks after the number");
    if (i >= line.size() || line[i] != QLatin1Char('"'))
        return QStringLiteral("expected the text in double quotes");
    ++i;
    text.clear();
    for (;;) {
        if (i >= line.size())
            return QStringLiteral("missing closing quote");
        const QChar c = line[i++];
        if (c == QLatin1Char('"')) {
            // Two quotes in a row stand for one, so "a""b" gives a"b, while a quote followed by
            // anything else closes the text.
            if (i < line.size() && line[i] == QLatin1Char('"')) {
                text += c;
                ++i;
                continue;
            }
            break;
        }
        // A stored line never holds a line break or a tab: both would be invisible in review.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("control character in the text");
        text += c;
    }
    if (i != line.size())
        return QStringLiteral("text after the closing quote (a quote inside the text is written \"\")");
    return std::nullopt;
}

} // namespace

TextResources::TextResources(const QString &path) : m_path(path) {}

const TextResources::Loaded &TextResources::loaded() const
{
    if (m_loaded)
        return *m_loaded;
    Loaded result;
    const QString name = QFileInfo(m_path).fileName();
    auto report = [&](const QString &message) {
        result.errors << message;
        qCritical("Text resources: %s", qPrintable(message));
    };

    QFile file(m_path);
    // A failed open is kept like a good load, so this object does not try the file again.
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("%1: cannot read: %2").arg(m_path, file.errorString()));
        m_loaded = std::move(result);
        return *m_loaded;
    }
    // No byte of a multi-byte UTF-8 character equals a line feed, so splitting before decoding
    // cuts no character, and a decoding error costs only its own row.
    const QList<QByteArray> rows = file.readAll().split('\n');
    for (qsizetype row = 0; row < rows.size(); ++row) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString decoded = utf8(rows[row]);
        if (utf8.hasError()) {
            report(QStringLiteral("%1:%2: not valid UTF-8").arg(name).arg(row + 1));
            continue;
        }
        QStringView line = decoded;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A # counts only in the first column; after a blank it reaches parseEntry() and is
        // reported.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        int number = 0;
        QString text;
        if (auto error = parseEntry(line, number, text)) {
            report(QStringLiteral("%1:%2: %3: %4").arg(name).arg(row + 1).arg(*error, line));
            continue;
        }
        // Tested before the insert because QHash::insert would replace the earlier text.
        if (result.lines.contains(number)) {
            report(QStringLiteral("%1:%2: number %3 is stored twice; the first one stays")
                       .arg(name)
                       .arg(row + 1)
                       .arg(number));
            continue;
        }
        result.lines.insert(number, text);
    }
    m_loaded = std::move(result);
    return *m_loaded;
}

std::optional<QString> TextResources::find(int n) const
{
    const auto &lines = loaded().lines;
    const auto it = lines.constFind(n);
    if (it == lines.cend())
        return std::nullopt;
    return *it;
}

QString TextResources::LoadResString(int n) const
{
    if (auto line = find(n))
        return *line;
    qCritical("Text resources: no line %d in %s", n, qPrintable(m_path));
    return QString();
}

std::optional<QString> TextResources::blockLine(qint64 n, qint32 base, LineNumbers numbers) const
{
    const qint64 lowest = numbers == LineNumbers::Int16 ? std::numeric_limits<qint16>::min()
                                                        : std::numeric_limits<qint32>::min();
    const qint64 highest = numbers == LineNumbers::Int16 ? std::numeric_limits<qint16>::max()
                                                         : std::numeric_limits<qint32>::max();
    if (n < lowest || n > highest) {
        qCritical("Text resources: block %d in %s runs past line number %lld without \"[End]\"", base,
                  qPrintable(m_path), n - 1);
        return std::nullopt;
    }
    auto line = find(int(n));
    if (!line)
        qCritical("Text resources: block %d in %s has no line %lld and no \"[End]\" before it", base,
                  qPrintable(m_path), n);
    return line;
}

QStringList TextResources::blockLines(int base) const
{
    QStringList result;
    // The 64-bit counter can step past 2147483647 without overflow; blockLine() then refuses that
    // number, which ends the loop.
    for (qint64 n = base;; ++n) {
        const auto line = blockLine(n, base, LineNumbers::Int32);
        if (!line || isTerminator(*line))
            break;
        result << *line;
    }
    return result;
}

QString TextResources::joinPiece(const QString &line, const QString &lineBreak)
{
    // This test has to come first, as a single space also ends in a space and would otherwise be
    // returned as it is. With a line feed as the break, the lines "a ", "b", " " and "c" join to
    // "a b", two empty lines and "c".
    if (line == QLatin1String(" "))
        return lineBreak + lineBreak;
    if (!line.endsWith(QLatin1Char(' ')))
        return line + lineBreak;
    return line;
}

QString TextResources::LoadTextBlock(qint32 base, const QString &lineBreak, LineNumbers numbers) const
{
    QString text;
    for (qint64 count = 0;; ++count) {
        const auto line = blockLine(qint64(base) + count, base, numbers);
        // A block that breaks off early still returns the text joined so far.
        if (!line || isTerminator(*line))
            break;
        text += joinPiece(*line, lineBreak);
    }
    return text;
}

QStringList TextResources::errors() const
{
    return loaded().errors;
}

QList<int> TextResources::numbers() const
{
    // QHash gives its keys in no particular order.
    QList<int> result = loaded().lines.keys();
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace rt
