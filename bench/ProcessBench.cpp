// The whole program as a process: start-up to the main window shown and filled, and the
// process's peak resident memory with every book listed. Each run starts shelvex_startup
// afresh, offscreen, in the scratch folder.

#include "Bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

// Started with posix_spawn, which does not copy this large process first as a fork would:
// the clock starts at the spawn, so the time is the program's own, exec included. The
// program's one line of results comes back through a pipe.
std::optional<QString> spawnAndRead(const QByteArray &program)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    ::setenv("SHELVEX_BENCH_T0", QByteArray::number(qint64(t.tv_sec) * 1000000000 + t.tv_nsec).constData(),
             1);
    char *argv[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "shelvex_bench: %s failed: %s\n", program.constData(), text.constData());
        return std::nullopt;
    }
    return QString::fromLocal8Bit(text);
}

bool runOnce(ProcessRun &run)
{
    const auto out = spawnAndRead(QFile::encodeName(startupProgram()));
    if (!out)
        return false;
    static const QRegularExpression line(QStringLiteral(
        R"(startup_ms=([\d.]+) peak_rss_kib=(\d+) main_ms=([\d.]+) app_ms=([\d.]+) continue_ms=([\d.]+))"));
    const auto m = line.match(*out);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "shelvex_bench: no results from %s: %s\n", qPrintable(startupProgram()),
                     qPrintable(*out));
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
        f.growth = Growth::FixedAndLinear;
        f.detail = phases;
        addFigure(std::move(f));
    }
    {
        Figure f;
        f.key = QStringLiteral("memory");
        f.name = QStringLiteral("peak resident memory, every book listed (whole process)");
        f.ours = valueOf(&ProcessRun::peakMiB);
        f.valueTarget = 64;
        f.growth = Growth::FixedAndLinear;
        f.unit = QStringLiteral("MiB");
        addFigure(std::move(f));
    }
}

} // namespace bench
