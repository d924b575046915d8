#pragma once

// A program's command line, read before QApplication exists: --help and --version are
// answered, and a wrong command line is told, on the terminal, where no display is needed
// (over ssh, in a script). Qt's own options (-platform, -style, ...) are passed over, for
// QApplication to take.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rt {

// An option of the program's own that takes a value: "--data PATH" (or "--data=PATH").
struct ProgramOption
{
    QString name;  // "--data"
    QString value; // the value's name in the help: "PATH"
    QString help;
};

struct ProgramUsage
{
    QString program;     // the command's name: "shelvex"
    QString version;     // what --version prints: "Shelvex 5.2.121"
    QString description; // the help's paragraph
    QString argument;    // the one optional argument's name ("FOLDER"); empty: none taken
    QString argumentHelp;
    std::vector<ProgramOption> options = {};
};

struct CommandLine
{
    QString program;               // the name it was started by, which its messages give
    QString argument;              // the optional argument, when given
    QMap<QString, QString> values; // each option of the program's own given, by its name ("--data")
    QString platform;              // Qt's -platform, when given: where the windows are to open
    QString display;               // Qt's -display, when given: the X display they are to open on
    std::optional<int> exitCode;   // set when the program ends at once (help, version, an error)
    QString output;                // what it then says: on the standard output for 0, else on the error
};

// Exit code of a command line that cannot be used.
constexpr int UsageError = 2;

// `arguments` without the program's name, as the system passed them.
CommandLine readCommandLine(const QStringList &arguments, const ProgramUsage &usage);

// readCommandLine over main's argv. When the program is to end at once, says what it has to
// and returns the exit code; otherwise returns nothing and sets `line`.
std::optional<int> answerCommandLine(int argc, char **argv, const ProgramUsage &usage, CommandLine &line);

} // namespace rt
