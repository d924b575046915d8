/*
 * Settles which data file a companion window works on, and words its folder and the store's
 * messages for display.
 */
#include "companion/Collection.h"

#include <QDir>
#include <QFileInfo>

namespace shelvex::companion {

rt::ProgramOption dataOption()
{
    return {QStringLiteral("--data"), QStringLiteral("PATH"),
            QStringLiteral("The data file to work on, in place of ~/Shelvex/") + DataFileName +
                QStringLiteral(".")};
}

CollectionFiles collectionFiles(const QString &data)
{
    if (!data.isEmpty())
        return CollectionFiles::forDataFile(QFileInfo(data).absoluteFilePath());
    // The folder shelvex-start makes and starts Shelvex in.
    return CollectionFiles::forDataFile(QDir::homePath() + QStringLiteral("/Shelvex/") + DataFileName);
}

QString shownFolder(const CollectionFiles &files)
{
    const QString folder = QDir::cleanPath(QFileInfo(files.data).absolutePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (folder == home)
        return QStringLiteral("~");
    // The slash keeps out a neighbour that merely starts alike: with home /home/ann,
    // /home/ann/Shelvex becomes ~/Shelvex, but /home/anna stays whole.
    if (folder.startsWith(home + u'/'))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

QString sentence(QString text)
{
    if (text.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    // Lets callers pass text with or without its full stop: "disk full" becomes "Disk full."
    if (!text.endsWith(u'.') && !text.endsWith(u'?'))
        text += u'.';
    return text;
}

} // namespace shelvex::companion
