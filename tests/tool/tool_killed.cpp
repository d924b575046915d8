// shelvex-tool that kills itself with SIGKILL just before its Nth file-system call, so that a
// test can see what every moment of an import leaves behind.
// Usage: tool_killed N shelvex-tool-arguments...

#include "tests/support/FaultyFileSystem.h"
#include "tool/ShelvexTool.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int killAt = arguments.value(1).toInt();
    shelvex::FaultyFileSystem fs;
    fs.beforeCall = [killAt](shelvex::FaultyFileSystem::Op, int n) {
        if (n == killAt)
            std::raise(SIGKILL);
    };
    return shelvex::tool::run(arguments.mid(2), fs);
}
