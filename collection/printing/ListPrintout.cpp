/*
 * Prints a list over as many pages as it takes, each opening with the same header. The question
 * about a long list is separate: print does not ask it, so a caller that wants it calls confirm
 * first. A rule and the total close the printout.
 */
#include "collection/printing/ListPrintout.h"

#include "collection/printing/PrintStamp.h"
#include "runtime/FixedText.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"

namespace shelvex {

bool ListPrintout::confirm(const QString &lineBreak) const
{
    const qsizetype count = m_content.lines.size();
    if (count <= LinesWithoutQuestion)
        return true;
    return rt::MsgBox(QStringLiteral("You wish to print this list") + lineBreak + QStringLiteral("of ") +
                          QString::number(count) + QStringLiteral(" items?"),
                      rt::vbQuestion + rt::vbYesNo, QStringLiteral("Confirm")) == rt::vbYes;
}

void ListPrintout::printHeader(rt::Printer &printer, const Clock &clock) const
{
    printer.PrintBlankLines(5);
    // A number prints with a space for its sign: two spaces stand between "Page" and it.
    printer.Print({rt::Tab{Column}, m_content.title, rt::Tab{PageColumn}, "Page ", printer.Page()});
    printer.Print({rt::Tab{Column}, m_content.owner});
    printer.PrintBlankLines(3);
    printer.Print({rt::Tab{Column}, rt::trimSpaces(m_content.viewName)});
    // The clock is read anew for each header, so the pages of one printout can carry different
    // times.
    printer.Print({rt::Tab{Column}, printStamp(clock())});
    printer.Print({rt::Tab{Column}, QString(RuleWidth, u'-')});
}

void ListPrintout::print(rt::Printer &printer, const Clock &clock) const
{
    printer.setFontName(QStringLiteral("FixedSys"));
    printer.setFontBold(false);
    printer.setFontSize(10);
    const QStringList &lines = m_content.lines;
    const qsizetype ListCount = lines.size();
    qsizetype next = 0;
    int onPage = 0;
    // Printed ahead of the loop, so an empty list still gets its header, rule and total.
    printHeader(printer, clock);
    while (next < ListCount) {
        ++onPage;
        printer.Print({rt::Tab{Column}, lines.at(next)});
        ++next;
        // Leaving before the page check keeps a list of exactly LinesPerPage lines on one page;
        // otherwise a second header would follow with no lines under it.
        if (next == ListCount)
            break;
        if (onPage == LinesPerPage) {
            onPage = 0;
            printer.NewPage();
            printHeader(printer, clock);
        }
    }
    printer.Print({rt::Tab{Column}, QString(RuleWidth, u'-')});
    printer.Print({rt::Tab{Column}, m_content.total});
}

} // namespace shelvex
