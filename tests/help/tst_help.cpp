/*
 * Drives the two help windows, the manual and the new user overview, with real key presses and
 * mouse clicks, and compares what they show, print and draw with the stored text lines. A test
 * builds a program object with a chosen help topic and either constructs a window directly or lets
 * a script act on it while it is shown modally. Text reaches the checks by three routes: the
 * paragraphs of the text box, the runs of a captured printout, and the runs held by the drawing
 * surface. Expected text is looked up by its line number in the program's own text resources, so a
 * test rests mostly on numbers and on how lines are joined, not on the wording.
 */
#include "collection/basShelvex.h"
#include "collection/help/frmManual.h"
#include "collection/help/frmNewUser.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "runtime/Surface.h"
#include "runtime/Units.h"
#include "runtime/Vendor.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <memory>

using namespace shelvex;

namespace {

// Sets the two fields by hand on a bare program object. The topic has to be in place before a
// manual is built, since its number decides which entry of the list is shown first.
std::unique_ptr<basShelvex> newProgram(qint16 helpTopic)
{
    auto program = std::make_unique<basShelvex>();
    program->gLineBreak = QStringLiteral("\r\n");
    program->gHelpTopic = helpTopic;
    return program;
}

// Finds a control by object name and type, at any depth below the window. A missing control ends
// the whole run through qFatal with both names in the message, so callers use the pointer without
// a null check.
template <typename T> T *child(QWidget &window, const char *name)
{
    T *w = window.findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("%s has no control %s", qPrintable(window.objectName()), name);
    return w;
}

// Opens the manual as the Help buttons do and runs `act` while it is shown.
void openManual(basShelvex &program, std::function<void(frmManual &)> act)
{
    // The script is told about the dialog before execModal, because that call does not return
    // until the window is closed. `act` therefore has to close the manual itself, and every caller
    // ends with Esc or the Return button. The static_cast relies on the name frmManual belonging
    // to that class.
    rt::ModalScript script;
    script.expectDialog(QStringLiteral("frmManual"),
                        [&act](QDialog &dialog) { act(static_cast<frmManual &>(dialog)); });
    frmManual manual(program, nullptr);
    rt::execModal(manual);
    VERIFY_SCRIPT(script);
}

// What the text box shows, one entry per displayed paragraph (before wrapping).
QStringList shownParagraphs(frmManual &manual)
{
    // A QTextBlock is one paragraph however many rows it wraps to, so the result does not depend
    // on the width of the box or the font. An empty paragraph gives an empty string and still
    // counts as an entry.
    QStringList paragraphs;
    const QTextDocument *doc = child<QPlainTextEdit>(manual, "txtManual")->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        paragraphs << b.text();
    return paragraphs;
}

// The printed lines of a page: line number -> the runs on it, in order.
QMap<int, QList<rt::TextRun>> printedLines(const rt::PageModel &page)
{
    // A line without any run gets no key, so a blank line shows up as a gap in the map. QMap keeps
    // its keys sorted, which lets the tests read firstKey and lastKey as the topmost and lowest
    // printed lines.
    QMap<int, QList<rt::TextRun>> lines;
    for (const rt::TextRun &run : page.runs)
        lines[run.line] << run;
    return lines;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once per row,
// with QFETCH reading the columns by name. Each test makes its own WorkDir and program, so their
// order does not matter.
class HelpTest : public QObject
{
    Q_OBJECT

private slots:
    void opensAtTheContextTopic_data();
    void opensAtTheContextTopic();
    void listsTheTopicsInOrderWithTheirNumbers();
    void showsStoredLinesAsParagraphs();
    void browsingLeavesTheContextTopic_data();
    void browsingLeavesTheContextTopic();
    void overviewLeavesOutTheGreeting();
    void printsTheSelectedTopicLineByLine_data();
    void printsTheSelectedTopicLineByLine();
    void printsEachContactLineOnItsOwnLine();
    void manualLayout();

    void overviewDrawsEveryLineAfterAnEmptyOne();
    void overviewSurvivesRepaints();
    void enterClosesTheOverview_data();
    void enterClosesTheOverview();
    void overviewLayout();

private:
    testenv::WorkDir *work = nullptr;
};

// Each row pairs the number a part of the program leaves as its help topic with the title the list
// must show for it. The number is also that of the topic's first stored line.
void HelpTest::opensAtTheContextTopic_data()
{
    QTest::addColumn<int>("helpTopic");
    QTest::addColumn<QString>("title");
    QTest::newRow("all-items view") << 1100 << "The Main Screen";
    QTest::newRow("add view") << 1200 << "Adding an Item";
    QTest::newRow("modify view") << 1300 << "Modifying an Item";
    QTest::newRow("find dialog") << 1500 << "Finding/Sub-Listing Item(s)";
    QTest::newRow("label dialog") << 1600 << "Printing Options";
}

// Opening the manual must select the topic held in gHelpTopic, show its text at once and leave the
// field as it was.
void HelpTest::opensAtTheContextTopic()
{
    QFETCH(int, helpTopic);
    QFETCH(QString, title);
    testenv::WorkDir dir;
    auto program = newProgram(qint16(helpTopic));
    QString shownTitle;
    QStringList paragraphs;
    QString caption;
    // The lambda copies what it sees into locals and the checks come later: the manual is
    // destroyed when openManual returns, and a failing QCOMPARE inside the lambda would return
    // from the lambda alone, not from the test.
    openManual(*program, [&](frmManual &manual) {
        caption = manual.windowTitle();
        shownTitle = child<QComboBox>(manual, "comboHelpIndex")->currentText();
        paragraphs = shownParagraphs(manual);
        QTest::keyClick(&manual, Qt::Key_Escape);
    });
    QCOMPARE(caption, QStringLiteral("Shelvex Help"));
    QCOMPARE(shownTitle, title);
    QVERIFY(!paragraphs.isEmpty());
    // A prefix is compared, not the whole paragraph, because a first line ending in a space has
    // the next stored line joined to it.
    QVERIFY2(paragraphs.first().startsWith(program->text.LoadResString(helpTopic)),
             qPrintable(paragraphs.first()));
    QCOMPARE(program->gHelpTopic, qint16(helpTopic));
}

// The item data of each title is the number of the topic's first line. Overview starts at 1003 and
// not at 1000, since the lines before it hold the greeting meant for new users.
void HelpTest::listsTheTopicsInOrderWithTheirNumbers()
{
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    frmManual manual(*program, nullptr);
    auto *combo = child<QComboBox>(manual, "comboHelpIndex");
    const QList<QPair<QString, int>> expected = {
        {"Overview", 1003},          {"The Main Screen", 1100},       {"Adding an Item", 1200},
        {"Modifying an Item", 1300}, {"Deleting an Item", 1400},      {"Finding/Sub-Listing Item(s)", 1500},
        {"Printing Options", 1600},  {"About Varrow Software", 1900},
    };
    QCOMPARE(combo->count(), expected.size());
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemText(i), expected[i].first);
        QCOMPARE(combo->itemData(i).toInt(), expected[i].second);
    }
    // Only the listed titles can be chosen.
    QVERIFY(!combo->isEditable());
}

