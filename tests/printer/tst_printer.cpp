/*
 * Checks the text layout shared by printer pages and on-screen surfaces, and the way a finished
 * printout becomes a PDF file. Layout tests send print lists to a canvas and read back its
 * recorded runs or the lines rebuilt from them, so they need neither paper nor a file. File tests
 * set the folder first, through an environment variable or the program's PrintFolder setting, then
 * announce the message boxes to a ModalScript, and only then call EndDoc. Surface tests check the
 * recorded runs and also the pixels painted from them.
 */
#include "runtime/AppRecord.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "runtime/Surface.h"
#include "runtime/Units.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>

using namespace rt;

namespace {

// One print list per entry: what a printout handler does, in order.
using Script = std::vector<std::vector<PrintItem>>;

// The canvas keeps its position between the lists, so a list that ends in Semi or Comma is
// continued by the next one.
void run(TextCanvas &canvas, const Script &script)
{
    for (const auto &list : script)
        canvas.PrintList(list);
}

// Fixedsys 10 is one character a column (Liberation Mono: 0.6 em, 120 twips).
void useFixed(TextCanvas &canvas)
{
    // The columns of most tests rest on this font: 10 points are 200 twips, and 0.6 of that is 120
    // twips for every character. Column n therefore starts at (n - 1) * 120.
    canvas.setFontName(QStringLiteral("Fixedsys"));
    canvas.setFontSize(10);
    canvas.setFontBold(false);
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Sets an environment variable for one test and puts back what was there.
class EnvGuard
{
public:
    // A null value removes the variable, while an empty but non-null one sets it to an empty text.
    // The name is kept as a bare pointer, so it must outlive the guard, as a string literal does.
    EnvGuard(const char *name, const QString &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    // Tells a variable that was unset from one that was empty, and restores either state. Two
    // guards on one variable undo each other correctly because C++ destroys locals in reverse
    // order.
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The PrintFolder setting of one program for one test.
class PrintFolderSetting
{
public:
    PrintFolderSetting(const QString &program, const QString &folder)
        : m_settings(rt::programSettings(program))
    {
        // sync() writes the value out at once, so that other QSettings objects on the same storage
        // can read it while this one still lives.
        m_settings.setValue(QStringLiteral("PrintFolder"), folder);
        m_settings.sync();
    }
    ~PrintFolderSetting()
    {
        // The key is removed, not set back to an earlier value. After the test the program has no
        // PrintFolder setting, whatever it had before.
        m_settings.remove(QStringLiteral("PrintFolder"));
        m_settings.sync();
    }

private:
    QSettings m_settings;
};

} // namespace

// Needed for the Script column of the data table. It stands after the unnamed namespace because
// the macro must be used at global scope.
Q_DECLARE_METATYPE(Script)

class PrinterTest : public QObject
{
    Q_OBJECT
private slots:
    void printList_data();
    void printList();
    void blankLines_data();
    void blankLines();
    void fixedPitchColumnsAreCharacters();
    void proportionalColumnsAreTheAverageCharacter();
    void pageNumbersAcrossNewPage();
    void aFullPageGoesOnToTheNext();
    void endDocStartsTheNextDocumentAfresh();
    void aCaptureKeepsOnlyWhatEndsWhileItIsNewest();

    void pdfReadsBackWithItsColumns();
    void endDocWithNothingPrintedGivesOnePage();
    void pdfNeverOverwritesAnEarlierPrintout();
    void destinationFollowsVariableAndSetting();
    void documentsFolderThatCannotBeMadeFallsBackToTheWorkingFolder();
    void unwritablePdfFolderIsToldAndReturnsFalse();
    void pdfCutShortByAFileSizeLimitIsToldAndRemoved();

    void surfacePrintsAtCurrentXY();
    void surfaceRepaintsTheSameRunsAfterBeingCovered();
    void surfaceClsClearsAndStartsAtTopLeft();
};

void PrinterTest::printList_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("a text ends its line") << Script{{"abc"}, {"def"}} << QStringList{"abc", "def"};
    QTest::newRow("; stays on the line") << Script{{"abc", Semi}, {"def"}} << QStringList{"abcdef"};
    QTest::newRow("items without separator follow each other")
        << Script{{"ab", "cd", Semi, "ef"}} << QStringList{"abcdef"};
    QTest::newRow("tab ahead of the column") << Script{{Tab(5), "x"}} << QStringList{blanks(4) + "x"};
    QTest::newRow("tab to the column already reached stays")
        << Script{{"abcd", Tab(5), "x"}} << QStringList{"abcdx"};
    // Eight characters leave the position at column 9. Column 3 is already behind it, so the tab
    // starts a new line and goes to column 3 there. The row before stays on its line because
    // column 5 is exactly where "abcd" ends.
    QTest::newRow("tab past the column goes to the next line")
        << Script{{"abcdefgh", Tab(3), "x"}} << QStringList{"abcdefgh", blanks(2) + "x"};
    QTest::newRow("tab past the column across prints") << Script{{Tab(10), "Title", Semi}, {Tab(8), "x"}}
                                                       << QStringList{blanks(9) + "Title", blanks(7) + "x"};
    // After "ab" the position is column 3, so a tab to 0, taken as 1, has to go to the next line.
    QTest::newRow("tab 0 is column 1") << Script{{"ab", Semi}, {Tab(0), "x"}} << QStringList{"ab", "x"};
    // "Shelvex" fills columns 10 to 16, so 53 blanks lead to column 70. The two spaces before the
    // 3 are the one in "Page " and the one that stands before a number that is not negative.
    QTest::newRow("two tabs in one list") << Script{{Tab(10), "Shelvex", Tab(70), "Page ", 3}}
                                          << QStringList{blanks(9) + "Shelvex" + blanks(53) + "Page  3 "};
    // Zones are 14 columns wide and start at columns 1, 15, 29 and so on. A comma always moves on
    // to the next start, even when the position is already at one, so from column 1 it goes to 15.
    QTest::newRow(", from column 1 goes to column 15")
        << Script{{Comma, "x"}} << QStringList{blanks(14) + "x"};
    QTest::newRow(", inside the first zone")
        << Script{{"abc", Comma, "x"}} << QStringList{"abc" + blanks(11) + "x"};
    QTest::newRow(", at a zone's start goes to the next zone")
        << Script{{Tab(15), Comma, "x"}} << QStringList{blanks(28) + "x"};
    // The label has 15 characters and ends at column 26. The next free column is 27, already in
    // the second zone, so the comma adds 2 blanks to reach 29.
    QTest::newRow(", after a label at column 12 reaches column 29")
        << Script{{Tab(12), "Copyright Date:", Comma, "1998"}}
        << QStringList{blanks(11) + "Copyright Date:  1998"};
    QTest::newRow(", zones in a row")
        << Script{{"a", Comma, "b", Comma, "c"}} << QStringList{"a" + blanks(13) + "b" + blanks(13) + "c"};
    QTest::newRow("a list ending in , stays on the line")
        << Script{{"a", Comma}, {"b"}} << QStringList{"a" + blanks(13) + "b"};
    QTest::newRow("positive number: space before and after") << Script{{"Page", 1}} << QStringList{"Page 1 "};
    QTest::newRow("negative number: minus before, space after") << Script{{-5, "x"}} << QStringList{"-5 x"};
    QTest::newRow("zero") << Script{{"[", 0, "]"}} << QStringList{"[ 0 ]"};
    QTest::newRow("large number") << Script{{32767LL, Semi}, {-32768}} << QStringList{" 32767 -32768 "};
    QTest::newRow("an empty print ends a continued line")
        << Script{{"a", Semi}, {}, {"b"}} << QStringList{"a", "b"};
    QTest::newRow("an empty print on a fresh line is an empty line")
        << Script{{}, {"b"}} << QStringList{"", "b"};
    QTest::newRow("CR LF inside a text starts the next line at its left")
        << Script{{Tab(12), "first\r\n", Semi}, {Tab(12), "second"}}
        << QStringList{blanks(11) + "first", blanks(11) + "second"};
    // The text after the break starts at column 1 and not below the "ab". "cd" then ends just
    // before column 3, so Tab(3) stays where it is and the line reads "cdef".
    QTest::newRow("a line break in the middle of a text")
        << Script{{Tab(3), "ab\r\ncd", Semi}, {Tab(3), "ef"}} << QStringList{"  ab", "cdef"};
    QTest::newRow("LF alone and CR alone break too") << Script{{"a\nb\rc"}} << QStringList{"a", "b", "c"};
    QTest::newRow("an empty text still ends the line") << Script{{""}, {"x"}} << QStringList{"", "x"};
}

void PrinterTest::printList()
{
    QFETCH(Script, script);
    QFETCH(QStringList, lines);
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Test"));
    useFixed(printer);
    run(printer, script);
    // Each script is far shorter than a page, so a second page would mean that an item had moved
    // the position too far.
    QCOMPARE(printer.pages().size(), size_t(1));
    QCOMPARE(printer.pages()[0].lines(), lines);
}

void PrinterTest::blankLines_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("textLine");
    QTest::newRow("0 prints nothing") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("-1 prints nothing") << -1 << 0;
}

void PrinterTest::blankLines()
{
    QFETCH(int, n);
    QFETCH(int, textLine);
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Test"));
    useFixed(printer);
    printer.PrintBlankLines(n);
    // Blank lines leave no runs behind, so they show only in CurrentY and in the line number of
    // the next text.
    QCOMPARE(printer.CurrentY, textLine * printer.TextHeight());
    printer.Print({"x"});
    QCOMPARE(printer.pages()[0].runs.at(0).line, textLine);
    // A blank line after a continued line only ends that line.
    printer.Print({"a", Semi});
    printer.PrintBlankLines(n);
    printer.Print({"b"});
    const QStringList lines = printer.pages()[0].lines();
    // With n = 3 the first blank line only ends the line of "a", and two empty lines follow before
    // "b". The page then has 3 empty lines, "x", "a", 2 empty lines and "b", which is 8, or 3 + 2
    // + 3. With n = 0 or -1 nothing ends the line and "b" joins it as "ab".
    QCOMPARE(lines.at(textLine + 1), n > 0 ? QStringLiteral("a") : QStringLiteral("ab"));
    QCOMPARE(lines.size(), textLine + 2 + std::max(n, 0));
}

void PrinterTest::fixedPitchColumnsAreCharacters()
{
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Test"));
    useFixed(printer);
    QVERIFY(qAbs(printer.ColumnWidth() - 120) < 0.5);
    printer.Print({Tab(10), "WWW", Semi, "iii", Tab(70), "Page"});
    const auto &runs = printer.pages()[0].runs;
    // Texts that follow each other without a move are joined into one run: "WWW" and "iii" give a
    // single run of 6 characters, and the tab starts the second.
    QCOMPARE(runs.size(), size_t(2));
    QVERIFY(qAbs(runs[0].x - 9 * 120) < 2);
    QCOMPARE(runs[0].column, 10);
    QVERIFY(qAbs(runs[0].width - 6 * 120) < 2); // every character is a column
    QVERIFY(qAbs(runs[1].x - 69 * 120) < 2);
    QCOMPARE(runs[1].column, 70);
    // The widest list line (column 10 plus 84 characters) fits inside the margins.
    QVERIFY(printer.TextWidth(QString(84, QLatin1Char('M'))) + 9 * 120 <= printer.pageWidth());
}

void PrinterTest::proportionalColumnsAreTheAverageCharacter()
{
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Test"));
    printer.setFontName(QStringLiteral("MS Sans Serif"));
    printer.setFontSize(10);
    // With a proportional font a column is the width of the font's average character: 904 / 2048
    // of 200 twips is about 88.3. Tabs and zones count in this unit, however wide the printed
    // letters are.
    const qreal column = printer.ColumnWidth();
    // The sans font is metric-compatible with the one the old printers used, whose average
    // character is 904/2048 em: 88.3 twips at 10 points.
    QVERIFY2(qAbs(column - 904.0 / 2048 * 200) < 0.5, qPrintable(QString::number(column)));

    // Columns do not depend on what stands before the tab.
    printer.Print({"iiiiii", Tab(20), "a"});
    printer.Print({"WWWWWW", Tab(20), "b"});
    // The report's labels, then ",": every value at column 29.
    for (const char *label : {"Title:", "Author:", "Copyright Date:", "ISBN:"})
        printer.Print({Tab(12), label, Comma, "value"});
    const auto &runs = printer.pages()[0].runs;
    // Two runs for each print: two prints with Tab(20) give 4 and four labels with their values
    // give 8. The loop below starts at 4, the first label.
    QCOMPARE(runs.size(), size_t(12));
    QCOMPARE(runs[1].x, 19 * column);
    QCOMPARE(runs[3].x, 19 * column);
    for (size_t i = 4; i < runs.size(); i += 2) {
        QCOMPARE(runs[i].x, 11 * column);
        QCOMPARE(runs[i].column, 12);
        // Each label starts at column 12 and ends beyond column 15, where the second zone begins,
        // so the comma takes every value to column 29, the start of the third.
        QCOMPARE(runs[i + 1].column, 29);
        QVERIFY(qAbs(runs[i + 1].x - 28 * column) < 0.01);
    }
    // The rebuilt line places runs by their column and not by their drawn width: 11 blanks, the 6
    // letters of "Title:" and 11 more blanks put "value" at column 29.
    QCOMPARE(printer.pages()[0].lines().at(2), blanks(11) + "Title:" + blanks(11) + "value");
}

void PrinterTest::pageNumbersAcrossNewPage()
{
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Test"));
    useFixed(printer);
    QCOMPARE(printer.Page(), 1);
    printer.PrintBlankLines(5);
    printer.Print({Tab(70), "Page ", printer.Page()});
    // Leaves a line open on purpose. NewPage must drop that state and start at the top left, or
    // the heading of page 2 would be put behind the "a".
    printer.Print({"a", Semi});
    printer.NewPage();
    QCOMPARE(printer.Page(), 2);
    QCOMPARE(printer.CurrentX, 0.0);
    QCOMPARE(printer.CurrentY, 0.0);
    printer.Print({Tab(70), "Page ", printer.Page()});
    printer.NewPage();
    QCOMPARE(printer.Page(), 3);
    QCOMPARE(printer.pages().size(), size_t(3));
    QCOMPARE(printer.pages()[0].lines().at(5), blanks(69) + "Page  1 ");
    QCOMPARE(printer.pages()[1].lines(), QStringList{blanks(69) + "Page  2 "});
    // NewPage opens the page at once, so the third page exists although nothing was printed on it.
    QVERIFY(printer.pages()[2].runs.empty());
}

void PrinterTest::aFullPageGoesOnToTheNext()
{
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Test"));
    useFixed(printer);
    // The whole number of lines that fit, taken from the printer's own measures, so the test holds
    // for other page sizes and fonts as long as 55 lines fit.
    const int perPage = int(printer.pageHeight() / printer.TextHeight());
    QVERIFY(perPage > 55); // the list printout needs 55 lines on a page
    for (int i = 1; i <= perPage; ++i)
        printer.Print({Tab(10), i});
    QCOMPARE(printer.Page(), 1); // the last line that fits stays, and no empty page follows it
    // The page changes only when text arrives that no longer fits. Were it to change right after
    // the last line, a list that exactly fills its page would be followed by an empty one. The "!"
    // shows that an open line goes on after the change.
    printer.Print({Tab(10), "next", Semi});
    QCOMPARE(printer.Page(), 2);
    printer.Print({"!"});
    QCOMPARE(printer.pages()[0].lines().size(), perPage);
    QCOMPARE(printer.pages()[0].lines().last(), blanks(9) + " " + QString::number(perPage) + " ");
    QCOMPARE(printer.pages()[1].lines(), QStringList{blanks(9) + "next!"});
}

void PrinterTest::endDocStartsTheNextDocumentAfresh()
{
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Again"));
    useFixed(printer);
    printer.Print({"first"});
    printer.NewPage();
    printer.Print({"second"});
    // The capture is made after the printing but before EndDoc, and that is enough: a document is
    // handed over as a whole when it ends.
    PrintCapture printed;
    QVERIFY(printer.EndDoc());
    QCOMPARE(printed.count(), 1);
    QCOMPARE(printed.last().size(), size_t(2));
    QCOMPARE(printed.last()[1].lines(), QStringList{"second"});
    // EndDoc leaves the printer ready for use, with one empty page numbered 1. "third" must not
    // land behind the pages that were already handed over.
    QCOMPARE(printer.Page(), 1);
    printer.Print({"third"});
    QCOMPARE(printer.pages().size(), size_t(1));
    QCOMPARE(printer.pages()[0].lines(), QStringList{"third"});
}

void PrinterTest::aCaptureKeepsOnlyWhatEndsWhileItIsNewest()
{
    // A failing QVERIFY in here returns only from the lambda. The test is marked as failed, but
    // its remaining lines still run.
    const auto endOne = [](const char *text) {
        Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Capture"));
        useFixed(printer);
        printer.Print({text});
        QVERIFY(printer.EndDoc());
    };
    // Takes the lines of each document's first page, which is enough because endOne prints a
    // single line.
    const auto texts = [](const PrintCapture &c) {
        QStringList out;
        for (const auto &document : c.documents())
            out << document.front().lines();
        return out;
    };
    endOne("before"); // no capture: nobody keeps it
    PrintCapture outer;
    QCOMPARE(outer.count(), 0);
    QVERIFY(outer.last().empty());
    endOne("outer 1");
    {
        // Captures nest: the newest one receives the documents, and when its scope ends the one
        // before it takes over again. "inner" must therefore be absent from the outer list.
        PrintCapture inner;
        QCOMPARE(PrintCapture::current(), &inner);
        endOne("inner");
        QCOMPARE(texts(inner), QStringList{"inner"});
    }
    QCOMPARE(PrintCapture::current(), &outer);
    endOne("outer 2");
    QCOMPARE(texts(outer), (QStringList{"outer 1", "outer 2"}));
    QCOMPARE(outer.last().front().lines(), QStringList{"outer 2"});
}

void PrinterTest::pdfReadsBackWithItsColumns()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    ModalScript script; // the forced print folder shows no box
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("List"));
    useFixed(printer);
    printer.PrintBlankLines(5);
    printer.Print({Tab(10), "Shelvex", Tab(70), "Page ", printer.Page()});
    printer.Print({Tab(10), "Test Owner"});
    printer.Print({Tab(10), QString(73, QLatin1Char('-'))});
    printer.Print({Tab(10), "Café au lait            Müller, Anna         Cookery"});
    printer.NewPage();
    printer.Print({Tab(10), "Second page", Tab(70), "Page ", printer.Page()});
    QVERIFY(printer.EndDoc());
    VERIFY_SCRIPT(script);

    QVERIFY(printer.pdfPath().has_value());
    const QFileInfo pdf(*printer.pdfPath());
    QCOMPARE(pdf.absolutePath(), QFileInfo(testenv::printFolder()).absoluteFilePath());
    // The name is made of program, document, date and time to the minute. A further number follows
    // when that name is already taken, so the pattern allows for one.
    QVERIFY2(QRegularExpression(QStringLiteral("^Shelvex-List-\\d{4}-\\d\\d-\\d\\d-\\d{4}(-\\d+)?\\.pdf$"))
                 .match(pdf.fileName())
                 .hasMatch(),
             qPrintable(pdf.fileName()));
    QCOMPARE(testenv::pdfPageCount(pdf.filePath()), 2);

    const QString text = testenv::pdfText(pdf.filePath());
    // pdftotext ends each page with a form feed, so splitting there gives one part per page and
    // possibly an empty one at the end.
    const QStringList pagesText = text.split(QLatin1Char('\f'));
    QVERIFY(pagesText.size() >= 2);
    // The five blank lines at the top are dropped with the empty parts, which leaves the four
    // printed lines.
    const QStringList first = pagesText[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(first.size(), 4);
    // The same left edge for every line at column 10; the page number 60 columns further on.
    const qsizetype left = first[0].indexOf(QLatin1String("Shelvex"));
    QCOMPARE(first[1].indexOf(QLatin1String("Test Owner")), left);
    QCOMPARE(first[0].indexOf(QLatin1String("Page")), left + 60);
    QCOMPARE(first[0].mid(left + 60).simplified(), QStringLiteral("Page 1"));
    QCOMPARE(first[2].trimmed(), QString(73, QLatin1Char('-')));
    QCOMPARE(first[3].mid(left), QStringLiteral("Café au lait            Müller, Anna         Cookery"));
    QCOMPARE(pagesText[1].simplified(), QStringLiteral("Second page Page 2"));
}

