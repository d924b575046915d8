#include "Main.h"
#include "AppRecord.h"
#include "MsgBox.h"
#include "Units.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// "shelvex [FOLDER]" works in FOLDER as if it had been started there: the collection and its
// temporary file live in the working folder. The menu's launcher passes ~/Shelvex.
// Returns what to tell the user when the command line or the folder cannot be used.
std::optional<QString> enterFolder(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shelvex keeps a book collection in the file ") +
                                     shelvex::DataFileName + QStringLiteral(" of its folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("FOLDER"),
        QStringLiteral("The folder that holds the collection (default: the current folder)."),
        QStringLiteral("[FOLDER]"));
    if (!parser.parse(arguments))
        return parser.errorText() + QStringLiteral("\r\nUsage: shelvex [FOLDER]");
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1)
        return QStringLiteral("Only one folder can be given.\r\nUsage: shelvex [FOLDER]");
    if (folders.isEmpty())
        return std::nullopt;
    if (::chdir(QFile::encodeName(folders.first()).constData()) != 0)
        return QStringLiteral("Shelvex cannot use the folder \"%1\" for its collection:\r\n%2.")
            .arg(folders.first(), QString::fromLocal8Bit(std::strerror(errno)));
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    shelvex::DataStore::ignoreFileSizeSignal();
    rt::SingleInstance::useRuntimeFolderQuietly();
    QApplication app(argc, argv);
    rt::setUpLook();

    shelvex::basShelvex program;
    QApplication::setApplicationName(program.App.Title); // not the executable's "shelvex"
    if (const auto problem = enterFolder(QApplication::arguments())) {
        std::fprintf(stderr, "shelvex: %s\n",
                     qPrintable(QString(*problem).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
        rt::MsgBox(*problem, rt::vbCritical, program.App.Title);
        return 1;
    }
    rt::SingleInstance instance(program.App.Title);
    if (!shelvex::Main(program, instance))
        return 0;
    return app.exec();
}
