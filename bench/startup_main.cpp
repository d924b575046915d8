// shelvex_startup: Shelvex started as a whole process, for the benchmark's start-up and
// memory figures. It starts as the program does (main.cpp), presses cmdContinue from code
// once the title screen has been painted (it waits for a user otherwise), and when the main
// window's filled list has first been painted it prints one line and ends:
//   startup_ms=<to that paint> peak_rss_kib=<getrusage> main_ms=... app_ms=... continue_ms=...
// Times are from the moment the parent started the process (SHELVEX_BENCH_T0, in
// CLOCK_MONOTONIC nanoseconds), or from main() when it is not set. Run it offscreen, in a
// folder holding Shelvex.Dat, with an owner name in the settings. SHELVEX_BENCH_SHOT names a
// PNG file for a picture of the painted window.
//
//   shelvex_startup --print-list N: once the list is painted, prints it N times (cmdPrintList,
//   Yes to the question) before the line is printed, which then adds print_ms=<the prints>;
//   the peak memory is then that of the prints. Run it with SHELVEX_PRINT_DIR set.

#include "collection/printing/ListPrintout.h"
#include "collection/window/Main.h"
#include "collection/window/frmMainPage.h"
#include "collection/window/frmTitlePage.h"
#include "runtime/AppRecord.h"
#include "runtime/Controls.h"
#include "runtime/MsgBox.h"
#include "runtime/Surface.h"
#include "runtime/Units.h"

#include <QApplication>
#include <QListView>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double g_t0 = 0; // ms, CLOCK_MONOTONIC

double sinceStart()
{
    return nowMs() - g_t0;
}

// Calls `then` once, after the first paint of `widget` that `ready` accepts has finished.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *widget, std::function<bool()> ready, std::function<void()> then)
        : QObject(widget), m_ready(std::move(ready)), m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_ready()) {
            m_seen = true;
            watched->removeEventFilter(this);
            // Once this paint and the rest of its update (the other controls, the flush) are done.
            QTimer::singleShot(0, this, m_then);
        }
        return false;
    }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_then;
    bool m_seen = false;
};

} // namespace

// Linux carries a process's peak resident memory (getrusage) over from the process it was
// forked from, across exec: started by the benchmark, this process would report the
// benchmark's own, larger peak. A fork of this one, just started and small, counts afresh;
// it runs the program while this one waits and passes on how it ended.
int runInFreshProcess()
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child <= 0)
        return child; // the fresh process (0) goes on; -1: no fork, this one goes on
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Prints the main window's list `times` times as a user does, Yes to each question; false,
// with the reason on standard error, when a print did not go as a user's would.
bool printList(shelvex::frmMainPage &main, int times)
{
    rt::ModalScript boxes;
    const QString question =
        QStringLiteral("You wish to print this list\r\nof %1 items?").arg(main.lstBoxLines->ListCount());
    for (int i = 0; i < times; ++i) {
        if (main.lstBoxLines->ListCount() > shelvex::ListPrintout::LinesWithoutQuestion)
            boxes.expectBox(QStringLiteral("Confirm"), question, rt::vbQuestion + rt::vbYesNo, rt::vbYes);
        main.cmdPrintList->press();
    }
    if (const QStringList failures = boxes.failures(); !failures.isEmpty()) {
        std::fprintf(stderr, "shelvex_startup: the list printout: %s\n", qPrintable(failures.join(u';')));
        return false;
    }
    return true;
}

int main(int argc, char *argv[])
{
    const QByteArray t0 = qgetenv("SHELVEX_BENCH_T0");
    g_t0 = t0.isEmpty() ? nowMs() : t0.toDouble() / 1e6;
    runInFreshProcess();
    const double mainMs = sinceStart();
    const int prints = argc == 3 && std::strcmp(argv[1], "--print-list") == 0 ? std::atoi(argv[2]) : 0;

    shelvex::DataStore::ignoreFileSizeSignal();
    rt::SingleInstance::useRuntimeFolderQuietly();
    QApplication app(argc, argv);
    rt::setUpLook();
    const double appMs = sinceStart();

    shelvex::basShelvex program;
    rt::SingleInstance instance(program.App.Title);
    shelvex::frmTitlePage *title = shelvex::Main(program, instance);
    if (!title) {
        std::fprintf(stderr, "shelvex_startup: Main ended the program\n");
        return 2;
    }

    double continueMs = 0;
    shelvex::frmMainPage *window = nullptr;
    const auto report = [&] {
        const double paintedMs = sinceStart();
        // SHELVEX_BENCH_SHOT=file.png: a picture of what was painted, to look at (untimed).
        if (const QString shot = qEnvironmentVariable("SHELVEX_BENCH_SHOT"); !shot.isEmpty())
            window->grab().save(shot);
        if (prints > 0 && !printList(*window, prints)) {
            QCoreApplication::exit(6);
            return;
        }
        const double printMs = sinceStart() - paintedMs;
        const long peakKiB = peakResidentKiB();
        std::printf("startup_ms=%.3f peak_rss_kib=%ld main_ms=%.3f app_ms=%.3f continue_ms=%.3f", paintedMs,
                    peakKiB, mainMs, appMs, continueMs);
        if (prints > 0)
            std::printf(" print_ms=%.3f", printMs);
        std::printf("\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    const auto pressContinue = [&] {
        continueMs = sinceStart();
        auto *button = title->findChild<rt::CommandButton *>(QStringLiteral("cmdContinue"));
        if (!button) {
            std::fprintf(stderr, "shelvex_startup: no cmdContinue\n");
            QCoreApplication::exit(3);
            return;
        }
        button->press(); // opens the main window, which fills its list, and closes the title screen
        window = qobject_cast<shelvex::frmMainPage *>([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmMainPage"))
                    return w;
            return static_cast<QWidget *>(nullptr);
        }());
        if (!window) {
            std::fprintf(stderr, "shelvex_startup: no main window\n");
            QCoreApplication::exit(3);
            return;
        }
        new FirstPaint(
            window->lstBox->viewport(), [window] { return window->lstBoxLines->ListCount() > 0; }, report);
    };
    new FirstPaint(
        title->surface(), [] { return true; }, pressContinue);
    // Nothing is left waiting for ever: a start that never paints ends with a failure.
    QTimer::singleShot(60000, &app, [] {
        std::fprintf(stderr, "shelvex_startup: no paint within 60 s\n");
        QCoreApplication::exit(4);
    });
    return app.exec();
}
