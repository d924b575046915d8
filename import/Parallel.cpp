#include "import/Parallel.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace shelvex::tool {

size_t workerCount()
{
    // Qt counts the cores of the process's affinity, so taskset and cgroups are heeded.
    return size_t(std::clamp(QThread::idealThreadCount(), 1, 16));
}

size_t partsAcrossCores()
{
    return 4 * workerCount();
}

size_t partsFor(size_t n, size_t least)
{
    return std::min(partsAcrossCores(), std::max<size_t>(1, n / std::max<size_t>(least, 1)));
}

Span runOf(size_t n, size_t part, size_t parts)
{
    return {n * part / parts, n * (part + 1) / parts};
}

namespace {

// A part started on a pool thread runs there and then: a pool thread must never wait for
// others, which could all be waiting likewise.
thread_local bool onPoolThread = false;

// The threads an import's steps share: started once, not once a step. Built on the standard
// library's threads, mutex and condition variable, whose hand-overs the thread sanitizer sees.
class Pool
{
public:
    explicit Pool(size_t threads)
    {
        for (size_t t = 0; t < threads; ++t)
            std::thread([this] { serve(); }).detach(); // idle until the process ends
    }
    void start(std::function<void()> task)
    {
        {
            const std::lock_guard<std::mutex> locked(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    void serve()
    {
        onPoolThread = true;
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> locked(m_mutex);
                m_wake.wait(locked, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
};

void onPool(std::function<void()> task)
{
    static Pool *const pool = new Pool(workerCount()); // never destroyed: see Pool
    pool->start(std::move(task));
}

// How many of a step's parts are still running.
class Remaining
{
public:
    explicit Remaining(size_t parts) : m_parts(parts) {}
    void done()
    {
        const std::lock_guard<std::mutex> locked(m_mutex);
        if (--m_parts == 0)
            m_none.notify_all();
    }
    void waitForNone()
    {
        std::unique_lock<std::mutex> locked(m_mutex);
        m_none.wait(locked, [this] { return m_parts == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_none;
    size_t m_parts;
};

// Runs task() on `helpers` of the pool's threads and returns, without waiting for them: each
// has a copy of the task, which the caller's `running.waitForNone()` outlives.
void startHelpers(size_t helpers, Remaining &running, const std::function<void()> &task)
{
    for (size_t h = 0; h < helpers; ++h) {
        onPool([&running, task] {
            task();
            running.done();
        });
    }
}

// The pool's threads that help the caller's with `parts` parts: a part each at most, the
// caller's among them, and no more than a thread a core.
size_t helpersFor(size_t parts)
{
    return onPoolThread ? 0 : std::min(parts, workerCount()) - 1;
}

} // namespace

void inParallel(size_t parts, const std::function<void(size_t)> &work)
{
    if (parts == 0)
        return;
    std::atomic<size_t> next{0};
    auto takeParts = [&] {
        for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;)
            work(p);
    };
    const size_t helpers = helpersFor(parts);
    Remaining running(helpers);
    startHelpers(helpers, running, takeParts);
    takeParts();
    running.waitForNone();
}

void forEachInParallel(size_t n, const std::function<void(size_t)> &each, size_t least)
{
    const size_t parts = partsFor(n, least);
    inParallel(parts, [&](size_t p) {
        const Span run = runOf(n, p, parts);
        for (size_t i = run.begin; i < run.end; ++i)
            each(i);
    });
}

void forEachThenInOrder(size_t n, const std::function<void(size_t)> &each,
                        const std::function<void(size_t)> &then, size_t least)
{
    const size_t helpers = helpersFor(partsFor(n, least));
    if (helpers == 0) {
        for (size_t i = 0; i < n; ++i) {
            each(i);
            then(i);
        }
        return;
    }
    // The calls in runs of neighbours that the threads take in turn, the caller's among them:
    // short enough that all end together, long enough that taking one costs nothing beside its
    // calls. The caller gives its time to the work in order first, and to a run of its own only
    // while the next in order is not done; so no thread is left waiting, nor one too many started.
    constexpr size_t RunLength = 256;
    const size_t runs = (n + RunLength - 1) / RunLength;
    std::atomic<size_t> nextRun{0};
    std::vector<std::atomic<bool>> done(runs);
    auto eachOf = [&](size_t run) {
        for (size_t i = run * RunLength; i < std::min(n, (run + 1) * RunLength); ++i)
            each(i);
        done[run].store(true, std::memory_order_release);
    };
    auto thenOf = [&](size_t run) {
        for (size_t i = run * RunLength; i < std::min(n, (run + 1) * RunLength); ++i)
            then(i);
    };
    Remaining running(helpers);
    startHelpers(helpers, running, [&] {
        for (size_t run; (run = nextRun.fetch_add(1, std::memory_order_relaxed)) < runs;)
            eachOf(run);
    });
    size_t inOrder = 0;
    for (;;) {
        if (inOrder < runs && done[inOrder].load(std::memory_order_acquire)) {
            thenOf(inOrder++);
            continue;
        }
        const size_t run = nextRun.fetch_add(1, std::memory_order_relaxed);
        if (run >= runs)
            break;
        eachOf(run);
    }
    // Every run is taken: what the others still do is at most a run each.
    running.waitForNone();
    while (inOrder < runs)
        thenOf(inOrder++);
}

} // namespace shelvex::tool