void PrinterTest::endDocWithNothingPrintedGivesOnePage()
{
    Printer printer(QStringLiteral("Catalog"), QStringLiteral("Empty"));
    QVERIFY(printer.EndDoc());
    QVERIFY(printer.pdfPath().has_value());
    QVERIFY(QFileInfo(*printer.pdfPath()).size() > 0);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QCOMPARE(testenv::pdfPageCount(*printer.pdfPath()), 1);
}

void PrinterTest::pdfNeverOverwritesAnEarlierPrintout()
{
    testenv::WorkDir dir;
    EnvGuard forced("CATALOG_PRINT_DIR", dir.path());
    // Both minutes that EndDoc may see already have a printout of that name.
    const QDateTime now = QDateTime::currentDateTime();
    // File names carry the minute, and the clock may pass into the next one before EndDoc runs.
    // With both names taken, the printout has to get "-2" in either case.
    for (const QDateTime &t : {now, now.addSecs(60)})
        testenv::writeFile(dir.file(QStringLiteral("Catalog-Page-%1.pdf").arg(t.toString("yyyy-MM-dd-hhmm"))),
                           "earlier");
    Printer printer(QStringLiteral("Catalog"), QStringLiteral("Page"));
    printer.Print({"x"});
    QVERIFY(printer.EndDoc());
    QVERIFY(printer.pdfPath()->endsWith(QLatin1String("-2.pdf")));
    for (const QDateTime &t : {now, now.addSecs(60)})
        QCOMPARE(testenv::readFile(
                     dir.file(QStringLiteral("Catalog-Page-%1.pdf").arg(t.toString("yyyy-MM-dd-hhmm")))),
                 QByteArray("earlier"));
    Printer again(QStringLiteral("Catalog"), QStringLiteral("Page"));
    QVERIFY(again.EndDoc());
    QVERIFY(again.pdfPath() != printer.pdfPath());
    // In the same minute "-2" now exists too and the next free name is "-3". If a new minute has
    // begun since the first printout, "-2" can be free again.
    QVERIFY(again.pdfPath()->endsWith(QLatin1String("-3.pdf")) ||
            again.pdfPath()->endsWith(QLatin1String("-2.pdf")));
}

