// shelvex-history: the window "Recent Changes to Your Books", on the collection in ~/Shelvex
// (as the menu's Shelvex) or the data file --data names.
#include "companion/Collection.h"
#include "companion/HistoryWindow.h"
#include "companion/Startup.h"
#include "runtime/Artwork.h"

#include <QApplication>

using namespace shelvex;

int main(int argc, char *argv[])
{
    const rt::ProgramUsage usage = companion::windowUsage(
        QStringLiteral("shelvex-history"),
        QStringLiteral("Shows the recent changes to the books of a Shelvex collection, newest first, and "
                       "brings back a book deleted or changed by mistake."));
    rt::CommandLine line;
    if (const auto done = companion::beforeApplication(argc, argv, usage, line))
        return *done;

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
