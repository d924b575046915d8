#include "collection/window/Main.h"
#include "runtime/AppRecord.h"
#include "runtime/CommandLine.h"
#include "runtime/Display.h"
#include "runtime/MsgBox.h"
#include "runtime/Units.h"

#include <QApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

rt::ProgramUsage usage(const shelvex::basShelvex &program)
{
    return {
        QStringLiteral("shelvex"), program.App.Title + u' ' + program.App.revisionTag(),
        QStringLiteral("Shelvex keeps a book collection in the file ") + shelvex::DataFileName +
            QStringLiteral(" of its folder.\nThe menu entry starts it on ~/Shelvex, through shelvex-start."),
        QStringLiteral("FOLDER"),
        QStringLiteral("The folder that holds the collection (default: the current folder).")};
}

// "shelvex FOLDER" works in FOLDER as if it had been started there: the collection and its
// temporary file live in the working folder. The menu's launcher passes ~/Shelvex.
// Returns what to tell the user when the folder cannot be used.
std::optional<QString> enterFolder(const QString &folder, int argc, char *argv[])
{
    // A name that is not UTF-8 decodes with U+FFFD in it, which no longer names the folder: the
    // folder is entered by the bytes it was given as.
    QByteArray name = QFile::encodeName(folder);
    for (int i = 1; i < argc && folder.contains(QChar::ReplacementCharacter); ++i)
        if (QFile::decodeName(argv[i]) == folder)
            name = argv[i];
    if (folder.isEmpty() || ::chdir(name.constData()) == 0)
        return std::nullopt;
    return QStringLiteral("Shelvex cannot use the folder \"%1\" for its collection:\r\n%2.")
        .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

int main(int argc, char *argv[])
{
    shelvex::basShelvex program;
    rt::CommandLine line;
    if (const auto done = rt::answerCommandLine(argc, argv, usage(program), line))
        return *done;
    if (const auto done = rt::refuseWithoutDisplay(line))
        return *done;
    const QString folder = line.argument;

    shelvex::DataStore::ignoreFileSizeSignal();
    rt::SingleInstance::useRuntimeFolderQuietly();
    QApplication app(argc, argv);
    rt::setUpLook();

    QApplication::setApplicationName(program.App.Title); // not the executable's "shelvex"
    if (const auto problem = enterFolder(folder, argc, argv)) {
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
