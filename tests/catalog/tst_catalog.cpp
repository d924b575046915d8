/*
 * Checks the catalog program from its stored text, through its window, to the pages it prints. The
 * tests take one of three routes: a bare basCatalog for the texts, a frmMainPage built directly on
 * it for layout and looks, or start(), which runs Main and waits for the welcome page as a user
 * would see it. Expected values come from the numbered text lines and from helpers here that
 * rebuild a printed page line by line, so screen and paper are measured against the same stored
 * text. Tests that run Main create their ModalScript first and verify it last, so a message box
 * that was not announced counts as a failure.
 */
#include "catalog/Printouts.h"
#include "catalog/basCatalog.h"
#include "catalog/frmMainPage.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "runtime/Surface.h"
#include "runtime/Units.h"
#include "runtime/Vendor.h"
#include "tests/support/TestControls.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>

#include <csignal>
#include <optional>

using namespace catalog;

namespace {

// The entries sold in both a DOS and a Windows 95 edition, kept here independently of the program.
// entryPages holds the program's TwoEditions and the page texts against this set, and orderForm
// uses it to choose the expected length of the form, so a change of editions has to be made here
// as well.
const QSet<int> TwoEditionEntries{1, 2, 5, 12, 17, 19};

// The text box shows the joined text with Qt's own line ends.
QString shown(const QString &joined)
{
    // QString::replace changes the string in place, so it works on a copy. LoadTextBlock joins
    // with "\r\n" while toPlainText returns "\n", and without this the two would never compare
    // equal.
    QString s = joined;
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Columns count from 1, as on the printed page: atColumn(10, "x") gives nine spaces and then x,
// and column 1 adds none.
QString atColumn(int column, const QString &text)
{
    return QString(column - 1, QLatin1Char(' ')) + text;
}

// The order form as it must come out, line by line, with the empty lines at its end left off
// (a page model's lines end at its last text).
QStringList expectedOrderForm(const QString &heading, const QString &price, bool twoEditions, int rightColumn)
{
    // The whole form stands at column 10, so each text line gets nine leading spaces.
    auto col10 = [](const QString &s) { return atColumn(10, s); };
    // Pads the left part, its nine leading spaces included, to rightColumn - 1 characters so that
    // the right part starts exactly at rightColumn: with 30, the left is filled to 29.
    // leftJustified does not cut a longer left part, which would push the right one along and make
    // the comparison fail.
    auto twoColumns = [&](const QString &left, const QString &right) {
        return col10(left).leftJustified(rightColumn - 1) + right;
    };
    QStringList l;
    auto blank = [&](int n) {
        for (int i = 0; i < n; ++i)
            l << QString();
    };
    blank(5);
    l << col10("Order form for") << col10(heading);
    blank(4);
    l << col10("Send this form to");
    blank(1);
    // The vendor's six details share three lines, left and right: name with phone, postal box with
    // e-mail, city with web address.
    l << twoColumns(rt::vendor::Name, rt::vendor::Phone)
      << twoColumns(rt::vendor::PostalBox, rt::vendor::Email)
      << twoColumns(rt::vendor::CityLine, rt::vendor::Web);
    blank(3);
    // Each of the five fields takes three lines, itself and two empty ones to write in, so the 19
    // lines before them grow to 34.
    for (const char *field : {"          Name:", "       Address:", "City/State/Zip:",
                              "Contact Number: (______)______-________/________",
                              "         Email: ________________@_______________"}) {
        l << col10(field);
        blank(2);
    }
    // The edition choice adds five lines: two of text, one empty line between them and two after.
    // What follows moves down by that much, so the price is at index 40 instead of 35.
    if (twoEditions) {
        l << col10("Specify: ____ (DOS version)");
        blank(1);
        l << col10("         ____ (Windows 95 version)");
        blank(2);
    }
    // The stored line ends in a space and keeps it here, because on paper each stored line is
    // printed as it is and the run-on rule of the text box does not apply.
    l << col10("Include a check/money order/purchase order ") << col10("in the amount of " + price)
      << col10("(Outside the USA, send a $US-based check/money order only)");
    blank(3);
    l << col10("Comments/Notes:");
    return l;
}

// Counts whatever PDFs are in the print folder, those of earlier tests included. It is therefore
// meaningful only as a difference: take it before a click and compare it with the count after.
int pdfCount()
{
    return int(QDir(testenv::printFolder()).entryList({QStringLiteral("*.pdf")}).size());
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot named like a test
// with _data behind it supplies that test's rows instead of running as a test itself. Started and
// start() stand under plain private, so they are not taken for tests.
class CatalogTest : public QObject
{
    Q_OBJECT
private slots:
    void textFileIsWellFormed();
    void welcomePage();
    void orderFormLines();
    void entryPages_data();
    void entryPages();

    void layout_data();
    void layout();
    void looks();
    void coloursAsDrawn_data();
    void coloursAsDrawn();
    void caption_data();
    void caption();

    void startShowsNothingUntilTheTimerFires();
    void bannerRuns();
    void entryClickEnablesAndDefaultsTheOrderButton();
    void enterClicksTheFocusedButtonOrTheDefault();
    void enterOnEveryControl_data();
    void enterOnEveryControl();

    void welcomePrintout();
    void printingBeforeTheTimerPrintsTheWelcomePage();
    void orderForm_data();
    void orderForm();
    void orderFormEndsWithThreeEmptyLines();
    void orderFormPdfReadsBackInOrder();

    void secondCopyIsRefused();
    void goodbyeAndClosingUnloadEveryWindow();

private:
    // A started catalog: Main has run and the window is up.
    struct Started
    {
        // The order of these members matters. They are destroyed in reverse, so the window goes
        // first, then the basCatalog it was made from, and the capture of printed pages last,
        // after nothing is left that could print.
        rt::PrintCapture printed;
        basCatalog m;
        std::unique_ptr<frmMainPage> w;
        // findChild searches through nested children, so a button inside a frame is found by its
        // name alone. It returns null when no child has both that name and the type T.
        template <class T> T *get(const QString &name) const { return w->findChild<T *>(name); }
        rt::CommandButton *button(const QString &name) const { return get<rt::CommandButton>(name); }
        QPlainTextEdit *txtInfo() const { return get<QPlainTextEdit>(QStringLiteral("txtInfo")); }
        rt::Surface *banner() const { return get<rt::Surface>(QStringLiteral("picVarrowInfo")); }
    };
    // Pass false for waitForWelcome to get the window as soon as it is active, for a test of the
    // state before the first page is shown. Callers wrap the call in QVERIFY, as a false result
    // leaves no usable window.
    static bool start(Started &s, bool waitForWelcome = true);
};

bool CatalogTest::start(Started &s, bool waitForWelcome)
{
    s.w = s.m.Main();
    // Main hands back no window when it refuses to start, as secondCopyIsRefused shows.
    if (!s.w)
        return false;
    // A widget reports hasFocus only in the active window, so being visible would not be enough
    // for the tests of focus and of the Enter key.
    if (!QTest::qWaitForWindowActive(s.w.get()))
        return false;
    // CurrentPage has no value until the timer has shown the welcome page. qWaitFor runs the event
    // loop meanwhile, which the timer needs in order to fire, and gives up after five seconds.
    if (waitForWelcome)
        return QTest::qWaitFor([&] { return s.w->CurrentPage.has_value(); }, 5000);
    return true;
}

// ---- The texts -----------------------------------------------------------------------

void CatalogTest::textFileIsWellFormed()
{
    basCatalog m;
    QVERIFY2(m.text.errors().isEmpty(), qPrintable(m.text.errors().join('\n')));
    // Every stored number belongs to a block, so no text is left over or lost between them.
    QList<int> bases{500, 600};
    // The blocks start at 500 (welcome page), 600 (order form) and at 1000, 2000 and so on to
    // 20000, a thousand numbers for each entry.
    for (int n = 1; n <= 20; ++n)
        bases << n * 1000;
    QSet<int> inBlocks;
    for (int base : bases) {
        const int count = int(m.text.blockLines(base).size());
        // blockLines leaves out the "[End]" line, so the bound is inclusive to take it in: the
        // welcome page has 28 lines at 500 to 527, and 528 is its "[End]". A line stored under 529
        // would be in no block and fail below.
        for (int n = base; n <= base + count; ++n) // the content and its "[End]"
            inBlocks.insert(n);
    }
    for (int n : m.text.numbers())
        QVERIFY2(inBlocks.contains(n), qPrintable(QStringLiteral("line %1 belongs to no block").arg(n)));
}

void CatalogTest::welcomePage()
{
    basCatalog m;
    const QStringList lines = m.text.blockLines(500);
    QCOMPARE(lines.size(), 28);
    QCOMPARE(m.text.LoadResString(528), QStringLiteral("[End]"));
    // Joined with nothing between, since a stored line that runs on already ends in its own space.
    // A phrase split over two stored lines is found this way too.
    const QString all = lines.join(QString());
    QVERIFY(all.startsWith(QStringLiteral("Welcome to the Varrow Software Catalog!")));
    QVERIFY(all.contains(rt::vendor::Web));
    QVERIFY(all.contains(rt::vendor::Email));
    QVERIFY(all.contains(QStringLiteral("$10")));        // the lowest price
    QVERIFY(all.contains(QStringLiteral("Tab key")));    // reaching the buttons from the keyboard
    QVERIFY(all.contains(QStringLiteral("Order Form"))); // what can be printed
    for (const QString &line : lines)
        QVERIFY2(line.size() < 70, qPrintable(line));
}

void CatalogTest::orderFormLines()
{
    basCatalog m;
    const QStringList expected{
        "Order form for",
        "Send this form to",
        "          Name:",
        "       Address:",
        "City/State/Zip:",
        "Contact Number: (______)______-________/________",
        "         Email: ________________@_______________",
        "Include a check/money order/purchase order ",
        "in the amount of ",
        "(Outside the USA, send a $US-based check/money order only)",
        "Comments/Notes:",
    };
    // Eleven lines from 600 to 610, which puts "[End]" at 611. The comparison is exact, so the
    // leading spaces of the labels and the two trailing spaces count.
    QCOMPARE(m.text.blockLines(600), expected);
    QCOMPARE(m.text.LoadResString(611), QStringLiteral("[End]"));
    for (int k = 2; k <= 6; ++k) // the labels' colons stand under each other
        QCOMPARE(expected[k].indexOf(QLatin1Char(':')), 14);
}

void CatalogTest::entryPages_data()
{
    QTest::addColumn<int>("Index");
    for (int n = 1; n <= 20; ++n)
        QTest::addRow("entry %d", n) << n;
}

void CatalogTest::entryPages()
{
    QFETCH(int, Index);
    basCatalog m;
    // Main is not run here, so the line break is set by hand to the value it has after Main. It
    // must be in place before LoadTextBlock joins the lines further down.
    m.gLineBreak = QStringLiteral("\r\n");
    const int base = Index * 1000;
    const QStringList lines = m.text.blockLines(base);
    QVERIFY2(lines.size() >= 21 && lines.size() <= 44, qPrintable(QString::number(lines.size())));
    // The block's size gives the place of its end: an entry 3 with 21 lines would have them at
    // 3000 to 3020 and "[End]" at 3021.
    QCOMPARE(m.text.LoadResString(base + int(lines.size())), QStringLiteral("[End]"));

    // A heading that ended in a space would run on into the subtitle when the block is joined, and
    // the same goes for the subtitle and the price.
    QVERIFY(!lines[0].isEmpty() && !lines[0].endsWith(' ')); // heading
    QVERIFY(!lines[1].isEmpty() && !lines[1].endsWith(' ')); // subtitle
    // The price is whole dollars without a leading zero, followed by one space: "$25 " matches,
    // while "$25", "$025 " and "$25.50 " do not. The order form prints this very line after "in
    // the amount of ".
    QVERIFY2(QRegularExpression(QStringLiteral("^\\$[1-9][0-9]* $")).match(lines[2]).hasMatch(),
             qPrintable(lines[2]));
    QVERIFY2(lines[2].mid(1).toInt() <= 39, "the welcome page says no program costs more than $39");
    // The lone space marks a paragraph break. It is needed after the price, which ends in a space
    // itself and would otherwise run on into the description. Joined, it gives the two line breaks
    // after the price that the startsWith check below expects.
    QCOMPARE(lines[3], QStringLiteral(" "));
    for (const QString &line : lines)
        QVERIFY2(line.size() < 70 && line != QLatin1String("[End]"), qPrintable(line));

    // The page and the order form agree on the editions.
    const QString text = lines.join(QString());
    if (TwoEditionEntries.contains(Index)) {
        QVERIFY(text.contains(QStringLiteral("DOS edition")));
        QVERIFY(text.contains(QStringLiteral("Windows 95 edition")));
    } else {
        // No mention of DOS is allowed in the joined text of a one-edition entry, not merely the
        // phrase "DOS edition". The order form of such an entry has no line to choose an edition
        // on.
        QVERIFY2(!text.contains(QStringLiteral("DOS")), "only the two-edition entries offer a DOS edition");
    }
    QCOMPARE(TwoEditions(Index), TwoEditionEntries.contains(Index));

    // Shown, the heading and the subtitle stand on lines of their own above the price.
    QVERIFY(m.LoadTextBlock(base).startsWith(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n\r\n"));
    if (Index == 6) { // the vendor's own book program
        QVERIFY(lines[0].startsWith(QStringLiteral("Shelvex")));
        QVERIFY(text.contains(QStringLiteral("32,000 books")));
        QVERIFY(text.contains(QStringLiteral("1x3 inch label")));
        QVERIFY(text.contains(QStringLiteral("Context-sensitive help")));
    }
}

// ---- The window ----------------------------------------------------------------------

void CatalogTest::layout_data()
{
    // Positions are relative to the parent named in the row, not to the window, which is why
    // buttons in different frames share the same numbers.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("twips"); // left, top, width, height
    QTest::newRow("cmdWelcome") << "cmdWelcome"
                                << "frmMainPage" << QRect(210, 105, 1170, 750);
    QTest::newRow("picVarrowInfo") << "picVarrowInfo"
                                   << "frmMainPage" << QRect(2100, 105, 5055, 750);
    QTest::newRow("cmdQuit") << "cmdQuit"
                             << "frmMainPage" << QRect(8085, 105, 1170, 750);
    QTest::newRow("Frame1") << "Frame1"
                            << "frmMainPage" << QRect(105, 945, 6315, 5790);
    QTest::newRow("cmdPrintPage") << "cmdPrintPage"
                                  << "Frame1" << QRect(105, 210, 1590, 750);
    QTest::newRow("cmdPrintOrderForm") << "cmdPrintOrderForm"
                                       << "Frame1" << QRect(4095, 210, 2010, 750);
    QTest::newRow("txtInfo") << "txtInfo"
                             << "Frame1" << QRect(105, 1050, 6000, 4635);
    // The four frames are stacked with gaps of 90: 945 + 1170 + 90 = 2205, then 3885, then 5565.
    // The last one ends at 5565 + 1170 = 6735, level with the bottom of Frame1 at 945 + 5790.
    QTest::newRow("frmChoice(1)") << "frmChoice(1)"
                                  << "frmMainPage" << QRect(6510, 945, 2850, 1170);
    QTest::newRow("frmChoice(2)") << "frmChoice(2)"
                                  << "frmMainPage" << QRect(6510, 2205, 2850, 1590);
    QTest::newRow("frmChoice(3)") << "frmChoice(3)"
                                  << "frmMainPage" << QRect(6510, 3885, 2850, 1590);
    QTest::newRow("frmChoice(4)") << "frmChoice(4)"
                                  << "frmMainPage" << QRect(6510, 5565, 2850, 1170);
    // Two columns per frame, the left one filled top to bottom first.
    QTest::newRow("cmdButton(1)") << "cmdButton(1)"
                                  << "frmChoice(1)" << QRect(105, 315, 1275, 330);
    // Rows are 420 apart (330 high and a gap of 90) and the second column starts at 105 + 1275 +
    // 90 = 1470. Two rows end at 1065 in a frame 1170 high, three at 1485 in one of 1590, leaving
    // 105 below in both.
    QTest::newRow("cmdButton(2)") << "cmdButton(2)"
                                  << "frmChoice(1)" << QRect(105, 735, 1275, 330);
    QTest::newRow("cmdButton(3)") << "cmdButton(3)"
                                  << "frmChoice(1)" << QRect(1470, 315, 1275, 330);
    QTest::newRow("cmdButton(4)") << "cmdButton(4)"
                                  << "frmChoice(1)" << QRect(1470, 735, 1275, 330);
    QTest::newRow("cmdButton(7)") << "cmdButton(7)"
                                  << "frmChoice(2)" << QRect(105, 1155, 1275, 330);
    QTest::newRow("cmdButton(8)") << "cmdButton(8)"
                                  << "frmChoice(2)" << QRect(1470, 315, 1275, 330);
    QTest::newRow("cmdButton(11)") << "cmdButton(11)"
                                   << "frmChoice(3)" << QRect(105, 315, 1275, 330);
    QTest::newRow("cmdButton(16)") << "cmdButton(16)"
                                   << "frmChoice(3)" << QRect(1470, 1155, 1275, 330);
    QTest::newRow("cmdButton(18)") << "cmdButton(18)"
                                   << "frmChoice(4)" << QRect(105, 735, 1275, 330);
    QTest::newRow("cmdButton(19)") << "cmdButton(19)"
                                   << "frmChoice(4)" << QRect(1470, 315, 1275, 330);
    QTest::newRow("cmdButton(20)") << "cmdButton(20)"
                                   << "frmChoice(4)" << QRect(1470, 735, 1275, 330);
}

void CatalogTest::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, twips);
    basCatalog m;
    frmMainPage w(m);
    auto *control = w.findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    // The parent has to be checked apart from the geometry: cmdButton(1) and cmdButton(11) both
    // have the rectangle 105, 315, 1275, 330, and only their frames tell them apart.
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), rt::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

void CatalogTest::coloursAsDrawn_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("desktop's light theme") << false;
    QTest::newRow("dark theme") << true;
}

// The window's colours in a grab of it, whatever the desktop's theme: the page's yellow box,
// the banner's black and the frames' light grey.
void CatalogTest::coloursAsDrawn()
{
    QFETCH(bool, dark);
    // Filled for the dark row only. It is declared ahead of the window so that the theme is in
    // force while the window is built and drawn, and is taken back after the window is gone.
    std::optional<testenv::DarkTheme> theme;
    if (dark)
        theme.emplace();
    basCatalog m;
    frmMainPage w(m);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Colours are written 0x00BBGGRR, so 0x00FFFF is full red and green without blue, which is
    // yellow.
    const std::pair<const char *, quint32> faces[] = {
        {"txtInfo", 0x00FFFF}, {"picVarrowInfo", 0x000000}, {"Frame1", 0xC0C0C0}, {"frmChoice(1)", 0xC0C0C0}};
    for (const auto &[name, colour] : faces) {
        QWidget *control = w.findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(control, name);
        // A disabled widget is painted from another group of its palette, where a theme's colour
        // could show through, so both states are drawn. Disabled comes first so that each control
        // is left enabled, as the text check below needs for txtInfo.
        for (const bool enabled : {false, true}) {
            control->setEnabled(enabled);
            QCOMPARE(testenv::drawnFace(control).name(), rt::bgr(colour).name());
        }
    }
    // The welcome page's text is black on its yellow box.
    auto *txtInfo = w.findChild<QPlainTextEdit *>(QStringLiteral("txtInfo"));
    // The box is empty until the window's first page arrives, so this retries while the event loop
    // runs.
    QTRY_VERIFY(!txtInfo->toPlainText().isEmpty());
    QVERIFY(qGray(testenv::darkestInk(txtInfo).rgb()) < 64);
}

void CatalogTest::looks()
{
    basCatalog m;
    // Built without Main and never shown: what is checked here must hold as soon as the
    // constructor is done.
    frmMainPage w(m);
    // 9600 x 7200 with its fixed single border and title bar.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    // size() leaves out the window frame, so the border and the title bar are taken off first:
    // 9600 - 120 = 9480 wide and 7200 - 405 = 6795 high, in twips.
    QCOMPARE(w.size(), QSize(rt::twips(9600 - 120), rt::twips(7200 - 405)));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.palette().color(QPalette::Window), rt::bgr(0xC0C0C0));
    QVERIFY(!w.windowIcon().isNull());

    auto *banner = w.findChild<rt::Surface *>(QStringLiteral("picVarrowInfo"));
    QCOMPARE(banner->palette().color(QPalette::Window), rt::bgr(0x000000));
    // A palette colour alone does not paint a plain child widget's background; this flag makes Qt
    // fill it.
    QVERIFY(banner->autoFillBackground());
    // Tests one bit of the policy, so a banner that also takes the focus by Tab passes as well.
    QVERIFY(banner->focusPolicy() & Qt::ClickFocus);
    QVERIFY(!banner->accessibleName().isEmpty());

    auto *txtInfo = w.findChild<QPlainTextEdit *>(QStringLiteral("txtInfo"));
    QVERIFY(txtInfo->isReadOnly());
    QCOMPARE(txtInfo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(txtInfo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(txtInfo->palette().color(QPalette::Base), rt::bgr(0x00FFFF));
    QCOMPARE(txtInfo->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(txtInfo->font().pointSizeF(), 8.25);
    QVERIFY(txtInfo->font().bold());
    QVERIFY(!txtInfo->accessibleName().isEmpty());

    // The spaces at the ends belong to the captions, and the last one has none at its end.
    const QStringList frameCaptions{" Home/Office ", " Collectors ", " Public Safety ",
                                    " Education/Entertainment"};
    for (int i = 1; i <= 4; ++i) {
        auto *frame = w.findChild<QGroupBox *>(QStringLiteral("frmChoice(%1)").arg(i));
        QVERIFY(frame);
        QCOMPARE(frame->title(), frameCaptions[i - 1]);
        QCOMPARE(frame->font().family(), QStringLiteral("MS Sans Serif"));
        QVERIFY(frame->font().bold());
        // The caption is blue (0xFF0000 is 0x00BBGGRR): read back from the painted frame.
        const QImage img = frame->grab().toImage();
        // One pixel of exactly this colour in the top 16 rows, where the title is drawn, is
        // enough, and both loops stop at it.
        bool blue = false;
        for (int y = 0; y < 16 && !blue; ++y)
            for (int x = 0; x < img.width() && !blue; ++x)
                blue = img.pixelColor(x, y) == rt::bgr(0xFF0000);
        QVERIFY2(blue, qPrintable(frameCaptions[i - 1]));
    }

    const QStringList pictureButtons{"cmdWelcome", "cmdQuit", "cmdPrintPage", "cmdPrintOrderForm"};
    // The & is not shown; it marks the letter that works with Alt, here P and O.
    const QStringList captions{"Welcome!", "Goodbye!", "&Print this Page", "Print an &Order Form"};
    for (int i = 0; i < pictureButtons.size(); ++i) {
        auto *b = w.findChild<rt::CommandButton *>(pictureButtons[i]);
        QCOMPARE(b->text(), captions[i]);
        QVERIFY(!b->picture().isNull());
    }
    for (auto *b : w.findChildren<rt::CommandButton *>()) {
        QCOMPARE(b->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(b->font().pointSizeF(), 8.25);
        QVERIFY(b->font().bold());
        QCOMPARE(b->cursor().shape(), rt::art::buttonPointer().shape());
    }
    // Each entry's short name fits its button and is how its page's heading begins.
    for (int Index = 1; Index <= 20; ++Index) {
        // The name's number is also the entry's number: cmdButton(6) belongs to the text at 6000.
        auto *b = w.findChild<rt::CommandButton *>(QStringLiteral("cmdButton(%1)").arg(Index));
        QVERIFY(!b->text().isEmpty());
        // The 12 pixels leave room for the button's edges on both sides of the text.
        QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 12 <= b->width(),
                 qPrintable(b->text()));
        QVERIFY2(m.text.LoadResString(Index * 1000).startsWith(b->text()), qPrintable(b->text()));
    }
}

void CatalogTest::caption_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("caption");
    QTest::newRow("this release") << 97 << 12 << 4 << "Varrow Software Catalog {rev 97.12.4}";
    // A zero part comes out as nothing while its dots stay, so 1, 0, 5 reads "1..5".
    QTest::newRow("a zero shows no digits") << 1 << 0 << 5 << "Varrow Software Catalog {rev 1..5}";
}

void CatalogTest::caption()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, caption);
    basCatalog m;
    // The numbers have to be set before the window exists, because the title is already complete
    // when the constructor returns.
    m.App.Major = major;
    m.App.Minor = minor;
    m.App.Revision = revision;
    frmMainPage w(m);
    QCOMPARE(w.windowTitle(), caption);
}

void CatalogTest::startShowsNothingUntilTheTimerFires()
{
    rt::ModalScript boxes;
    Started s;
    // Calls Main directly, since start() would run the event loop and the state before the timer
    // would be lost.
    s.w = s.m.Main();
    QVERIFY(s.w);
    QCOMPARE(s.m.gLineBreak, QStringLiteral("\r\n"));
    // Before the event loop has run at all.
    QVERIFY(s.w->isVisible());
    QVERIFY(s.txtInfo()->toPlainText().isEmpty());
    QVERIFY(!s.button("cmdPrintOrderForm")->isEnabled());
    QVERIFY(!s.button("cmdPrintOrderForm")->isDefault());
    QVERIFY(!s.w->CurrentPage);
    QVERIFY(s.banner()->model().runs.empty());

    // From here the event loop runs, and the timer gets its chance to show the page at 500.
    QTRY_COMPARE(s.txtInfo()->toPlainText(), shown(s.m.LoadTextBlock(500)));
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(500));
    QVERIFY(!s.button("cmdPrintOrderForm")->isEnabled());
    // Retried because the banner gets the focus only once the window system has made the window
    // active, which may come later than the text.
    QTRY_VERIFY(s.banner()->hasFocus());
    QCOMPARE(s.banner()->model().runs.size(), size_t(6));
    VERIFY_SCRIPT(boxes);
}

