#pragma once

// The module-level state and routines of Catalog, one object per program run (tests make a
// fresh one).

#include "CatalogVersion.h"
#include "runtime/AppRecord.h"
#include "runtime/TextResources.h"

#include <QString>

#include <memory>

namespace rt {
class Printer;
}

namespace catalog {

class frmMainPage;

// The entries whose product comes in a DOS and a Windows 95 edition; their order forms ask
// which one the buyer wants.
bool TwoEditions(int Index);

struct basCatalog
{
    rt::AppRecord App{QStringLiteral("Catalog"),
                      version::Major,
                      version::Minor,
                      version::Revision,
                      QStringLiteral("Varrow Software Catalog"),
                      QStringLiteral("Copyright \u00A9 1997 Varrow Software. All rights reserved.")};
    QString gLineBreak; // CR LF, set by Main before anything uses it
    rt::TextResources text{QStringLiteral(":/text/catalog.txt")};

    // The joined text of the block at base, as the page box shows it.
    QString LoadTextBlock(qint32 base) const;
    // n empty lines on the printer; nothing for n <= 0.
    void PrintBlankLines(rt::Printer &printer, qint16 n) const;

    // Refuses a second running copy with the "Terminating..." box and returns no window;
    // otherwise shows the catalog window and returns it.
    std::unique_ptr<frmMainPage> Main();

private:
    std::unique_ptr<rt::SingleInstance> m_instance;
};

} // namespace catalog
