// The whole program as a process: start-up to the main window shown and filled, the
// process's peak resident memory with every book listed, and with the list then printed
// twice. Each run starts shelvex_startup afresh, offscreen, in the scratch folder: a process's
// peak only ever rises, so each case needs processes of its own.

#include "bench/Bench.h"

#include <QCoreApplication>
#include <QDir>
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
    double printMs = 0;                           // the prints after the list was painted
};

// The list is printed this often in the print case: a second printout must not add the first's
// memory to its own.
constexpr int ListPrints = 2;

QString startupProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/shelvex_startup");
}

// Started with posix_spawn, which does not copy this large process first as a fork would:
// the clock starts at the spawn, so the time is the program's own, exec included. The
// program's one line of results comes back through a pipe.
std::optional<QString> spawnAndRead(const QByteArray &program, const QByteArrayList &args)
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
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (const QByteArray &arg : args)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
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

// One start, with the list printed `prints` times once it is painted.
bool runOnce(ProcessRun &run, int prints)
{
    const auto out =
        spawnAndRead(QFile::encodeName(startupProgram()),
                     prints ? QByteArrayList{"--print-list", QByteArray::number(prints)} : QByteArrayList{});
    // The printouts' PDFs go at once: 800 pages each at 32,000 books.
    QDir folder(qEnvironmentVariable("SHELVEX_PRINT_DIR"));
    for (const QString &name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        folder.remove(name);
    if (!out)
        return false;
    static const QRegularExpression line(
        QStringLiteral(R"(startup_ms=([\d.]+) peak_rss_kib=(\d+) main_ms=([\d.]+) app_ms=([\d.]+) )"
                       R"(continue_ms=([\d.]+)(?: print_ms=([\d.]+))?)"));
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
    run.printMs = m.captured(6).toDouble();
    return true;
}

// The figures of one case come from the same processes: the first asked starts them, the
// others read.
std::vector<ProcessRun> runsFor(const Collection &c, int runs, int prints)
{
    static std::map<std::pair<int, int>, std::vector<ProcessRun>> done;
    auto &list = done[{c.books, prints}];
    if (list.empty() && runs > 0) {
        ProcessRun warm; // the program's files in the page cache, as after any earlier start
        runOnce(warm, prints);
        for (int i = 0; i < runs; ++i) {
            ProcessRun r;
            if (runOnce(r, prints))
                list.push_back(r);
        }
    }
    return list;
}

// The samples of one value of the runs.
Sampler valueOf(double ProcessRun::*field, int prints = 0)
{
    return [field, prints](const Collection &c, int runs) {
        std::vector<double> v;
        for (const ProcessRun &r : runsFor(c, runs, prints))
            v.push_back(r.*field);
        return v;
    };
}

double medianOf(const Collection &c, double ProcessRun::*field, int prints = 0)
{
    return statsOf(valueOf(field, prints)(c, 0)).median;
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
    {
        Figure f;
        f.key = QStringLiteral("printmem");
        f.name = QStringLiteral("peak resident memory, every book listed and the list printed twice to PDF "
                                "(whole process)");
        f.ours = valueOf(&ProcessRun::peakMiB, ListPrints);
        f.growth = Growth::FixedAndLinear;
        f.unit = QStringLiteral("MiB");
        f.runs = 5; // two 800-page printouts a run at 32,000 books
        f.detail = [](const Collection &c) {
            QString text = QStringLiteral("the %1 printouts took %2 ms (median)")
                               .arg(ListPrints)
                               .arg(medianOf(c, &ProcessRun::printMs, ListPrints), 0, 'f', 0);
            if (const double listed = medianOf(c, &ProcessRun::peakMiB); listed > 0) // the memory figure ran
                text += QStringLiteral("; listed only, not printed: %1 MiB").arg(listed, 0, 'f', 1);
            return text;
        };
        addFigure(std::move(f));
    }
}

} // namespace bench