void CatalogTest::bannerRuns()
{
    Started s;
    QVERIFY(start(s));
    const auto &runs = s.banner()->model().runs;
    // QCOMPARE leaves the test on a mismatch, so the indexing below stays within the six runs.
    QCOMPARE(runs.size(), size_t(6));
    const QStringList texts{rt::vendor::Name,  rt::vendor::PostalBox, rt::vendor::CityLine,
                            rt::vendor::Phone, rt::vendor::Email,     rt::vendor::Web};
    const qreal line10 = rt::twipsMetrics("MS Sans Serif", 10, true).lineHeight;
    const qreal line8 = rt::twipsMetrics("MS Sans Serif", 8, true).lineHeight;
    // Tops of the three left lines: the name is in 10 point, so the second line starts one
    // 10-point line down and the third one 8-point line below that.
    const qreal lefts[3] = {0, line10, line10 + line8};
    for (int i = 0; i < 6; ++i) {
        const rt::TextRun &r = runs[size_t(i)];
        QCOMPARE(r.text, texts[i]);
        QCOMPARE(r.fontName, QStringLiteral("MS Sans Serif"));
        QCOMPARE(r.fontSize, i == 0 ? 10.0 : 8.0);
        QVERIFY(r.bold);
        if (i < 3) { // the name and the postal lines, cyan, at x 100 from the top
            QCOMPARE(r.color, rt::bgr(0xFFFF00));
            QCOMPARE(r.x, 100.0);
            QCOMPARE(r.y, lefts[i]);
        } else { // phone, e-mail and web address, magenta, from y 50, ending near the right edge
            QCOMPARE(r.color, rt::bgr(0xFF00FF));
            // The right-hand lines are all in 8 point and start lower: y is 50, then 50 plus one
            // line height, then 50 plus two.
            QCOMPARE(r.y, 50 + (i - 3) * line8);
            // The box is 5055 wide, so each line must end between 4855 and 5025. The text is
            // placed by its measured width, hence a range and not an exact x.
            QVERIFY2(r.x + r.width <= 5055 - 30 && r.x + r.width >= 5055 - 200, qPrintable(r.text));
            // and never run into the left line beside them
            const rt::TextRun &left = runs[size_t(i - 3)];
            // Runs 3, 4 and 5 stand beside 0, 1 and 2: the phone beside the name, the e-mail
            // beside the postal box, the web address beside the city.
            QVERIFY2(left.x + left.width < r.x, qPrintable(left.text + " / " + r.text));
        }
    }
    // Everything fits in the box's 750 twips.
    QVERIFY(runs[2].y + line8 <= 750);
}

