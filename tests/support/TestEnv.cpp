/*
 * Gives a test process its own folders and environment, and supplies helpers that press keys,
 * handle files, run tools and run work in a limited child process. The folder made at the start is
 * kept in one file-wide string: the directory helper builds on it and the clean-up removes it. The
 * print and config folders are passed on through environment variables, so their getters give
 * useful paths only after the process has been prepared.
 */
#include "tests/support/TestEnv.h"

#include "runtime/Controls.h"
#include "runtime/Units.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

namespace {
QString g_root;

QString makeDir(const QString &name, mode_t mode = 0755)
{
    // The mode is set by a separate chmod because mkpath creates folders under the process's
    // umask, which could leave other permission bits.
    const QString path = g_root + QLatin1Char('/') + name;
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}
} // namespace

// The window must be shown and active, or no control takes the focus and the result is an empty
// list with `buttons` at 0. The count lets a caller tell that from a run in which buttons were
// really tried. Handlers that were set before the call are not put back.
QStringList enterOnEveryControl(QWidget *window, const QString &others, int &buttons)
{
    QStringList pressed, failures;
    for (rt::CommandButton *b : window->findChildren<rt::CommandButton *>()) {
        const QString name = b->objectName();
        b->setClick([&pressed, name] { pressed << name; });
    }
    buttons = 0;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (control->window() != window || !control->isVisible() || !control->isEnabled() ||
            !(control->focusPolicy() & Qt::TabFocus) || control->focusProxy())
            continue;
        control->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != control)
            continue; // it hands the focus on (the category box in the list views)
        const bool isButton = qobject_cast<QPushButton *>(control) != nullptr;
        buttons += isButton ? 1 : 0;
        const QString expected = isButton ? control->objectName() : others;
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            pressed.clear();
            QTest::keyClick(control, key);
            // Comparing whole lists also catches a button that fires twice: [OK,OK] is not [OK].
            if (pressed != (expected.isEmpty() ? QStringList() : QStringList{expected}))
                failures << QStringLiteral("Enter on %1 pressed [%2], not [%3]")
                                .arg(control->objectName(), pressed.join(u','), expected);
        }
    }
    // The handlers recorded into this function's list: none may outlive it.
    for (rt::CommandButton *b : window->findChildren<rt::CommandButton *>())
        b->setClick({});
    return failures;
}

void prepareProcess(const char *testName)
{
    // mkdtemp replaces the six X characters in this buffer, so it must be writable and stay alive
    // until the name is read back.
    QByteArray tmpl = QDir::tempPath().toLocal8Bit() + "/" + testName + "-XXXXXX";
    char *made = ::mkdtemp(tmpl.data());
    if (!made) {
        perror("mkdtemp");
        std::exit(2);
    }
    g_root = QString::fromLocal8Bit(made);
    // The XDG rules require a runtime folder that only its owner can enter, hence 0700.
    qputenv("XDG_RUNTIME_DIR", makeDir(QStringLiteral("runtime"), 0700).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", makeDir(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", makeDir(QStringLiteral("documents")).toLocal8Bit());
    qputenv("HOME", makeDir(QStringLiteral("home")).toLocal8Bit());
    const QString print = makeDir(QStringLiteral("print"));
    qputenv("SHELVEX_PRINT_DIR", print.toLocal8Bit());
    qputenv("CATALOG_PRINT_DIR", print.toLocal8Bit());
    // A platform chosen by the caller wins; otherwise the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    // Every program start asks for the owner's name when none is stored; tests have one.
    const QString conf = configFolder() + QStringLiteral("/Varrow Software");
    // The settings file must go in after XDG_CONFIG_HOME is set, since configFolder() reads that
    // variable.
    QDir().mkpath(conf);
    QFile f(conf + QStringLiteral("/Shelvex.conf"));
    if (f.open(QIODevice::WriteOnly))
        f.write("[General]\nOwnerName=Test Owner\n");
    const QString work = makeDir(QStringLiteral("work"));
    if (::chdir(QFile::encodeName(work).constData()) != 0)
        perror("chdir");
}

QString complaints(const rt::ModalScript &script)
{
    QStringList lines = script.failures();
    const QStringList shown = script.shown();
    lines << (shown.isEmpty() ? QStringLiteral("no box was shown")
                              : QStringLiteral("boxes shown:\n  ") + shown.join(QStringLiteral("\n  ")));
    return lines.join(QLatin1Char('\n'));
}

void setUpApplication()
{
    rt::setUpLook();
}

void removeProcessFolders()
{
    // QDir takes an empty path as the current folder, so without this check a process that was
    // never prepared would delete its working folder.
    if (g_root.isEmpty())
        return;
    // The working folder lies inside the tree about to be removed, so the process leaves it first.
    QDir::setCurrent(QDir::tempPath());
    QDir(g_root).removeRecursively();
}

QString printFolder()
{
    return qEnvironmentVariable("SHELVEX_PRINT_DIR");
}

QString configFolder()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

WorkDir::WorkDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

WorkDir::~WorkDir()
{
    // This runs before the member m_dir is destroyed, so the process has left the temporary folder
    // when it is deleted.
    QDir::setCurrent(m_previous);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif

int inBoundedChild(qint64 moreBytes, int seconds, const std::function<int()> &work)
{
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0;
        if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
            // The first number in statm is the total program size in pages.
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // With 25,000 pages of 4,096 bytes and 50,000,000 more allowed, the limit is 102,400,000 +
        // 50,000,000 = 152,400,000 bytes. If the size cannot be read or the limit cannot be set,
        // the child exits with 97 and the work is not run. The child leaves by _exit so that the
        // parent's exit handlers do not run a second time in the copy.
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(moreBytes);
        const struct rlimit bound = {limit, limit};
        // The address sanitizer maps terabytes of shadow as it goes: there, only time is bounded
        // (it refuses an allocation of terabytes by itself).
        if (!AddressSanitized && (pages == 0 || ::setrlimit(RLIMIT_AS, &bound) != 0))
            ::_exit(97);
        ::alarm(unsigned(seconds));
        ::_exit(work());
    }
    int status = 0;
    // -1 means that the fork or the wait failed, not that the work returned it.
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    // An exit status carries only the low 8 bits, so a result of 256 would arrive as 0. A child
    // ended by SIGALRM, signal 14 on Linux, gives 142.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    // This is also false when the tool cannot be started, so a missing tool gives an empty string
    // as well.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString &path)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

int pdfPageCount(const QString &path)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(runTool(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace testenv
