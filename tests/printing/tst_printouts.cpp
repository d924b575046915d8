/*
 * Prints the list, the single-item report and the label into an rt::Printer and checks what came
 * out. The layout tests read the printer's page model, either as text runs with line, column and
 * font or as whole lines filled with blanks from the left edge. The end-to-end tests end the
 * document through endToPdfText() instead and compare the text that comes back from the PDF.
 * Columns count from 1 while lines are looked up from 0, so column 10 appears as nine blanks and
 * the fourteenth line as index 13.
 */
#include "collection/printing/ItemReport.h"
#include "collection/printing/LabelPrintout.h"
#include "collection/printing/ListPrintout.h"
#include "collection/printing/PrintStamp.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace shelvex;

namespace {

// Builds the left margin and the padding of expected lines: 9 blanks lead to column 10 of the
// list, 11 blanks to column 12 of the report.
QString blanks(int n)
{
    return QString(n, u' ');
}

// A fixed moment, so that the heading of every page is known.
const QDateTime When(QDate(2026, 12, 22), QTime(9, 5));

// Builds list content with n lines of equal length: the number is filled with zeros to five
// digits, so "Book 00001" and "Book 32000" both take 10 characters, and 25 blanks and "End" make
// 38. The total is a ready-made text and does not follow `lines`, so a test that replaces the
// lines keeps the total for n. The default caption has a space at each end on purpose, because
// printing has to drop them.
ListPrintout::Content listOf(int n, const QString &caption = QStringLiteral(" List of All Items "))
{
    ListPrintout::Content c;
    c.title = QStringLiteral("Shelvex");
    c.owner = QStringLiteral("Test Owner");
    c.viewName = caption;
    c.total = QStringLiteral("# Items- ") + QString::number(n);
    for (int i = 1; i <= n; ++i)
        c.lines << QStringLiteral("Book %1").arg(i, 5, 10, QLatin1Char('0')) + blanks(25) +
                       QStringLiteral("End");
    return c;
}

// The print list's own lines of page `page` that stand at column 10, with their text.
QStringList textAt(const rt::PageModel &page, int column)
{
    // Texts come back in the order they were printed. On a list page the header gives the first
    // five (title, owner, caption, time stamp, rule), so the caption is index 2 and the list lines
    // start at index 5. The page number stands at another column and is left out.
    QStringList out;
    for (const rt::TextRun &run : page.runs)
        if (run.column == column)
            out << run.text;
    return out;
}

// Ends the document into the test's print folder and returns the PDF's text as pdftotext
// -layout reads it, pages split at form feeds.
QStringList endToPdfText(rt::Printer &printer)
{
    // A failed EndDoc or a missing path gives an empty list. The callers compare the page count
    // before they index a page, so this shows up as a failed comparison and not as a read past the
    // end.
    if (!printer.EndDoc() || !printer.pdfPath())
        return {};
    const QString path = *printer.pdfPath();
    // With PRINTOUT_LOOK_DIR set, a copy of the PDF stays there to be looked at. QFile::copy does
    // not overwrite, so an older copy of the same name has to be removed first. The result is not
    // checked, as the copy has no part in the test.
    if (const QString dir = qEnvironmentVariable("PRINTOUT_LOOK_DIR"); !dir.isEmpty())
        QFile::copy(path, dir + QLatin1Char('/') + QFileInfo(path).fileName());
    QStringList pages = testenv::pdfText(path).split(u'\f');
    // pdftotext closes each page with a form feed, so the split leaves one empty piece at the end:
    // "A\fB\f" gives three pieces for two pages. Just one piece is taken off, so a blank extra
    // page in the PDF still raises the count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Drops lines of length zero, which makes the indexes in the PDF tests independent of how many
// blank lines pdftotext puts between the texts. A line made of spaces is kept.
QStringList nonEmptyLines(const QString &page)
{
    return page.split(u'\n', Qt::SkipEmptyParts);
}

// This is a macro because QSKIP returns from the function it is written in. Inside a helper
// function it would leave the helper alone, and the test would run on without the tool.
#define SKIP_WITHOUT_PDFTOTEXT()                                                                             \
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())                               \
    QSKIP("pdftotext (poppler-utils) is not installed")

} // namespace