void CatalogTest::entryClickEnablesAndDefaultsTheOrderButton()
{
    rt::ModalScript boxes;
    Started s;
    QVERIFY(start(s));
    auto *order = s.button("cmdPrintOrderForm");
    auto *entry = s.button("cmdButton(5)");

    QTest::mouseClick(entry, Qt::LeftButton);
    QCOMPARE(s.txtInfo()->toPlainText(), shown(s.m.LoadTextBlock(5000)));
    // The page number is the button's number times 1000, so button 5 gives 5000.
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(5000));
    QVERIFY(order->isEnabled());
    QVERIFY(order->isDefault());
    QVERIFY(entry->hasFocus()); // the focus stays on the clicked button

    QTest::mouseClick(s.button("cmdWelcome"), Qt::LeftButton);
    QCOMPARE(s.txtInfo()->toPlainText(), shown(s.m.LoadTextBlock(500)));
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(500));
    QVERIFY(!order->isEnabled());
    QVERIFY(order->isDefault()); // stays the Default, only disabled
    QVERIFY(s.banner()->hasFocus());

    // The same entry twice, then another: each click shows its page anew.
    QTest::mouseClick(s.button("cmdButton(20)"), Qt::LeftButton);
    QTest::mouseClick(s.button("cmdButton(20)"), Qt::LeftButton);
    QCOMPARE(s.txtInfo()->toPlainText(), shown(s.m.LoadTextBlock(20000)));
    // Space on a button clicks it as the mouse does, so the keyboard reaches the same handler.
    QTest::keyClick(s.button("cmdButton(11)"), Qt::Key_Space);
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(11000));
    VERIFY_SCRIPT(boxes);
}

