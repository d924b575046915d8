/*
 * Fills the current folder with a made-up book collection and hands back the same bytes, so that
 * the file can be restored later. One seeded number source drives it all: each book is drawn field
 * by field, the searched word is planted in some, and the finished record goes to its place in a
 * buffer that is written out at the end. The order of draws is part of the result: a draw added,
 * dropped or moved changes the books after it.
 */
#include "bench/Generator.h"

#include "collection/store/BookRecord.h"
#include "collection/store/DataStore.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace bench {

namespace {

// A fixed-seed generator, the same numbers on every machine.
class Dice
{
public:
    // Gives 0 to n - 1; n must be above zero. The product wraps modulo 2^64, where the low bits
    // repeat soonest, so the top 31 bits are used, which also keeps the int from going negative.
    int below(int n)
    {
        m_seed = m_seed * 6364136223846793005ull + 1442695040888963407ull;
        return int((m_seed >> 33) % quint64(n));
    }
    bool chance(int percent) { return below(100) < percent; }
    // Returns a reference into `list`, which must not be empty and has to outlive the use of the
    // result.
    template <typename List> const auto &pick(const List &list) { return list[below(int(list.size()))]; }

private:
    quint64 m_seed = 20261222;
};

// None of these holds "garden" in any capitalization: only plantGarden puts it in, so that
// the share of books it is in stays known.
const QStringList titleWords = {
    QStringLiteral("the"),
    QStringLiteral("Silent"),
    QStringLiteral("River"),
    QStringLiteral("of"),
    QStringLiteral("Stone"),
    QStringLiteral("night"),
    QStringLiteral("Winter"),
    QStringLiteral("house"),
    QStringLiteral("Caf\u00e9"),
    QStringLiteral("\u00c9t\u00e9"),
    QStringLiteral("a"),
    QStringLiteral("LAST"),
    QStringLiteral("Journey"),
    QStringLiteral("island"),
    QStringLiteral("Letters"),
    QStringLiteral("and"),
    QStringLiteral("Na\u00efve"),
    QStringLiteral("Empire"),
    QStringLiteral("Machines"),
    QStringLiteral("\u0152uvre"),
    QStringLiteral("Sea"),
    QStringLiteral("Complete"),
    QStringLiteral("Guide"),
    QStringLiteral("to"),
    QStringLiteral("Birds"),
    QStringLiteral("\u00dcber"),
    QStringLiteral("Fa\u00e7ade"),
    QStringLiteral("Mountain"),
    QStringLiteral("Kitchen"),
    QStringLiteral("Short"),
    QStringLiteral("Stories"),
    QStringLiteral("\u2018Old\u2019"),
    QStringLiteral("Smith\u2019s"),
    QStringLiteral("Atlas"),
    QStringLiteral("Lighthouse"),
    QStringLiteral("Se\u00f1or"),
    QStringLiteral("Clocks"),
    QStringLiteral("M\u00e4rchen"),
    QStringLiteral("War"),
    QStringLiteral("Peace"),
    QStringLiteral("in"),
    QStringLiteral("Autumn"),
};
// Small first letters and accents make the sorted order depend on the comparison: by bytes 'baker'
// comes after 'Zola', ignoring case before 'Carver'.
const QStringList surnames = {
    QStringLiteral("Adams"),        QStringLiteral("baker"),      QStringLiteral("Carver"),
    QStringLiteral("Dunne"),        QStringLiteral("\u00d6berg"), QStringLiteral("Fitch"),
    QStringLiteral("GREY"),         QStringLiteral("Hale"),       QStringLiteral("M\u00fcller"),
    QStringLiteral("Bront\u00eb"),  QStringLiteral("\u0160ebek"), QStringLiteral("O\u2019Neill"),
    QStringLiteral("de la Cruz"),   QStringLiteral("Zola"),       QStringLiteral("\u00c5kesson"),
    QStringLiteral("Nakamura"),     QStringLiteral("Ferreira"),   QStringLiteral("Lindqvist"),
    QStringLiteral("van der Berg"), QStringLiteral("Quinn"),
};
const QStringList givenNames = {
    QStringLiteral("Ruth"),       QStringLiteral("tom"),        QStringLiteral("Ida"),
    QStringLiteral("Emil"),       QStringLiteral("Lars"),       QStringLiteral("May"),
    QStringLiteral("HAL"),        QStringLiteral("Nora"),       QStringLiteral("Jos\u00e9"),
    QStringLiteral("Zo\u00eb"),   QStringLiteral("Ren\u00e9e"), QStringLiteral("J. R."),
    QStringLiteral("Anne-Marie"), QStringLiteral("Bj\u00f6rn"), QStringLiteral("Fran\u00e7oise"),
};
const QStringList publishers = {
    QStringLiteral("Varrow Press"),
    QStringLiteral("Harbour & Finch"),
    QStringLiteral("\u00c9ditions du Lac"),
    QStringLiteral("Northfield Books"),
    QStringLiteral("Pemberton University Press"),
    QStringLiteral("Blue Door"),
    QStringLiteral("Gro\u00dfe Stra\u00dfe Verlag"),
    QStringLiteral("Odd Lot Publishing, Inc."),
    QStringLiteral("Penhallow"),
    QStringLiteral("Three Rivers \u2013 Small Editions"),
};
// Each phrase is one line, so cutting the joined text at a line break drops whole phrases. A
// phrase holding "garden" would still be counted, but would raise the share above a third.
const QStringList commentPhrases = {
    QStringLiteral("Signed by the author."),
    QStringLiteral("First printing; dust jacket chipped at the spine."),
    QStringLiteral("Gift from Aunt Ros\u00e9, Christmas 1994."),
    QStringLiteral("Lent to Marek \u2014 ask for it back!"),
    QStringLiteral("Bought at the \u201cBook Barn\u201d sale for \u00a34.50"),
    QStringLiteral("Pages 40\u201344 loose."),
    QStringLiteral("Read twice."),
    QStringLiteral("Book club pick, March."),
    QStringLiteral("Price: 12,50 \u20ac"),
    QStringLiteral("Water stain on the back cover\u2026"),
    QStringLiteral("Shelf 3, top row"),
    QStringLiteral("Needs a new binding."),
};
const QStringList gardenWords = {
    QStringLiteral("Garden"),  QStringLiteral("garden"),    QStringLiteral("GARDEN"),
    QStringLiteral("Gardens"), QStringLiteral("Gardening"), QStringLiteral("gardener\u2019s"),
};

// Both bounds can come up: 1 and 8 give 1 + below(8), so 1 to 8 words. The same word may be drawn
// twice.
QString words(Dice &dice, const QStringList &from, int least, int most)
{
    QStringList chosen;
    for (int i = 0, n = least + dice.below(most - least + 1); i < n; ++i)
        chosen << dice.pick(from);
    return chosen.join(QLatin1Char(' '));
}

QString comments(Dice &dice)
{
    if (dice.chance(25))
        return QString();
    QStringList lines;
    for (int i = 0, n = 1 + dice.below(5); i < n; ++i)
        lines << dice.pick(commentPhrases);
    return lines.join(QStringLiteral("\r\n")); // as the multi-line box stores its line breaks
}

// One book in three gets the word, in the title, the comments or the publisher.
void plantGarden(Dice &dice, QString &title, QString &notes, QString &publisher)
{
    if (dice.below(3) != 0)
        return;
    const QString &word = dice.pick(gardenWords);
    switch (dice.below(3)) {
    case 0:
        title = dice.chance(50) ? word + QLatin1Char(' ') + title : title + QLatin1Char(' ') + word;
        break;
    case 1:
        // The planted line goes in front, where the trimming in book(), which cuts from the end,
        // reaches it last.
        notes = notes.isEmpty()
                    ? QStringLiteral("From the ") + word + QStringLiteral(" shelf.")
                    : QStringLiteral("Kept with the ") + word + QStringLiteral(" books.\r\n") + notes;
        break;
    default:
        publisher = word + QStringLiteral(" Press");
        break;
    }
}

shelvex::BookRecord book(Dice &dice, int number, const QStringList &categories)
{
    shelvex::BookRecord b;
    QString title = words(dice, titleWords, 1, 8);
    if (dice.chance(15))
        title += QStringLiteral(": ") + words(dice, titleWords, 2, 6);
    if (dice.chance(30))
        title += QStringLiteral(" %1").arg(1 + dice.below(999));
    QString notes = comments(dice);
    QString publisher = dice.pick(publishers);
    // Has to come before the trimming below, since it can lengthen the comments.
    plantGarden(dice, title, notes, publisher);
    // Whole lines only, as the Comments box stores them: a line break is never cut in two.
    while (notes.size() > shelvex::BookRecord::CommentsWidth) {
        const qsizetype lastBreak = notes.lastIndexOf(QStringLiteral("\r\n"));
        // Each pass removes the last break and what follows: with breaks at 40 and 90 the text
        // shrinks to 90 characters and, if that is still too long, to 40. A single long line has
        // no break to cut at and is cut at the width, which ends the loop.
        notes.truncate(lastBreak > 0 ? lastBreak : shelvex::BookRecord::CommentsWidth);
    }

    b.Title = title;
    b.Author = dice.pick(surnames) + QStringLiteral(", ") + dice.pick(givenNames);
    b.Category = dice.pick(categories);
    b.Volume = dice.chance(70) ? QString() : QStringLiteral("Vol. %1").arg(1 + dice.below(12));
    static const QStringList editions = {QString(),
                                         QStringLiteral("1st"),
                                         QStringLiteral("2nd"),
                                         QStringLiteral("3rd ed."),
                                         QStringLiteral("Revised"),
                                         QStringLiteral("Jubil\u00e4um")};
    b.Edition = dice.pick(editions);
    // The years run from 1900 to 2025, as below(126) ends at 125; about one in five gets a leading
    // c.
    b.CopyrightDate = dice.chance(20) ? QStringLiteral("c%1").arg(1900 + dice.below(126))
                                      : QString::number(1900 + dice.below(126));
    b.Pages = dice.chance(10) ? QStringLiteral("xii+%1").arg(40 + dice.below(900))
                              : QString::number(40 + dice.below(1200));
    // The last digit is that of the book's number, 7 for book 27, not a computed check digit.
    b.ISBN = dice.chance(15) ? QString()
                             : QStringLiteral("0-%1-%2-%3")
                                   .arg(100 + dice.below(900))
                                   .arg(10000 + dice.below(90000))
                                   .arg(number % 10);
    b.Publisher = publisher;
    b.Comments = notes;
    return b;
}

// Reads the fields of the finished record, not the choice plantGarden made, so the count rests on
// what the record holds.
bool holdsGarden(const shelvex::BookRecord &b)
{
    const QString word = QStringLiteral("garden");
    for (const QString *field :
         {&b.Title.text(), &b.Author.text(), &b.Category.text(), &b.Volume.text(), &b.Edition.text(),
          &b.CopyrightDate.text(), &b.Pages.text(), &b.ISBN.text(), &b.Publisher.text(), &b.Comments.text()})
        if (field->contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

// flush hands Qt's buffer to the system and fsync waits for the disk, so that this write does not
// spill into a run timed afterwards. A failure ends the program with code 1, as later figures
// would otherwise measure some other file.
void writeToDisk(const QByteArray &bytes)
{
    QFile f(shelvex::DataFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush() ||
        ::fsync(f.handle()) != 0) {
        std::fprintf(stderr, "shelvex_bench: cannot write %s: %s\n", qPrintable(shelvex::DataFileName),
                     qPrintable(f.errorString()));
        std::exit(1);
    }
}

} // namespace

Collection generateCollection(int books, const QStringList &categories)
{
    // Starts the numbers afresh on each call, so with the same categories a small collection is
    // the beginning of a larger one: the first 1,000 books of 32,000 are those of a collection of
    // 1,000.
    Dice dice;
    Collection c;
    c.books = books;
    // Spaces everywhere first, so bytes a record does not set are blanks. The 64-bit product keeps
    // a large count from overflowing an int.
    c.pristine = QByteArray(qint64(books) * shelvex::RecordLength, ' ');
    for (int i = 0; i < books; ++i) {
        const shelvex::BookRecord b = book(dice, i + 1, categories);
        c.gardenBooks += holdsGarden(b) ? 1 : 0;
        b.toBytes(c.pristine.data() + qint64(i) * shelvex::RecordLength);
    }
    writeToDisk(c.pristine);
    return c;
}

// Clears the temporary name first, so that a file left there does not meet the next run. Its
// absence is no error, so the result of unlink is not looked at.
void restoreCollection(const Collection &c)
{
    ::unlink(qPrintable(shelvex::TempFileName));
    writeToDisk(c.pristine);
}

// Gives the same bytes on each call. Number 1 and a fresh seed make it the first generated book,
// except for its category: picking from a list of one still uses up a draw, so the later fields
// match.
QByteArray sampleRecord()
{
    Dice dice;
    QByteArray bytes(shelvex::RecordLength, ' ');
    book(dice, 1, {QStringLiteral("Reference")}).toBytes(bytes.data());
    return bytes;
}

} // namespace bench
