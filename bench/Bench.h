#pragma once

// A small harness for the benchmark program: each measurement times our code and the
// machine's floor for the same work, on the same collection, in the same run.
//
// To add a measurement (for example the list model's rebuild), write a function that
// registers it with addMeasurement in a new source of this folder, call that function from
// main() in bench_main.cpp, and link the library it drives in CMakeLists.txt.

#include <QString>

#include <functional>
#include <vector>

namespace bench {

// A collection of `books` records written as Shelvex.Dat into the current (scratch) folder.
struct Collection
{
    int books = 0;
};

// Time in milliseconds of one run; `prepare` runs before each run, untimed.
struct Timed
{
    std::function<void()> prepare;
    std::function<void()> run;
};

struct Measurement
{
    QString name;      // what our code does
    QString floorName; // what the floor does
    std::function<Timed(const Collection &)> ours;
    std::function<Timed(const Collection &)> floor;
};

void addMeasurement(Measurement m);
const std::vector<Measurement> &measurements();

// Writes `books` pseudo-random books (fixed seed: every run measures the same files).
void writeCollection(int books);

// The median of `runs` timed runs, in milliseconds.
double medianMs(const Timed &timed, int runs);

// The floor of reading and listing: pread of Shelvex.Dat, table decode, and (with sort) the
// by-title list lines sorted ignoring case, in plain C++.
void plainReadAndSort(bool sort);

} // namespace bench