// Qt Test runs the private slots as tests, and a slot named like a test with "_data" added
// supplies its rows. A new test therefore has to be declared under `private slots`, and its data
// function has to keep the matching name.
class PrintoutsTest : public QObject
{
    Q_OBJECT
private slots:
    // The list.
    void listQuestion_data();
    void listQuestion();
    void listPages_data();
    void listPages();
    void listHeaderOfTheFindResults();
    void listLinesAsShownAndTheWidestFits();
    void list32000LinesInOnePass();
    void listPdfEndToEnd();

    // The single-item report.
    void reportLayout();
    void reportFieldValues();
    void reportComments_data();
    void reportComments();
    void reportPdfEndToEnd();

    // The label.
    void labelDefaults_data();
    void labelDefaults();
    void labelLines();
    void labelPdfEndToEnd();
};

// ---- The list ------------------------------------------------------------------------------

void PrintoutsTest::listQuestion_data()
{
    // The rows stand on both sides of the limit: 10 lines print without a question, 11 lines ask
    // first. Where `asked` is false the answer 0 is a filler that the test does not use.
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("prints");
    QTest::newRow("1 line: no question") << 1 << false << 0 << true;
    QTest::newRow("10 lines: no question") << 10 << false << 0 << true;
    QTest::newRow("11 lines: asked, Yes") << 11 << true << int(rt::vbYes) << true;
    QTest::newRow("11 lines: asked, No") << 11 << true << int(rt::vbNo) << false;
    QTest::newRow("32000 lines: asked, Yes") << 32000 << true << int(rt::vbYes) << true;
}

// Checks that confirm() returns whether the list may print. The script has to be set up before
// that call, since it supplies the answer to the message box. The count appears in the text
// without a thousands separator, as in "of 32000 items?".
void PrintoutsTest::listQuestion()
{
    QFETCH(int, lines);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    QFETCH(bool, prints);
    rt::ModalScript script;
    if (asked)
        script.expectBox(QStringLiteral("Confirm"),
                         QStringLiteral("You wish to print this list\r\nof %1 items?").arg(lines),
                         rt::vbQuestion + rt::vbYesNo, answer);
    const ListPrintout list(listOf(lines));
    QCOMPARE(list.confirm(QStringLiteral("\r\n")), prints);
    VERIFY_SCRIPT(script);
}

void PrintoutsTest::listPages_data()
{
    // The rows sit around multiples of 40, the number of list lines on a page. At 40 and 80 the
    // last page is exactly full, and the closing rule and total must still go below it without
    // opening another page.
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("perPage"); // list lines on each page
    QTest::newRow("1 line") << 1 << QList<int>{1};
    QTest::newRow("40 lines fill one page, and no second") << 40 << QList<int>{40};
    QTest::newRow("41 lines: the second page has one") << 41 << QList<int>{40, 1};
    QTest::newRow("80 lines: two full pages, no third") << 80 << QList<int>{40, 40};
    QTest::newRow("81 lines") << 81 << QList<int>{40, 40, 1};
}