void CatalogTest::enterClicksTheFocusedButtonOrTheDefault()
{
    rt::ModalScript boxes;
    Started s;
    QVERIFY(start(s));
    // Nothing but a printout adds a PDF, so this count tells whether Enter reached the order-form
    // button.
    const int before = pdfCount();

    // On the welcome page, with the banner focused, Enter does nothing.
    QTest::mouseClick(s.button("cmdButton(2)"), Qt::LeftButton);
    // The entry click before this makes the order button the Default, and going back disables it.
    // Enter then meets a Default that cannot be pressed, which is a different case from having no
    // Default at all.
    QTest::mouseClick(s.button("cmdWelcome"), Qt::LeftButton);
    QVERIFY(s.banner()->hasFocus());
    QTest::keyClick(s.banner(), Qt::Key_Return);
    QCOMPARE(pdfCount(), before);
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(500));

    // On a focused entry button Enter clicks that button.
    s.button("cmdButton(3)")->setFocus();
    QTest::keyClick(s.button("cmdButton(3)"), Qt::Key_Return);
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(3000));
    // The order button is enabled and the Default by now, yet nothing was printed: the focused
    // button takes Enter ahead of it.
    QCOMPARE(pdfCount(), before);

    // From the page box, Enter clicks the Default button: an order form for entry 3.
    s.txtInfo()->setFocus();
    // Key_Enter is the key on the number pad, where Key_Return above is the main one; both have to
    // work.
    QTest::keyClick(s.txtInfo(), Qt::Key_Enter);
    QCOMPARE(pdfCount(), before + 1);
    // Page lines count from 0: five empty lines, "Order form for" at 5 and the entry's heading at
    // 6, indented to column 10.
    QCOMPARE(s.printed.last().at(0).lines().at(6), atColumn(10, s.m.text.LoadResString(3000)));
    VERIFY_SCRIPT(boxes);
}

