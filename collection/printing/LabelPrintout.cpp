/*
 * Prints the four label lines, each indented by two spaces, with a fixed caption among them.
 */
#include "collection/printing/LabelPrintout.h"

#include "runtime/Printer.h"

namespace shelvex {

LabelPrintout::Lines LabelPrintout::defaultLines(const QString &title, const QString &author,
                                                 const QString &category, const QString &owner)
{
    // Only title and author are cut here; category and owner keep the length they come with.
    return {title.left(LineWidth), author.left(LineWidth), category, owner};
}

void LabelPrintout::print(rt::Printer &printer) const
{
    printer.setFontName(QStringLiteral("MS Sans Serif"));
    printer.setFontBold(false);
    printer.setFontSize(10);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // An emptied box still prints its line: two spaces.
        printer.Print({QStringLiteral("  ") + m_lines[i]});
        // Index 2 is the category, so the caption stands directly above the owner's name.
        if (i == 2)
            printer.Print({"  Property of--"});
    }
    printer.Print();
}

} // namespace shelvex
