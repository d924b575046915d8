#pragma once

// Numbered text lines compiled into each program (resources/shelvex.txt, catalog.txt),
// the block convention ("[End]" terminates) and the joining rule for text boxes.
//
// File format, one entry per line:
//   1006 "Shelvex will maintain a database of your book collection, holding "
// the number, blanks, then the text in double quotes so that a trailing space shows; a double
// quote inside the text is written twice (""). Lines starting with '#' and blank lines are
// ignored. Anything else is malformed: it is reported (qCritical, and errors()) and skipped.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace rt {

class TextResources
{
public:
    // Shelvex looks each line up under a 16-bit number; Catalog uses the 32-bit sum.
    enum class LineNumbers { Int32, Int16 };

    // path: the compiled-in resource, ":/text/shelvex.txt" or ":/text/catalog.txt".
    // The file is read on first use, so an object may be made before its resource is registered.
    explicit TextResources(const QString &path);

    std::optional<QString> find(int n) const;
    // The line stored under n; a missing number is reported clearly (never undefined).
    QString LoadResString(int n) const;
    // The lines base, base+1, ... before the first "[End]", exactly as stored. A missing
    // number ends the block as "[End]" would, and is reported.
    QStringList blockLines(int base) const;
    // The joining rule: lines ending in a space run on, " " is a paragraph break, other
    // lines end their display line. lineBreak is the program's gLineBreak. With Int16 a
    // line number beyond the 16-bit range ends the block (reported) instead of wrapping.
    QString LoadTextBlock(qint32 base, const QString &lineBreak,
                          LineNumbers numbers = LineNumbers::Int32) const;

    // Every malformed or duplicate line of the file, and a file that cannot be read,
    // one message each ("shelvex.txt:12: ...").
    QStringList errors() const;
    // All stored numbers, ascending (for checks over a whole file).
    QList<int> numbers() const;

    // The piece one stored line adds to a joined text.
    static QString joinPiece(const QString &line, const QString &lineBreak);
    static bool isTerminator(const QString &line) { return line == QLatin1String("[End]"); }

private:
    struct Loaded
    {
        QHash<int, QString> lines;
        QStringList errors;
    };
    const Loaded &loaded() const;
    // The line under n, or nullopt after reporting why the block ends there.
    std::optional<QString> blockLine(qint64 n, qint32 base, LineNumbers numbers) const;

    QString m_path;
    mutable std::optional<Loaded> m_loaded;
};

} // namespace rt
