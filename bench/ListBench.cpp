// The list through the real main window, offscreen: the all-items view's full rebuild and a
// change of sort order, each until the window has painted what it shows.

#include "Bench.h"
#include "BenchWindow.h"
#include "Floors.h"

#include "frmMainPage.h"

#include "Controls.h"

namespace bench {

namespace {

// The product's collation as one weight per byte, for the floor: the list compares its lines
// ignoring case.
const plain::Weights &productWeights()
{
    return plain::caseFoldedWeights();
}

// Sort orders in turn, so that every run is a real change: by Author, by Category, by Title.
qint16 nextOrder(qint16 order)
{
    return qint16(order % 3 + 1);
}

} // namespace

void addListFigures()
{
    {
        Figure f;
        f.key = QStringLiteral("rebuild");
        f.name = QStringLiteral("full rebuild of the all-items view (cmdSeeAllItems, painted)");
        f.floorName = QStringLiteral("read + decode key fields + lines + sort by the same keys");
        f.ours = timed([](const Collection &) {
            auto window = std::make_shared<BenchWindow>();
            return Timed{{}, [window] {
                             window->page->cmdSeeAllItems->press();
                             window->paint();
                         }};
        });
        f.floor = timed([](const Collection &) {
            return Timed{{}, [] { plain::listLines(1, productWeights()); }};
        });
        f.ratioTarget = 2.0;
        f.growth = Growth::NLogN;
        addFigure(std::move(f));
    }

    {
        Figure f;
        f.key = QStringLiteral("sort");
        f.name = QStringLiteral("sort change (menuSortBy, painted)");
        f.floorName = QStringLiteral("the same floor, in the same sort order");
        f.ours = timed([](const Collection &) {
            auto window = std::make_shared<BenchWindow>();
            return Timed{{}, [window] {
                             shelvex::frmMainPage &page = *window->page;
                             page.menuSortBy_Click(nextOrder(page.SortOrder));
                             window->paint();
                         }};
        });
        f.floor = timed([](const Collection &) {
            auto order = std::make_shared<qint16>(1);
            return Timed{{}, [order] {
                             *order = nextOrder(*order);
                             plain::listLines(*order, productWeights());
                         }};
        });
        f.ratioTarget = 2.0;
        f.growth = Growth::NLogN;
        addFigure(std::move(f));
    }
}

} // namespace bench
