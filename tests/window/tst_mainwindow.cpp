/*
 * Drives the main window and the title screen through their real widgets, then compares what they
 * show, and what the data file holds, with expected values. Most tests take one path: make a
 * session, write books to the data file, open the window, send mouse clicks, keys or actions, and
 * read the controls back. Boxes and dialogs are modal, so their answers must be queued in the
 * script before the action that raises them; VERIFY_SCRIPT follows that action. Tests of the
 * start-up call Main themselves, with their own work folder, script and instance guard, and delete
 * the window they get.
 */
#include "collection/window/Main.h"
#include "collection/window/frmTitlePage.h"
#include "runtime/Surface.h"
#include "tests/support/Books.h"
#include "tests/support/TestControls.h"
#include "tests/window/WindowSession.h"

#include "collection/store/DataStore.h"
#include "collection/window/MainPageViews.h"
#include "runtime/AppRecord.h"
#include "runtime/Units.h"
#include "runtime/Vendor.h"

#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <numeric>

using fixture::Book;
using fixture::Dune;
using fixture::Emma;
using fixture::Hobbit;
// Lets a view table be a column of test data, as everyViewNamesRealControls needs. The macro has
// to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(rt::ViewTable)

using namespace shelvex;

namespace {

// The title has 29 characters, so it fits the 30-character title column uncut. By title this book
// comes last; by author and by category it falls between others, so each order puts it in a place
// of its own.
const Book Zen{"Zen and the Art of Motorcycle", "Pirsig, Robert", "Philosophy"};

// Pads a short text with spaces and, through the last argument, cuts a long one, so the result has
// exactly the given width: "Dune" at width 30 becomes 4 letters and 26 spaces.
QString col(const QString &text, int width)
{
    return text.leftJustified(width, u' ', true);
}

// The ink of a menu's items in a grab of it: for each item, column by column from its left
// edge, the pixels that stand out from the item's background.
QList<QList<int>> menuInk(QMenu *menu)
{
    // A grab renders the menu even while it is hidden, so the menu need not be open. The item
    // positions are then used as pixel positions in the image, which holds at a device pixel ratio
    // of 1.
    const QImage image = menu->grab().toImage();
    QList<QList<int>> items;
    for (QAction *a : menu->actions()) {
        const QRect r = menu->actionGeometry(a).adjusted(2, 1, -2, -1); // inside the menu's edge
        // The background is sampled near the right end of the item at half height, where no
        // caption is expected. Sampling it per item keeps the measure right for an item drawn on
        // another background, such as a highlighted one.
        const int background = qGray(image.pixel(r.right() - 2, r.center().y()));
        QList<int> columns;
        for (int x = r.left(); x <= r.right(); ++x) {
            int ink = 0;
            // Only a grey difference above 48 counts, which drops the faint edges of smoothed
            // letters: on a background of 240, a pixel of 200 is ignored and one of 190 counts.
            for (int y = r.top(); y <= r.bottom(); ++y)
                ink += qAbs(qGray(image.pixel(x, y)) - background) > 48 ? 1 : 0;
            columns << ink;
        }
        items << columns;
    }
    return items;
}

// Gives the index of the first column with ink at or after the start, or -1 when there is none.
// For columns 0, 0, 3, 1 it gives 2 from the start and 3 from column 3. A negative start counts as
// 0, so a caller may subtract a margin.
int firstInk(const QList<int> &columns, int from = 0)
{
    for (int x = qMax(0, from); x < columns.size(); ++x)
        if (columns[x] > 0)
            return x;
    return -1;
}

// QSettings cannot be copied; returning the call's result directly builds the object in the
// caller, so no copy is needed.
QSettings ownerSettings()
{
    return rt::programSettings(QStringLiteral("Shelvex"));
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test itself:
// it fills the rows for the slot of the same name. The tests each make a new session or work
// folder, so none depends on the books or windows of another.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void firstStartWithNoDataFile();
    void startWithThreeBooksSelectsTheLastLine();
    void viewStates_data();
    void viewStates();
    void everyViewNamesRealControls_data();
    void everyViewNamesRealControls();
    void sortOrders_data();
    void sortOrders();
    void sortChangeKeepsTheIndexAndTheSameOrderDoesNothing();
    void listNeverScrollsSideways_data();
    void listNeverScrollsSideways();
    void accentedCapitalsKeepTheirMarks();
    void selectingALineShowsTheTrimmedFields();
    void indexPastTheEndOfAShorterListSelectsTheLastLine();
    void f1PressesHelpWhereverTheFocusIs();
    void keysReachTheWindowAgainWhenTheManualCloses();
    void quitAnsweredNoKeepsEverything_data();
    void quitAnsweredNoKeepsEverything();
    void quitAnsweredYesEndsAndRemovesAnEmptyFile();
    void enterPressesTheButtonThatHasTheFocus_data();
    void enterPressesTheButtonThatHasTheFocus();
    void titleBarCloseAsksNothingAndClosesEveryWindow();
    void fileErrorIsToldAndTheProgramGoesOn();
    void ownerPrompt_data();
    void ownerPrompt();
    void secondCopyIsRefused();
    void interruptedDeleteIsRestoredAndTold_data();
    void interruptedDeleteIsRestoredAndTold();
    void titleScreenRowsAndContinue();
    void enterOnTheTitleScreenContinues();
};

// A start with no data file must show an empty, disabled list and the new-user overview, and must
// not create the file merely by looking for it.
void MainWindowTest::firstStartWithNoDataFile()
{
    WindowSession s;
    s.open();
    QVERIFY(s.lines().isEmpty());
    QVERIFY(!s.list()->isEnabled());
    QVERIFY(s.control(QStringLiteral("txtTotalItems"))->isHidden());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QString());
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame3"))->title(), QString());
    for (const char *name : {"cmdPrintList", "cmdSortBy", "cmdFindItems"})
        QVERIFY2(!s.button(QLatin1String(name))->isEnabled(), name);
    for (const char *name : {"cmdModifyItem", "cmdPrintItem", "cmdPrintLabel", "cmdDeleteItem"})
        QVERIFY2(s.button(QLatin1String(name))->isHidden(), name);
    QVERIFY(s.button(QStringLiteral("cmdAddItem"))->isEnabled());
    // Asking for value(0) gives a null pointer when nothing can take the focus, so an empty tab
    // order fails the comparison instead of reading past the end.
    QCOMPARE(testenv::tabOrder(s.main).value(0), s.button(QStringLiteral("cmdAddItem")));
    for (int i = 1; i <= 9; ++i)
        QCOMPARE(s.fieldShown(i), QString());
    QCOMPARE(s.category()->currentText(), QString());
    QCOMPARE(s.main->windowTitle(), QStringLiteral("Shelvex"));
    QCOMPARE(s.control<QLabel>(QStringLiteral("lblUser"))->text(), QStringLiteral("Test Owner"));
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
    QVERIFY(!fixture::dataFileExists());
    s.look(QStringLiteral("main-empty"));
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(s.overviewShown);
}

