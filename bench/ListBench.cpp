// The all-items view's rebuild of its list: every record in one pass, a line per book, and
// the model sorted (ties in file order), as cmdSeeAllItems_Click does it.

#include "Bench.h"

#include "DataStore.h"
#include "ItemList.h"
#include "ListLines.h"

namespace bench {

namespace {
volatile int g_listSink = 0;

void rebuildListModel(shelvex::ItemList &model)
{
    shelvex::DataStore store;
    std::vector<shelvex::ItemList::Line> lines;
    shelvex::buildListLines(store, 1, nullptr, lines);
    model.setLines(std::move(lines));
    g_listSink = model.ListCount();
}
} // namespace

void addListMeasurements()
{
    addMeasurement({QStringLiteral("list model rebuild (buildListLines, setLines)"),
                    QStringLiteral("pread + table decode + lines + std::sort"),
                    [](const Collection &) {
                        auto model = std::make_shared<shelvex::ItemList>();
                        return Timed{[model] { model->clear(); }, [model] { rebuildListModel(*model); }};
                    },
                    [](const Collection &) {
                        return Timed{{}, [] { plainReadAndSort(true); }};
                    }});
}

} // namespace bench
