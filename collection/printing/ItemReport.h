#pragma once

// The single-item report: one page with the title and owner, a heading with the date and
// time, the ten fields of a book under their labels, and its Comments broken into lines of
// about 60 characters. It prints the record it is handed (gCurrentBook), not the entry boxes.

#include "collection/store/BookRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace rt {
class Printer;
}

namespace shelvex {

class ItemReport
{
public:
    static constexpr int Column = 12;
    static constexpr int RuleWidth = 75;
    // A comment line ends at the first space that makes it longer than this.
    static constexpr int BreakAfter = 60;

    ItemReport(QString title, QString owner, const BookRecord &book)
        : m_title(std::move(title)), m_owner(std::move(owner)), m_book(book)
    {
    }

    // Sets the font and prints the page onto the printer; the caller shows the hourglass
    // and ends the document.
    void print(rt::Printer &printer, const QDateTime &now) const;

    // The Comments as they are printed at column 12, one entry a print: each but the last
    // ends either with a line break typed in the text (kept, CR LF) or with the space the
    // line was broken at.
    static QStringList commentLines(const QString &comments);

private:
    void printComments(rt::Printer &printer) const;

    QString m_title;
    QString m_owner;
    BookRecord m_book;
};

} // namespace shelvex