void PrinterTest::destinationFollowsVariableAndSetting()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("this machine has a printer; the choices without one cannot be checked");
    testenv::WorkDir dir;
    // Neither this folder nor its parent exists yet, so the printout succeeds only if the whole
    // path is made.
    const QString variableFolder = dir.file(QStringLiteral("forced/deeper"));
    const QString settingFolder = dir.file(QStringLiteral("chosen"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(!documents.isEmpty());
    // Deletes the folder that Qt reports as Documents with all it contains, so that the last case
    // has to make it again.
    QDir(documents).removeRecursively();

    struct Case
    {
        const char *name;
        bool variable;
        bool setting;
        QString folder;
        QString box; // empty: no box
    };
    const QString where = QStringLiteral("\r\n(.+)$");
    const Case cases[] = {
        {"the variable wins over the setting, and no box", true, true, variableFolder, {}},
        {"the setting names the folder", false, true, settingFolder,
         "^The printout was saved as a PDF file:" + where},
        {"no printer: the documents folder, made when missing", false, false, documents,
         "^No printer is installed, so the printout was saved as a PDF file:" + where},
    };
    for (const Case &c : cases) {
        EnvGuard forced("SHELVEX_PRINT_DIR", c.variable ? variableFolder : QString());
        // Made only for the case that needs it, and gone at the end of the round, so the setting
        // cannot reach the next case.
        std::optional<PrintFolderSetting> setting;
        if (c.setting)
            setting.emplace(QStringLiteral("Shelvex"), settingFolder);
        // The expected box has to be announced before EndDoc, which shows it. In the first case
        // nothing is expected.
        ModalScript script;
        if (!c.box.isEmpty())
            script.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(c.box), vbInformation,
                                     vbOK);
        Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Report"));
        printer.Print({"x"});
        QVERIFY2(printer.EndDoc(), c.name);
        VERIFY_SCRIPT(script);
        QVERIFY2(printer.pdfPath().has_value(), c.name);
        QCOMPARE(QFileInfo(*printer.pdfPath()).absolutePath(), QFileInfo(c.folder).absoluteFilePath());
        if (!c.box.isEmpty()) // the box names the file that was written
            QVERIFY(script.shown().last().contains(QFileInfo(*printer.pdfPath()).fileName()));
    }
}

