/*
 * Prints a catalogue entry's text page and its order form on a printer the caller passes in. Both
 * take their text from the catalogue's numbered resources, with base selecting the entry, and
 * place it by tab columns and counted blank lines. Neither ends the print job itself, so that
 * stays with the caller.
 */
#include "catalog/Printouts.h"

#include "catalog/basCatalog.h"
#include "runtime/Printer.h"
#include "runtime/Vendor.h"

namespace catalog {

void PrintPage(const basCatalog &m, rt::Printer &printer, qint32 base)
{
    printer.setFontName(QStringLiteral("MS Sans Serif"));
    printer.setFontSize(10);
    printer.setFontBold(false);
    m.PrintBlankLines(printer, 5);
    // Exactly as stored: the lines that run on in the page box stand on their own here.
    for (const QString &line : m.text.blockLines(base))
        printer.Print({rt::Tab{12}, line});
}

void PrintOrderForm(const basCatalog &m, rt::Printer &printer, qint32 base)
{
    const QString heading = m.text.LoadResString(base);
    const QString price = m.text.LoadResString(base + 2);
    printer.setFontName(QStringLiteral("Fixedsys"));
    printer.setFontSize(9);
    m.PrintBlankLines(printer, 5);

    // Block 600 is the same for every entry; only heading, price and the edition choice depend on
    // base. The layout goes by a line's position, so adding or removing a line in the block shifts
    // every later case, and lines from the twelfth on (k above 10) are dropped.
    const QStringList lines = m.text.blockLines(600);
    for (int k = 0; k < lines.size(); ++k) {
        const QString &line = lines[k];
        switch (k) {
        case 0:
            printer.Print({rt::Tab{10}, line});
            printer.Print({rt::Tab{10}, heading});
            m.PrintBlankLines(printer, 3);
            break;
        case 1: {
            printer.Print();
            printer.Print({rt::Tab{10}, line});
            printer.Print();
            printer.Print({rt::Tab{10}, rt::vendor::Name, rt::Tab{30}, rt::vendor::Phone});
            printer.Print({rt::Tab{10}, rt::vendor::PostalBox, rt::Tab{30}, rt::vendor::Email});
            printer.Print({rt::Tab{10}, rt::vendor::CityLine, rt::Tab{30}, rt::vendor::Web});
            m.PrintBlankLines(printer, 3);
            break;
        }
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            printer.Print({rt::Tab{10}, line});
            m.PrintBlankLines(printer, 2);
            // Integer division turns base into the entry's number: 3000 gives 3, as would 3002.
            if (k == 6 && TwoEditions(base / 1000)) {
                printer.Print({rt::Tab{10}, QStringLiteral("Specify: ____ (DOS version)")});
                printer.Print();
                printer.Print({rt::Tab{10}, QStringLiteral("         ____ (Windows 95 version)")});
                m.PrintBlankLines(printer, 2);
            }
            break;
        case 7:
            printer.Print({rt::Tab{10}, line});
            break;
        case 8:
            // The trailing Semi holds the print position, so the price follows on the same line.
            printer.Print({rt::Tab{10}, line, rt::Semi});
            printer.Print({price});
            break;
        case 9:
        case 10:
            printer.Print({rt::Tab{10}, line});
            m.PrintBlankLines(printer, 3);
            break;
        default:
            break;
        }
    }
}

} // namespace catalog
