#include "collection/printing/ItemReport.h"

#include "collection/printing/PrintStamp.h"
#include "runtime/FixedText.h"
#include "runtime/Printer.h"

namespace shelvex {

QStringList ItemReport::commentLines(const QString &comments)
{
    const QString text = rt::trimSpaces(comments);
    QStringList prints;
    QString line;
    for (qsizetype p = 0; p < text.size(); ++p) {
        const QChar c = text.at(p);
        line += c;
        if (p == text.size() - 1) // the last character never breaks the line
            break;
        if (c == u'\n' || (c == u' ' && line.size() > BreakAfter)) {
            prints << line;
            line.clear();
        }
    }
    prints << line; // empty when the text is, or when it ended right after a break
    return prints;
}

void ItemReport::printComments(rt::Printer &printer) const
{
    printer.Print({rt::Tab{Column}, rt::Semi});
    const QStringList prints = commentLines(m_book.Comments);
    for (qsizetype i = 0; i + 1 < prints.size(); ++i) {
        const QString &line = prints.at(i);
        if (line.endsWith(u'\n')) // its CR LF moves the print position to the next line
            printer.Print({rt::Tab{Column}, line, rt::Semi});
        else
            printer.Print({rt::Tab{Column}, line});
    }
    printer.Print({rt::Tab{Column}, prints.last()});
}

void ItemReport::print(rt::Printer &printer, const QDateTime &now) const
{
    printer.setFontName(QStringLiteral("MS Sans Serif"));
    printer.setFontBold(false);
    printer.setFontSize(10);
    printer.PrintBlankLines(5);
    printer.Print({rt::Tab{Column}, m_title});
    printer.Print({rt::Tab{Column}, m_owner});
    printer.PrintBlankLines(5);
    printer.Print({rt::Tab{Column}, "Single Item Listing"});
    printer.Print({rt::Tab{Column}, printStamp(now)});
    const QString rule(RuleWidth, u'-');
    printer.Print({rt::Tab{Column}, rule});

    // Each value in the print zone after its label: column 29 for every label.
    const auto field = [&printer](const char *label, const QString &value) {
        printer.Print({rt::Tab{Column}, label, rt::Comma, value});
    };
    const auto empty = [&printer] { printer.Print({rt::Tab{Column}}); };
    const BookRecord &b = m_book;
    field("Title:", rt::trimSpaces(b.Title));
    empty();
    field("Author:", rt::trimSpaces(b.Author));
    empty();
    field("Category:", b.Category); // the full stored width, leading spaces kept
    empty();
    field("Volume:", b.Volume);
    field("Edition:", b.Edition);
    field("Copyright Date:", b.CopyrightDate);
    field("Pages:", b.Pages);
    empty();
    field("ISBN:", b.ISBN);
    field("Publisher:", rt::trimSpaces(b.Publisher));
    empty();

    printer.Print({rt::Tab{Column}, rule});
    printer.Print({rt::Tab{Column}, "Comments--"});
    printer.Print();
    printComments(printer);
}

} // namespace shelvex