// Lines that end in a space run on into one paragraph, " " leaves one empty line, and a
// line that does not end in a space stands on its own: CR LF must not show as two breaks.
void HelpTest::showsStoredLinesAsParagraphs()
{
    testenv::WorkDir dir;
    auto program = newProgram(1600);
    const auto &text = program->text;
    QStringList printing, about;
    openManual(*program, [&](frmManual &manual) {
        printing = shownParagraphs(manual);
        // Keys move the choice as a user would. QComboBox emits its activated signal for such
        // input but not for a setCurrentIndex call. End picks the last entry, whose lines start at
        // 1900.
        QTest::keyClick(child<QComboBox>(manual, "comboHelpIndex"), Qt::Key_End);
        about = shownParagraphs(manual);
        QTest::keyClick(&manual, Qt::Key_Escape);
    });
    QVERIFY(printing.size() >= 4);
    // The topic runs from 1600 to 1618. 1615 ends in a space and joins 1616 in one paragraph, 1617
    // gives the empty one, 1618 stands alone, and the line break after it leaves a last empty
    // paragraph: four entries in all.
    const QStringList printingEnd = printing.mid(printing.size() - 4);
    QCOMPARE(printingEnd, QStringList({text.LoadResString(1615) + text.LoadResString(1616), QString(),
                                       text.LoadResString(1618), QString()}));
    QVERIFY(!printing.join(QString()).contains(QLatin1Char('\r')));

    // 1900 to 1905 end without a space: six lines of their own, then a run of text.
    QVERIFY(about.size() > 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(about[i], text.LoadResString(1900 + i));
    QCOMPARE(about[6], text.LoadResString(1906));
    QCOMPARE(about[7], QString());
}

void HelpTest::browsingLeavesTheContextTopic_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Return button") << false;
    QTest::newRow("Esc") << true;
}

