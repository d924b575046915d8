#pragma once

// How both desktop windows start, up to their application: the command line answered, and the
// process made ready for Qt.

#include "runtime/CommandLine.h"

#include <QString>

#include <optional>

namespace shelvex::companion {

// The usage of a window beside Shelvex: its name, Shelvex's version, what it does, its optional
// argument, and --data.
rt::ProgramUsage windowUsage(const QString &program, const QString &description, const QString &argument = {},
                             const QString &argumentHelp = {});

// Answers --help and --version, and refuses a start without a display to show on; then ignores
// SIGXFSZ as the store expects, and chooses the runtime folder quietly (Qt warned on the terminal
// when XDG_RUNTIME_DIR is unset). The exit code to end with now, when there is one.
std::optional<int> beforeApplication(int argc, char *argv[], const rt::ProgramUsage &usage,
                                     rt::CommandLine &line);

} // namespace shelvex::companion
