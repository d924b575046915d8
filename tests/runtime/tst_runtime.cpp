/*
 * Exercises the runtime library in two ways: by calling its functions and widgets in this process,
 * and by starting real programs and a small lock-holding helper, then judging them by exit code,
 * output, lock file and open files. A modal box blocks its caller, so the answer is arranged
 * before the box opens, either with a ModalScript or with a timer that presses real keys. The lock
 * tests pair this process or a forked copy with a second one and wait on output or /proc before
 * judging, because the order of events between processes is not fixed. Functions ending in _data
 * supply the rows that Qt Test feeds to the test of the same name.
 */
#include "runtime/AppRecord.h"
#include "runtime/CommandLine.h"
#include "runtime/Controls.h"
#include "runtime/Display.h"
#include "runtime/Forms.h"
#include "runtime/MsgBox.h"
#include "runtime/TerminalText.h"
#include "runtime/Units.h"
#include "runtime/ViewTable.h"
#include "tests/support/TestControls.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QWindow>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rt;

namespace {

// A control that records every property set on it, in order.
class RecordingBox : public QLineEdit, public ViewTarget
{
public:
    explicit RecordingBox(const QString &name, QWidget *parent) : QLineEdit(parent) { setObjectName(name); }
    // Writes the call down as number=value, so a bool reads "false" and an empty text leaves
    // nothing after the sign. The view table test compares these strings to see both the values
    // and the order in which they came.
    bool applyProperty(Prop prop, const QVariant &value) override
    {
        log << QStringLiteral("%1=%2").arg(int(prop)).arg(value.toString());
        return false; // and let the generic handling do the work
    }
    QStringList log;
};

// Acts on the next modal widget once it is up (a real box, with no script).
void whenModal(std::function<void(QWidget *)> act)
{
    // Has to be called before the box is opened, since opening it blocks the caller; the timer
    // then fires inside the box's own event loop. The timer has no parent and frees itself on both
    // ways out. It serves one box, so a second box needs a second call.
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    // The lambda holds copies of its captures and cannot change them, so the count lives behind a
    // shared pointer. What act refers to belongs to the caller, which must still be waiting in its
    // box when act runs.
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            // Stopped before act runs: a key press may spin events or open another box, and a
            // timer still running would act a second time. It is deleted later, not at once,
            // because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            act(m);
        } else if (++*tries > 300) {
            // Gives up on the 301st empty tick, about three seconds at 10 ms, so a box that never
            // opened leaves no timer behind to answer a box of some later test.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The process the lock file names, 0 when there is none.
qint64 lockOwner(const QString &program)
{
    // The instance made here is used to read the lock and is not asked to acquire it, so looking
    // does not take part in the race being watched.
    return SingleInstance(program).holderPid();
}

// True when the process has the file open, as the holder of a lock keeps it; `deleted` is set
// when it has a file of that name open that was removed meanwhile (a lock taken from it).
bool holdsOpen(pid_t pid, const QString &path, bool &deleted)
{
    // Reads the process's descriptor links under /proc, which makes this Linux only. A process
    // that has ended has no such folder, the list is empty and the answer is false. `deleted` is
    // raised and not cleared here, so the caller sets it to false first and can gather it over
    // several calls.
    bool holds = false;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    // QDir::System is needed because links to sockets, pipes and removed files point at no
    // existing path, and QDir leaves broken links out without it. The removed ones are just what
    // `deleted` looks for.
    for (const QString &fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        // readlink does not end the text with a zero byte, so the length it returns is what bounds
        // the string below. A descriptor closed between the listing and this call gives -1 and is
        // passed over.
        const ssize_t n =
            ::readlink(QFile::encodeName(folder + QLatin1Char('/') + fd).constData(), link, sizeof link);
        if (n <= 0)
            continue;
        // For a file removed while open the kernel appends " (deleted)" to the link's target, so
        // "/x/A.lock" reads as "/x/A.lock (deleted)" and fails the exact comparison but passes the
        // second one.
        const QString target = QFile::decodeName(QByteArray(link, n));
        if (target == path)
            holds = true;
        else if (target.startsWith(path) && target.endsWith(QStringLiteral(" (deleted)")))
            deleted = true;
    }
    return holds;
}

// Starts the programs at the same moment: each child waits for the pipe to close, then
// becomes the program, its output going to the file copy-<i>.out of the working folder.
std::vector<pid_t> startAtOnce(const QString &path, const QStringList &arguments, int copies)
{
    // The pipe is the starting gate: nothing is written to it, and a read on it returns 0 only
    // once no process has its write end open. So the children block until the parent has forked
    // all of them and closes its own end.
    int gate[2];
    if (::pipe(gate) != 0)
        return {};
    // All strings are prepared before the fork, so the child has little left to do before it
    // becomes the program. argv points into the buffers of args, which therefore must not be
    // changed or freed before execv; the closing null pointer is what execv needs to find the end.
    std::vector<QByteArray> args{QFile::encodeName(path)};
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<pid_t> pids;
    for (int i = 0; i < copies; ++i) {
        // The child closes its own copy of the write end first; with it open, its read would wait
        // for itself for ever. If execv fails, _exit ends the child without running the exit
        // handlers or flushing the buffers it inherited from the test process.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            // The loop body is empty because no byte is expected; the return of 0 at end of file
            // is the signal to go.
            while (::read(gate[0], &c, 1) > 0) {
            }
            const QByteArray out = "copy-" + QByteArray::number(i) + ".out";
            // Opened in the child, by a name relative to the working folder it inherited, and put
            // in place of both standard output and error. Those two descriptors stay open across
            // execv, so the program writes to the file without knowing it.
            const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Reached by the parent alone, since the child has been replaced or has ended. The order
        // of the list matches the numbers in the output files: pids[1] writes copy-1.out.
        pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]); // both go
    return pids;
}

// SIGKILL gives a copy no chance to remove its lock file, which the race test relies on for its
// next round. Waiting for each process also reaps it, so its id no longer stands for a process
// when the next copies look at the lock.
void endAll(const std::vector<pid_t> &pids)
{
    for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace

// Qt Test calls the private slots in the order they are declared, running a test once for each row
// of its data function. A failed QCOMPARE or QVERIFY returns from the function at once, so
// anything that must be put back or ended is best dealt with before the checks.
class RuntimeTest : public QObject
{
    Q_OBJECT
private slots:
    void formatNumber_data();
    void formatNumber();
    void versionLines_data();
    void versionLines();
    void terminalTextEscapesControls_data();
    void terminalTextEscapesControls();

    void singleInstanceRefusedWhileAnotherCopyHoldsTheLock();
    void singleInstanceTakesOverTheLockOfAKilledCopy();
    void runtimeFolderIsPrivateWithoutXdgRuntimeDir();
    void programsStartQuietlyWithoutXdgRuntimeDir_data();
    void programsStartQuietlyWithoutXdgRuntimeDir();
    void copiesStartedAtOnceLeaveOneHolder_data();
    void copiesStartedAtOnceLeaveOneHolder();
    void settingsLiveInTheProgramsConfFile();
    void commandLinePassesQtsOptionsOver_data();
    void commandLinePassesQtsOptionsOver();
    void commandLineTakesTheProgramsOwnOptions_data();
    void commandLineTakesTheProgramsOwnOptions();
    void programsAnswerTheCommandLineWithoutADisplay_data();
    void programsAnswerTheCommandLineWithoutADisplay();
    void commandLineTellsWhereTheWindowsOpen_data();
    void commandLineTellsWhereTheWindowsOpen();
    void missingDisplay_data();
    void missingDisplay();
    void programsWithoutADisplaySaySoAndEnd_data();
    void programsWithoutADisplaySaySoAndEnd();

    void scriptAnswersAnExpectedBox();
    void scriptRecordsUnexpectedAndMismatchedBoxes();
    void boxShowsTheNormalPointerDuringTheHourglass();
    void scriptRunsAnExpectedDialogInsideItsModalLoop();
    void scriptClosesUnexpectedOrAbandonedDialogs();
    void realBoxEnterAnswersThePreselectedButton_data();
    void realBoxEnterAnswersThePreselectedButton();
    void boxStraightAfterAnotherGivesTheFocusBackToo();
    void realBoxTitle_data();
    void realBoxTitle();

    void viewTableAppliesRowsInOrderToNamedControls();
    void viewTableTabIndexMovesOneControl();
    void pressRunsTheHandlerOfAHiddenDisabledButton();
    void formUnloadIsToldItsModeAndMayBeCancelled_data();
    void formUnloadIsToldItsModeAndMayBeCancelled();
    void unloadOtherWindowsLeavesMenusAndTheCaller();
    void escapePressesTheVisibleCancelButton();
    void unitsAndColours();
};

// A # shows digits but no padding and sets no limit: 31999 under "##" keeps all five digits. Zero
// has no digit to show, so 0 under "##" is empty and under "###." leaves just the point.
void RuntimeTest::formatNumber_data()
{
    QTest::addColumn<qlonglong>("n");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits") << 121LL << "####"
                            << "121";
    QTest::newRow("more digits than #") << 31999LL << "##"
                                        << "31999";
    QTest::newRow("zero shows nothing") << 0LL << "##"
                                        << "";
    QTest::newRow("literal kept") << 97LL << "###."
                                  << "97.";
    QTest::newRow("zero keeps the literal") << 0LL << "###."
                                            << ".";
}

void RuntimeTest::formatNumber()
{
    QFETCH(qlonglong, n);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(rt::formatNumber(n, format), expected);
}

// A minor version of 0 drops its digit but keeps both points, so 5, 0, 121 gives "5..121" and 1,
// 0, 5 gives "1..5". The title line puts "Version w" before that tag and æ after it; it is read as
// UTF-8 because æ is not ASCII.
void RuntimeTest::versionLines_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("titleLine");
    QTest::addColumn<QString>("revTag");
    QTest::newRow("5.2.121") << 5 << 2 << 121 << QString::fromUtf8("Version w5.2.121æ") << "5.2.121";
    QTest::newRow("minor 0") << 5 << 0 << 121 << QString::fromUtf8("Version w5..121æ") << "5..121";
    QTest::newRow("97.12.4") << 97 << 12 << 4 << QString::fromUtf8("Version w97.12.4æ") << "97.12.4";
    QTest::newRow("1.0.5") << 1 << 0 << 5 << QString::fromUtf8("Version w1..5æ") << "1..5";
}

void RuntimeTest::versionLines()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, titleLine);
    QFETCH(QString, revTag);
    // The last two members are left empty, as neither of the two texts checked here is expected to
    // need them.
    AppRecord app{QStringLiteral("X"), major, minor, revision, {}, {}};
    QCOMPARE(app.versionLine(), titleLine);
    QCOMPARE(app.revisionTag(), revTag);
}