// Looking at another topic is local to the window: gHelpTopic stays 1200 whichever way the manual
// is closed, and opening it a second time starts at "Adding an Item" again.
void HelpTest::browsingLeavesTheContextTopic()
{
    QFETCH(bool, byEsc);
    testenv::WorkDir dir;
    auto program = newProgram(1200);
    QString browsed;
    QString firstShown;
    bool closed = false;
    openManual(*program, [&](frmManual &manual) {
        QTest::keyClick(child<QComboBox>(manual, "comboHelpIndex"), Qt::Key_End);
        browsed = child<QComboBox>(manual, "comboHelpIndex")->currentText();
        // value(0) gives an empty string when there are no paragraphs, so the comparison below
        // fails in the normal way instead of an index running out of range.
        firstShown = shownParagraphs(manual).value(0);
        // Esc is sent to the text box, not to the window, because the manual must also close when
        // the key arrives at that control.
        if (byEsc)
            QTest::keyClick(child<QPlainTextEdit>(manual, "txtManual"), Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(manual, "cmdReturn"), Qt::LeftButton);
        closed = !manual.isVisible();
    });
    QCOMPARE(browsed, QStringLiteral("About Varrow Software"));
    QCOMPARE(firstShown, rt::vendor::Name);
    QVERIFY(closed);
    QCOMPARE(program->gHelpTopic, qint16(1200));

    QString reopened;
    openManual(*program, [&](frmManual &manual) {
        reopened = child<QComboBox>(manual, "comboHelpIndex")->currentText();
        QTest::mouseClick(child<QPushButton>(manual, "cmdReturn"), Qt::LeftButton);
    });
    QCOMPARE(reopened, QStringLiteral("Adding an Item"));
}

void HelpTest::overviewLeavesOutTheGreeting()
{
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    QString shown;
    QString title;
    openManual(*program, [&](frmManual &manual) {
        QTest::keyClick(child<QComboBox>(manual, "comboHelpIndex"), Qt::Key_Home);
        title = child<QComboBox>(manual, "comboHelpIndex")->currentText();
        shown = child<QPlainTextEdit>(manual, "txtManual")->toPlainText();
        QTest::keyClick(&manual, Qt::Key_Escape);
    });
    QCOMPARE(title, QStringLiteral("Overview"));
    QVERIFY2(shown.startsWith(program->text.LoadResString(1003)), qPrintable(shown.left(80)));
    QVERIFY(!shown.contains(program->text.LoadResString(1000).trimmed()));
    QVERIFY(!shown.contains(program->text.LoadResString(1001).trimmed()));
    QVERIFY(shown.contains(program->text.LoadResString(1019).trimmed()));
}

// `first` and `count` give the stored lines a printout must hold: 1003 with 17 ends at 1019, 1600
// with 19 at 1618, and 1900 with 20 at 1919. A key of 0 means that none is pressed and the topic
// shown on opening is printed.
void HelpTest::printsTheSelectedTopicLineByLine_data()
{
    QTest::addColumn<int>("helpTopic");
    QTest::addColumn<int>("key"); // how the user reaches the topic in the list
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::newRow("Overview") << 1100 << int(Qt::Key_Home) << "Overview" << 1003 << 17;
    QTest::newRow("Printing Options, as opened") << 1600 << 0 << "Printing Options" << 1600 << 19;
    QTest::newRow("About Varrow Software")
        << 1100 << int(Qt::Key_End) << "About Varrow Software" << 1900 << 20;
}