void PrinterTest::documentsFolderThatCannotBeMadeFallsBackToTheWorkingFolder()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("this machine has a printer; the choices without one cannot be checked");
    testenv::WorkDir dir;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    testenv::writeFile(documents, "a file where the folder should be");
    EnvGuard forced("SHELVEX_PRINT_DIR", QString());
    ModalScript script;
    script.expectBoxMatching(QStringLiteral("Shelvex"),
                             QRegularExpression(QStringLiteral("^No printer is installed")), vbInformation,
                             vbOK);
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Label"));
    QVERIFY(printer.EndDoc());
    // Removed before the checks below, because a failing check returns from the test at once and
    // would leave the file where later tests expect a folder.
    QFile::remove(documents);
    VERIFY_SCRIPT(script);
    // The printout lands in the work folder, although neither the variable nor a setting names it
    // here: it is the last choice when Documents cannot be made.
    QCOMPARE(QFileInfo(*printer.pdfPath()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

void PrinterTest::unwritablePdfFolderIsToldAndReturnsFalse()
{
    testenv::WorkDir dir;
    // A file stands where a folder of the path should be: that stops root too.
    testenv::writeFile(dir.file(QStringLiteral("blocker")), "x");
    // A path that goes through a plain file fails with "Not a directory", the system's own text
    // for that error, which the box has to pass on below the folder's name.
    const QString folder = dir.file(QStringLiteral("blocker/print"));
    EnvGuard forced("SHELVEX_PRINT_DIR", folder);
    ModalScript script;
    script.expectBoxMatching(
        QStringLiteral("Shelvex"),
        QRegularExpression(QStringLiteral("^The printout could not be saved as a PDF file:\r\n") +
                           QRegularExpression::escape(folder) + QStringLiteral("\r\nNot a directory$")),
        vbCritical, vbOK);
    Printer printer(QStringLiteral("Shelvex"), QStringLiteral("List"));
    printer.Print({"x"});
    QVERIFY(!printer.EndDoc());
    VERIFY_SCRIPT(script);
    // A path is given only for a file that was really written, so callers can tell from it whether
    // a printout exists.
    QVERIFY(!printer.pdfPath().has_value());
    // The program goes on: the next printout to a good folder works.
    EnvGuard good("SHELVEX_PRINT_DIR", dir.path());
    Printer next(QStringLiteral("Shelvex"), QStringLiteral("List"));
    QVERIFY(next.EndDoc());
}

void PrinterTest::pdfCutShortByAFileSizeLimitIsToldAndRemoved()
{
    testenv::WorkDir dir;
    EnvGuard forced("CATALOG_PRINT_DIR", dir.path());
    Printer printer(QStringLiteral("Catalog"), QStringLiteral("Order"));
    useFixed(printer);
    // Prints at least 30 pages, far more text than the limit of 8192 bytes set below is meant to
    // let through.
    for (int page = 1; page <= 30; ++page) {
        printer.Print({Tab(10), "Page", page});
        for (int i = 0; i < 60; ++i)
            printer.Print(
                {Tab(10), QStringLiteral("Line %1 of a long order form that fills the page").arg(i)});
        printer.NewPage();
    }
    ModalScript script;
    script.expectBoxMatching(
        QStringLiteral("Catalog"),
        QRegularExpression(QStringLiteral("^The printout could not be saved as a PDF file:\r\n") +
                           QRegularExpression::escape(dir.path()) +
                           QStringLiteral("/Catalog-Order-[-0-9]+\\.pdf\r\n") +
                           QStringLiteral("File too large$")),
        vbCritical, vbOK);
    // As on a full disk: the write fails (the programs ignore SIGXFSZ, so it is reported).
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked only after the limit and the signal handler are back. A
    // failing QVERIFY returns at once and would leave the rest of the program unable to write
    // larger files.
    const bool ended = printer.EndDoc();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    QVERIFY(!ended);
    VERIFY_SCRIPT(script);
    QVERIFY(!printer.pdfPath().has_value());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList()); // no half-written PDF is left
}

void PrinterTest::surfacePrintsAtCurrentXY()
{
    QWidget window;
    Surface surface(QStringLiteral("picVarrowInfo"), &window);
    surface.setFontName(QStringLiteral("MS Sans Serif"));
    surface.setFontSize(10);
    surface.setFontBold(true);
    surface.CurrentX = 100;
    surface.Print({"Varrow Software"});
    // Print starts at the CurrentX and CurrentY set by the caller. When the line ends, it puts X
    // back to 0 and moves Y down by one line, so an indent has to be set again before each print.
    QCOMPARE(surface.CurrentX, 0.0);
    const qreal firstLine = surface.TextHeight();
    QCOMPARE(surface.CurrentY, firstLine);
    surface.setFontSize(8);
    surface.CurrentX = 100;
    surface.Print({"PO Box 1"});
    QCOMPARE(surface.CurrentY, firstLine + surface.TextHeight()); // one line of the font now set
    surface.setForeColor(bgr(0xFF00FF));
    surface.CurrentY = 50;
    surface.CurrentX = 3640;
    surface.Print({"555-0100"});
    // Each run keeps the font and colour that were set when it was printed. Later changes must not
    // alter the earlier runs, since the surface is repainted from them.
    const auto &runs = surface.model().runs;
    QCOMPARE(runs.size(), size_t(3));
    QCOMPARE(runs[0].x, 100.0);
    QCOMPARE(runs[0].y, 0.0);
    QCOMPARE(runs[0].fontSize, 10.0);
    QVERIFY(runs[0].bold);
    QCOMPARE(runs[1].y, firstLine);
    QCOMPARE(runs[1].fontSize, 8.0);
    QCOMPARE(runs[2].x, 3640.0);
    QCOMPARE(runs[2].y, 50.0);
    QCOMPARE(runs[2].color, bgr(0xFF00FF));
    QVERIFY(surface.accessibleDescription().contains(QLatin1String("Varrow Software")));
}

void PrinterTest::surfaceRepaintsTheSameRunsAfterBeingCovered()
{
    QWidget window;
    window.resize(400, 200);
    Surface surface(QStringLiteral("picVarrowInfo"), &window);
    place(&surface, 0, 0, 5055, 750);
    setBackColor(&surface, 0x000000);
    surface.setFontName(QStringLiteral("MS Sans Serif"));
    surface.setFontSize(10);
    surface.setFontBold(true);
    // Colours are written with blue in the highest byte and red in the lowest, so 0xFFFF00 is full
    // blue and green without red: cyan, as counted below.
    surface.setForeColor(bgr(0xFFFF00));
    surface.CurrentX = 100;
    surface.Print({"Varrow Software"});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage before = surface.grab().toImage();
    // Some of it is drawn in the fore colour, in the place of the text.
    int cyan = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixelColor(x, y) == bgr(0xFFFF00))
                ++cyan;
    // Only pixels of exactly the fore colour count, so smoothed edges of letters are left out.
    // Without this check an empty picture would pass the comparison at the end.
    QVERIFY(cyan > 50);
    QCOMPARE(before.pixelColor(before.width() - 2, before.height() - 2), QColor(Qt::black));

    QWidget cover(&window);
    cover.setGeometry(0, 0, 400, 200);
    cover.setAutoFillBackground(true);
    cover.show();
    // Events are handled between the steps so that covering, hiding and showing really take
    // effect. Otherwise they could cancel out before any painting is done.
    QCoreApplication::processEvents();
    cover.hide();
    surface.hide();
    QCoreApplication::processEvents();
    surface.show();
    QCoreApplication::processEvents();
    QCOMPARE(surface.grab().toImage(), before);
}

void PrinterTest::surfaceClsClearsAndStartsAtTopLeft()
{
    QWidget window;
    Surface surface(QStringLiteral("picBox"), &window);
    surface.resize(200, 60);
    setBackColor(&surface, 0x80FF80);
    surface.setForeColor(Qt::black);
    // A print without items writes an empty line, so " Welcome" stands on the second line and Cls
    // has a position to reset in both directions.
    surface.Print();
    surface.Print({" Welcome"});
    QCOMPARE(surface.model().lines(), (QStringList{"", " Welcome"}));
    surface.Cls();
    QVERIFY(surface.model().runs.empty());
    QCOMPARE(surface.CurrentX, 0.0);
    QCOMPARE(surface.CurrentY, 0.0);
    // Compares every pixel with the back colour, because an empty run list alone would not show
    // that the old text is gone from the picture.
    const QImage cleared = surface.grab().toImage();
    for (int y = 0; y < cleared.height(); ++y)
        for (int x = 0; x < cleared.width(); ++x)
            QCOMPARE(cleared.pixelColor(x, y), bgr(0x80FF80));
}

RT_TEST_MAIN(PrinterTest)
#include "tst_printer.moc"
