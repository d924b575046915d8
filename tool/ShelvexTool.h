#pragma once

// shelvex-tool: export, import and check a collection from the command line, through the
// store's own routines. No widgets.

#include "collection/store/FileSystem.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace shelvex::tool {

// The command line's help, as `shelvex-tool --help` prints it (the README shows the same).
QString generalHelp();

// Runs one command line (without the program's name) on the collection, through `fs`.
// Output goes to `out` (an export without FILE, check's report, help) and messages to
// `err`. Returns the exit code.
int run(const QStringList &arguments, FileSystem &fs, std::FILE *out = stdout, std::FILE *err = stderr);

} // namespace shelvex::tool
