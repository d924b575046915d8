// The list through the real main window, offscreen: the all-items view's full rebuild, a
// change of sort order and a search, each until the window has painted what it shows; and
// the price of the list's collation beside a case-folded order.

#include "bench/Bench.h"
#include "bench/BenchWindow.h"
#include "bench/Floors.h"

#include "collection/list/ItemList.h"
#include "collection/list/ListLines.h"
#include "collection/window/frmFind.h"
#include "collection/window/frmMainPage.h"

#include "runtime/Controls.h"
#include "runtime/Events.h"
#include "runtime/MsgBox.h"

#include <QCheckBox>

#include <algorithm>

namespace bench {

namespace {

// Sort orders in turn, so that every run is a real change: by Author, by Category, by Title.
qint16 nextOrder(qint16 order)
{
    return qint16(order % 3 + 1);
}

constexpr const char *SearchWord = "garden";

// The find dialog answered as a user would: the word, Comments included, capitals ignored.
void answerFind(QDialog &dialog)
{
    auto &find = static_cast<shelvex::frmFind &>(dialog);
    find.txtSearchPhrase->setText(QString::fromLatin1(SearchWord));
    find.chkCommentOpt->setChecked(true);
    find.chkCaseOpt->setChecked(true);
    find.cmdFind->press();
}

// The lines of the all-items view in file order, to be sorted again on every run.
struct LinesToSort
{
    std::vector<shelvex::ItemList::Line> built, lines;
    LinesToSort()
    {
        shelvex::DataStore store;
        shelvex::buildListLines(store, 1, nullptr, built);
    }
    void reset() { lines = built; }
};

} // namespace

void addListFigures()
{
    {
        Figure f;
        f.key = QStringLiteral("rebuild");
        f.name = QStringLiteral("full rebuild of the all-items view (cmdSeeAllItems, painted)");
        f.floorName = QStringLiteral("read + decode key fields + lines + sort by the same keys");
        f.ourRun = [](const Collection &) {
            auto window = std::make_shared<BenchWindow>();
            return Timed{{}, [window] {
                             window->page->cmdSeeAllItems->press();
                             window->paint();
                         }};
        };
        f.floorRun = [](const Collection &) {
            return Timed{{}, [] { plain::listLines(1, plain::productKeys()); }};
        };
        f.ratioTarget = 2.0;
        f.growth = Growth::NLogN;
        addFigure(std::move(f));
    }

    {
        Figure f;
        f.key = QStringLiteral("sort");
        f.name = QStringLiteral("sort change (menuSortBy, painted)");
        f.floorName = QStringLiteral("the same floor, in the same sort order");
        f.ourRun = [](const Collection &) {
            auto window = std::make_shared<BenchWindow>();
            return Timed{{}, [window] {
                             shelvex::frmMainPage &page = *window->page;
                             page.menuSortBy_Click(nextOrder(page.SortOrder));
                             window->paint();
                         }};
        };
        f.floorRun = [](const Collection &) {
            auto order = std::make_shared<qint16>(1);
            return Timed{{}, [order] {
                             *order = nextOrder(*order);
                             plain::listLines(*order, plain::productKeys());
                         }};
        };
        f.ratioTarget = 2.0;
        f.growth = Growth::NLogN;
        addFigure(std::move(f));
    }

    {
        // Each run starts from the all-items view (untimed): from the find results, Find would
        // refresh them without asking.
        auto listed = std::make_shared<int>(0);
        Figure f;
        f.key = QStringLiteral("search");
        f.name =
            QStringLiteral("search \"garden\", capitals ignored, Comments included (cmdFindItems, painted)");
        f.floorName =
            QStringLiteral("case-folded scan of every record + the matching lines sorted by the same keys");
        f.ourRun = [listed](const Collection &) {
            auto window = std::make_shared<BenchWindow>();
            auto script = std::make_shared<rt::ModalScript>();
            return Timed{[window, script] {
                             window->page->cmdSeeAllItems->press();
                             script->expectDialog(QStringLiteral("frmFind"), answerFind);
                         },
                         [window, listed] {
                             window->page->cmdFindItems->press();
                             window->paint();
                             *listed = window->page->lstBoxLines->ListCount();
                         }};
        };
        f.floorRun = [](const Collection &) {
            return Timed{{}, [] { plain::listLines(1, plain::productKeys(), SearchWord); }};
        };
        f.ratioTarget = 2.0;
        f.detail = [listed](const Collection &c) {
            if (*listed != c.gardenBooks)
                reportProblem(QStringLiteral("the search listed %1 books of %2, not the %3 holding the word")
                                  .arg(*listed)
                                  .arg(c.books)
                                  .arg(c.gardenBooks));
            return QStringLiteral("listed %1 books; the generator put the word into %2")
                .arg(*listed)
                .arg(c.gardenBooks);
        };
        addFigure(std::move(f));
    }

    {
        // What every painted figure above includes: the whole window painted once more.
        Figure f;
        f.key = QStringLiteral("paint");
        f.name = QStringLiteral("the main window painted again, the list filled (part of the figures above)");
        f.ourRun = [](const Collection &) {
            auto window = std::make_shared<BenchWindow>();
            return Timed{{}, [window] { window->paint(); }};
        };
        f.growth = Growth::Constant;
        addFigure(std::move(f));
    }

    // The price of the collation (the language's order of letters, then accents) beside a
    // plain case-folded order: in the floor, and in the list's own sort of its lines.
    {
        Figure f;
        f.key = QStringLiteral("collate");
        f.name = QStringLiteral("the rebuild's floor with the list's collation keys");
        f.floorName = QStringLiteral("the same floor with case-folded keys");
        f.ourRun = [](const Collection &) {
            return Timed{{}, [] { plain::listLines(1, plain::productKeys()); }};
        };
        f.floorRun = [](const Collection &) {
            return Timed{{}, [] { plain::listLines(1, plain::caseFoldedKeys()); }};
        };
        f.growth = Growth::NLogN;
        addFigure(std::move(f));
    }
    {
        Figure f;
        f.key = QStringLiteral("sortkeys");
        f.name = QStringLiteral("ItemList::sortLines, the list's collation (the lines built)");
        f.floorName = QStringLiteral("std::stable_sort of the same lines, QString::compare ignoring case");
        f.ourRun = [](const Collection &) {
            auto lines = std::make_shared<LinesToSort>();
            return Timed{[lines] { lines->reset(); },
                         [lines] { shelvex::ItemList::sortLines(lines->lines); }};
        };
        f.floorRun = [](const Collection &) {
            auto lines = std::make_shared<LinesToSort>();
            return Timed{[lines] { lines->reset(); },
                         [lines] {
                             std::stable_sort(
                                 lines->lines.begin(), lines->lines.end(), [](const auto &a, const auto &b) {
                                     return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
                                 });
                         }};
        };
        f.growth = Growth::NLogN;
        addFigure(std::move(f));
    }
}

} // namespace bench
