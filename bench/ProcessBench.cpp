// The whole program as a process: start-up to the main window shown and filled, and the
// process's peak resident memory with every book listed. Each run starts shelvex_startup
// afresh, offscreen, in the scratch folder.

#include "Bench.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <ctime>
#include <map>

namespace bench {

namespace {

struct ProcessRun
{
    double startupMs = 0;
    double peakMiB = 0;
    double mainMs = 0, appMs = 0, continueMs = 0; // main() entered, QApplication ready, Continue pressed
};

QString startupProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/shelvex_startup");
}

bool runOnce(ProcessRun &run)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    env.insert(QStringLiteral("SHELVEX_BENCH_T0"),
               QString::number(qint64(t.tv_sec) * 1000000000 + t.tv_nsec));
    process.setProcessEnvironment(env);
    process.start(startupProgram(), {});
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "shelvex_bench: %s did not end\n", qPrintable(startupProgram()));
        return false;
    }
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    static const QRegularExpression line(QStringLiteral(
        R"(startup_ms=([\d.]+) peak_rss_kib=(\d+) main_ms=([\d.]+) app_ms=([\d.]+) continue_ms=([\d.]+))"));
    const auto m = line.match(out);
    if (process.exitCode() != 0 || !m.hasMatch()) {
        std::fprintf(stderr, "shelvex_bench: %s failed (exit %d): %s\n", qPrintable(startupProgram()),
                     process.exitCode(), qPrintable(out));
        return false;
    }
    run.startupMs = m.captured(1).toDouble();
    run.peakMiB = m.captured(2).toDouble() / 1024.0;
    run.mainMs = m.captured(3).toDouble();
    run.appMs = m.captured(4).toDouble();
    run.continueMs = m.captured(5).toDouble();
    return true;
}

// Both figures come from the same processes: the first asked starts them, the second reads.
std::vector<ProcessRun> runsFor(const Collection &c, int runs)
{
    static std::map<int, std::vector<ProcessRun>> done;
    auto &list = done[c.books];
    if (list.empty()) {
        ProcessRun warm; // the program's files in the page cache, as after any earlier start
        runOnce(warm);
        for (int i = 0; i < runs; ++i) {
            ProcessRun r;
            if (runOnce(r))
                list.push_back(r);
        }
    }
    return list;
}

// The samples of one value of the runs.
Sampler valueOf(double ProcessRun::*field)
{
    return [field](const Collection &c, int runs) {
        std::vector<double> v;
        for (const ProcessRun &r : runsFor(c, runs))
            v.push_back(r.*field);
        return v;
    };
}

double medianOf(const Collection &c, double ProcessRun::*field)
{
    return statsOf(valueOf(field)(c, 0)).median;
}

QString phases(const Collection &c)
{
    return QStringLiteral(
               "medians from the process's start: main() entered %1 ms, QApplication and fonts ready "
               "%2 ms, title screen painted and Continue pressed %3 ms, filled list painted %4 ms")
        .arg(medianOf(c, &ProcessRun::mainMs), 0, 'f', 1)
        .arg(medianOf(c, &ProcessRun::appMs), 0, 'f', 1)
        .arg(medianOf(c, &ProcessRun::continueMs), 0, 'f', 1)
        .arg(medianOf(c, &ProcessRun::startupMs), 0, 'f', 1);
}

} // namespace

void addProcessFigures()
{
    {
        Figure f;
        f.key = QStringLiteral("startup");
        f.name = QStringLiteral("start-up to the main window shown and filled (whole process, offscreen)");
        f.ours = valueOf(&ProcessRun::startupMs);
        f.valueTarget = 250;
        f.detail = phases;
        addFigure(std::move(f));
    }
    {
        Figure f;
        f.key = QStringLiteral("memory");
        f.name = QStringLiteral("peak resident memory, every book listed (whole process)");
        f.ours = valueOf(&ProcessRun::peakMiB);
        f.valueTarget = 64;
        f.unit = QStringLiteral("MiB");
        addFigure(std::move(f));
    }
}

} // namespace bench