// The list starts in title order, so the book written first comes last: Dune, Emma, The Hobbit.
// The article counts in the sort, which puts The Hobbit under T at index 2.
void MainWindowTest::startWithThreeBooksSelectsTheLastLine()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    // The bytes are kept from before the window opens, so the comparison below shows that starting
    // and selecting write nothing to the file.
    const QByteArray before = fixture::dataFile();
    s.open();
    QCOMPARE(s.lines().size(), 3);
    QCOMPARE(s.selectedLine(), 2);
    QCOMPARE(s.fieldShown(1), QStringLiteral("The Hobbit"));
    QCOMPARE(s.fieldShown(2), QStringLiteral("Tolkien, J.R.R."));
    QCOMPARE(s.category()->currentText(), QStringLiteral("Fiction"));
    QCOMPARE(s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text(), QStringLiteral("# Items- 3"));
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame2"))->title(), QStringLiteral(" List of All Items "));
    QCOMPARE(s.control<QGroupBox>(QStringLiteral("Frame3"))->title(),
             QStringLiteral(" Currently Selected Item "));
    QCOMPARE(s.program.store.gCurrentBook, fixture::record(Hobbit));
    QCOMPARE(fixture::dataFile(), before);
    s.look(QStringLiteral("main-three"));
    VERIFY_SCRIPT(s.boxes);
}

// Neighbouring rows pin down single changes. Between 3 and 4 books only Find and the total differ;
// between 31,999 and 32,000 only Add and the total do, because a full collection takes no further
// book but can still be printed, sorted and searched.
void MainWindowTest::viewStates_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("printList");
    QTest::addColumn<bool>("sort");
    QTest::addColumn<bool>("find");
    QTest::addColumn<bool>("itemButtons");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("addFirstInTabOrder");
    QTest::newRow("0") << 0 << true << false << false << false << false << QString() << true;
    QTest::newRow("1") << 1 << true << true << false << false << true << "# Items- 1" << true;
    QTest::newRow("3") << 3 << true << true << true << false << true << "# Items- 3" << false;
    QTest::newRow("4") << 4 << true << true << true << true << true << "# Items- 4" << false;
    QTest::newRow("31,999") << 31999 << true << true << true << true << true << "# Items- 31999" << false;
    QTest::newRow("32,000") << 32000 << false << true << true << true << true << "# Items- 32000" << false;
}

void MainWindowTest::viewStates()
{
    QFETCH(int, books);
    QFETCH(bool, add);
    QFETCH(bool, printList);
    QFETCH(bool, sort);
    QFETCH(bool, find);
    QFETCH(bool, itemButtons);
    QFETCH(QString, total);
    QFETCH(bool, addFirstInTabOrder);

    WindowSession s;
    // With 0 books no file is written at all, so that row tests a missing data file and not an
    // empty one.
    if (books > 0)
        fixture::writeNumberedBooks(books);
    s.open();
    QCOMPARE(s.lines().size(), books);
    // The last line is selected at the start. For 0 books the expected index is -1, which is a
    // list with no selection.
    QCOMPARE(s.selectedLine(), books - 1);
    QCOMPARE(s.button(QStringLiteral("cmdAddItem"))->isEnabled(), add);
    QCOMPARE(s.button(QStringLiteral("cmdPrintList"))->isEnabled(), printList);
    QCOMPARE(s.button(QStringLiteral("cmdSortBy"))->isEnabled(), sort);
    QCOMPARE(s.button(QStringLiteral("cmdFindItems"))->isEnabled(), find);
    for (const char *name : {"cmdModifyItem", "cmdPrintItem", "cmdPrintLabel", "cmdDeleteItem"})
        QVERIFY2(s.button(QLatin1String(name))->isVisible() == itemButtons, name);
    QCOMPARE(s.list()->isEnabled(), books > 0);
    auto *totalBox = s.control<QLineEdit>(QStringLiteral("txtTotalItems"));
    QCOMPARE(totalBox->isVisible(), books > 0);
    QCOMPARE(totalBox->text(), total);
    // The position of Add is compared as a true or false value because the rows expect both: it
    // comes first in the tab order with 0 or 1 book, and something else does from 3 books on.
    QCOMPARE(testenv::tabOrder(s.main).value(0) == s.button(QStringLiteral("cmdAddItem")),
             addFirstInTabOrder);
    for (const char *name : {"cmdHelp", "cmdQuit", "cmdAddItem", "cmdSortBy", "cmdFindItems", "cmdPrintList"})
        QVERIFY2(s.button(QLatin1String(name))->isVisible(), name);
    for (const char *name : {"cmdSeeAllItems", "cmdAddSave", "cmdAddClear", "cmdAddCancel"})
        QVERIFY2(s.button(QLatin1String(name))->isHidden(), name);
    // The numbers are padded to five digits so that alphabetical order is also numeric order:
    // without the zeros "Book 10" would come before "Book 2", and the last line would not be the
    // highest number.
    if (books > 0)
        QCOMPARE(s.fieldShown(1), QStringLiteral("Book %1").arg(books, 5, 10, QLatin1Char('0')));
    // Strong focus means that both Tab and a click give a control the focus. The fields must not
    // have it in this view, though a click alone may still focus one, as the F1 test below relies
    // on.
    for (int i = 1; i <= 9; ++i)
        QVERIFY(s.field(i)->focusPolicy() != Qt::StrongFocus);
}

