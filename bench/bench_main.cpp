// shelvex_bench: times the store's whole-file work against the machine's floor for the same
// work, measured in the same run, at 1,000, 8,000 and 32,000 books. Not a test: it prints
// times and ratios and asserts nothing.

#include "Bench.h"

#include "DataStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace bench {
void addStoreMeasurements();
void addListMeasurements();
}

int main()
{
    shelvex::DataStore::ignoreFileSizeSignal();
    bench::addStoreMeasurements();
    bench::addListMeasurements();

    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path())) {
        std::fprintf(stderr, "shelvex_bench: no scratch folder\n");
        return 1;
    }
    std::printf("Scratch folder: %s (the floor is measured there too)\n", qPrintable(scratch.path()));
    std::printf("%6s  %-48s %9s   %-42s %9s %7s\n", "books", "ours", "ms", "floor", "ms", "ratio");
    for (int books : {1000, 8000, 32000}) {
        const bench::Collection collection{books};
        bench::writeCollection(books);
        const int runs = books >= 32000 ? 7 : 15;
        for (const auto &m : bench::measurements()) {
            const double floorMs = bench::medianMs(m.floor(collection), runs);
            const double oursMs = bench::medianMs(m.ours(collection), runs);
            bench::writeCollection(books); // as it was, for the next measurement
            std::printf("%6d  %-48s %9.2f   %-42s %9.2f %6.2fx\n", books, qPrintable(m.name), oursMs,
                        qPrintable(m.floorName), floorMs, oursMs / floorMs);
        }
    }
    return 0;
}