// Checks a printout through the captured page model and through the folder, where one more PDF
// must appear. PDFs are counted before and after, so those left by earlier rows do no harm.
void HelpTest::printsTheSelectedTopicLineByLine()
{
    QFETCH(int, helpTopic);
    QFETCH(int, key);
    QFETCH(QString, title);
    QFETCH(int, first);
    QFETCH(int, count);
    testenv::WorkDir dir;
    auto program = newProgram(qint16(helpTopic));
    const QDir print(testenv::printFolder());
    const int pdfsBefore = int(print.entryList({"*.pdf"}, QDir::Files).size());
    rt::PrintCapture printouts;
    openManual(*program, [&](frmManual &manual) {
        if (key)
            QTest::keyClick(child<QComboBox>(manual, "comboHelpIndex"), Qt::Key(key));
        QTest::mouseClick(child<QPushButton>(manual, "cmdPrintHelp"), Qt::LeftButton);
        QVERIFY(manual.isVisible()); // printing leaves the window open
        QTest::keyClick(&manual, Qt::Key_Escape);
    });
    QVERIFY(!QApplication::overrideCursor()); // the hourglass is gone

    const auto &pages = printouts.last();
    QCOMPARE(int(pages.size()), 1);
    const auto lines = printedLines(pages.front());
    // Five blank lines, the title, three blank lines, then one printed line per stored line.
    QCOMPARE(lines.firstKey(), 5);
    // The size is checked first because front() on an empty list is not allowed.
    QCOMPARE(lines.value(5).size(), 1);
    const rt::TextRun heading = lines.value(5).front();
    QCOMPARE(heading.text, title);
    QCOMPARE(heading.column, 12);
    QCOMPARE(heading.fontName, QStringLiteral("MS Sans Serif"));
    QCOMPARE(heading.fontSize, 10.0);
    QCOMPARE(heading.bold, false);
    for (int blank = 6; blank <= 8; ++blank)
        QVERIFY2(!lines.contains(blank), qPrintable(QString::number(blank)));
    for (int i = 0; i < count; ++i) {
        const QString stored = program->text.LoadResString(first + i);
        const QList<rt::TextRun> runs = lines.value(9 + i);
        QString printed;
        for (const rt::TextRun &run : runs)
            printed += run.text;
        // The runs of a line put together must equal the stored text exactly, spaces included. A
        // stored line of nothing but spaces may instead have left no run at all.
        QVERIFY2(
            printed == stored || (runs.isEmpty() && stored.trimmed().isEmpty()),
            qPrintable(QStringLiteral("line %1: \"%2\" for \"%3\"").arg(first + i).arg(printed, stored)));
        // The column is checked on the first run alone, since later runs carry on from where it
        // ended.
        if (!runs.isEmpty())
            QCOMPARE(runs.front().column, 12);
    }
    // This is an upper limit and not an equality: if the last stored lines are blank they may have
    // no runs, and then lastKey is smaller.
    QVERIFY(lines.lastKey() <= 9 + count - 1);
    QCOMPARE(int(print.entryList({"*.pdf"}, QDir::Files).size()), pdfsBefore + 1);
}