// A misspelt control name in a view table would otherwise set nothing and go unnoticed.
void MainWindowTest::everyViewNamesRealControls_data()
{
    QTest::addColumn<rt::ViewTable>("view");
    // The counts cover both sides of the changes that viewStates checks, up to the full
    // collection. The cast keeps the braced list to one type, which the loop needs.
    for (int n : {0, 1, 2, 3, 4, int(MaxItems)})
        QTest::newRow(qPrintable(QStringLiteral("all items, %1").arg(n))) << allItemsView(n);
    // The second argument false stands for a collection that could not be read, which has a view
    // different from that of an empty one.
    QTest::newRow("all items, unreadable") << allItemsView(0, false);
    QTest::newRow("add") << addView();
    QTest::newRow("modify") << modifyView();
    QTest::newRow("find results") << findResultsView(QStringLiteral("garden"));
}

void MainWindowTest::everyViewNamesRealControls()
{
    QFETCH(rt::ViewTable, view);
    WindowSession s;
    s.main = new frmMainPage(s.program);
    // The view is applied to a window built directly, without opening the session. The result must
    // be an empty list, which means that no name in the table was left without a control.
    QCOMPARE(rt::applyView(s.main, view), QStringList());
}

void MainWindowTest::sortOrders_data()
{
    QTest::addColumn<int>("menuItem");
    QTest::addColumn<QStringList>("expected");
    // The three columns and the two gaps of two spaces add up to the length checked in sortOrders:
    // 30 + 2 + 25 + 2 + 20 = 79.
    const auto byTitle = [](const Book &b) {
        return col(b.title, 30) + "  " + col(b.author, 25) + "  " + col(b.category, 20);
    };
    const auto byAuthor = [](const Book &b) {
        return col(b.author, 25) + "  " + col(b.title, 30) + "  " + col(b.category, 20);
    };
    // Here the author gets 30 characters and not 25, so this line is the longest: 20 + 2 + 30 + 2
    // + 30 = 84.
    const auto byCategory = [](const Book &b) {
        return col(b.category, 20) + "  " + col(b.title, 30) + "  " + col(b.author, 30);
    };
    QTest::newRow("by Title") << 1
                              << QStringList{byTitle(Dune), byTitle(Emma), byTitle(Hobbit), byTitle(Zen)};
    QTest::newRow("by Author") << 2
                               << QStringList{byAuthor(Emma), byAuthor(Dune), byAuthor(Zen),
                                              byAuthor(Hobbit)};
    QTest::newRow("by Category") << 3
                                 << QStringList{byCategory(Emma), byCategory(Hobbit), byCategory(Zen),
                                                byCategory(Dune)};
}