// Rebuilds each page from the content and compares it line by line: 13 header lines, up to 40 list
// lines, and two closing lines on the last page.
void PrintoutsTest::listPages()
{
    QFETCH(int, lines);
    QFETCH(QList<int>, perPage);
    const ListPrintout::Content content = listOf(lines);
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("List"));
    // A clock a minute later at each reading: every header reads it as it is printed.
    int readings = 0;
    // The clock moves on with each call, so page 1 is stamped 9:05, page 2 9:06 and page 3 9:07. A
    // second reading for the same page would shift the stamps after it and make `readings` differ
    // from the page count.
    ListPrintout(content).print(printer, [&readings] { return When.addSecs(60 * readings++); });

    const auto &pages = printer.pages();
    QCOMPARE(int(pages.size()), perPage.size());
    QCOMPARE(readings, perPage.size());
    const QString rule(73, u'-');
    // Runs on across the pages and is not reset for a new one, so a line lost or printed twice at
    // a page break shifts what follows. The check after the loop makes sure that the whole list
    // was used up.
    int next = 0;
    for (int p = 0; p < perPage.size(); ++p) {
        const QStringList page = pages[size_t(p)].lines();
        const bool last = p == perPage.size() - 1;
        // The same header on every page, each with its own number: lines 6, 7, 11, 12, 13.
        QCOMPARE(page.mid(0, 5), QStringList(5, QString()));
        // Nine blanks, the 7 letters of the title and 53 more blanks make 69 characters, which
        // puts "Page" at column 70. The blank after the number belongs to the printed text and
        // counts in the comparison.
        QCOMPARE(page.at(5), blanks(9) + "Shelvex" + blanks(53) + "Page  " + QString::number(p + 1) + " ");
        QCOMPARE(page.at(6), blanks(9) + "Test Owner");
        QCOMPARE(page.mid(7, 3), QStringList(3, QString()));
        QCOMPARE(page.at(10), blanks(9) + "List of All Items");
        QCOMPARE(page.at(11), blanks(9) + printStamp(When.addSecs(60 * p)));
        QCOMPARE(page.at(12), blanks(9) + rule);
        // Then the list lines from line 14 on, in list order.
        for (int i = 0; i < perPage[p]; ++i)
            QCOMPARE(page.at(13 + i), blanks(9) + content.lines.at(next++));
        // The rule and the total on the last page only, right after its last list line.
        const int after = 13 + perPage[p];
        // The exact size shows that nothing else follows. With 41 lines the first page has 13 + 40
        // = 53 lines and the second 13 + 1 + 2 = 16.
        QCOMPARE(page.size(), last ? after + 2 : after);
        if (last) {
            QCOMPARE(page.at(after), blanks(9) + rule);
            QCOMPARE(page.at(after + 1), blanks(9) + QStringLiteral("# Items- %1").arg(lines));
        }
        // Every text stands at column 10, but the page number at 70.
        for (const rt::TextRun &run : pages[size_t(p)].runs)
            QVERIFY2(run.column == 10 || (run.column == 70 && run.text.startsWith(QLatin1String("Page"))),
                     qPrintable(run.text));
    }
    QCOMPARE(next, lines);
}

// Uses a caption with angle brackets and outer spaces to check the header line that names the
// view.
void PrintoutsTest::listHeaderOfTheFindResults()
{
    ListPrintout::Content content = listOf(3, QStringLiteral(" Item(s) found containing: <tolkien> "));
    content.total = QStringLiteral("# Items- 3");
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("List"));
    ListPrintout(content).print(printer, When);
    const QStringList page = printer.pages().front().lines();
    // The caption's outer spaces go; the phrase stays between < and >.
    QCOMPARE(page.at(10), blanks(9) + "Item(s) found containing: <tolkien>");
    QCOMPARE(page.last(), blanks(9) + "# Items- 3");
    QCOMPARE(page.size(), 13 + 3 + 2);
    // Only spaces are trimmed, as the old Trim did.
    content.viewName = QStringLiteral("  \tcaption\t ");
    // A second printer is needed because the first one already holds the pages of the first print.
    rt::Printer other(QStringLiteral("Shelvex"), QStringLiteral("List"));
    ListPrintout(content).print(other, When);
    // The outer spaces go and the tabs stay. QString::trimmed() in the print code would take the
    // tabs as well and fail here.
    QCOMPARE(textAt(other.pages().front(), 10).at(2), QStringLiteral("\tcaption\t"));
}

