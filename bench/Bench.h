#pragma once

// A small harness for the benchmark program: each figure times our code and the machine's
// floor for the same work, on the same collection, in the same run, and judges the ratio
// (or, for the whole-process figures, the value itself) against its target.
//
// To add a figure, write a function that registers it with addFigure in a source of this
// folder, call that function from main() in bench_main.cpp, and link the library it drives
// in CMakeLists.txt.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace bench {

// A generated collection of `books` records, written as Shelvex.Dat into the current
// (scratch) folder. `pristine` holds its bytes, so that a figure that changes the file can
// put it back between runs.
struct Collection
{
    int books = 0;
    QByteArray pristine;
    int gardenBooks = 0; // books holding "garden" in some field, in any capitalization
};

// Puts Shelvex.Dat back as generated, onto the disk (untimed: figures call it in prepare).
void restoreCollection(const Collection &c);

// One timed run: `prepare` runs before it, untimed; `run` is timed.
struct Timed
{
    std::function<void()> prepare;
    std::function<void()> run;
};

// What a figure's side makes ready for its runs on a collection.
using MakeTimed = std::function<Timed(const Collection &)>;
// The samples of a figure measured otherwise (a whole process), `runs` of them, in the
// figure's unit.
using Sampler = std::function<std::vector<double>(const Collection &, int runs)>;

// How a figure is expected to grow with the collection (for the growth table).
enum class Growth {
    Linear,
    NLogN,
    Constant,
    FixedAndLinear, // a large fixed part (a process's start) and a linear one
};

struct Figure
{
    QString key;       // short and stable, for the JSON file
    QString name;      // what our code does
    QString floorName; // what the floor does; empty for a figure reported on its own
    // Timed in this process: one untimed warm-up each, then the floor and ours in turn.
    MakeTimed ourRun;
    MakeTimed floorRun;     // empty: no floor
    Sampler ours;           // or measured otherwise, with no floor
    double ratioTarget = 0; // ours / floor within this at 32,000 books; 0: no ratio target
    double valueTarget = 0; // ours under this at 32,000 books (report-only figures); 0: none
    QString unit = QStringLiteral("ms");
    Growth growth = Growth::Linear;
    int runs = 0; // runs of this figure (at least 5) unless --runs or --quick says; 0: as many as the rest
    // Timed in a process of its own that may use only this many cores (the first usable ones,
    // as `taskset -c 0-3` gives 4), so that its ratio does not depend on the machine's count;
    // 0: in this process, on every core it may use.
    int cores = 0;
    // What the runs found beyond the figure (where the time went), for the table; may be empty.
    std::function<QString(const Collection &)> detail;
};

void addFigure(Figure f);
const std::vector<Figure> &figures();

// What a sampler takes: its median, smallest and largest value.
struct Stats
{
    double median = 0, min = 0, max = 0;
    std::vector<double> samples;
};
Stats statsOf(std::vector<double> samples);

// The samples of both sides of a figure timed in this process, `runs` each, taken in turn
// (the floor, then ours): what the machine does meanwhile (another program's load, the
// disk's journal) falls on both alike.
struct Samples
{
    std::vector<double> ours, floor;
};
Samples sampleInTurn(const Figure &f, const Collection &c, int runs);

// The samples of a pinned figure (Figure::cores): this program started again with `args`
// and --pinned, which times the figure alone on that many cores and hands back its samples
// through a JSON file. Empty samples where the run failed.
Samples sampleOnCores(const Figure &f, const QStringList &args);
// Keeps this process, and every thread it starts from now on, on its first `cores` usable
// cores; how many it then has.
int pinToCores(int cores);

// A run that did not do what it measures (a search that listed the wrong books, a printout
// not made): told at the end, and the benchmark then ends with a failure.
void reportProblem(const QString &problem);
const QStringList &problems();

// The size at which the targets apply.
constexpr int TargetBooks = 32000;

} // namespace bench