// Picks an order from the menu as a user does, then checks the lines, the book behind a line, the
// checked entry and finally the pixels of the menu. The pixels matter because an entry can be
// checked and still be drawn with the wrong sign beside it.
void MainWindowTest::sortOrders()
{
    QFETCH(int, menuItem);
    QFETCH(QStringList, expected);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Zen, Dune, Emma});
    s.open();
    // Title order is already in force after opening, so the first row skips the menu: choosing the
    // same order again does nothing.
    if (menuItem != 1) {
        s.click(QStringLiteral("cmdSortBy"));
        auto *menu = s.main->findChild<QMenu *>(QStringLiteral("menuSortOptions"));
        // The click may return before the menu is on the screen, and a click sent to a menu not
        // yet shown would choose nothing, so the test waits for it.
        QTRY_VERIFY(menu->isVisible());
        // The orders are numbered from 1 and the menu's actions from 0.
        QAction *item = menu->actions().at(menuItem - 1);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    QCOMPARE(s.lines(), expected);
    QCOMPARE(s.lines().first().size(), menuItem == 3 ? 84 : 79);
    // Each line carries its book: the fields show the book of the line selected.
    s.clickLine(0);
    // The first 20 characters of a line belong to its leading column in every order, because 20 is
    // the narrowest leading width. Both sides are cut and trimmed alike, so the padding of a short
    // text and the cut of a long one make no difference.
    QCOMPARE(s.lines().at(0).left(20).trimmed(), (menuItem == 1   ? s.fieldShown(1)
                                                  : menuItem == 2 ? s.fieldShown(2)
                                                                  : s.category()->currentText())
                                                     .left(20)
                                                     .trimmed());
    auto *menu = s.main->findChild<QMenu *>(QStringLiteral("menuSortOptions"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(menu->actions().at(i)->isChecked(), i == menuItem - 1);
    // Nothing stands beside an order not in force: its caption is its first ink, and the
    // captions stand one under another.
    const QList<QList<int>> ink = menuInk(menu);
    QCOMPARE(ink.size(), 3);
    // The first entry that is not in force sets the caption column and the other one must match
    // it. With menuItem 2, entry 0 sets the column, entry 1 is skipped and entry 2 is compared.
    int caption = -1;
    for (int i = 0; i < 3; ++i) {
        if (i == menuItem - 1)
            continue;
        if (caption < 0)
            caption = firstInk(ink[i]);
        QCOMPARE(firstInk(ink[i]), caption);
    }
    // This also guards the steps below. They take the first caption - 2 columns, and with none to
    // take the search for the largest value would read from an empty range. A caption of -1, no
    // ink found, fails here too.
    QVERIFY(caption > 2);
    // The order in force has a check mark beside its caption: a few pixels a column, neither
    // a box nor the dot of a choice among options.
    const QList<int> &chosen = ink[menuItem - 1];
    // Starting two columns early demands more than an aligned caption: those two columns must be
    // blank, so the mark does not touch the text.
    QCOMPARE(firstInk(chosen, caption - 2), caption);
    const QList<int> beside = chosen.mid(0, caption - 2);
    // The two limits work together. At least 7 dark pixels in all prove that something is drawn.
    // At most 4 in one column rule out an upright side: a box 9 pixels high would put 9 in a
    // column, while a slanting stroke leaves a few in each.
    QVERIFY2(std::accumulate(beside.begin(), beside.end(), 0) >= 7,
             "no check mark beside the order in force");
    QVERIFY2(*std::max_element(beside.begin(), beside.end()) <= 4,
             "a box or a dot beside the order in force");
}

void MainWindowTest::listNeverScrollsSideways_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("books");
    for (int order = 1; order <= 3; ++order) {
        // The empty first entry lets the order, which starts at 1, index the names directly.
        const char *name[] = {nullptr, "by Title", "by Author", "by Category"};
        // The list is expected to need a vertical scroll bar above 9 books, so 5 and 30 lie
        // clearly on either side.
        QTest::addRow("%s, no vertical scroll bar", name[order]) << order << 5;
        QTest::addRow("%s, vertical scroll bar", name[order]) << order << 30;
    }
}

// Lines of full-width fields, 79 characters by Title and Author, 84 by Category: the list has
// no horizontal scroll bar and nothing to scroll sideways; a line longer than the box is cut
// at its edge (not shortened with an ellipsis); the box shows as many whole lines as its height
// gives at the font's height.
void MainWindowTest::listNeverScrollsSideways()
{
    QFETCH(int, order);
    QFETCH(int, books);
    WindowSession s;
    std::vector<BookRecord> records;
    // The title and author are built 51 characters long and the category 27, more than any column
    // they go into. No column ends in padding then, and the lines are as wide as lines can get.
    // The two-digit number keeps the books apart and in order.
    for (int i = 0; i < books; ++i)
        records.push_back(
            fixture::record({QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')).repeated(17),
                             QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')).repeated(17),
                             QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')).repeated(9)}));
    fixture::writeDataFile(fixture::bytes(records));
    s.open();
    if (order != 1)
        s.main->menuSortBy[size_t(order)]->trigger();
    QCOMPARE(s.lines().first().size(), order == 3 ? 84 : 79);
    QListView *list = s.list();
    s.look(QStringLiteral("list-order%1-%2-books").arg(order).arg(books));
    QCOMPARE(list->verticalScrollBar()->isVisible(), books > 9);
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    // A hidden scroll bar can still have a range, and keys or a selection could then shift the
    // text. A maximum of 0 leaves nowhere to scroll to.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

    QWidget *viewport = list->viewport();
    const int fontHeight = QFontMetrics(list->font()).height();
    int whole = 0;
    // A row counts only when its whole rectangle lies inside the viewport; one scrolled out or cut
    // at an edge does not. Integer division gives the same number: a viewport 120 pixels high and
    // a font of 13 give 9 rows, and with 5 books the smaller number, 5, is expected.
    for (int row = 0; row < books; ++row)
        whole += viewport->rect().contains(list->visualRect(list->model()->index(row, 0))) ? 1 : 0;
    QCOMPARE(whole, qMin(books, viewport->height() / fontHeight));

    // The top line's end: a Category-order line reaches the box's edge, its last letters cut
    // there when the vertical scroll bar takes its room; the shorter lines end inside the box.
    const QImage shown = viewport->grab().toImage();
    // The selected last line may have scrolled the list, so the top line is looked up by position
    // and not taken to be row 0. It is not the selected one, so a highlight cannot be mistaken for
    // ink.
    const QRect top = list->visualRect(list->indexAt(QPoint(1, 1)));
    QVERIFY(viewport->rect().contains(top));
    // Finds the rightmost column holding a dark pixel anywhere in the row's height; -1 would mean
    // that the row shows no text.
    int lastInk = -1;
    for (int y = top.top(); y <= top.bottom(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < 128)
                lastInk = qMax(lastInk, x);
    // Spaces at the end leave no ink, so they are trimmed before measuring. The first line can
    // stand for the top one because the lines differ only in their digits.
    const qreal lineWidth = QFontMetricsF(list->font()).horizontalAdvance(s.lines().first().trimmed());
    if (order == 3) {
        // The last visible letter need not fill the very last pixel column, so a gap of up to two
        // columns is allowed: in a viewport 600 pixels wide, ink must reach column 597 or beyond.
        QVERIFY2(lastInk >= shown.width() - 3, qPrintable(QString::number(lastInk)));
    } else {
        // A column index is one less than the width it covers, hence the 1 added. The ink must
        // span the full text, which shows that nothing was cut, and still end more than 10 pixels
        // before the edge.
        QVERIFY(lastInk + 1 >= lineWidth);
        QVERIFY(lastInk < shown.width() - 10);
    }
}

// The marks of accented capitals rise above the font's ascent: a row keeps all of its ink.
// Judged from a grab of the row against the same text drawn with nothing to clip it.
void MainWindowTest::accentedCapitalsKeepTheirMarks()
{
    WindowSession s;
    const Book accented{QStringLiteral("\u00C5\u00C9\u0160\u017D\u0178 \u00C0\u00CA\u00D1\u00D6\u00DC "
                                       "\u00C7\u00CE\u00D3\u00DA\u00DD"),
                        "Zola, Emile", "Fiction"};
    fixture::writeDataFile({accented, Zen}); // Zen, the last line, is the one selected
    s.open();
    QCOMPARE(s.selectedLine(), 1);
    QListView *list = s.list();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QImage grabbed = list->viewport()->grab().toImage().copy(row);
    s.look(QStringLiteral("accented-capitals"));

    // Counts the pixels darker than 160. Both images go through the same count, so the exact limit
    // matters less than its being the same for both.
    const auto ink = [](const QImage &image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        return dark;
    };
    // The image is three rows high and the text's baseline lies two rows down, so there is ample
    // room for marks above and tails below. Font, text colour and background come from the list,
    // to make the two counts comparable.
    QImage free(row.width(), 3 * row.height(), QImage::Format_RGB32);
    free.fill(list->palette().color(QPalette::Base));
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&free);
        p.setFont(list->font());
        p.setPen(list->palette().color(QPalette::Text));
        p.drawText(QPoint(3, 2 * row.height()), s.lines().at(0));
    }
    const int whole = ink(free), inRow = ink(grabbed);
    // Two blank images would agree perfectly, so the reference must first show a fair amount of
    // ink.
    QVERIFY(whole > 200);
    // The row may differ from the reference by one percent at most, written without a division:
    // with 500 dark pixels a difference of 5 passes and 6 fails. Lost marks would cost far more
    // than that.
    QVERIFY2(qAbs(inRow - whole) * 100 <= whole,
             qPrintable(QStringLiteral("the row shows %1 of the text's %2 "
                                       "dark pixels")
                            .arg(inRow)
                            .arg(whole)));
}

void MainWindowTest::sortChangeKeepsTheIndexAndTheSameOrderDoesNothing()
{
    WindowSession s;
    // Equal lines (ignoring case) keep file order.
    const Book upper{"DUNE", "HERBERT, FRANK", "SCIENCE FICTION"};
    fixture::writeDataFile({Hobbit, upper, Dune, Emma});
    s.open();
    QCOMPARE(s.lines().at(0).left(4), QStringLiteral("DUNE"));
    QCOMPARE(s.lines().at(1).left(4), QStringLiteral("Dune"));
    s.clickLine(1);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Dune"));

    s.main->menuSortBy[2]->trigger();
    // By title the lines were DUNE, Dune, Emma, The Hobbit, with index 1 on Dune. By author they
    // become Emma, DUNE, Dune, The Hobbit, so the same index now shows the other copy.
    QCOMPARE(s.selectedLine(), 1);
    QCOMPARE(s.fieldShown(1), QStringLiteral("DUNE")); // the position is kept, not the book
    QCOMPARE(s.program.gHelpTopic, qint16(1100));

    // The order in force chosen again: no rebuild, so a book added behind our back stays unlisted.
    testenv::writeFile(DataFileName, fixture::dataFile() + fixture::bytes({Zen}));
    s.main->menuSortBy[2]->trigger();
    QCOMPARE(s.lines().size(), 4);
    QVERIFY(s.main->menuSortBy[2]->isChecked());
    s.main->menuSortBy[1]->trigger();
    // Changing to a different order reads the file again, and only now does the fifth book appear.
    // The index stays at 1 although the list has grown.
    QCOMPARE(s.lines().size(), 5);
    QCOMPARE(s.selectedLine(), 1);
    QVERIFY(s.main->menuSortBy[1]->isChecked());
    QVERIFY(!s.main->menuSortBy[2]->isChecked());
}

void MainWindowTest::selectingALineShowsTheTrimmedFields()
{
    WindowSession s;
    // Forty characters are more than the 30 of the list's title column, so the line must show the
    // title cut while the field shows it whole.
    const QString longTitle = QStringLiteral("A Title Of Exactly Forty Characters Long");
    QCOMPARE(longTitle.size(), 40);
    fixture::writeDataFile({{longTitle, "  Spaced Author", "Poetry", "First line\r\nsecond line", "Pub"},
                            {"Zebra", "Someone", "Other"}});
    s.open();
    QCOMPARE(s.selectedLine(), 1);
    s.clickLine(0);
    QCOMPARE(s.selectedLine(), 0);
    // The first 32 characters are the cut title and the gap of two spaces after it.
    QCOMPARE(s.lines().at(0).left(32), longTitle.left(30) + QStringLiteral("  "));
    QCOMPARE(s.fieldShown(1), longTitle);
    QCOMPARE(s.fieldShown(2), QStringLiteral("Spaced Author"));
    QCOMPARE(s.category()->currentText(), QStringLiteral("Poetry"));
    QCOMPARE(s.fieldShown(8), QStringLiteral("Pub"));
    // The text box holds a line break as a single character, while fieldText gives back the pair
    // that the file uses. Comparing both shows that the break survives the way through the
    // control.
    QCOMPARE(s.fieldShown(9), QStringLiteral("First line\nsecond line"));
    QCOMPARE(s.main->fieldText(9), QStringLiteral("First line\r\nsecond line"));
    QCOMPARE(s.fieldShown(3), QString());
    // The keyboard selects too.
    QTest::keyClick(s.list(), Qt::Key_Down);
    QCOMPARE(s.fieldShown(1), QStringLiteral("Zebra"));
    QCOMPARE(s.main->LastListIndex, qint16(1));
}

void MainWindowTest::indexPastTheEndOfAShorterListSelectsTheLastLine()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma, Zen});
    s.open();
    QCOMPARE(s.selectedLine(), 3);
    fixture::writeDataFile({Hobbit, Dune}); // changed outside the program
    // The button is hidden while all items are shown, so a mouse click could not reach it; press()
    // runs its action directly and so rebuilds the list.
    s.button(QStringLiteral("cmdSeeAllItems"))->press();
    QCOMPARE(s.lines().size(), 2);
    // The old index 3 is past the end of two lines, so the last one, index 1, is taken: Dune comes
    // first and The Hobbit second.
    QCOMPARE(s.selectedLine(), 1);
    QCOMPARE(s.fieldShown(1), QStringLiteral("The Hobbit"));
}

