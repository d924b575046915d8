/*
 * Hands the command line, without the program's name, to the tool's run.
 */
#include "DataStore.h"
#include "ShelvexTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    shelvex::DataStore::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    return shelvex::tool::run(app.arguments().mid(1), shelvex::FileSystem::real());
}