void HelpTest::printsEachContactLineOnItsOwnLine()
{
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    rt::PrintCapture printed;
    openManual(*program, [&](frmManual &manual) {
        QTest::keyClick(child<QComboBox>(manual, "comboHelpIndex"), Qt::Key_End);
        QTest::mouseClick(child<QPushButton>(manual, "cmdPrintHelp"), Qt::LeftButton);
        QTest::keyClick(&manual, Qt::Key_Escape);
    });
    const QStringList page = printed.last().front().lines();
    // The title "About Varrow Software" is on line 5; the stored lines start at line 9.
    auto lineOf = [&page](const QString &text) {
        // The search starts below the heading, which could otherwise match the vendor's name. When
        // nothing matches, -1 fails the range check further down, which reports the contact text
        // it looked for.
        for (int i = 9; i < page.size(); ++i)
            if (page[i].contains(text))
                return i;
        return -1;
    };
    const int name = lineOf(rt::vendor::Name);
    QCOMPARE(name, 9);
    QCOMPARE(page[name].trimmed(), rt::vendor::Name);
    QList<int> seen{name};
    for (const QString &contact : {rt::vendor::PostalBox, rt::vendor::CityLine, rt::vendor::Phone,
                                   rt::vendor::Email, rt::vendor::Web, rt::vendor::Web2}) {
        const int at = lineOf(contact);
        QVERIFY2(at > name && at <= name + 6, qPrintable(contact));
        seen << at;
    }
    // Phone and fax share their line; every other contact line stands alone, in order.
    QCOMPARE(seen, QList<int>({9, 10, 11, 12, 13, 14, 15}));
}

// Positions are written in twips, 1440 to the inch, and converted by rt::twipsRect before they are
// compared with the widgets' pixel geometry. Equal minimum and maximum sizes mean that the window
// cannot be resized.
void HelpTest::manualLayout()
{
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    frmManual manual(*program, nullptr);
    QVERIFY(!(manual.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(manual.minimumSize(), manual.maximumSize());
    QCOMPARE(manual.palette().color(QPalette::Window), rt::bgr(0xC0C0C0));

    auto *print = child<QPushButton>(manual, "cmdPrintHelp");
    QCOMPARE(print->text(), QStringLiteral("&Print"));
    QCOMPARE(print->geometry(), rt::twipsRect(630, 210, 1065, 750));
    QCOMPARE(print->toolTip(), QStringLiteral("Be sure your printer is ready!"));
    auto *ret = child<QPushButton>(manual, "cmdReturn");
    QCOMPARE(ret->text(), QStringLiteral("&Return"));
    QCOMPARE(ret->geometry(), rt::twipsRect(5355, 210, 1065, 750));
    auto *combo = child<QComboBox>(manual, "comboHelpIndex");
    // geometry() is relative to a widget's own parent, so the combo's corner is mapped to the
    // window, the origin the expected rectangle uses.
    QCOMPARE(QRect(combo->mapTo(&manual, QPoint(0, 0)), combo->size()), rt::twipsRect(2100, 420, 2850, 315));
    QCOMPARE(combo->toolTip(), QStringLiteral("Click the down-arrow for a list of available Help Topics"));
    auto *frame = child<QWidget>(manual, "Frame1");
    QCOMPARE(frame->geometry(), rt::twipsRect(1995, 210, 3060, 645));
    auto *box = child<QPlainTextEdit>(manual, "txtManual");
    QCOMPARE(box->geometry(), rt::twipsRect(210, 1155, 6210, 4215));
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(box->font().family(), QStringLiteral("MS Sans Serif"));
    QVERIFY(box->font().bold());
    // The window shows its controls whole: the text box's bottom and its scroll arrow too.
    QVERIFY(manual.rect().contains(box->geometry()));
    // QRect::bottom() is the last row inside the rectangle, so a box touching the window's lower
    // edge gives 1 here. A result of 10 leaves nine rows free below the box.
    QVERIFY(manual.height() - box->geometry().bottom() <= 10);
}

// Unlike the manual, this window shows the block from 1000 on, greeting included, with one drawn
// line per stored line. The runs are read right after construction, without showing the window.
void HelpTest::overviewDrawsEveryLineAfterAnEmptyOne()
{
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    frmNewUser overview(*program, nullptr);
    QCOMPARE(overview.windowTitle(), QStringLiteral("Shelvex - New User Overview"));
    const auto *surface = overview.findChild<rt::Surface *>();
    QVERIFY(surface);
    const QStringList block = program->text.blockLines(1000);
    QCOMPARE(block.size(), 20);

    QMap<int, QString> drawn;
    for (const rt::TextRun &run : surface->model().runs)
        drawn[run.line] += run.text;
    // Line 0 is the empty print; the greeting of 1000 is the second line; nothing is joined.
    QVERIFY(drawn.value(0).trimmed().isEmpty());
    QCOMPARE(drawn.value(1), QStringLiteral(" ") + program->text.LoadResString(1000));
    for (int i = 0; i < block.size(); ++i)
        QCOMPARE(drawn.value(1 + i), QStringLiteral(" ") + block[i]);
    QCOMPARE(drawn.lastKey(), block.size());
    for (const rt::TextRun &run : surface->model().runs) {
        QCOMPARE(run.fontName, QStringLiteral("MS Sans Serif"));
        QCOMPARE(run.fontSize, 8.25);
        QVERIFY(run.bold);
    }
}

// What is drawn is painted again whenever the window repaints.
void HelpTest::overviewSurvivesRepaints()
{
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    frmNewUser overview(*program, nullptr);
    overview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overview));
    const QImage first = overview.grab().toImage();
    // Counts the dark pixels in an area. The window's green has a qGray of 191, far above the
    // limit of 80, so the background adds nothing and text does.
    auto inkIn = [](const QImage &image, QRect area) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 80)
                    ++ink;
        return ink;
    };
    // The greeting's line: below one empty line, left of the button.
    const QRect greeting(0, 12, 250, 20);
    // The first grab must hold some ink, or the later comparison would pass with two empty
    // pictures.
    QVERIFY(inkIn(first, greeting) > 20);
    overview.hide();
    overview.show();
    overview.repaint();
    QVERIFY(QTest::qWaitForWindowExposed(&overview));
    const QImage again = overview.grab().toImage();
    QCOMPARE(inkIn(again, greeting), inkIn(first, greeting));
    // A pixel near the top right corner shows that the background colour is painted again too.
    QCOMPARE(again.pixelColor(again.width() - 3, 3), rt::bgr(0x80FF80));
}