void MainWindowTest::f1PressesHelpWhereverTheFocusIs()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    QList<qint16> topics;
    // Notes the help topic at the moment the manual opens, then closes it. The key press that
    // opened the manual does not return until it is closed.
    const auto manual = [&](QDialog &d) {
        topics << s.program.gHelpTopic;
        d.reject();
    };
    // Two manuals are queued for three keys: F1 from a field and Shift+F1 from the list each open
    // one. F2 must open none, since the script has no third dialog for it.
    s.boxes.expectDialog(QStringLiteral("frmManual"), manual)
        .expectDialog(QStringLiteral("frmManual"), manual);
    QTest::mouseClick(s.field(3), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), s.field(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(topics.size(), 1);
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(s.list(), Qt::Key_F2);
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(topics, (QList<qint16>{1100, 1100}));
    QCOMPARE(s.program.gHelpTopic, qint16(1100));
}

void MainWindowTest::keysReachTheWindowAgainWhenTheManualCloses()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune, Emma});
    s.open();
    bool manualActive = false;
    s.boxes.expectDialog(QStringLiteral("frmManual"), [&](QDialog &d) {
        // The result is kept and checked after the dialog has closed. A failing QVERIFY in here
        // would leave only the lambda, before the Escape that closes the manual.
        manualActive = QTest::qWaitForWindowActive(&d);
        QTest::keyClick(&d, Qt::Key_Escape); // Return
    });
    QTest::keyClick(s.list(), Qt::Key_F1);
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(manualActive);
    // With no window manager to hand the focus back, the main window must take it itself,
    // or the next key goes nowhere.
    QVERIFY(QTest::qWaitForWindowActive(s.main));
    QWidget *focus = QApplication::focusWidget();
    // Having some focus is not enough: the focused control must belong to the main window, or keys
    // would still go elsewhere.
    QVERIFY(focus && focus->window() == s.main);
}