void CatalogTest::enterOnEveryControl_data()
{
    QTest::addColumn<QString>("entry");   // the entry button clicked first, "" none
    QTest::addColumn<bool>("welcome");    // then back to the welcome page
    QTest::addColumn<QString>("pressed"); // what Enter on a control that is no button presses
    QTest::addColumn<int>("buttons");     // buttons that can hold the focus then
    // The window has 24 buttons, the four with pictures and the twenty entries. The order-form
    // button cannot take the focus while it is disabled, which leaves 23 here and on the welcome
    // page.
    QTest::newRow("before any entry") << QString() << false << QString() << 23;
    QTest::newRow("an entry's page") << QStringLiteral("cmdButton(7)") << false
                                     << QStringLiteral("cmdPrintOrderForm") << 24;
    // The order-form button stays the Default, disabled: Enter does nothing.
    QTest::newRow("welcome page after an entry") << QStringLiteral("cmdButton(7)") << true << QString() << 23;
}

// Enter on a focused button presses that button, on any other control the Default button when
// it can be used. Every button's handler is replaced by one that records its name.
void CatalogTest::enterOnEveryControl()
{
    QFETCH(QString, entry);
    QFETCH(bool, welcome);
    QFETCH(QString, pressed);
    QFETCH(int, buttons);
    rt::ModalScript boxes;
    Started s;
    QVERIFY(start(s));
    if (!entry.isEmpty())
        QTest::mouseClick(s.button(entry), Qt::LeftButton);
    if (welcome)
        QTest::mouseClick(s.button(QStringLiteral("cmdWelcome")), Qt::LeftButton);
    int buttonsMet = 0;
    // Returns a text for each control where Enter did the wrong thing, and counts the buttons it
    // tried in buttonsMet.
    const QStringList failures = testenv::enterOnEveryControl(s.w.get(), pressed, buttonsMet);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    // An empty list of failures would also come from a walk that reached no button, so the count
    // has to be right too.
    QCOMPARE(buttonsMet, buttons);
    VERIFY_SCRIPT(boxes);
}