// Qt has separate key codes for the main Enter key and the one on the keypad, so each gets a row.
void HelpTest::enterClosesTheOverview_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

// QDialog normally closes on Esc, so the form has to hold that key back. Esc is pressed first and
// the window must still be open, then the row's key must close it with the result Accepted.
void HelpTest::enterClosesTheOverview()
{
    QFETCH(int, key);
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    bool openAfterEsc = false;
    bool closed = false;
    rt::ModalScript script;
    script.expectDialog(QStringLiteral("frmNewUser"), [&](QDialog &dialog) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        openAfterEsc = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key(key));
        closed = !dialog.isVisible();
    });
    frmNewUser overview(*program, nullptr);
    const int result = rt::execModal(overview);
    VERIFY_SCRIPT(script);
    QVERIFY2(openAfterEsc, "Esc closed the overview, which has no Cancel button");
    QVERIFY(closed);
    QCOMPARE(result, int(QDialog::Accepted));
}

// The Continue button has to be the default one, as that is how a QDialog passes Enter on to a
// button. The drawing surface must fill the whole window.
void HelpTest::overviewLayout()
{
    testenv::WorkDir dir;
    auto program = newProgram(1100);
    frmNewUser overview(*program, nullptr);
    QVERIFY(!(overview.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(overview.minimumSize(), overview.maximumSize());
    QCOMPARE(overview.palette().color(QPalette::Window), rt::bgr(0x80FF80));
    auto *cont = child<QPushButton>(overview, "cmdContinue");
    QCOMPARE(cont->text(), QStringLiteral("&Continue"));
    QCOMPARE(cont->geometry(), rt::twipsRect(4305, 4305, 1485, 750));
    QVERIFY(cont->isDefault());
    QVERIFY(overview.rect().contains(cont->geometry()));
    QCOMPARE(overview.width(), rt::twips(6135 - 120));
    const auto *surface = overview.findChild<rt::Surface *>();
    QCOMPARE(surface->geometry(), overview.rect());
}

// HelpTest has Q_OBJECT and is declared in a .cpp file, so the moc output has to be included here,
// after the class.
RT_TEST_MAIN(HelpTest)
#include "tst_help.moc"
