#pragma once

// The list printout: the item list exactly as the main window shows it, 40 lines a page, each
// page under the same header, the rule and the total after the last line. It is handed what
// it prints and needs no window, so that it can print (or be timed) from the lines alone.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace rt {
class Printer;
}

namespace shelvex {

class ListPrintout
{
public:
    // What the printout is handed, as the main window shows it.
    struct Content
    {
        QString title;     // the application title
        QString owner;     // gOwnerName
        QString viewName;  // Frame2's caption, untrimmed
        QString total;     // txtTotalItems's text
        QStringList lines; // lstBox's lines, index 0 first
    };

    static constexpr int LinesPerPage = 40;
    // Lists longer than this are printed only after a Yes.
    static constexpr int LinesWithoutQuestion = 10;
    static constexpr int Column = 10;
    static constexpr int PageColumn = 70;
    static constexpr int RuleWidth = 73;

    explicit ListPrintout(Content content) : m_content(std::move(content)) {}

    // The question before a list of more than 10 lines; true when the list is to be printed.
    bool confirm(const QString &lineBreak) const;
    // Sets the font and prints every page onto the printer; the caller shows the hourglass
    // and ends the document. Each page's header reads the clock as it is printed.
    using Clock = std::function<QDateTime()>;
    void print(rt::Printer &printer, const Clock &clock) const;
    // The same with the clock standing at `now`.
    void print(rt::Printer &printer, const QDateTime &now) const
    {
        print(printer, [now] { return now; });
    }

    const Content &content() const { return m_content; }

private:
    void printHeader(rt::Printer &printer, const Clock &clock) const;

    Content m_content;
};

} // namespace shelvex