// Checks that list lines reach the page unchanged and that the widest one stays within the page
// width.
void PrintoutsTest::listLinesAsShownAndTheWidestFits()
{
    // By Category: 20 + 2 + 30 + 2 + 30 characters, the widest line the list has.
    ListPrintout::Content content = listOf(0);
    // These lines replace the empty list from listOf(0). They have trailing blanks, the full width
    // and leading blanks, so any trimming or cutting of a list line shows. W is a wide letter,
    // which would run far past its columns in a proportional font.
    content.lines = {QStringLiteral("Classic Literature    emma                            Austen, Jane") +
                         blanks(18),
                     QString(20, u'W') + blanks(2) + QString(30, u'W') + blanks(2) + QString(30, u'W'),
                     QStringLiteral("  leading spaces kept, and trailing  ")};
    // Guards the sample itself: 20 + 2 + 30 + 2 + 30 = 84, the number the width check below
    // multiplies by.
    QCOMPARE(content.lines.at(1).size(), 84);
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("List"));
    ListPrintout(content).print(printer, When);
    const rt::PageModel &page = printer.pages().front();
    const QStringList shown = textAt(page, 10).mid(5, 3);
    // This comparison has to stay ahead of the search below. It returns from the test on a
    // mismatch, so once it has passed, a run with the text of `lines[1]` exists and the result of
    // find_if may be dereferenced.
    QCOMPARE(shown, content.lines); // exactly as the list shows them, spaces and all
    // The font is the fixed-pitch one: each character one column, and the widest line fits.
    const rt::TextRun &widest = *std::find_if(
        page.runs.begin(), page.runs.end(), [&](const rt::TextRun &r) { return r.text == content.lines[1]; });
    QCOMPARE(widest.fontName, QStringLiteral("FixedSys"));
    QCOMPARE(widest.fontSize, 10.0);
    QVERIFY(!widest.bold);
    // The width is compared with a tolerance of one unit because both sides are floating-point
    // measures.
    QVERIFY2(qAbs(widest.width - 84 * printer.ColumnWidth()) < 1, qPrintable(QString::number(widest.width)));
    QVERIFY2(
        widest.x + widest.width <= printer.pageWidth(),
        qPrintable(QStringLiteral("%1 + %2 > %3").arg(widest.x).arg(widest.width).arg(printer.pageWidth())));
}

// Prints a long list in a single print() call and samples pages from the middle and the end, since
// comparing all 32000 lines would add little to listPages().
void PrintoutsTest::list32000LinesInOnePass()
{
    const ListPrintout::Content content = listOf(32000);
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("List"));
    ListPrintout(content).print(printer, When);
    const auto &pages = printer.pages();
    // 32000 / 40 = 800, so the last page is full and its last list line is at index 13 + 39 = 52.
    QCOMPARE(pages.size(), size_t(800));
    QCOMPARE(pages.back().lines().at(5).trimmed(), QStringLiteral("Shelvex") + blanks(53) + "Page  800");
    QCOMPARE(pages.back().lines().at(13 + 39), blanks(9) + content.lines.last());
    QCOMPARE(pages.back().lines().last(), blanks(9) + "# Items- 32000");
    // Index 400 is page 401. The 400 pages before it took 400 * 40 = 16000 lines, so it opens with
    // `lines` index 16000, the text "Book 16001".
    QCOMPARE(pages[400].lines().at(13), blanks(9) + content.lines.at(16000));
}