// ---- Printing ------------------------------------------------------------------------

void CatalogTest::welcomePrintout()
{
    rt::ModalScript boxes;
    Started s;
    QVERIFY(start(s));
    const int before = pdfCount();
    QTest::mouseClick(s.button("cmdPrintPage"), Qt::LeftButton);
    QCOMPARE(pdfCount(), before + 1);

    const auto &pages = s.printed.last();
    QCOMPARE(pages.size(), size_t(1));
    const QStringList stored = s.m.text.blockLines(500);
    const QStringList printed = pages[0].lines();
    // Five empty lines come first, then the 28 stored ones. The size is checked before the loops
    // index into the list.
    QCOMPARE(printed.size(), 5 + 28);
    for (int i = 0; i < 5; ++i)
        QVERIFY(printed[i].isEmpty());
    // One printed line per stored line, those that run on in the box included.
    for (int i = 0; i < 28; ++i)
        QCOMPARE(printed[5 + i], atColumn(12, stored[i]));
    // The runs are checked as well because lines() gives text only: font, size and weight are
    // known just from here.
    for (const rt::TextRun &r : pages[0].runs) {
        QCOMPARE(r.column, 12);
        QCOMPARE(r.fontName, QStringLiteral("MS Sans Serif"));
        QCOMPARE(r.fontSize, 10.0);
        QVERIFY(!r.bold);
    }
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(500)); // printing changes nothing shown
    VERIFY_SCRIPT(boxes);
}

