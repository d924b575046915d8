// shelvex-import: the window "Import Books into Shelvex", on the collection in ~/Shelvex (as the
// menu's Shelvex) or the data file --data names, with the file FILE names chosen already.
#include "companion/Collection.h"
#include "companion/ImportWindow.h"
#include "companion/Startup.h"
#include "runtime/Artwork.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

using namespace shelvex;

int main(int argc, char *argv[])
{
    const rt::ProgramUsage usage = companion::windowUsage(
        QStringLiteral("shelvex-import"),
        QStringLiteral("Imports the books another program exported (Goodreads, LibraryThing, calibre, a "
                       "spreadsheet's CSV, ...) into a Shelvex collection, showing first how each will be "
                       "stored."),
        QStringLiteral("FILE"), QStringLiteral("The file to import, chosen at once."));
    rt::CommandLine line;
    if (const auto done = companion::beforeApplication(argc, argv, usage, line))
        return *done;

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
