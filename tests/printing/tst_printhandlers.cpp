/*
 * Runs the main window's print commands from the click to the captured pages: the list, the find
 * results, a single record and the label. Each test creates a WindowSession, writes a data file
 * and then opens the window, in that order, so that the window loads the prepared books. Expected
 * message boxes and dialogs are queued in s.boxes before the click that raises them, and
 * VERIFY_SCRIPT checks afterwards that the script was followed. The tests also check what must
 * survive a print, such as the selection, the file, the cursor or the help topic.
 */
#include "runtime/Printer.h"
#include "tests/window/FindSteps.h"
#include "tests/window/WindowSession.h"

#include <QDir>
#include <QGroupBox>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace shelvex;

namespace {

QString blanks(int n)
{
    return QString(n, u' ');
}

// The texts printed at a column on every page of the session's last document, page after page.
QStringList printedAt(const WindowSession &s, int column)
{
    // The column must match exactly, so text placed elsewhere on the page is left out. Tests use
    // this to pick one column of a printout, such as 29 for a record's values.
    QStringList out;
    for (const rt::PageModel &page : s.printed.last())
        for (const rt::TextRun &run : page.runs)
            if (run.column == column)
                out << run.text;
    return out;
}

} // namespace

class PrintHandlersTest : public QObject
{
    Q_OBJECT
private slots:
    void printListAsksAboveTenLines_data();
    void printListAsksAboveTenLines();
    void printListPrintsTheListAsShown();
    void printListOfTheFindResults();
    void printList32000BooksInOnePass();
    void aFailingPrintIsToldAndTheWindowGoesOn();
    void printItemPrintsTheStoredRecord();
    void printLabelOffersTheShownBook();
};

// The two counts stand on either side of the limit: 10 lines print at once, 11 bring up the
// question.
void PrintHandlersTest::printListAsksAboveTenLines_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<int>("answer"); // 0: no question
    QTest::addColumn<int>("documents");
    QTest::newRow("10: printed without a question") << 10 << 0 << 1;
    QTest::newRow("11: asked, Yes prints") << 11 << int(rt::vbYes) << 1;
    QTest::newRow("11: asked, No prints nothing") << 11 << int(rt::vbNo) << 0;
}

