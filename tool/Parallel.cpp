#include "Parallel.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace shelvex::tool {

size_t workerCount()
{
    // Qt counts the cores of the process's affinity, so taskset and cgroups are heeded.
    return size_t(std::clamp(QThread::idealThreadCount(), 1, 16));
}

namespace {

// The threads an import's steps share: started once, not once a step.
QThreadPool &pool()
{
    static QThreadPool *const threads = [] {
        auto *made = new QThreadPool; // never destroyed: its idle threads end with the process
        made->setMaxThreadCount(int(workerCount()));
        return made;
    }();
    return *threads;
}

// A part started on a pool thread runs there and then: a pool thread must never wait for
// others, which could all be waiting likewise.
thread_local bool onPoolThread = false;

void onPool(const std::function<void()> &task)
{
    pool().start([task] {
        onPoolThread = true;
        task();
    });
}

} // namespace

void inParallel(size_t parts, const std::function<void(size_t)> &work)
{
    if (parts <= 1 || onPoolThread) {
        for (size_t p = 0; p < parts; ++p)
            work(p);
        return;
    }
    QSemaphore finished;
    for (size_t p = 1; p < parts; ++p) {
        onPool([&, p] {
            work(p);
            finished.release();
        });
    }
    work(0);
    finished.acquire(int(parts - 1));
}

void forEachInParallel(size_t n, const std::function<void(size_t)> &each, size_t least)
{
    const size_t parts = std::min(workerCount(), std::max<size_t>(1, n / std::max<size_t>(least, 1)));
    inParallel(parts, [&](size_t p) {
        for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i)
            each(i);
    });
}

void forEachThenInOrder(size_t n, const std::function<void(size_t)> &each,
                        const std::function<void(size_t)> &then, size_t least)
{
    const size_t parts = std::min(workerCount(), std::max<size_t>(1, n / std::max<size_t>(least, 1)));
    if (parts == 1 || onPoolThread) {
        for (size_t i = 0; i < n; ++i) {
            each(i);
            then(i);
        }
        return;
    }
    // How far each part has come: then(i) waits for its part to pass i. A cache line each, so
    // that the threads do not slow each other down saying it.
    struct alignas(64) Progress
    {
        std::atomic<size_t> done{0};
    };
    std::vector<Progress> progress(parts);
    QSemaphore finished;
    for (size_t p = 0; p < parts; ++p) {
        onPool([&, p] {
            for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i) {
                each(i);
                progress[p].done.store(i + 1, std::memory_order_release);
            }
            finished.release();
        });
    }
    for (size_t p = 0; p < parts; ++p) {
        for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i) {
            while (progress[p].done.load(std::memory_order_acquire) <= i)
                std::this_thread::yield();
            then(i);
        }
    }
    finished.acquire(int(parts));
}

} // namespace shelvex::tool