// Follows the list through the finished PDF: 41 lines make two pages, so both the repeated header
// and the end of the list are covered.
void PrintoutsTest::listPdfEndToEnd()
{
    SKIP_WITHOUT_PDFTOTEXT();
    ListPrintout::Content content = listOf(41);
    // The accented letters check that text outside ASCII survives the way into the PDF and back.
    // The wide gaps between the three parts check that the columns do.
    content.lines[0] =
        QStringLiteral("Café au lait                    Müller, Anna               Cooking/Nutrition");
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("List"));
    ListPrintout(content).print(printer, When);
    const QStringList pdf = endToPdfText(printer);
    QCOMPARE(pdf.size(), 2);
    for (int p = 0; p < 2; ++p) {
        // With the blank lines gone, indexes 0 to 4 are the header: title with page number, owner,
        // caption, stamp and rule. The list starts at 5.
        const QStringList lines = nonEmptyLines(pdf[p]);
        QVERIFY(lines.size() >= 5);
        // The left edge of column 10 is where the title starts; the rest line up with it.
        const qsizetype left = lines[0].indexOf(QLatin1String("Shelvex"));
        // pdftotext guesses a wide gap to a column or so; the page model holds the exact one.
        const qsizetype page = lines[0].indexOf(QLatin1String("Page"));
        // Column 70 less column 10 is 60 characters. The position is taken from the title and not
        // from the line start, because the left margin in the pdftotext output is not fixed here.
        QVERIFY2(qAbs(page - (left + 60)) <= 1, qPrintable(lines[0]));
        // simplified() folds the two spaces before the number into one and drops the one after it,
        // so "Page  1 " compares as "Page 1".
        QCOMPARE(lines[0].mid(page).simplified(), QStringLiteral("Page %1").arg(p + 1));
        QCOMPARE(lines[1].mid(left), QStringLiteral("Test Owner"));
        QCOMPARE(lines[2].mid(left), QStringLiteral("List of All Items"));
        QCOMPARE(lines[3].mid(left), printStamp(When));
        QCOMPARE(lines[4].mid(left), QString(73, u'-'));
        const QStringList list = lines.mid(5);
        if (p == 0) {
            // Exactly 40 lines after the header also means that no closing rule or total was
            // printed on the first page.
            QCOMPARE(list.size(), 40);
            // Columns come back with their gaps: the fixed-pitch font keeps them.
            QCOMPARE(list[0].mid(left), content.lines[0]);
            QCOMPARE(list[39].mid(left), content.lines[39].trimmed());
        } else {
            // The whole rest of the page is compared at once, margins included, so the one
            // remaining line, the rule and the total must be all there is.
            QCOMPARE(list,
                     (QStringList{blanks(int(left)) + content.lines[40],
                                  blanks(int(left)) + QString(73, u'-'), blanks(int(left)) + "# Items- 41"}));
        }
    }
}

// ---- The single-item report ------------------------------------------------------------------

namespace {

// Several fields have outer spaces on purpose. They show which values the report trims and which
// it prints with their leading spaces, so changing them changes the expected texts in the report
// tests.
BookRecord sampleBook()
{
    BookRecord b;
    b.Title = QStringLiteral("  The Hobbit  ");
    b.Author = QStringLiteral(" Tolkien, J.R.R.");
    b.Category = QStringLiteral("  Fiction");
    b.Volume = QStringLiteral("2");
    b.Edition = QStringLiteral(" 1st");
    b.CopyrightDate = QStringLiteral("1937");
    b.Pages = QStringLiteral("310");
    b.ISBN = QStringLiteral("0-261-10221-4");
    b.Publisher = QStringLiteral("   Allen & Unwin ");
    b.Comments = QStringLiteral("  There and back again.  ");
    return b;
}

// Prints at the fixed moment and hands back the same printer. It does not call EndDoc itself, so
// callers can still read the pages and the print position, or go on to endToPdfText().
rt::Printer &printReport(rt::Printer &printer, const BookRecord &book)
{
    ItemReport(QStringLiteral("Shelvex"), QStringLiteral("Test Owner"), book).print(printer, When);
    return printer;
}

// Line of the page (from 0) where the printer now stands.
int currentLine(const rt::Printer &printer)
{
    return qRound(printer.CurrentY / printer.TextHeight());
}

} // namespace