void RuntimeTest::singleInstanceRefusedWhileAnotherCopyHoldsTheLock()
{
    QProcess other;
    other.start(QStringLiteral(LOCKHOLDER), {QStringLiteral("HeldProgram")});
    // The helper prints "locked" once it has the lock. Waiting for that line is what fixes the
    // order; without it this process could ask first and win.
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));

    SingleInstance second(QStringLiteral("HeldProgram"));
    QVERIFY(!second.acquire());
    // Refusal must leave the file as it was: the instance that failed can still read from it which
    // process is in the way.
    QCOMPARE(second.holderPid(), other.processId());

    // Another program's lock is no obstacle.
    SingleInstance unrelated(QStringLiteral("OtherProgram"));
    QVERIFY(unrelated.acquire());

    ::kill(pid_t(other.processId()), SIGKILL);
    // Waits for the killed helper so that the QProcess is not destroyed while its process still
    // runs.
    other.waitForFinished();
}

void RuntimeTest::singleInstanceTakesOverTheLockOfAKilledCopy()
{
    QProcess other;
    other.start(QStringLiteral(LOCKHOLDER), {QStringLiteral("KilledProgram")});
    QVERIFY(other.waitForReadyRead(10000));
    const qint64 pid = other.processId();
    ::kill(pid_t(pid), SIGKILL);
    // The wait reaps the helper. Before it, the killed process would still exist as a zombie under
    // its id, and a check for whether the holder lives could take it for running.
    QVERIFY(other.waitForFinished());

    SingleInstance next(QStringLiteral("KilledProgram"));
    QVERIFY(QFile::exists(next.lockPath())); // left behind by the killed copy
    QVERIFY(next.acquire());
    // The file now names this process, yet the answer is 0: to the instance that holds the lock
    // there is no other holder to report.
    QCOMPARE(next.holderPid(), 0);

    // And now this process is the one a further copy meets.
    QProcess third;
    third.start(QStringLiteral(LOCKHOLDER), {QStringLiteral("KilledProgram")});
    QVERIFY(third.waitForFinished(10000));
    // Here the helper meets a live holder, so it says "refused" and ends by itself with exit code
    // 1. The lock taken over from a dead copy must guard as well as a fresh one.
    QCOMPARE(third.readAll().trimmed(), QByteArray("refused"));
    QCOMPARE(third.exitCode(), 1);
}

void RuntimeTest::runtimeFolderIsPrivateWithoutXdgRuntimeDir()
{
    // The variable is put back before the first check, so a failing check cannot leave the rest of
    // the tests without it. The last check then shows that the folder is worked out anew at each
    // call, not remembered from the first.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = SingleInstance::runtimeFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    QFileInfo info(folder);
    QVERIFY(info.isDir());
    // The mask picks out reading by the group and reading or writing by others; none of these bits
    // may be set on the fallback folder.
    QCOMPARE(int(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)), 0);
    QCOMPARE(SingleInstance::runtimeFolder(), QString::fromLocal8Bit(saved));
}

void RuntimeTest::programsStartQuietlyWithoutXdgRuntimeDir_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("Shelvex") << QStringLiteral(SHELVEX_PROGRAM) << QStringLiteral("Shelvex");
    QTest::newRow("Catalog") << QStringLiteral(CATALOG_PROGRAM) << QStringLiteral("Catalog");
}

