/*
 * Keeps the registered figures and the reported problems, and does the timing and the statistics.
 * Figures enter through addFigure and are read back in the order they were added; sampleInTurn
 * turns one into raw milliseconds, and statsOf reduces samples to a median and extremes. Both
 * lists last for the whole program and take no lock.
 */
#include "Bench.h"

#include <algorithm>
#include <chrono>

namespace bench {

namespace {
std::vector<Figure> &registry()
{
    static std::vector<Figure> all;
    return all;
}

double runOnce(const Timed &t)
{
    if (t.prepare)
        t.prepare();
    const auto start = std::chrono::steady_clock::now();
    t.run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}
} // namespace

QStringList &problemList()
{
    static QStringList all;
    return all;
}

void reportProblem(const QString &problem)
{
    problemList() << problem;
}

const QStringList &problems()
{
    return problemList();
}

void addFigure(Figure f)
{
    registry().push_back(std::move(f));
}

const std::vector<Figure> &figures()
{
    return registry();
}

Samples sampleInTurn(const Figure &f, const Collection &c, int runs)
{
    Samples s;
    const Timed ours = f.ourRun(c);
    // An empty Timed has no run, so a figure without a floor leaves s.floor empty.
    const Timed floor = f.floorRun ? f.floorRun(c) : Timed{};
    // Warm: the file in the page cache, first-use work done, as in a running program.
    if (floor.run)
        runOnce(floor);
    runOnce(ours);
    for (int i = 0; i < runs; ++i) {
        if (floor.run)
            s.floor.push_back(runOnce(floor));
        s.ours.push_back(runOnce(ours));
    }
    return s;
}

Stats statsOf(std::vector<double> samples)
{
    Stats s;
    if (samples.empty())
        return s;
    // Copied before the sort, so these stay in the order they were taken.
    s.samples = samples;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    // Five samples give the third; four give the mean of the second and third.
    s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

} // namespace bench