// Fixes the place of each label and value on the page. A run that stands at neither column 12 nor
// column 29 fails the test, so nothing extra can slip in unseen.
void PrintoutsTest::reportLayout()
{
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Report"));
    printReport(printer, sampleBook());
    QCOMPARE(printer.pages().size(), size_t(1));
    const rt::PageModel &page = printer.pages().front();
    // Line (from 0) -> what starts there at column 12.
    const QList<std::pair<int, QString>> expected = {{5, "Shelvex"},
                                                     {6, "Test Owner"},
                                                     {12, "Single Item Listing"},
                                                     {13, printStamp(When)},
                                                     {14, QString(75, u'-')},
                                                     {15, "Title:"},
                                                     {17, "Author:"},
                                                     {19, "Category:"},
                                                     {21, "Volume:"},
                                                     {22, "Edition:"},
                                                     {23, "Copyright Date:"},
                                                     {24, "Pages:"},
                                                     {26, "ISBN:"},
                                                     {27, "Publisher:"},
                                                     {29, QString(75, u'-')},
                                                     {30, "Comments--"},
                                                     {32, "There and back again."}};
    // Collected in print order and compared as a whole, so a missing, extra or reordered label
    // fails as well as one on the wrong line.
    QList<std::pair<int, QString>> atTwelve;
    QList<int> valueLines;
    for (const rt::TextRun &run : page.runs) {
        QCOMPARE(run.fontName, QStringLiteral("MS Sans Serif"));
        QCOMPARE(run.fontSize, 10.0);
        QVERIFY(!run.bold);
        if (run.column == 12)
            atTwelve.append({run.line, run.text});
        else if (run.column == 29) // every value in the print zone after its label
            valueLines << run.line;
        else
            QFAIL(qPrintable(QStringLiteral("\"%1\" at column %2").arg(run.text).arg(run.column)));
    }
    QCOMPARE(atTwelve, expected);
    // These are the lines of the nine labels from "Title:" to "Publisher:", so each value stands
    // on the line of its label.
    QCOMPARE(valueLines, (QList<int>{15, 17, 19, 21, 22, 23, 24, 26, 27}));
    // After the last comment line the document ends: nothing below line 33.
    QCOMPARE(currentLine(printer), 33);
}

// Checks the value texts, which reportLayout() does not look at.
void PrintoutsTest::reportFieldValues()
{
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Report"));
    printReport(printer, sampleBook());
    QStringList values;
    for (const rt::TextRun &run : printer.pages().front().runs)
        if (run.column == 29)
            values << run.text;
    // Title, Author and Publisher trimmed; the others at their full width, leading spaces kept.
    QCOMPARE(values, (QStringList{"The Hobbit", "Tolkien, J.R.R.", "  Fiction" + blanks(16), "2" + blanks(24),
                                  " 1st" + blanks(6), "1937" + blanks(6), "310" + blanks(7),
                                  "0-261-10221-4  ", "Allen & Unwin"}));
}