// Started on a machine without XDG_RUNTIME_DIR, a program chooses its private runtime folder
// itself, takes its lock there and prints nothing on the terminal (Qt warned at every start).
void RuntimeTest::programsStartQuietlyWithoutXdgRuntimeDir()
{
    QFETCH(QString, program);
    QFETCH(QString, title);
    // Two folders, one for the fallback runtime folder and one to work in. They are declared
    // before the process object and so are removed after it has gone.
    QTemporaryDir temp, work;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temp.path()); // the fallback folder lies in there
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(work.path());
    copy.start(program, {});
    QVERIFY(copy.waitForStarted());

    // Its lock, in the folder it chose, names it; then its first window is up.
    const QString lock =
        temp.path() + QStringLiteral("/varrow-runtime-%1/%2.lock").arg(::getuid()).arg(title);
    // The program gives no sign when it has taken its lock, so it is polled every 20 ms for up to
    // 20 seconds. The check after the loop asks once more and names the lock file if it was not
    // found.
    QElapsedTimer waited;
    waited.start();
    bool deleted = false;
    while (!holdsOpen(pid_t(copy.processId()), lock, deleted) && waited.elapsed() < 20000)
        QTest::qWait(20);
    QVERIFY2(holdsOpen(pid_t(copy.processId()), lock, deleted), qPrintable(lock));
    // The lock names the process by its executable, whatever name the program gives itself:
    // a copy that compared another name would take the lock of a running one.
    const QList<QByteArray> holder = testenv::readFile(lock).split('\n');
    // The first line of the file is the process id and the second the executable's file name,
    // which is not the title the lock file itself is called after.
    QVERIFY(holder.size() > 2);
    QCOMPARE(holder.at(0), QByteArray::number(copy.processId()));
    QCOMPARE(QString::fromUtf8(holder.at(1)), QFileInfo(program).fileName());
    // Leaves time for the first window and for any warning that comes with it. The program must
    // still be running afterwards, for silence from one that had already ended would prove
    // nothing.
    QTest::qWait(500);
    QCOMPARE(copy.state(), QProcess::Running);
    ::kill(pid_t(copy.processId()), SIGKILL);
    // Both outputs are read after the process has ended, so nothing it wrote is still on its way.
    QVERIFY(copy.waitForFinished());
    QCOMPARE(copy.readAllStandardError(), QByteArray());
    QCOMPARE(copy.readAllStandardOutput(), QByteArray());
}

// The same race is run for a full program, which takes its lock in the course of its start, and
// for the bare helper, whose short life before the lock brings the two copies closer together.
void RuntimeTest::copiesStartedAtOnceLeaveOneHolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lockName");
    QTest::newRow("Shelvex") << QStringLiteral(SHELVEX_PROGRAM) << QStringList() << QStringLiteral("Shelvex");
    QTest::newRow("the guard alone") << QStringLiteral(LOCKHOLDER)
                                     << QStringList{QStringLiteral("RacedProgram")}
                                     << QStringLiteral("RacedProgram");
}

// Two copies started at the same moment, 50 times, every other time over the lock a killed
// copy left behind: each time exactly one holds the lock, judged by the lock file's owner
// (and the lock file it keeps open); the other holds none. The test ends both.
void RuntimeTest::copiesStartedAtOnceLeaveOneHolder()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, lockName);
    // The output files of the copies are written and read by relative names, so the current folder
    // decides where they land; this one is there for the length of the test.
    testenv::WorkDir dir;
    const QString lock = SingleInstance(lockName).lockPath();
    QFile::remove(lock);
    for (int round = 0; round < 50; ++round) {
        // Round 0 starts without a file, round 1 finds the one that names the killed holder of
        // round 0, round 2 starts without again.
        if (round % 2 == 0)
            QFile::remove(lock); // a clean start; otherwise the lock of the copy killed last time
        const std::vector<pid_t> pids = startAtOnce(program, arguments, 2);
        QCOMPARE(int(pids.size()), 2);
        QElapsedTimer waited;
        waited.start();
        qint64 owner = 0;
        bool deleted = false;
        // Asks for both signs at once: the file names one of the two copies, and that copy has the
        // file open. In an odd round the file still names last round's dead process at first; that
        // id is not among the pids, so the wait goes on.
        const auto holder = [&] {
            owner = lockOwner(lockName);
            for (pid_t pid : pids)
                if (pid == owner && holdsOpen(pid, lock, deleted))
                    return true;
            return false;
        };
        while (!holder() && waited.elapsed() < 20000)
            QTest::qWait(10);
        const QString at =
            QStringLiteral("round %1: owner %2 of %3, %4").arg(round).arg(owner).arg(pids[0]).arg(pids[1]);
        // QFAIL leaves the function, so the copies are ended first; otherwise they would run on
        // after the test.
        if (!holder()) {
            endAll(pids);
            QFAIL(qPrintable(at));
        }
        // Then the other copy says it has met the lock: the guard says "locked" or "refused",
        // the program tells the terminal it is already loaded before its box waits. It holds none.
        const bool guard = program == QStringLiteral(LOCKHOLDER);
        // If pids[0] is the owner the other copy is number 1, otherwise number 0. The same number
        // finds its output file.
        const int other = pids[0] == owner ? 1 : 0;
        QStringList said;
        // Read afresh at each poll, since the copies write when they please. For the helper both
        // files must have something in them; for the program just the loser's file is looked at,
        // as it is the loser that has something to tell.
        const auto reports = [&] {
            said.clear();
            for (int i = 0; i < 2; ++i)
                said << QString::fromLatin1(
                    testenv::readFile(QStringLiteral("copy-%1.out").arg(i)).trimmed());
            return guard ? !said.contains(QString())
                         : said[other].contains(QStringLiteral("is already loaded"));
        };
        // The clock was started with the copies, so finding the holder and hearing the reports
        // share the same 20 seconds.
        while (!reports() && waited.elapsed() < 20000)
            QTest::qWait(5);
        QVERIFY2(reports(), qPrintable(at + QStringLiteral(": the copies said ") + said.join(u',')));
        // Counted once the loser has reported, when both copies have made their attempt; counted
        // earlier, a copy yet to reach the lock would pass for one that was refused.
        int holders = 0;
        for (pid_t pid : pids)
            holders += holdsOpen(pid, lock, deleted) ? 1 : 0;
        // The owner is read while the copies still live, and they are ended before the results are
        // checked, so none of the checks that follow can leave them running.
        const qint64 ownerNow = lockOwner(lockName);
        endAll(pids);
        // `deleted` has been gathered over all the polls of this round. A copy with a removed lock
        // file open would mean the other one took the lock from under it, even if just one holder
        // is counted now.
        QVERIFY2(holders == 1 && !deleted, qPrintable(at));
        QVERIFY2(ownerNow == owner, qPrintable(at));
        if (guard) {
            // The helper's own words must agree with the file: when pids[0] is the owner, the
            // first file says "locked" and the second "refused".
            const QStringList expected{pids[0] == owner ? "locked" : "refused",
                                       pids[1] == owner ? "locked" : "refused"};
            QVERIFY2(said == expected,
                     qPrintable(at + QStringLiteral(": the copies said ") + said.join(u',')));
        }
    }
}

// The owner's name is read and not written here, so it must be in the program's settings file
// before this test runs; finding it shows that the file is really read, beyond having the right
// name.
void RuntimeTest::settingsLiveInTheProgramsConfFile()
{
    // The owner's name and the print folder share the one file the README names.
    const QSettings settings = programSettings(QStringLiteral("Shelvex"));
    QCOMPARE(settings.fileName(), testenv::configFolder() + QStringLiteral("/Varrow Software/Shelvex.conf"));
    QCOMPARE(settings.value(QStringLiteral("OwnerName")).toString(), QStringLiteral("Test Owner"));
    QCOMPARE(programSettings(QStringLiteral("Catalog")).fileName(),
             testenv::configFolder() + QStringLiteral("/Varrow Software/Catalog.conf"));
}

