#pragma once

// The module-level state of Shelvex, one object per program run (tests make a fresh one).

#include "AppRecord.h"
#include "DataStore.h"
#include "TextResources.h"

#include <QString>

namespace shelvex {

struct basShelvex
{
    rt::AppRecord App{QStringLiteral("Shelvex"), 5, 2, 121, QStringLiteral("For Books Collectors"),
                      QStringLiteral("Copyright \u00A9 1997 Varrow Software. All rights reserved.")};
    QString gLineBreak;    // CR LF, set by Main before anything uses it
    QString gOwnerName;
    qint16 gHelpTopic = 1100;
    DataStore store;       // gCurrentBook, gItemCount, gDataFileNumber
    rt::TextResources text{QStringLiteral(":/text/shelvex.txt")};
};

} // namespace shelvex
