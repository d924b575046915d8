#pragma once

// Numbered text lines compiled into each program (resources/shelvex.txt, catalog.txt),
// the block convention ("[End]" terminates) and the joining rule for text boxes.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace rt {

class TextResources
{
public:
    // path: the compiled-in resource, ":/text/shelvex.txt" or ":/text/catalog.txt".
    explicit TextResources(const QString &path);

    std::optional<QString> find(int n) const;
    // The line stored under n; a missing number is reported clearly (never undefined).
    QString LoadResString(int n) const;
    // The lines base, base+1, ... before the first "[End]", exactly as stored.
    QStringList blockLines(int base) const;
    // The joining rule: lines ending in a space run on, " " is a paragraph break, other
    // lines end their display line. lineBreak is the program's gLineBreak.
    QString LoadTextBlock(qint32 base, const QString &lineBreak) const;
};

} // namespace rt
