#include "Parallel.h"

#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

namespace shelvex::tool {

size_t workerCount()
{
    // Qt counts the cores of the process's affinity, so taskset and cgroups are heeded.
    return size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
}

void inParallel(size_t parts, const std::function<void(size_t)> &work)
{
    std::vector<std::thread> workers;
    for (size_t p = 1; p < parts; ++p)
        workers.emplace_back(work, p);
    if (parts > 0)
        work(0);
    for (std::thread &w : workers)
        w.join();
}

void forEachInParallel(size_t n, const std::function<void(size_t)> &each, size_t least)
{
    const size_t parts = std::min(workerCount(), std::max<size_t>(1, n / std::max<size_t>(least, 1)));
    inParallel(parts, [&](size_t p) {
        for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i)
            each(i);
    });
}

} // namespace shelvex::tool