// The rows turn on which Qt options take a value. In the long row -platform takes "xcb",
// --style=fusion carries its own and -display takes ":1", while -reverse takes none, so "books" is
// the one word left for the program. After a bare -- nothing is an option any more, and
// "-platform" becomes the folder.
void RuntimeTest::commandLinePassesQtsOptionsOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("takesFolder");
    QTest::addColumn<int>("exitCode");   // -1: the program goes on
    QTest::addColumn<QString>("result"); // the argument, or a part of what is said
    const bool folder = true;
    QTest::newRow("nothing") << QStringList() << folder << -1 << QString();
    QTest::newRow("a folder") << QStringList{"books"} << folder << -1 << "books";
    QTest::newRow("Qt's options and their values")
        << QStringList{"-platform", "xcb", "--style=fusion", "books", "-reverse", "-display", ":1"} << folder
        << -1 << "books";
    QTest::newRow("a folder named like an option, after --")
        << QStringList{"--", "-platform"} << folder << -1 << "-platform";
    QTest::newRow("help wins over a bad option after it")
        << QStringList{"--help", "--bogus"} << folder << 0 << "Usage: shelvex [--help | --version] [FOLDER]";
    QTest::newRow("version") << QStringList{"books", "-v"} << folder << 0 << "Shelvex 5.2.121\n";
    QTest::newRow("unknown option") << QStringList{"--colour"} << folder << UsageError
                                    << "shelvex: unknown option --colour\nTry \"shelvex --help\"";
    QTest::newRow("a Qt option without its value")
        << QStringList{"books", "-platform"} << folder << UsageError << "shelvex: -platform needs a value";
    QTest::newRow("two folders") << QStringList{"a", "b"} << folder << UsageError
                                 << "shelvex: only one FOLDER can be given, not 2";
    QTest::newRow("an argument to a program without one")
        << QStringList{"a"} << !folder << UsageError << "shelvex: takes no arguments, not \"a\"";
}

// Qt's own options stay for QApplication to take; the program's are answered at once.
void RuntimeTest::commandLinePassesQtsOptionsOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, takesFolder);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    // With the argument's name left empty the program takes none, and a stray word is an error;
    // naming it FOLDER is what makes one word acceptable.
    ProgramUsage usage{
        QStringLiteral("shelvex"), QStringLiteral("Shelvex 5.2.121"), QStringLiteral("Keeps books."), {}, {}};
    if (takesFolder) {
        usage.argument = QStringLiteral("FOLDER");
        usage.argumentHelp = QStringLiteral("The collection's folder.");
    }
    const CommandLine line = readCommandLine(arguments, usage);
    // An empty exit code means the program goes on, shown as -1 to fit the column. It also decides
    // where the result is looked for: in the argument when going on, otherwise in the text to be
    // printed.
    QCOMPARE(line.exitCode.value_or(-1), exitCode);
    if (exitCode < 0)
        QCOMPARE(line.argument, result);
    else
        QVERIFY2(line.output.contains(result), qPrintable(line.output));
}

// A program's own option with a value, beside its argument and Qt's options; --help names it.
void RuntimeTest::commandLineTakesTheProgramsOwnOptions_data()
{
    // A value may stand after the option or after an equals sign, and one with a space stays
    // whole. Leaving --data out is fine and reads as empty, while "--data=" is refused, so an
    // empty value later on can be taken to mean not given.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");   // -1: the program goes on
    QTest::addColumn<QString>("result"); // the value of --data, or what is said
    QTest::newRow("a value after it") << QStringList{"--data", "a b/S.Dat"} << -1 << "a b/S.Dat";
    QTest::newRow("a value after =") << QStringList{"--data=x.Dat", "file.csv"} << -1 << "x.Dat";
    QTest::newRow("among Qt's options") << QStringList{"-style", "fusion", "--data", "x"} << -1 << "x";
    QTest::newRow("not given") << QStringList{"file.csv"} << -1 << "";
    QTest::newRow("without its value")
        << QStringList{"--data"} << UsageError << "--data needs a value (PATH)";
    QTest::newRow("an empty value") << QStringList{"--data="} << UsageError << "not an empty one";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "[--data PATH] [FILE]";
}

void RuntimeTest::commandLineTakesTheProgramsOwnOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    // The last member lists the program's own options, each with its name, the word for its value
    // and its help. The first two reappear in the usage line as [--data PATH] and in the error for
    // a missing value.
    ProgramUsage usage{
        QStringLiteral("shelvex-import"),
        QStringLiteral("Shelvex 5.2.121"),
        QStringLiteral("Imports books."),
        QStringLiteral("FILE"),
        QStringLiteral("The file."),
        {{QStringLiteral("--data"), QStringLiteral("PATH"), QStringLiteral("The data file.")}}};
    const CommandLine line = readCommandLine(arguments, usage);
    QCOMPARE(line.exitCode.value_or(-1), exitCode);
    if (exitCode < 0)
        QCOMPARE(line.values.value(QStringLiteral("--data")), result);
    else
        QVERIFY2(line.output.contains(result), qPrintable(line.output));
}

// An empty text for a stream means that it must stay silent, not that it goes unchecked. Answers
// to --help and --version belong on standard output with exit code 0, complaints on standard error
// with UsageError.
void RuntimeTest::programsAnswerTheCommandLineWithoutADisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString shelvex = QStringLiteral(SHELVEX_PROGRAM), catalog = QStringLiteral(CATALOG_PROGRAM);
    QTest::newRow("shelvex --help") << shelvex << QStringList{"--help"} << 0
                                    << "Usage: shelvex [--help | --version] [FOLDER]" << QString();
    QTest::newRow("shelvex --version") << shelvex << QStringList{"--version"} << 0 << "Shelvex 5.2.121\n"
                                       << QString();
    QTest::newRow("shelvex --bogus") << shelvex << QStringList{"--bogus"} << UsageError << QString()
                                     << "shelvex: unknown option --bogus\n";
    QTest::newRow("catalog -h") << catalog << QStringList{"-h"} << 0
                                << "Usage: catalog [--help | --version]\n"
                                << QString();
    QTest::newRow("catalog -v") << catalog << QStringList{"-v"} << 0 << "Catalog 97.12.4\n" << QString();
    QTest::newRow("catalog with an argument") << catalog << QStringList{"page"} << UsageError << QString()
                                              << "catalog: takes no arguments, not \"page\"";
}

// Over ssh or in a script there is no display; Qt would abort at its start (exit 134), so the
// programs answer these before it starts.
void RuntimeTest::programsAnswerTheCommandLineWithoutADisplay()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // QT_QPA_PLATFORM goes as well as the two displays: set to offscreen, say, it would let Qt
    // start without a display and hide a program that answers too late.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.start(program, arguments);
    // A program that opened its window instead of answering would run on and fail here. One that
    // Qt aborted would end too, but by a signal, which the next check tells apart from a normal
    // exit.
    QVERIFY(copy.waitForFinished(20000));
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    const QString said = QString::fromLocal8Bit(copy.readAllStandardOutput());
    const QString warned = QString::fromLocal8Bit(copy.readAllStandardError());
    QCOMPARE(copy.exitCode(), exitCode);
    QVERIFY2(out.isEmpty() ? said.isEmpty() : said.contains(out), qPrintable(said));
    QVERIFY2(err.isEmpty() ? warned.isEmpty() : warned.contains(err), qPrintable(warned));
}

// Both spellings of an option must give the same result, and a word after -- must not be taken for
// one. Unlike the rows above, these look at the values that are noted on the way, not at what is
// left over.
void RuntimeTest::commandLineTellsWhereTheWindowsOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::newRow("neither") << QStringList{"books"} << QString() << QString();
    QTest::newRow("values after the options")
        << QStringList{"-platform", "offscreen", "-display", ":3"} << "offscreen"
        << ":3";
    QTest::newRow("values after '='") << QStringList{"--platform=vnc", "--display=:4", "books"} << "vnc"
                                      << ":4";
    QTest::newRow("a folder named like the option, after --")
        << QStringList{"--", "-platform"} << QString() << QString();
}