void CatalogTest::printingBeforeTheTimerPrintsTheWelcomePage()
{
    rt::ModalScript boxes;
    Started s;
    QVERIFY(start(s, false));
    QVERIFY(!s.w->CurrentPage);
    s.button("cmdPrintPage")->press();
    // With no current page the printout falls back to the block at 500, whose first line comes
    // after the five empty ones.
    const QStringList printed = s.printed.last().at(0).lines();
    QCOMPARE(printed.size(), 5 + 28);
    QCOMPARE(printed[5], atColumn(12, s.m.text.LoadResString(500)));
    VERIFY_SCRIPT(boxes);
}

void CatalogTest::orderForm_data()
{
    QTest::addColumn<int>("Index");
    QTest::newRow("two editions, first") << 1;
    QTest::newRow("two editions, collectors") << 5;
    QTest::newRow("two editions, last") << 19;
    QTest::newRow("one edition, Shelvex") << 6;
    QTest::newRow("one edition, last") << 20;
}

void CatalogTest::orderForm()
{
    QFETCH(int, Index);
    rt::ModalScript boxes;
    Started s;
    QVERIFY(start(s));
    QTest::mouseClick(s.button(QStringLiteral("cmdButton(%1)").arg(Index)), Qt::LeftButton);
    QTest::mouseClick(s.button("cmdPrintOrderForm"), Qt::LeftButton);

    const auto &pages = s.printed.last();
    QCOMPARE(pages.size(), size_t(1));
    // Within a block the heading is the first line and the price the third, so entry 5 has them at
    // 5000 and 5002.
    const QString heading = s.m.text.LoadResString(Index * 1000);
    const QString price = s.m.text.LoadResString(Index * 1000 + 2);
    const bool two = TwoEditionEntries.contains(Index);
    const QStringList printed = pages[0].lines();
    // The vendor's right-hand lines (phone, e-mail, web) stand at column 30.
    std::vector<int> rightColumns;
    // The column is read from the runs themselves, so a wrong one is reported as a number before
    // the whole form is compared.
    for (const rt::TextRun &r : pages[0].runs)
        if (r.text == rt::vendor::Phone || r.text == rt::vendor::Email || r.text == rt::vendor::Web)
            rightColumns.push_back(r.column);
    QCOMPARE(rightColumns, (std::vector<int>{30, 30, 30}));
    const int right = 30;
    QCOMPARE(printed, expectedOrderForm(heading, price, two, right));
    QCOMPARE(printed.size(), two ? 46 : 41);
    // The price follows "in the amount of " on its line, its own trailing space kept.
    QCOMPARE(printed[two ? 40 : 35], atColumn(10, "in the amount of " + price));
    for (const rt::TextRun &r : pages[0].runs) {
        QCOMPARE(r.fontName, QStringLiteral("Fixedsys"));
        QCOMPARE(r.fontSize, 9.0);
        QVERIFY(!r.bold);
    }
    // CurrentPage holds a qint16. The highest page, 20000, fits below its limit of 32767.
    QCOMPARE(s.w->CurrentPage, std::optional<qint16>(qint16(Index * 1000)));
    VERIFY_SCRIPT(boxes);
}