void MainWindowTest::quitAnsweredNoKeepsEverything_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Quit clicked") << false;
    QTest::newRow("Esc") << true;
}

void MainWindowTest::quitAnsweredNoKeepsEverything()
{
    QFETCH(bool, byEsc);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune});
    const QByteArray before = fixture::dataFile();
    s.open();
    s.boxes.expectBox(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to quit?"), 36,
                      rt::vbNo);
    if (byEsc)
        QTest::keyClick(s.list(), Qt::Key_Escape);
    else
        s.click(QStringLiteral("cmdQuit"));
    VERIFY_SCRIPT(s.boxes);
    // A close could be queued and not done at once. Handling events for a moment gives it time to
    // happen, so the checks below would see it.
    QTest::qWait(20);
    QVERIFY(s.main);
    QVERIFY(s.main->isVisible());
    QCOMPARE(s.lines().size(), 2);
    QCOMPARE(fixture::dataFile(), before);
}

void MainWindowTest::enterPressesTheButtonThatHasTheFocus_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<int>("key");
    // Return and the keypad's Enter are different key codes in Qt, so both are tried.
    QTest::newRow("Return on Quit") << "cmdQuit" << int(Qt::Key_Return);
    QTest::newRow("Enter on Delete") << "cmdDeleteItem" << int(Qt::Key_Enter);
    QTest::newRow("Return on Modify") << "cmdModifyItem" << int(Qt::Key_Return);
}

void MainWindowTest::enterPressesTheButtonThatHasTheFocus()
{
    QFETCH(QString, buttonName);
    QFETCH(int, key);
    WindowSession s;
    fixture::writeDataFile({Hobbit, Dune});
    const QByteArray before = fixture::dataFile();
    s.open();
    // Modify asks nothing, so no box is queued for it. The other two are answered No, which lets
    // one comparison of the file serve all three rows.
    if (buttonName == QStringLiteral("cmdQuit"))
        s.boxes.expectBox(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to quit?"), 36,
                          rt::vbNo);
    else if (buttonName == QStringLiteral("cmdDeleteItem"))
        s.boxes.expectBox(QStringLiteral("Confirm"),
                          QStringLiteral("Are you sure you want\r\nto delete this item?"), 292, rt::vbNo);
    // A button reached by Tab is pressed by Enter as by Space, as the old buttons were.
    rt::CommandButton *button = s.button(buttonName);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key(key));
    VERIFY_SCRIPT(s.boxes);
    // Shows that Enter pressed the focused button and no other: modify mode must begin in the
    // Modify row and stay off in the others.
    QCOMPARE(s.main->ModifyingItem, buttonName == QStringLiteral("cmdModifyItem"));
    QCOMPARE(fixture::dataFile(), before);
}

void MainWindowTest::quitAnsweredYesEndsAndRemovesAnEmptyFile()
{
    WindowSession s;
    s.open();
    // A second window without a parent, which quitting has to close as well. It lives on the
    // stack, so the test looks at whether it is visible and not at whether it is deleted.
    QWidget other;
    other.show();
    testenv::writeFile(DataFileName, QByteArray()); // holds no record
    s.boxes.expectBox(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to quit?"), 36,
                      rt::vbYes);
    s.click(QStringLiteral("cmdQuit"));
    VERIFY_SCRIPT(s.boxes);
    // The main window is deleted some time after the click, so the test waits until the guarded
    // pointer becomes null. The file is checked after that, when leaving has finished.
    QTRY_VERIFY(s.main.isNull());
    QVERIFY(!other.isVisible());
    QVERIFY(!fixture::dataFileExists());
}

void MainWindowTest::titleBarCloseAsksNothingAndClosesEveryWindow()
{
    WindowSession s;
    fixture::writeDataFile({Hobbit});
    const QByteArray before = fixture::dataFile();
    s.open();
    QWidget other;
    other.show();
    // No box is queued: unlike Quit, this way out asks no question. The file holds a book, so it
    // must also stay, byte for byte.
    s.main->close(); // as the title bar's close button does
    QTRY_VERIFY(s.main.isNull());
    QVERIFY(!other.isVisible());
    QCOMPARE(fixture::dataFile(), before);
    VERIFY_SCRIPT(s.boxes);
}