// The display check reads Qt's options as Qt does.
void RuntimeTest::commandLineTellsWhereTheWindowsOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    const ProgramUsage usage{QStringLiteral("shelvex"), QStringLiteral("Shelvex 5.2.121"),
                             QStringLiteral("Keeps books."), QStringLiteral("FOLDER"),
                             QStringLiteral("The collection's folder.")};
    const CommandLine line = readCommandLine(arguments, usage);
    // None of these rows may end the program: the platform and display are wanted for the check
    // made before the windows open.
    QVERIFY(!line.exitCode);
    QCOMPARE(line.program, QStringLiteral("shelvex"));
    QCOMPARE(line.platform, platform);
    QCOMPARE(line.display, display);
}

// The platform decides which displays count: xcb asks for X, wayland for Wayland, and no platform
// accepts either. A list such as "wayland;xcb" is met by one of its members, and what follows a
// colon is an option of the platform. fromOption changes the wording alone, from DISPLAY to
// -display.
void RuntimeTest::missingDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("x11");
    QTest::addColumn<bool>("fromOption");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("answering"); // the displays that answer: "x11", "wayland"
    QTest::addColumn<QString>("missing");   // why there is none; empty: the program goes on
    const QString none;
    QTest::newRow("no display at all")
        << none << none << false << none << none << "DISPLAY and WAYLAND_DISPLAY are not set";
    QTest::newRow("an X display that answers") << none << ":0" << false << none << "x11" << none;
    QTest::newRow("one that does not") << none << ":7" << false << none << none
                                       << "DISPLAY \":7\" does not answer, WAYLAND_DISPLAY is not set";
    QTest::newRow("neither of two") << none << ":7" << false << "wayland-1" << none
                                    << "DISPLAY \":7\" and WAYLAND_DISPLAY \"wayland-1\" do not answer";
    QTest::newRow("a Wayland display, Qt's default platform") << none << none << false << "wayland-1"
                                                              << "wayland" << none;
    QTest::newRow("-display names the X display")
        << none << ":5" << true << none << none
        << "-display \":5\" does not answer, WAYLAND_DISPLAY is not set";
    QTest::newRow("xcb asked for, only Wayland there") << "xcb" << none << false << "wayland-1"
                                                       << "wayland"
                                                       << "DISPLAY is not set";
    QTest::newRow("wayland asked for, only X there") << "wayland"
                                                     << ":0" << false << none << "x11"
                                                     << "WAYLAND_DISPLAY is not set";
    QTest::newRow("xcb with its options") << "xcb:nograb"
                                          << ":0" << false << none << "x11" << none;
    QTest::newRow("a list, one of them there") << "wayland;xcb"
                                               << ":0" << false << none << "x11" << none;
    QTest::newRow("offscreen needs none") << "offscreen" << none << false << none << none << none;
    QTest::newRow("offscreen with its options")
        << "offscreen:fontengine=freetype" << none << false << none << none << none;
    QTest::newRow("vnc needs none") << "vnc" << none << false << none << none << none;
    QTest::newRow("a list with one that needs none")
        << "xcb;minimal" << none << false << none << none << none;
}

void RuntimeTest::missingDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, x11);
    QFETCH(bool, fromOption);
    QFETCH(QString, wayland);
    QFETCH(QString, answering);
    QFETCH(QString, missing);
    // Everything the decision depends on is passed in, the runtime folder too, so no row looks at
    // the machine the tests run on.
    const DisplaySetting setting{platform, x11, fromOption, wayland, QStringLiteral("/run/user/1000")};
    QStringList asked;
    // Stands in for real connections: one function for X names, one for Wayland sockets, each
    // answering as the row says and noting what it was asked. A Wayland name is asked for as a
    // full path, so "wayland-1" becomes "/run/user/1000/wayland-1", while an X name is passed on
    // as it was set.
    const DisplayProbe probe{[&](const QString &name) {
                                 asked << name;
                                 return answering == QLatin1String("x11");
                             },
                             [&](const QString &socket) {
                                 asked << socket;
                                 return answering == QLatin1String("wayland");
                             }};
    QCOMPARE(rt::missingDisplay(setting, probe).value_or(QString()), missing);
    // What is asked is the display set, or libwayland's default socket in the runtime folder.
    for (const QString &name : asked)
        QVERIFY2(name == x11 ||
                     name == QStringLiteral("/run/user/1000/") + (wayland.isEmpty() ? "wayland-0" : wayland),
                 qPrintable(name));
}

void RuntimeTest::programsWithoutADisplaySaySoAndEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("display"); // DISPLAY, or none
    QTest::addColumn<QString>("said");
    const QString shelvex = QStringLiteral(SHELVEX_PROGRAM), catalog = QStringLiteral(CATALOG_PROGRAM);
    // The common end of the message, starting with the bracket that closes the reason. The message
    // names the program as it is typed, in lower case.
    const QString end = QStringLiteral("); start it on a desktop, or under xvfb-run\n");
    QTest::newRow("shelvex, no display set")
        << shelvex << QString()
        << "shelvex: no display to show its window on (DISPLAY and WAYLAND_DISPLAY are not set" + end;
    QTest::newRow("shelvex, a display that does not answer")
        << shelvex << ":9876"
        << "shelvex: no display to show its window on (DISPLAY \":9876\" does not answer, WAYLAND_DISPLAY is "
           "not "
           "set" +
               end;
    QTest::newRow("catalog, no display set")
        << catalog << QString()
        << "catalog: no display to show its window on (DISPLAY and WAYLAND_DISPLAY are not set" + end;
    QTest::newRow("catalog, a display that does not answer")
        << catalog << ":9876"
        << "catalog: no display to show its window on (DISPLAY \":9876\" does not answer, WAYLAND_DISPLAY is "
           "not "
           "set" +
               end;
    // The desktop windows beside Shelvex, started from a terminal on a server as readily.
    for (const auto &[program, name] : {std::pair{QStringLiteral(IMPORT_PROGRAM), "shelvex-import"},
                                        std::pair{QStringLiteral(HISTORY_PROGRAM), "shelvex-history"}})
        QTest::newRow(qPrintable(QStringLiteral("%1, no display set").arg(QLatin1String(name))))
            << program << QString()
            << QLatin1String(name) +
                   QStringLiteral(
                       ": no display to show its window on (DISPLAY and WAYLAND_DISPLAY are not set") +
                   end;
}

