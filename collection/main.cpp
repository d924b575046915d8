#include "Main.h"
#include "AppRecord.h"
#include "Units.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    shelvex::DataStore::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    rt::installFontSubstitutions();

    shelvex::basShelvex program;
    rt::SingleInstance instance(program.App.Title);
    if (!shelvex::Main(program, instance))
        return 0;
    return app.exec();
}