void PrintoutsTest::reportComments_data()
{
    // The rows pin down the wrapping rule: a line breaks after a space if that space brings it
    // past 60 characters, and at a typed line break. The first comment line is on index 32, so a
    // comment of one line ends at 33 and each further line adds one.
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QStringList>("printed"); // the lines from line 33 on, each at column 12
    QTest::addColumn<int>("endLine");         // where the document ends (line from 0)

    const QString word = QStringLiteral("abcdefghij");
    QString tenWords;
    for (int i = 0; i < 10; ++i)
        tenWords += word + u' ';
    tenWords.chop(1);
    // Five words with their spaces make 55 characters, and the sixth makes 66, so the break comes
    // after the sixth. The space that causes the break stays at the end of the printed line.
    const QString six = QString(word + u' ').repeated(6);
    QTest::newRow("empty: two empty lines after Comments--") << QString() << QStringList{} << 33;
    QTest::newRow("spaces only count as empty") << blanks(255) << QStringList{} << 33;
    QTest::newRow("one character") << "x" << QStringList{"x"} << 33;
    QTest::newRow("ten-letter words: six words and six spaces a line")
        << tenWords << QStringList{six, word + " " + word + " " + word + " " + word} << 34;
    // Without a space there is no place to break, so the line runs on whatever its length.
    QTest::newRow("a 255-character word on one line")
        << QString(255, u'w') << QStringList{QString(255, u'w')} << 33;
    QTest::newRow("typed lines each from column 12")
        << "first line\r\nsecond line\r\nthird" << QStringList{"first line", "second line", "third"} << 35;
    QTest::newRow("a typed line longer than 60 breaks further")
        << "short\r\n" + tenWords << QStringList{"short", six, word + " " + word + " " + word + " " + word}
        << 35;
    // Trimming takes spaces but leaves the line break, which moves the print position on to 34
    // where "last" alone would end at 33.
    QTest::newRow("a trailing line break gives one more empty line") << "last\r\n"
                                                                     << QStringList{"last"} << 34;
    QTest::newRow("an empty typed line") << "a\r\n\r\nb" << QStringList{"a", "", "b"} << 35;
    // The first space is character 59, still within 60, so "abcdef" starts on the same line. It
    // runs to 65 and the space after it makes 66, which breaks the line.
    QTest::newRow("a word running past 60 is not split: the break is at the space after it")
        << QString(58, u'x') + " abcdef ghi" << QStringList{QString(58, u'x') + " abcdef ", "ghi"} << 34;
    QTest::newRow("a space that makes 61 breaks")
        << QString(60, u'x') + " next" << QStringList{QString(60, u'x') + " ", "next"} << 34;
    // Here the space is character 60, which is not past the limit, so "next" follows on the same
    // line and takes it to 64.
    QTest::newRow("a space at 60 does not")
        << QString(59, u'x') + " next" << QStringList{QString(59, u'x') + " next"} << 33;
    QTest::newRow("outer spaces go, inner ones stay")
        << "   two  spaces   " << QStringList{"two  spaces"} << 33;
}

