#pragma once

#include "bench/Bench.h"

#include <vector>

namespace bench {

// One figure measured on one collection.
struct Result
{
    const Figure *figure = nullptr;
    int books = 0;
    Stats ours;
    Stats floor;                           // empty without a floor
    double ratio = 0;                      // ours / floor by medians; 0 without a floor
    QString target = QStringLiteral("-");  // "2.0x", "<250 ms"
    QString verdict = QStringLiteral("-"); // "PASS", "MISS", "FAILED" (no run succeeded)
    QString detail;                        // the figure's own remark on its runs
};

Result judge(const Figure &f, int books, Stats ours, Stats floor);

struct Machine
{
    int cores = 0;  // online processors
    int usable = 0; // those this process may run on
    QString cpu;
    QString qt;
};
Machine thisMachine();

// The table of one collection's figures, with its floors named below it.
void printTable(const std::vector<Result> &results, int books, const QString &about);
// How each figure grows from the smallest collection to the largest.
void printGrowth(const std::vector<Result> &results);
// The verdicts at the target size, one line each.
void printSummary(const std::vector<Result> &results);
bool writeJson(const QString &path, const Machine &machine, int runs, const std::vector<Result> &results);

} // namespace bench
