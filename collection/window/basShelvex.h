#pragma once

// The module-level state of Shelvex, one object per program run (tests make a fresh one).

#include "AppRecord.h"
#include "DataStore.h"
#include "TextResources.h"

#include <QString>

namespace rt {
class SingleInstance;
}

namespace shelvex {

class frmTitlePage;

struct basShelvex
{
    basShelvex() = default;
    // Tests hand the store a file system that fails where they choose.
    explicit basShelvex(FileSystem &fs) : store(fs) {}

    rt::AppRecord App{QStringLiteral("Shelvex"),
                      5,
                      2,
                      121,
                      QStringLiteral("For Books Collectors"),
                      QStringLiteral("Copyright \u00A9 1997 Varrow Software")};
    QString gLineBreak; // CR LF, set by Main before anything uses it
    QString gOwnerName;
    qint16 gHelpTopic = 1100;
    DataStore store; // gCurrentBook, gItemCount, gDataFileNumber
    rt::TextResources text{QStringLiteral(":/text/shelvex.txt")};
};

// The program's start: refuses a second copy, restores a collection an interrupted delete
// left behind, takes the owner's name (asking once when none is stored) and shows the title
// screen, which it returns; nullptr when the program must end at once.
frmTitlePage *Main(basShelvex &program, rt::SingleInstance &instance);

// The settings file's owner name: stored trimmed; asked for when none is stored.
inline constexpr const char *OwnerNameKey = "OwnerName";

// The one place where a failed file operation is told: what failed, the file, the reason.
// The program goes on.
void showFileError(const basShelvex &program, const FileError &error);

} // namespace shelvex
