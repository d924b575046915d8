// The all-items view's rebuild of its list: every record in one read, a line per book, and
// the model sorted ignoring case (ties in file order), as cmdSeeAllItems_Click does it.

#include "Bench.h"

#include "DataStore.h"
#include "ItemList.h"

namespace bench {

namespace {
volatile int g_listSink = 0;

void rebuildListModel(shelvex::ItemList &model)
{
    shelvex::DataStore store;
    std::vector<shelvex::BookRecord> records;
    store.ReadAllRecords(records);
    std::vector<shelvex::ItemList::Line> lines;
    lines.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        lines.push_back({shelvex::formatLine(records[i], 1), qint32(i + 1)});
    model.setLines(std::move(lines));
    g_listSink = model.ListCount();
}
} // namespace

void addListMeasurements()
{
    addMeasurement({QStringLiteral("list model rebuild (read, lines, setLines)"),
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