void MainWindowTest::fileErrorIsToldAndTheProgramGoesOn()
{
    WindowSession s;
    // A data file that is a folder cannot be opened: the list stays empty, and the user is
    // told once, although filling the list, showing it and the first activation all meet it:
    // the start-up is one action. A collection that cannot be counted is not an empty one:
    // no new-user overview; and one that cannot be read offers no Add that could only fail.
    QDir().mkdir(DataFileName);
    // The reason after the colon comes from the system and varies, so the pattern asks only that
    // there is one. Queuing the box once also requires that it comes once.
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"),
                              QRegularExpression(QStringLiteral("^Could not open Shelvex\\.Dat: .+")), 16,
                              rt::vbOK);
    s.open();
    QVERIFY(s.lines().isEmpty());
    QVERIFY(s.main->isVisible());
    QVERIFY(s.button(QStringLiteral("cmdAddItem"))->isVisible());
    QVERIFY(!s.button(QStringLiteral("cmdAddItem"))->isEnabled());
    // The frame's title tells this state from an empty collection, where firstStartWithNoDataFile
    // expects no title at all.
    QCOMPARE(s.control<rt::Frame>(QStringLiteral("Frame2"))->title(),
             QStringLiteral(" The collection cannot be read "));
    VERIFY_SCRIPT(s.boxes);
    // Leaving tells nothing more: it changes nothing in a file it cannot read.
    s.main->close();
    QTRY_VERIFY(s.main.isNull());
    VERIFY_SCRIPT(s.boxes);
}

void MainWindowTest::ownerPrompt_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("owner");
    // The typed text has spaces on both sides to show the trimming. In the Cancel row a name is
    // typed as well, so storing it by mistake would be seen.
    QTest::newRow("OK stores it trimmed") << true << "  Smith & Sons  "
                                          << "Smith & Sons";
    QTest::newRow("OK with nothing stores the empty name") << true << ""
                                                           << "";
    QTest::newRow("Cancel stores nothing") << false << "Not kept"
                                           << "";
}

void MainWindowTest::ownerPrompt()
{
    QFETCH(bool, ok);
    QFETCH(QString, typed);
    QFETCH(QString, owner);
    testenv::WorkDir dir;
    // Main asks for the name only when none is stored, so the stored one has to go first.
    ownerSettings().remove(QStringLiteral("OwnerName"));
    rt::ModalScript boxes;
    // The prompt's texts are copied out while it is open, because the dialog is gone by the time
    // they are compared.
    QString title, label;
    boxes.expectDialog(QStringLiteral("ownerPrompt"), [&](QDialog &d) {
        auto &prompt = static_cast<QInputDialog &>(d);
        title = prompt.windowTitle();
        label = prompt.labelText();
        auto *edit = prompt.findChild<QLineEdit *>();
        QTest::keyClicks(edit, typed);
        if (ok)
            prompt.accept();
        else
            prompt.reject();
    });
    basShelvex program;
    rt::SingleInstance instance(program.App.Title);
    QPointer<frmTitlePage> titlePage = Main(program, instance);
    VERIFY_SCRIPT(boxes);
    QVERIFY(titlePage);
    // Deleted before the comparisons, because a failed one leaves the function at once and the
    // window would stay behind.
    delete titlePage.data();
    QCOMPARE(title, QStringLiteral("Shelvex"));
    QCOMPARE(label, QStringLiteral("Your name, printed on labels and lists:"));
    QCOMPARE(program.gOwnerName, owner);
    QSettings stored = ownerSettings();
    // An empty name that was stored and a name never stored both read back as empty text. Only
    // asking whether the key exists tells the OK row with nothing typed from the Cancel row.
    QCOMPARE(stored.contains(QStringLiteral("OwnerName")), ok);
    QCOMPARE(stored.value(QStringLiteral("OwnerName")).toString(), owner);
    // Puts back the name that other tests expect; without it, a later call of Main would ask for
    // one again.
    stored.setValue(QStringLiteral("OwnerName"), QStringLiteral("Test Owner"));
}

void MainWindowTest::secondCopyIsRefused()
{
    testenv::WorkDir dir;
    // The first guard stays alive and acquired until the test ends, so the second one meets a
    // running copy although both are in the same process.
    rt::SingleInstance running(QStringLiteral("Shelvex"));
    QVERIFY(running.acquire());
    rt::ModalScript boxes;
    boxes.expectBox(QStringLiteral("Terminating..."),
                    QStringLiteral("Shelvex is already loaded\r\nand running on your computer!"), 16,
                    rt::vbOK);
    basShelvex program;
    rt::SingleInstance second(program.App.Title);
    // A refused start returns no title page, so there is no window to delete here.
    QVERIFY(!Main(program, second));
    VERIFY_SCRIPT(boxes);
    QVERIFY(QDir().entryList(QDir::Files).isEmpty()); // no file touched
}

void MainWindowTest::interruptedDeleteIsRestoredAndTold_data()
{
    QTest::addColumn<bool>("emptyDataFile");
    QTest::newRow("no data file") << false;
    // An empty Shelvex.Dat hid the leftover once: the collection looked empty, and the next
    // delete removed the leftover.
    QTest::newRow("an empty data file") << true;
}

// Sets up what an interrupted delete leaves: the books in the temporary file, and no data file or
// an empty one. The start must bring the same bytes back, tell the user once and remove the
// temporary file.
void MainWindowTest::interruptedDeleteIsRestoredAndTold()
{
    QFETCH(bool, emptyDataFile);
    testenv::WorkDir dir;
    const QByteArray books = fixture::bytes({Hobbit, Dune});
    testenv::writeFile(TempFileName, books);
    if (emptyDataFile)
        testenv::writeFile(DataFileName, QByteArray());
    rt::ModalScript boxes;
    boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(QStringLiteral("restored")), 64,
                            rt::vbOK);
    basShelvex program;
    rt::SingleInstance instance(program.App.Title);
    QPointer<frmTitlePage> titlePage = Main(program, instance);
    VERIFY_SCRIPT(boxes);
    delete titlePage.data();
    QCOMPARE(fixture::dataFile(), books);
    QVERIFY(!QFile::exists(TempFileName));
}