void PrintHandlersTest::printListAsksAboveTenLines()
{
    QFETCH(int, books);
    QFETCH(int, answer);
    QFETCH(int, documents);
    WindowSession s;
    fixture::writeNumberedBooks(books);
    s.open();
    const int ended = s.printed.count();
    // The raw bytes of the file, so that even a rewrite with changed padding would show in the
    // comparison at the end.
    const QByteArray before = fixture::dataFile();
    // In the row without a question no box is queued, so the click has to print without one.
    if (answer)
        s.boxes.expectBox(QStringLiteral("Confirm"),
                          QStringLiteral("You wish to print this list\r\nof %1 items?").arg(books),
                          rt::vbQuestion + rt::vbYesNo, answer);
    s.click(QStringLiteral("cmdPrintList"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.printed.count(), ended + documents);
    QCOMPARE(QApplication::overrideCursor(), nullptr); // the hourglass is down again
    // The printout changes nothing: the list, its selection and the file stay.
    QCOMPARE(s.lines().size(), books);
    QCOMPARE(s.selectedLine(), books - 1);
    QCOMPARE(fixture::dataFile(), before);
}

void PrintHandlersTest::printListPrintsTheListAsShown()
{
    WindowSession s;
    fixture::writeDataFile({fixture::Hobbit, fixture::Dune, fixture::Emma});
    s.open();
    // The file goes: the printout takes the list box's lines, not the records.
    QVERIFY(QFile::remove(DataFileName));
    s.click(QStringLiteral("cmdPrintList"));
    VERIFY_SCRIPT(s.boxes);
    const QStringList printed = printedAt(s, 10);
    // Five heading lines, one line for each of the three books, then the dashed rule and the
    // total. That is why the books start at index 5 below.
    QCOMPARE(printed.size(), 5 + 3 + 2);
    QCOMPARE(printed.mid(0, 3), (QStringList{"Shelvex", "Test Owner", "List of All Items"}));
    QCOMPARE(printed.mid(5, 3), s.lines()); // in the list's order, with the spaces of its columns
    QCOMPARE(printed.at(8), QString(73, u'-'));
    QCOMPARE(printed.at(9), s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text());
    // Checked against the literal text too, since the comparison above would also hold if the
    // field and the printout were wrong in the same way.
    QCOMPARE(printed.at(9), QStringLiteral("# Items- 3"));
}

void PrintHandlersTest::printListOfTheFindResults()
{
    WindowSession s;
    fixture::writeDataFile({fixture::Hobbit,
                            fixture::Dune,
                            fixture::Emma,
                            {"The Silmarillion", "Tolkien, Christopher", "Fiction"}});
    s.open();
    // Searched in lower case although the stored author reads "Tolkien, Christopher", so letter
    // case must not matter. Two of the four books match.
    findItems(s, QStringLiteral("tolkien"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.main->ListMode, 2);
    s.click(QStringLiteral("cmdPrintList"));
    VERIFY_SCRIPT(s.boxes);
    const QStringList printed = printedAt(s, 10);
    // The view's caption without its outer spaces, the matches as listed, their number.
    QCOMPARE(printed.at(2), QStringLiteral("Item(s) found containing: <tolkien>"));
    QCOMPARE(printed.mid(5, 2), s.lines());
    QCOMPARE(printed.last(), QStringLiteral("# Items- 2"));
    QCOMPARE(s.main->ListMode, 2); // still the find results
}

void PrintHandlersTest::aFailingPrintIsToldAndTheWindowGoesOn()
{
    WindowSession s;
    fixture::writeDataFile({fixture::Hobbit, fixture::Dune});
    s.open();
    // A file where the print folder should be: the PDF cannot be written, also as root.
    const QString blocker = s.dir.file(QStringLiteral("blocker"));
    testenv::writeFile(blocker, "x");
    // The variable belongs to the whole process, so its value is kept and put back below, before
    // the first check that could end the test early.
    const QByteArray folder = qgetenv("SHELVEX_PRINT_DIR");
    // A folder cannot be created beneath a regular file, so saving fails whatever rights the user
    // has.
    qputenv("SHELVEX_PRINT_DIR", QFile::encodeName(blocker + QStringLiteral("/print")));
    // Anchored at the start only; the rest of the message is left open.
    const QRegularExpression told(QStringLiteral("^The printout could not be saved as a PDF file:"));
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), told, rt::vbCritical, rt::vbOK);
    s.click(QStringLiteral("cmdPrintList"));
    // The second command needs its own entry: each failed print brings up one box.
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), told, rt::vbCritical, rt::vbOK);
    s.click(QStringLiteral("cmdPrintItem"));
    qputenv("SHELVEX_PRINT_DIR", folder);
    VERIFY_SCRIPT(s.boxes);
    // A failed print must also take down the hourglass and leave the help topic and the list as
    // they were.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
    QCOMPARE(s.lines().size(), 2);
    // The next print works.
    const int ended = s.printed.count();
    // The count above was read after the two failed prints, so the test does not depend on whether
    // those were captured.
    s.click(QStringLiteral("cmdPrintItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.printed.count(), ended + 1);
}

void PrintHandlersTest::printList32000BooksInOnePass()
{
    // A 32,000-book list as one 800-page PDF (about 2 s here).
    WindowSession s;
    fixture::writeNumberedBooks(32000);
    s.open();
    // Emptied first, so that the search for PDF files below finds just the one from this print.
    QDir(testenv::printFolder()).removeRecursively();
    s.boxes.expectBox(QStringLiteral("Confirm"),
                      QStringLiteral("You wish to print this list\r\nof 32000 items?"),
                      rt::vbQuestion + rt::vbYesNo, rt::vbYes);
    const int ended = s.printed.count();
    s.click(QStringLiteral("cmdPrintList"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.printed.count(), ended + 1);
    const auto &pages = s.printed.last();
    // 32000 books on 800 pages make 40 to a page on average. pages.size() is a size_t, and
    // QCOMPARE needs the same type on both sides.
    QCOMPARE(pages.size(), size_t(800));
    // The total is printed at column 10, so lines() puts nine blanks before it.
    QCOMPARE(pages.back().lines().last(), blanks(9) + "# Items- 32000");
    const QStringList pdfs = QDir(testenv::printFolder()).entryList({QStringLiteral("Shelvex-List-*.pdf")});
    QCOMPARE(pdfs.size(), 1);
    // The page count of the PDF itself is compared only where pdfinfo is installed; elsewhere the
    // captured pages have to do.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QCOMPARE(testenv::pdfPageCount(QDir(testenv::printFolder()).filePath(pdfs.first())), 800);
}

void PrintHandlersTest::printItemPrintsTheStoredRecord()
{
    WindowSession s;
    BookRecord stored = fixture::record(fixture::Hobbit);
    // The spaces make the stored text differ from the trimmed one in the window, so the printout
    // shows which of the two it was taken from.
    stored.Category = QStringLiteral("  Fiction"); // stored with leading spaces
    stored.Comments = QStringLiteral("Line one\r\nLine two");
    fixture::writeDataFile(fixture::bytes(std::vector<BookRecord>{fixture::record(fixture::Dune), stored}));
    s.open();
    s.clickLine(1); // "The Hobbit"
    QCOMPARE(s.fieldShown(1), QStringLiteral("The Hobbit"));
    QCOMPARE(s.category()->currentText(), QStringLiteral("Fiction")); // shown trimmed
    // Starting from a topic other than 1100 makes the check below mean something; otherwise it
    // would pass even if printing left the topic alone.
    s.program.gHelpTopic = 1500; // as a search from the find dialog leaves it
    s.click(QStringLiteral("cmdPrintItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    const QStringList values = printedAt(s, 29);
    QCOMPARE(values.at(0), QStringLiteral("The Hobbit"));
    // "  Fiction" has 9 characters and 16 blanks follow, which makes the stored field 25 wide.
    QCOMPARE(values.at(2), QStringLiteral("  Fiction") + blanks(16)); // as stored, not as shown
    // Takes everything in column 12 after the heading, so the stored line break must give two
    // lines and nothing may follow them in that column.
    QCOMPARE(printedAt(s, 12).mid(printedAt(s, 12).indexOf(QStringLiteral("Comments--")) + 1),
             (QStringList{"Line one", "Line two"}));
}

void PrintHandlersTest::printLabelOffersTheShownBook()
{
    WindowSession s;
    // The title is longer than 25 characters: "The Lord of the Rings: " takes 23, so the label
    // keeps just "Th" of the next word.
    fixture::writeDataFile({{"The Lord of the Rings: The Return of the King", "Tolkien, J.R.R.", "Fiction"}});
    s.open();
    QStringList offered;
    int topicWhileOpen = 0;
    s.boxes.expectDialog(QStringLiteral("frmPrintLabel"), [&](QDialog &d) {
        topicWhileOpen = s.program.gHelpTopic;
        for (int i = 1; i <= 4; ++i)
            offered << d.findChild<QLineEdit *>(QStringLiteral("txtPrintLabel(%1)").arg(i))->text();
        // The main window has a cmdPrintLabel as well; searching from the dialog finds the
        // dialog's own button. The second click closes the dialog, which lets the outer click
        // return.
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("cmdPrintLabel")), Qt::LeftButton);
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    });
    s.click(QStringLiteral("cmdPrintLabel"));
    VERIFY_SCRIPT(s.boxes);
    // Compared outside the handler, where a failed check ends the test itself and not just the
    // lambda.
    QCOMPARE(topicWhileOpen, 1600);
    QCOMPARE(offered, (QStringList{"The Lord of the Rings: Th", "Tolkien, J.R.R.", "Fiction", "Test Owner"}));
    QCOMPARE(s.printed.last().front().lines(),
             (QStringList{"  The Lord of the Rings: Th", "  Tolkien, J.R.R.", "  Fiction", "  Property of--",
                          "  Test Owner"}));
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
    // The window system hands activation back some time after the dialog closes, so the check is
    // repeated until it holds or times out.
    QTRY_VERIFY(s.main->isActiveWindow()); // its keys work again
}

RT_TEST_MAIN(PrintHandlersTest)
#include "tst_printhandlers.moc"
