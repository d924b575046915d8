#pragma once

// The two printouts of the catalog, written onto a printer that the caller ends.

#include <QtGlobal>

namespace rt {
class Printer;
}

namespace catalog {

struct basCatalog;

// The page at base, one printed line per stored line, at column 12 after five empty lines.
void PrintPage(const basCatalog &m, rt::Printer &printer, qint32 base);
// The order form for the entry whose page is at base.
void PrintOrderForm(const basCatalog &m, rt::Printer &printer, qint32 base);

} // namespace catalog