void MainWindowTest::titleScreenRowsAndContinue()
{
    testenv::WorkDir dir;
    rt::ModalScript boxes;
    basShelvex program;
    rt::SingleInstance instance(program.App.Title);
    QPointer<frmTitlePage> titlePage = Main(program, instance);
    QVERIFY(titlePage);
    QVERIFY(QTest::qWaitForWindowExposed(titlePage));
    QCOMPARE(program.gOwnerName, QStringLiteral("Test Owner"));
    QCOMPARE(titlePage->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(!(titlePage->windowFlags() & Qt::WindowCloseButtonHint));

    struct Row
    {
        QString text;
        qreal size;
        bool bold;
        QRgb colour;
        // In twips, like the drawing's own positions. A negative value is no position: -3 asks for
        // a place above 4000 and up to 4670, and -1 leaves the place across to the rule for the
        // same line.
        qreal left;
        qreal top; // -1: the next line
    };
    const QRgb green = qRgb(0, 255, 0), red = qRgb(255, 0, 0), cyan = qRgb(0, 255, 255);
    const std::vector<Row> rows{
        {"Shelvex", 24, true, green, 1100, 130},
        {"For Books Collectors", 14, true, green, 1100, 675},
        {QStringLiteral("Version w5.2.121\u00E6"), 10, true, red, 240, 1100},
        {program.App.LegalCopyright, 8, true, red, 240, -1},
        {"Varrow Software", 18, true, cyan, -3, 200}, // as near 4670 as fits
        {rt::vendor::PostalBox, 14, true, cyan, 5300, -1},
        {rt::vendor::CityLine, 14, true, cyan, 4150, -1},
        {"Phone: ", 8, false, cyan, 5300, -1},
        {rt::vendor::Phone, 8, true, cyan, -1, -2},
        {"Email: ", 8, false, cyan, 4330, -1},
        {rt::vendor::Email, 8, true, cyan, -1, -2},
        {"Web Page: ", 8, false, cyan, 3340, -1},
        {rt::vendor::Web, 8, true, cyan, -1, -2},
    };
    const auto *surface = titlePage->findChild<rt::Surface *>();
    QVERIFY(surface);
    QCOMPARE(surface->geometry(), titlePage->rect());
    const std::vector<rt::TextRun> &runs = surface->model().runs;
    // The sizes must agree before the loop, which indexes both lists with the same number.
    QCOMPARE(runs.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &want = rows[i];
        const rt::TextRun &got = runs[i];
        // Names the row in the failure message, since one loop checks them all.
        const QByteArray where = "row " + QByteArray::number(int(i)) + ": " + want.text.toUtf8();
        QVERIFY2(got.text == want.text, where);
        QVERIFY2(got.fontName == QStringLiteral("MS Sans Serif"), where);
        QVERIFY2(got.fontSize == want.size, where);
        QVERIFY2(got.bold == want.bold, where);
        QVERIFY2(got.color.rgb() == want.colour, where);
        if (want.left >= 0)
            QVERIFY2(qAbs(got.x - want.left) < 1, where);
        if (want.left == -3)
            QVERIFY2(got.x <= 4670 && got.x > 4000, where);
        // Every row ends inside the window.
        QVERIFY2(got.x + got.width <= rt::pixelsToTwips(surface->width()), where);
        // The looks back to the previous row below are within range, because the first row has a
        // fixed position and so never takes them.
        if (want.top >= 0)
            QVERIFY2(qAbs(got.y - want.top) < 1, where);
        if (want.top == -1) // one line of the previous row's font lower
            QVERIFY2(got.y > runs[i - 1].y, where);
        if (want.top == -2) { // the value follows its label on the same line
            QVERIFY2(got.y == runs[i - 1].y, where);
            QVERIFY2(got.x > runs[i - 1].x, where);
        }
    }
    WindowSession::look(titlePage, QStringLiteral("title"));

    auto *cont = titlePage->findChild<rt::CommandButton *>(QStringLiteral("cmdContinue"));
    QCOMPARE(cont->text(), QStringLiteral("&Continue"));
    // The work folder has no data file, so the new-user overview opens with the main window. Its
    // answer must be queued before the click.
    boxes.expectDialog(QStringLiteral("frmNewUser"), [](QDialog &d) { d.accept(); });
    QTest::mouseClick(cont, Qt::LeftButton);
    // The title page is deleted after the click has been handled, so the test waits for that
    // before it looks for the main window.
    QTRY_VERIFY(titlePage.isNull());
    // Nothing returns the new main window to the test, so it is searched for among the top-level
    // windows, and the test deletes it.
    frmMainPage *main = testenv::topLevel<frmMainPage>();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(main));
    delete main;
    VERIFY_SCRIPT(boxes);
}

void MainWindowTest::enterOnTheTitleScreenContinues()
{
    testenv::WorkDir dir;
    rt::ModalScript boxes;
    basShelvex program;
    rt::SingleInstance instance(program.App.Title);
    QPointer<frmTitlePage> titlePage = Main(program, instance);
    QVERIFY(titlePage);
    QVERIFY(QTest::qWaitForWindowActive(titlePage));
    auto *cont = titlePage->findChild<rt::CommandButton *>(QStringLiteral("cmdContinue"));
    // The test has not moved the focus itself: Continue must have it as soon as the title screen
    // is active, or Enter would not reach it.
    QCOMPARE(QApplication::focusWidget(), cont);
    boxes.expectDialog(QStringLiteral("frmNewUser"), [](QDialog &d) { d.accept(); });
    QTest::keyClick(cont, Qt::Key_Return);
    QTRY_VERIFY(titlePage.isNull());
    frmMainPage *main = testenv::topLevel<frmMainPage>();
    QVERIFY(main && main->isVisible());
    delete main;
    VERIFY_SCRIPT(boxes);
}

RT_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
