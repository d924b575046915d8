// Catalog: Varrow Software's product catalog.
#include "catalog/basCatalog.h"
#include "catalog/frmMainPage.h"
#include "runtime/AppRecord.h"
#include "runtime/CommandLine.h"
#include "runtime/Display.h"
#include "runtime/Units.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Declared first so that it is destroyed last: the window holds a reference to it.
    catalog::basCatalog module;
    rt::CommandLine line;
    const rt::ProgramUsage usage{QStringLiteral("shelvex-catalog"),
                                 module.App.Title + u' ' + module.App.revisionTag(),
                                 QStringLiteral("Catalog shows Varrow Software's product catalog and "
                                                "prints a page of it or an order form."),
                                 {},
                                 {}};
    // A value is the exit code and ends the run before a QApplication is made.
    if (const auto done = rt::answerCommandLine(argc, argv, usage, line))
        return *done;
    // Has to come before QApplication, whose constructor aborts the process when it cannot connect
    // to a display.
    if (const auto done = rt::refuseWithoutDisplay(line))
        return *done;

    rt::SingleInstance::useRuntimeFolderQuietly();
    QApplication app(argc, argv);
    rt::setUpLook();

    QApplication::setApplicationName(module.App.Title); // not the executable's "catalog"
    // Declared after app, so the window is destroyed before it, as Qt requires of widgets.
    auto window = module.Main();
    if (!window)
        return 0; // another copy runs; it was told so
    return app.exec();
}