// Prints the sample book with the row's comment in place of its own and checks the page from the
// "Comments--" line down.
void PrintoutsTest::reportComments()
{
    QFETCH(QString, comments);
    QFETCH(QStringList, printed);
    QFETCH(int, endLine);
    BookRecord book = sampleBook();
    book.Comments = comments;
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Report"));
    printReport(printer, book);
    QCOMPARE(printer.pages().size(), size_t(1));
    const QStringList page = printer.pages().front().lines();
    QCOMPARE(page.at(30), blanks(11) + "Comments--");
    // Line 32 is the empty one; the page model ends with its last printed text.
    QStringList expected{QString()};
    for (const QString &line : printed)
        expected << (line.isEmpty() ? QString() : blanks(11) + line);
    // Empty lines leave no text at the end of the page, so they have to go from the expected list
    // too. For an empty comment nothing remains of it, and the page stops at index 30.
    while (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    QCOMPARE(page.mid(31), expected);
    // Trailing empty lines do not show in lines(), so the print position is what tells "last" from
    // "last\r\n".
    QCOMPARE(currentLine(printer), endLine);
    // Words are never split: every printed comment line is whole words of the text.
    for (const QString &line : printed)
        for (const QString &w : line.split(u' ', Qt::SkipEmptyParts))
            QVERIFY2(comments.split(QRegularExpression(QStringLiteral("[ \r\n]+"))).contains(w),
                     qPrintable(w));
}

// Checks the report's texts and their order in the PDF. simplified() folds the gap between label
// and value and the padding of the values, so columns and widths are left to the two tests on the
// page model.
void PrintoutsTest::reportPdfEndToEnd()
{
    SKIP_WITHOUT_PDFTOTEXT();
    BookRecord book = sampleBook();
    book.Comments = QStringLiteral("First typed line.\r\nSecond typed line.");
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Report"));
    printReport(printer, book);
    const QStringList pdf = endToPdfText(printer);
    QCOMPARE(pdf.size(), 1);
    QStringList lines;
    for (const QString &line : nonEmptyLines(pdf[0]))
        lines << line.simplified();
    QCOMPARE(lines,
             (QStringList{"Shelvex", "Test Owner", "Single Item Listing", printStamp(When), QString(75, u'-'),
                          "Title: The Hobbit", "Author: Tolkien, J.R.R.", "Category: Fiction", "Volume: 2",
                          "Edition: 1st", "Copyright Date: 1937", "Pages: 310", "ISBN: 0-261-10221-4",
                          "Publisher: Allen & Unwin", QString(75, u'-'), "Comments--", "First typed line.",
                          "Second typed line."}));
}

// ---- The label -----------------------------------------------------------------------------

void PrintoutsTest::labelDefaults_data()
{
    // The cut goes by characters and pays no heed to words. The rows cover lengths below, at and
    // above 25, and the empty title.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("offered");
    QTest::newRow("shorter: unchanged") << "Dune"
                                        << "Dune";
    QTest::newRow("exactly 25") << QString(25, u't') << QString(25, u't');
    QTest::newRow("26: cut to 25") << QString(25, u't') + "X" << QString(25, u't');
    QTest::newRow("50: cut to 25") << QStringLiteral("A Very Long Title Indeed, Running On to Fifty")
                                   << QStringLiteral("A Very Long Title Indeed,");
    QTest::newRow("empty") << QString() << QString();
}

// The author is the title twice, so it passes the limit in rows where the title does not: 25
// characters stay whole as the title, but the 50 of the author are cut. The owner has 27
// characters and comes back uncut, which shows that the limit does not apply to it.
void PrintoutsTest::labelDefaults()
{
    QFETCH(QString, title);
    QFETCH(QString, offered);
    // Title and author are cut alike; the category and the owner come as they are.
    const LabelPrintout::Lines lines =
        LabelPrintout::defaultLines(title, title + title, QStringLiteral("Classic Literature"),
                                    QStringLiteral("An Owner Whose Name Is Long"));
    QCOMPARE(lines[0], offered);
    QCOMPARE(lines[1], (title + title).left(25));
    QCOMPARE(lines[2], QStringLiteral("Classic Literature"));
    QCOMPARE(lines[3], QStringLiteral("An Owner Whose Name Is Long"));
}

// Checks the order on the label: the first three texts, then the fixed "Property of--", then the
// owner as the last of the four.
void PrintoutsTest::labelLines()
{
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Label"));
    LabelPrintout({"The Hobbit", QString(), "Fiction", "Test Owner"}).print(printer);
    QCOMPARE(printer.pages().size(), size_t(1));
    const auto &runs = printer.pages().front().runs;
    // Six lines from the top of the printable area: no blank lines first; an emptied box
    // prints its two spaces; the sixth line is empty.
    QStringList texts;
    for (size_t i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs[i].line, int(i));
        // The text starts at the left edge itself, so the indent comes from the two spaces that
        // are part of each text and not from a print column.
        QCOMPARE(runs[i].x, 0.0);
        QCOMPARE(runs[i].fontName, QStringLiteral("MS Sans Serif"));
        QCOMPARE(runs[i].fontSize, 10.0);
        QVERIFY(!runs[i].bold);
        texts << runs[i].text;
    }
    // There are five runs although the position below is 6, because the empty sixth line moves the
    // printer on without adding a run.
    QCOMPARE(texts, (QStringList{"  The Hobbit", "  ", "  Fiction", "  Property of--", "  Test Owner"}));
    QCOMPARE(currentLine(printer), 6);
}

// All four texts are filled here, so five lines can be expected back. The emptied box is left to
// labelLines(), as a line of blanks gives the PDF no text to compare.
void PrintoutsTest::labelPdfEndToEnd()
{
    SKIP_WITHOUT_PDFTOTEXT();
    rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Label"));
    LabelPrintout({"The Hobbit", "Tolkien, J.R.R.", "Fiction", "Test Owner"}).print(printer);
    const QStringList pdf = endToPdfText(printer);
    QCOMPARE(pdf.size(), 1);
    QStringList lines;
    for (const QString &line : nonEmptyLines(pdf[0]))
        lines << line.trimmed();
    QCOMPARE(lines, (QStringList{"The Hobbit", "Tolkien, J.R.R.", "Fiction", "Property of--", "Test Owner"}));
}

RT_TEST_MAIN(PrintoutsTest)
#include "tst_printouts.moc"
