/*
 * Keeps the registered figures and the reported problems, takes timing samples and reduces them to
 * a median, a smallest and a largest value. A figure is sampled either in this process, floor and
 * ours alternating, or by a child run of the same program that passes its samples back as JSON.
 * Both lists are function-local statics without a lock, so registering and reporting belong on one
 * thread.
 */
#include "bench/Bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <sched.h>

namespace bench {

namespace {
// Built on the first call, so it exists whenever a figure is added. Adding one may move the others
// in memory: keep no reference from figures() across addFigure.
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
    // Called once for all the runs: state that each run needs afresh has to be made in `prepare`.
    const Timed ours = f.ourRun(c);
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

namespace {
std::vector<double> samplesIn(const QJsonObject &stats)
{
    std::vector<double> samples;
    for (const QJsonValue &v : stats.value(QStringLiteral("samples")).toArray())
        samples.push_back(v.toDouble());
    return samples;
}
} // namespace

Samples sampleOnCores(const Figure &f, const QStringList &args)
{
    Samples s;
    const QTemporaryDir dir;
    const QString json = dir.path() + QStringLiteral("/pinned.json");
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                args + QStringList{QStringLiteral("--only"), f.key, QStringLiteral("--pinned"),
                                   QString::number(f.cores), QStringLiteral("--json"), json});
    // The child does the figure's runs and nothing else; a few minutes is far more than enough.
    if (!child.waitForFinished(10 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        // Reached on a timeout too; the child is then killed as `child` goes out of scope.
        reportProblem(QStringLiteral("%1: the run on %2 cores failed").arg(f.key).arg(f.cores));
        return s;
    }
    QFile file(json);
    if (!file.open(QIODevice::ReadOnly))
        return s;
    for (const QJsonValue &v :
         QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("figures")).toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("key")).toString() != f.key)
            continue;
        s.ours = samplesIn(o.value(QStringLiteral("ours")).toObject());
        s.floor = samplesIn(o.value(QStringLiteral("floor")).toObject());
    }
    return s;
}

int pinToCores(int cores)
{
    cpu_set_t usable, pinned;
    CPU_ZERO(&usable);
    CPU_ZERO(&pinned);
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
        return 0;
    // With cores 2, 3, 6 and 7 usable and two asked for, this picks 2 and 3; asking for eight
    // takes all four.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &usable)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    }
    // A refused request leaves the old set in force, hence the count of usable cores.
    return sched_setaffinity(0, sizeof pinned, &pinned) == 0 ? CPU_COUNT(&pinned) : CPU_COUNT(&usable);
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
    // Sorted 1, 2, 4, 9 gives (2 + 4) / 2 = 3; with a fifth sample, 12, it is the middle one, 4.
    s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

} // namespace bench
