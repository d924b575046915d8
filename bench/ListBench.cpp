// The all-items view's rebuild of its list: every record in one pass, a line per book, and
// the model sorted (ties in file order), as cmdSeeAllItems_Click does it.

#include "Bench.h"

#include "DataStore.h"
#include "ItemList.h"
#include "ListLines.h"

#include <algorithm>
#include <memory>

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

    // The price of the language's order: the same lines sorted by it and case-folded.
    auto linesToSort = [](const Collection &) {
        auto built = std::make_shared<std::vector<shelvex::ItemList::Line>>();
        auto lines = std::make_shared<std::vector<shelvex::ItemList::Line>>();
        shelvex::DataStore store;
        shelvex::buildListLines(store, 1, nullptr, *built);
        return std::make_pair(lines, [built, lines] { *lines = *built; });
    };
    addMeasurement({QStringLiteral("sortLines (the language's collation)"),
                    QStringLiteral("stable_sort, QString::compare ignoring case"),
                    [linesToSort](const Collection &c) {
                        auto [lines, prepare] = linesToSort(c);
                        return Timed{prepare, [lines] { shelvex::ItemList::sortLines(*lines); }};
                    },
                    [linesToSort](const Collection &c) {
                        auto [lines, prepare] = linesToSort(c);
                        return Timed{prepare, [lines] {
                                         std::stable_sort(
                                             lines->begin(), lines->end(), [](const auto &a, const auto &b) {
                                                 return QString::compare(a.text, b.text,
                                                                         Qt::CaseInsensitive) < 0;
                                             });
                                     }};
                    }});
}

} // namespace bench
