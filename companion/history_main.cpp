// shelvex-history: the window "Recent Changes to Your Books", on the collection in ~/Shelvex
// (as the menu's Shelvex) or the data file --data names.
#include "ShelvexVersion.h"
#include "companion/Collection.h"
#include "companion/HistoryWindow.h"
#include "runtime/AppRecord.h"
#include "runtime/Artwork.h"
#include "runtime/CommandLine.h"
#include "runtime/Display.h"

#include <QApplication>

using namespace shelvex;

int main(int argc, char *argv[])
{
    const rt::ProgramUsage usage{
        QStringLiteral("shelvex-history"),
        QStringLiteral("Shelvex %1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision),
        QStringLiteral("Shows the recent changes to the books of a Shelvex collection, newest first, and "
                       "brings back a book deleted or changed by mistake."),
        {},
        {},
        {companion::dataOption()}};
    rt::CommandLine line;
    if (const auto done = rt::answerCommandLine(argc, argv, usage, line))
        return *done;
    if (const auto done = rt::refuseWithoutDisplay(line))
        return *done;

    DataStore::ignoreFileSizeSignal();
    rt::SingleInstance::useRuntimeFolderQuietly(); // Qt warned on the terminal when XDG_RUNTIME_DIR is unset
    QApplication app(argc, argv);
    QApplication::setApplicationName(companion::HistoryWindow::Title);
    QApplication::setDesktopFileName(QStringLiteral("example.varrow.shelvex.history"));
    QApplication::setWindowIcon(rt::art::icon(rt::art::history));

    companion::HistoryWindow window(
        companion::collectionFiles(line.values.value(companion::dataOption().name)));
    window.show();
    window.activateWindow(); // with no window manager (a bare X server) nobody else does
    return app.exec();
}
