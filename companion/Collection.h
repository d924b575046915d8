#pragma once

// Which collection a desktop window beside Shelvex works on: the one in ~/Shelvex, as the menu's
// launcher starts Shelvex on, or the data file --data names, as shelvex-tool's option does.
// No widget code here.

#include "collection/store/DataStore.h"
#include "runtime/CommandLine.h"

#include <QString>

namespace shelvex::companion {

// The option, for the program's command line and help.
rt::ProgramOption dataOption();
// The collection's files: the data file `data` names (relative to the working folder), or with
// none given ~/Shelvex/Shelvex.Dat.
CollectionFiles collectionFiles(const QString &data);
// The collection's folder as the user knows it: "~/Shelvex", or the full path elsewhere.
QString shownFolder(const CollectionFiles &files);
// A reason from the engine or the store as a sentence of its own: "The book ... ."
QString sentence(QString text);

} // namespace shelvex::companion
