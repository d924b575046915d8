// shelvex-import: the window "Import Books into Shelvex", on the collection in ~/Shelvex (as the
// menu's Shelvex) or the data file --data names, with the file FILE names chosen already.
#include "ShelvexVersion.h"
#include "companion/Collection.h"
#include "companion/ImportWindow.h"
#include "runtime/AppRecord.h"
#include "runtime/Artwork.h"
#include "runtime/CommandLine.h"
#include "runtime/Display.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

using namespace shelvex;

int main(int argc, char *argv[])
{
    const rt::ProgramUsage usage{
        QStringLiteral("shelvex-import"),
        QStringLiteral("Shelvex %1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision),
        QStringLiteral("Imports the books another program exported (Goodreads, LibraryThing, calibre, a "
                       "spreadsheet's CSV, ...) into a Shelvex collection, showing first how each will be "
                       "stored."),
        QStringLiteral("FILE"),
        QStringLiteral("The file to import, chosen at once."),
        {companion::dataOption()}};
    rt::CommandLine line;
    if (const auto done = rt::answerCommandLine(argc, argv, usage, line))
        return *done;
    if (const auto done = rt::refuseWithoutDisplay(line))
        return *done;

    DataStore::ignoreFileSizeSignal();
    rt::SingleInstance::useRuntimeFolderQuietly(); // Qt warned on the terminal when XDG_RUNTIME_DIR is unset
    QApplication app(argc, argv);
    QApplication::setApplicationName(companion::ImportWindow::Title);
    QApplication::setDesktopFileName(QStringLiteral("example.varrow.shelvex.import"));
    QApplication::setWindowIcon(rt::art::icon(rt::art::import));

    const QString data = line.values.value(companion::dataOption().name);
    const CollectionFiles files = companion::collectionFiles(data);
    // A newcomer may move a library in before Shelvex was ever started: the folder
    // shelvex-start would make is made here too. When it cannot be, the import says why.
    if (data.isEmpty())
        QDir().mkpath(QFileInfo(files.data).absolutePath());
    companion::ImportWindow window(files);
    window.show();
    window.activateWindow(); // with no window manager (a bare X server) nobody else does
    if (!line.argument.isEmpty())
        window.chooseFile(QFileInfo(line.argument).absoluteFilePath());
    return app.exec();
}