void CatalogTest::orderFormEndsWithThreeEmptyLines()
{
    basCatalog m;
    // One entry of each kind: 12 has two editions and 13 has one.
    for (int Index : {12, 13}) {
        rt::Printer printer(QStringLiteral("Catalog"), QStringLiteral("OrderForm"));
        PrintOrderForm(m, printer, Index * 1000);
        // 49 printed lines for a two-edition entry, 44 for the others.
        const int lines = TwoEditions(Index) ? 49 : 44;
        // A page model ends at its last text, so the three empty lines after "Comments/Notes:" can
        // be seen only in where the next line would start: 46 + 3 = 49 or 41 + 3 = 44 line heights
        // from the top.
        QCOMPARE(printer.CurrentY, lines * printer.TextHeight());
    }
}

void CatalogTest::orderFormPdfReadsBackInOrder()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    rt::ModalScript boxes;
    Started s;
    QVERIFY(start(s));
    const QDir dir(testenv::printFolder());
    // The folder may hold forms from earlier tests, so the new file is found by taking the old
    // names out of the list made after the click.
    const QStringList before = dir.entryList({QStringLiteral("*.pdf")});
    QTest::mouseClick(s.button("cmdButton(12)"), Qt::LeftButton);
    QTest::mouseClick(s.button("cmdPrintOrderForm"), Qt::LeftButton);
    QStringList made = dir.entryList({QStringLiteral("Catalog-OrderForm*.pdf")});
    for (const QString &old : before)
        made.removeAll(old);
    QCOMPARE(made.size(), 1); // one click, one print job
    const QString text = testenv::pdfText(dir.filePath(made.first()));
    QVERIFY(!text.isEmpty());
    const QStringList order{"Order form for",
                            s.m.text.LoadResString(12000),
                            "Send this form to",
                            rt::vendor::Name,
                            rt::vendor::Phone,
                            "Specify: ____ (DOS version)",
                            "____ (Windows 95 version)",
                            "in the amount of " + s.m.text.LoadResString(12002).trimmed(),
                            "Comments/Notes:"};
    qsizetype at = 0;
    for (const QString &piece : order) {
        // Each search starts where the last match ended, so a piece that is present but stands too
        // early in the text is not found and the test fails.
        const qsizetype found = text.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable(piece + "\n" + text));
        at = found + piece.size();
    }
    VERIFY_SCRIPT(boxes);
}

// ---- Start and end -------------------------------------------------------------------

void CatalogTest::secondCopyIsRefused()
{
    QProcess other;
    other.start(QStringLiteral(LOCKHOLDER), {QStringLiteral("Catalog")});
    // The helper must have reported its lock before Main is called; otherwise the two would race
    // and Main might start normally.
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));

    rt::ModalScript boxes;
    // The box has to be announced before Main runs, because it comes up inside that call and the
    // script answers it there.
    boxes.expectBox(QStringLiteral("Terminating..."),
                    QStringLiteral("Catalog is already loaded\r\nand running on your computer!"),
                    rt::vbCritical, rt::vbOK);
    basCatalog m;
    QVERIFY(!m.Main());
    VERIFY_SCRIPT(boxes);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName())); // no window was shown

    ::kill(pid_t(other.processId()), SIGKILL);
    // The next test starts a catalog of its own, so the helper has to be gone by then and not
    // merely told to stop.
    other.waitForFinished();
}

void CatalogTest::goodbyeAndClosingUnloadEveryWindow()
{
    rt::ModalScript boxes; // no question is asked
    // Each way of closing gets a program of its own, since the first round leaves its window
    // closed.
    for (bool byGoodbye : {true, false}) {
        Started s;
        QVERIFY(start(s));
        // A top-level window the catalog did not make. It must disappear as well, which shows that
        // ending the program closes more than the main window.
        QWidget other;
        other.setObjectName(QStringLiteral("otherWindow"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        if (byGoodbye)
            QTest::mouseClick(s.button("cmdQuit"), Qt::LeftButton);
        else
            s.w->close(); // from the title bar
        // Checked straight after the click or close, without waiting, so both windows must be gone
        // when the handler returns.
        QVERIFY(!s.w->isVisible());
        QVERIFY(!other.isVisible());
    }
    VERIFY_SCRIPT(boxes);
}

// The .moc file has to be included here because a class with Q_OBJECT is defined in this .cpp file
// and not in a header.
RT_TEST_MAIN(CatalogTest)
#include "tst_catalog.moc"
