// Catalog: Varrow Software's product catalog.
#include "AppRecord.h"
#include "Units.h"
#include "basCatalog.h"
#include "frmMainPage.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    rt::SingleInstance::useRuntimeFolderQuietly();
    QApplication app(argc, argv);
    rt::setUpLook();

    catalog::basCatalog module;
    QApplication::setApplicationName(module.App.Title); // not the executable's "catalog"
    auto window = module.Main();
    if (!window)
        return 0; // another copy runs; it was told so
    return app.exec();
}