// Started on a server, over ssh or from a script with no display, a program says so in one
// line and ends with exit code 1, touching nothing (Qt aborted, exit 134 with a core dump).
void RuntimeTest::programsWithoutADisplaySaySoAndEnd()
{
    QFETCH(QString, program);
    QFETCH(QString, display);
    QFETCH(QString, said);
    // The rows count on display :9876 not answering. A local X server for it would have its socket
    // at this path, and then the failure would lie with the machine, not the program.
    QVERIFY2(!QFile::exists(QStringLiteral("/tmp/.X11-unix/X9876")), "an X server runs on :9876");
    QTemporaryDir work;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(work.path());
    copy.start(program, {});
    QVERIFY(copy.waitForFinished(20000));
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.exitCode(), 1);
    // Compared whole, not searched: an extra warning from Qt before or after the line would fail
    // the test.
    QCOMPARE(QString::fromLocal8Bit(copy.readAllStandardError()), said);
    QCOMPARE(copy.readAllStandardOutput(), QByteArray());
    // The program ran with this empty folder as its working folder, so a file or folder created
    // there before the display was found missing would show up.
    QCOMPARE(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void RuntimeTest::scriptAnswersAnExpectedBox()
{
    // While this object lives, boxes are answered from its list and do not wait for a user. The
    // numbers are sums: 36 is 32 for the question icon and 4 for Yes and No, and 292 adds 256,
    // which preselects the second button.
    ModalScript script;
    script.expectBox(QStringLiteral("Confirm"),
                     QStringLiteral("Are you sure you want\r\nto delete this item?"), 292, vbYes);
    script.expectBox(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to quit?"), 36, vbNo);
    QCOMPARE(MsgBox(QStringLiteral("Are you sure you want\r\nto delete this item?"), 292,
                    QStringLiteral("Confirm")),
             int(vbYes));
    QCOMPARE(MsgBox(QStringLiteral("Are you sure you want to quit?"), 36, QStringLiteral("Confirm")),
             int(vbNo));
    VERIFY_SCRIPT(script);
}

void RuntimeTest::scriptRecordsUnexpectedAndMismatchedBoxes()
{
    // The failures are provoked on purpose, so this test reads the list itself and leaves out the
    // macro that demands an empty one. The answer given is the harmless button the box has: No for
    // a question, OK for a mere message.
    ModalScript script;
    // Nothing expected: the box fails the test and answers No, never Yes.
    QCOMPARE(MsgBox(QStringLiteral("Are you sure you want to quit?"), 36, QStringLiteral("Confirm")),
             int(vbNo));
    QCOMPARE(MsgBox(QStringLiteral("Done"), 64, QString()), int(vbOK));
    // A different text than expected is a failure too, even with the right title.
    script.expectBox(QStringLiteral("Confirm"), QStringLiteral("Quit?"), 36, vbYes);
    QCOMPARE(MsgBox(QStringLiteral("Are you sure you want to quit?"), 36, QStringLiteral("Confirm")),
             int(vbNo));
    // And an expectation never met is reported.
    script.expectBoxMatching(QString(), QRegularExpression(QStringLiteral("^Printed to ")), 64, vbOK);
    // Asked for after all the boxes, because an expectation still open counts as a failure. In
    // order they are the unexpected question, the unexpected "Done", the wrong text and the box
    // that was not shown.
    const QStringList failures = script.failures();
    QCOMPARE(failures.size(), 4);
    QVERIFY(failures[0].startsWith(QStringLiteral("unexpected box \"Confirm\"")));
    QVERIFY(failures[2].contains(QStringLiteral("\"Quit?\"")));
    QVERIFY(failures[3].contains(QStringLiteral("never shown")));
}

void RuntimeTest::boxShowsTheNormalPointerDuringTheHourglass()
{
    ModalScript script;
    script.expectBox(QStringLiteral("Shelvex"), QStringLiteral("Printed."), 64, vbOK);
    script.expectBox(QStringLiteral("Shelvex"), QStringLiteral("Done."), 64, vbOK);
    {
        // The guard sets the waiting pointer and takes it back at the closing brace. The box in
        // between must change the pointer for itself alone, so it is checked in three places:
        // during the box, after it and after the guard.
        HourglassGuard hourglass;
        MsgBox(QStringLiteral("Printed."), 64, QStringLiteral("Shelvex"));
        // The work goes on under the hourglass once the box is answered.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(!QApplication::overrideCursor());
    MsgBox(QStringLiteral("Done."), 64, QStringLiteral("Shelvex"));
    QVERIFY(!QApplication::overrideCursor());
    VERIFY_SCRIPT(script);
    // The script noted the pointer as each box was up, which cannot be seen from out here, where
    // MsgBox has already returned. The second box had no hourglass to set aside and must show the
    // same arrow.
    QCOMPARE(script.boxPointers(), (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
}

void RuntimeTest::scriptRunsAnExpectedDialogInsideItsModalLoop()
{
    ModalScript script;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmFind"));
    bool sawItModal = false;
    // The dialog is known by its object name. The function runs while execModal below is still
    // waiting, so it can use this test's locals by reference.
    script.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        sawItModal = d.isVisible() && QApplication::activeModalWidget() == &d;
        // A box from inside the dialog goes through the same script.
        MsgBox(QStringLiteral("Sorry-- no matches!"), 64, QString());
        d.hide(); // hiding ends the modal showing
    });
    // Expected after the dialog because it opens from inside it, yet it has to be listed before
    // execModal, which returns when both are over.
    script.expectBox(QString(), QStringLiteral("Sorry-- no matches!"), 64, vbOK);
    QCOMPARE(execModal(dialog), int(QDialog::Rejected));
    QVERIFY(sawItModal);
    QVERIFY(!dialog.isVisible());
    VERIFY_SCRIPT(script);
}

void RuntimeTest::scriptClosesUnexpectedOrAbandonedDialogs()
{
    ModalScript script;
    QDialog unexpected;
    unexpected.setObjectName(QStringLiteral("frmManual"));
    QCOMPARE(execModal(unexpected), int(QDialog::Rejected));
    QVERIFY(!unexpected.isVisible());

    QDialog abandoned;
    abandoned.setObjectName(QStringLiteral("frmPrintLabel"));
    // A function that does nothing leaves the dialog open, and execModal would wait for ever. The
    // script has to close the dialog itself and record that it did so.
    script.expectDialog(QStringLiteral("frmPrintLabel"), [](QDialog &) {});
    QCOMPARE(execModal(abandoned), int(QDialog::Rejected));
    QVERIFY(!abandoned.isVisible());

    const QStringList failures = script.failures();
    QCOMPARE(failures.size(), 2);
    QVERIFY(failures[0].contains(QStringLiteral("unexpected dialog frmManual")));
    QVERIFY(failures[1].contains(QStringLiteral("left open")));
}

void RuntimeTest::realBoxEnterAnswersThePreselectedButton_data()
{
    // In 36 and 292 the part for the buttons is 4, Yes and No; the 256 in 292 moves the
    // preselection to No. In 64 and 16 that part is 0, which gives a single OK.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    QTest::newRow("36 Yes preselected") << 36 << int(vbYes);
    QTest::newRow("292 No preselected") << 292 << int(vbNo);
    QTest::newRow("64 OK") << 64 << int(vbOK);
    QTest::newRow("16 OK") << 16 << int(vbOK);
}

void RuntimeTest::realBoxEnterAnswersThePreselectedButton()
{
    QFETCH(int, buttons);
    QFETCH(int, expected);
    QString seenTitle, seenText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // No ModalScript exists here, so a real QMessageBox opens and the timer finds it. Return goes
    // to the box and not to a button, which shows that the preselected button answers it.
    whenModal([&](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        // Some other modal widget is closed, so that the test fails on its comparisons and does
        // not hang.
        if (!box) {
            m->close();
            return;
        }
        seenTitle = box->windowTitle();
        seenText = box->text();
        icon = box->icon();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(MsgBox(QStringLiteral("first line\r\nsecond line"), buttons, QStringLiteral("Confirm")),
             expected);
    QCOMPARE(seenTitle, QStringLiteral("Confirm"));
    QCOMPARE(seenText, QStringLiteral("first line\nsecond line"));
    // The mask 0x70 cuts out the icon's part of the sum: 292 is 0x124, which leaves 0x20 or 32,
    // the question mark, while 64 leaves 64 and falls through to the information icon.
    const QMessageBox::Icon expectedIcon = (buttons & 0x70) == 16   ? QMessageBox::Critical
                                           : (buttons & 0x70) == 32 ? QMessageBox::Question
                                                                    : QMessageBox::Information;
    QCOMPARE(icon, expectedIcon);
}

void RuntimeTest::realBoxTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("untitled") << QString() << QStringLiteral(" ");
    QTest::newRow("titled") << QStringLiteral("Search Results") << QStringLiteral("Search Results");
}

// A box without a title shows a blank title bar, not the program's name (which Qt on X11 puts in
// place of an empty title), while the scripting point sees the title the program gave.
void RuntimeTest::realBoxTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    // The program's name is set so that there is something Qt could put in the title's place, and
    // is restored before the checks, so a failing one does not pass it on to other tests.
    const QString savedName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Shelvex")); // as the program names itself
    QString widgetTitle, windowTitle;
    whenModal([&](QWidget *m) {
        // The widget and its native window are read separately, because a name put in by Qt could
        // show in the window while the widget's own title stays as it was set.
        widgetTitle = m->windowTitle();
        windowTitle = m->windowHandle() ? m->windowHandle()->title() : QStringLiteral("<no window>");
        QTest::keyClick(m, Qt::Key_Return);
    });
    MsgBox(QStringLiteral("The database is now empty!"), vbInformation, title);
    QCoreApplication::setApplicationName(savedName);
    QCOMPARE(widgetTitle, shown);
    QCOMPARE(windowTitle, shown);

    // Made after the real box has closed; had it existed earlier, it would have answered that box
    // in place of the key press. An untitled box is expected here with its empty title, not with
    // the blank shown on screen.
    ModalScript script;
    script.expectBox(title, QStringLiteral("The database is now empty!"), vbInformation, vbOK);
    MsgBox(QStringLiteral("The database is now empty!"), vbInformation, title);
    VERIFY_SCRIPT(script);
}

void RuntimeTest::boxStraightAfterAnotherGivesTheFocusBackToo()
{
    // A question answered and a message at once (a search that finds nothing, the last book
    // deleted): the window asked for the focus back when the first box closed, but it is not
    // active yet when the second opens. Without a window manager its keys went nowhere.
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QList<QWidget *> owners;
    // Notes the box's parent before answering, as the box may be gone once the key is pressed.
    const auto answer = [&](QWidget *m) {
        owners << m->parentWidget();
        QTest::keyClick(m, Qt::Key_Return);
    };
    whenModal(answer);
    QCOMPARE(MsgBox(QStringLiteral("Are you sure?"), vbQuestion + vbYesNo, QStringLiteral("Confirm")), vbYes);
    // Armed again, because the first call ended with the first box. No events are waited for
    // between the boxes, so the second one opens before the window has been made active again,
    // which is the case under test.
    whenModal(answer);
    MsgBox(QStringLiteral("Done."), vbInformation, QStringLiteral("Shelvex"));
    QCOMPARE(owners, (QList<QWidget *>{&window, &window})); // each box centred on the window
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void RuntimeTest::viewTableAppliesRowsInOrderToNamedControls()
{
    QWidget window;
    auto *quit = new CommandButton(QStringLiteral("cmdQuit"), QStringLiteral("&Quit"), &window);
    auto *frame = new Frame(QStringLiteral("Frame3"), &window);
    auto *label = new QLabel(QStringLiteral("untouched"), frame);
    label->setObjectName(QStringLiteral("lblTextField(1)"));
    QList<RecordingBox *> fields;
    for (int i = 1; i <= 3; ++i)
        fields << new RecordingBox(QStringLiteral("txtField(%1)").arg(i), frame);
    auto *lookalike = new RecordingBox(QStringLiteral("txtFieldX"), frame);
    fields[1]->setText(QStringLiteral("old"));
    // The window is shown before the table is applied: a child of a hidden window counts as not
    // visible, and the check on the Quit button would pass whatever the table did.
    window.show();

    // A name without an index stands for the whole array: "txtField" reaches txtField(1) to
    // txtField(3) but not txtFieldX, which just begins the same way. The last row names no control
    // here, and its name must come back without keeping the other rows from being applied.
    const ViewTable table = {
        {QStringLiteral("cmdQuit"), Set().visible(false).cancel(true)},
        {QStringLiteral("Frame3"), Set().foreColor(0x00FFFF).caption(QStringLiteral(" New Item Entry "))},
        {QStringLiteral("txtField"), Set().locked(false).tabStop(true).text(QString())},
        {QStringLiteral("cmdNoSuchButton"), Set().visible(true)},
    };
    const QStringList unmatched = applyView(&window, table);

    QCOMPARE(unmatched, QStringList{QStringLiteral("cmdNoSuchButton")});
    QVERIFY(!quit->isVisible());
    QVERIFY(quit->isCancel());
    QCOMPARE(frame->title(), QStringLiteral(" New Item Entry "));
    QCOMPARE(label->text(), QStringLiteral("untouched"));
    // The frame's new colour must stay on its own title. Qt widgets take over their parent's
    // palette, so a colour set on the frame in the plain way would reach this label too.
    QCOMPARE(label->palette().color(QPalette::WindowText), window.palette().color(QPalette::WindowText));
    // The log must hold the properties in the order in which the row's calls were chained, and
    // nothing besides. Text comes last with an empty value, so its entry ends at the equals sign.
    const QStringList inOrder = {QStringLiteral("%1=false").arg(int(Prop::Locked)),
                                 QStringLiteral("%1=true").arg(int(Prop::TabStop)),
                                 QStringLiteral("%1=").arg(int(Prop::Text))};
    for (RecordingBox *f : fields) {
        QCOMPARE(f->log, inOrder);
        QCOMPARE(f->text(), QString());
        QVERIFY(!f->isReadOnly());
    }
    QVERIFY(lookalike->log.isEmpty());
}

void RuntimeTest::viewTableTabIndexMovesOneControl()
{
    QWidget window;
    QList<QLineEdit *> boxes;
    for (const char *name : {"a", "b", "c", "d"}) {
        auto *e = new QLineEdit(&window);
        e->setObjectName(QLatin1String(name));
        boxes << e;
    }
    window.show();
    // Moving c to place 0 pushes the others back one and keeps their order: a, b, c, d becomes c,
    // a, b, d.
    QCOMPARE(applyView(&window, {{QStringLiteral("c"), Set().tabIndex(0)}}), QStringList());
    QStringList names;
    for (QWidget *w : testenv::tabOrder(&window))
        names << w->objectName();
    QCOMPARE(names, (QStringList{"c", "a", "b", "d"}));

    // Out of the tab order, but TabIndex still counts it, so "a" lands second.
    QCOMPARE(applyView(&window, {{QStringLiteral("b"), Set().tabStop(false)},
                                 {QStringLiteral("a"), Set().tabIndex(2)}}),
             QStringList());
    // Starting from c, a, b, d, taking a out and putting it at place 2 gives c, b, a, d; with b
    // passed over, Tab goes c, a, d. Had b not been counted, a would have come after d.
    names.clear();
    for (QWidget *w : testenv::tabOrder(&window))
        names << w->objectName();
    QCOMPARE(names, (QStringList{"c", "a", "d"}));
}

namespace {
// A form that records what its unload hook was told, and cancels when asked to.
class RecordingForm : public rt::Form
{
public:
    std::vector<int> modes;
    int cancelWith = 0;

protected:
    // Called when the form is about to unload. Cancel is a reference, and a value other than 0
    // left in it keeps the form open. Each asking adds an entry to modes, so the tests can tell
    // one request from several.
    void Form_QueryUnload(int &Cancel, int UnloadMode) override
    {
        modes.push_back(UnloadMode);
        Cancel = cancelWith;
    }
};
} // namespace

void RuntimeTest::formUnloadIsToldItsModeAndMayBeCancelled_data()
{
    QTest::addColumn<bool>("byCode");
    QTest::addColumn<int>("cancel");
    QTest::addColumn<int>("mode");
    QTest::newRow("the user closes it") << false << 0 << int(rt::vbFormControlMenu);
    QTest::newRow("code unloads it") << true << 0 << int(rt::vbFormCode);
    QTest::newRow("the user closes it, cancelled") << false << 1 << int(rt::vbFormControlMenu);
    // Cancels with -1 where the row above uses 1: what counts is that the value is not 0, not
    // which one it is.
    QTest::newRow("code unloads it, cancelled") << true << -1 << int(rt::vbFormCode);
}

void RuntimeTest::formUnloadIsToldItsModeAndMayBeCancelled()
{
    QFETCH(bool, byCode);
    QFETCH(int, cancel);
    QFETCH(int, mode);
    RecordingForm form;
    form.cancelWith = cancel;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form)); // shown means activated, with no window manager
    // Both ways return whether the form has really closed, and a cancelled one must return false
    // and stay visible.
    const bool closed = byCode ? form.unloadByCode() : form.close();
    QCOMPARE(form.modes, std::vector<int>{mode});
    QCOMPARE(closed, cancel == 0);
    QCOMPARE(form.isVisible(), cancel != 0);
    // A form kept open and closed later by the user is told it is the user's close.
    if (cancel) {
        // Matters most after a cancelled unload by code: the mode noted for that attempt must not
        // stick and be reported for the user's later close.
        form.cancelWith = 0;
        QVERIFY(form.close());
        QCOMPARE(form.modes.back(), int(rt::vbFormControlMenu));
    }
}

void RuntimeTest::unloadOtherWindowsLeavesMenusAndTheCaller()
{
    // The third form is not shown at all, yet it has to be unloaded as well, so the forms must be
    // found by their existence and not by their visibility.
    RecordingForm caller, other, hidden;
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    caller.show();
    other.show();
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    rt::Form::unloadOtherWindows(&caller);
    QVERIFY(caller.isVisible());
    QVERIFY(caller.modes.empty());
    QVERIFY(!other.isVisible());
    // Exactly one entry: the form was asked once, and with the mode of a user's close, although it
    // was code that unloaded it.
    QCOMPARE(other.modes, std::vector<int>{rt::vbFormControlMenu});
    QCOMPARE(hidden.modes, std::vector<int>{rt::vbFormControlMenu}); // a loaded form, though hidden
    QVERIFY(menu.isVisible());
    menu.close();
}

void RuntimeTest::pressRunsTheHandlerOfAHiddenDisabledButton()
{
    QWidget window;
    CommandButton button(QStringLiteral("cmdSeeAllItems"), QStringLiteral("See &All Items"), &window);
    int clicks = 0;
    button.setClick([&] { ++clicks; });
    window.show();
    // Qt itself drops the mouse click on a disabled button. press() must run the handler without
    // that check, and with the button hidden too; the count goes 0, 1, 2 as the click is refused,
    // the code presses and the user clicks again.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 0); // a user cannot click a disabled button
    button.hide();
    button.press();
    QCOMPARE(clicks, 1); // but code can press it
    button.setEnabled(true);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
}

void RuntimeTest::escapePressesTheVisibleCancelButton()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *quit = new CommandButton(QStringLiteral("cmdQuit"), QStringLiteral("&Quit (Esc)"), &window);
    quit->move(0, 40);
    quit->setCancel(true);
    int quits = 0, f1 = 0;
    quit->setClick([&] { ++quits; });
    // Made with the window as parent, which deletes it. Returning true ends the handling of the
    // key; false for everything but F1 lets Escape go on to the Cancel button.
    new FormKeys(&window, [&](int key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_F1)
            return false;
        ++f1;
        return true;
    });
    window.show();
    // Keys go to the focused control of the active window, so the window has to be up and active
    // before the edit box is given the focus.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    // The key is sent to the edit box, not to the window, to show that the form's keys are seen
    // first wherever the focus is; Shift does not keep F1 from being recognised.
    QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
    QCOMPARE(f1, 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(quits, 1);
    // A hidden Cancel button must not answer Escape, so the count stays at 1. This differs from
    // press(), which works on a hidden button.
    quit->hide();
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(quits, 1);
}

void RuntimeTest::unitsAndColours()
{
    // There are 15 twips to a pixel: 9600 / 15 is 640 and 105 / 15 is 7. In the rectangle all four
    // numbers are divided alike, position and size.
    QCOMPARE(twips(9600), 640);
    QCOMPARE(twips(105), 7);
    QCOMPARE(twipsRect(105, 630, 9150, 2115), QRect(7, 42, 610, 141));
    QCOMPARE(bgr(0x0000FF), QColor(Qt::red));
    QCOMPARE(bgr(0xFF0000), QColor(Qt::blue));
    // The lowest byte is red and the highest blue, the reverse of the usual web order: 0x80FFFF
    // has blue 0x80, green 0xFF and red 0xFF, a pale yellow.
    QCOMPARE(bgr(0x80FFFF), QColor(255, 255, 128));
    // QFontInfo tells which font is really used, not which was asked for, so these checks also
    // need the replacement fonts to be installed on the machine.
    QCOMPARE(QFontInfo(oldFont(QStringLiteral("Fixedsys"), 9)).fixedPitch(), true);
    QCOMPARE(QFontInfo(oldFont(QStringLiteral("MS Sans Serif"), 8.25, true)).family(),
             QStringLiteral("Liberation Sans"));
}

void RuntimeTest::terminalTextEscapesControls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain, accents and CJK kept")
        << QStringLiteral("Caf\u00e9 \u65e5\u672c ~") << QStringLiteral("Caf\u00e9 \u65e5\u672c ~");
    // Controls with a letter of their own get the short form: escape becomes \e and carriage
    // return \r. Printed raw, this text would wipe the line and write over it.
    QTest::newRow("a line rewritten") << QStringLiteral("a\x1b[2K\rb") << QStringLiteral("a\\e[2K\\rb");
    // The length is given because the text ends in a NUL, at which a plain C string would stop.
    // Bell and NUL are shown with two hexadecimal digits.
    QTest::newRow("tab, line feed, bell, NUL")
        << QString::fromLatin1("\t\n\x07\0", 4) << QStringLiteral("\\t\\n\\x07\\x00");
    // Two hexadecimal digits do for DEL, while the control above it, U+009B, is written with four.
    // The digits are capitals in both.
    QTest::newRow("DEL and C1 CSI") << QStringLiteral("\x7f\u009b") << QStringLiteral("\\x7F\\u009B");
    QTest::newRow("empty") << QString() << QString();
}

// Text shown on a terminal keeps every character but the controls, each written as an escape.
void RuntimeTest::terminalTextEscapesControls()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(rt::terminalText(text), shown);
}

// The class above uses Q_OBJECT inside a source file, not a header, so the code that moc generates
// for it has to be included here, after the class is complete.
RT_TEST_MAIN(RuntimeTest)
#include "tst_runtime.moc"
