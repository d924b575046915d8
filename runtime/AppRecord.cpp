/*
 * Turns version numbers into display text and keeps a program to one running copy per user by
 * means of a QLockFile. The constructor settles the lock's path, acquire() takes the lock, and
 * holderPid() reads the owner from the same path; acquireOrRefuse() joins these into the check
 * made at a start. The folder choice rests on one test, usableRuntimeDir(), shared by
 * runtimeFolder() and useRuntimeFolderQuietly().
 */
#include "runtime/AppRecord.h"

#include "runtime/MsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

QString formatNumber(long long n, const QString &format)
{
    // Zero leaves just the literals: formatNumber(0, "###.") gives ".".
    const QString digits = n == 0 ? QString() : QString::number(n);
    QString out;
    bool inRun = false;
    for (QChar c : format) {
        if (c == u'#') {
            // Digits go in once, at the first '#' of a run, so the run's length neither pads nor
            // cuts: 1234 through "##" is "1234".
            if (!inRun)
                out += digits;
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

QString AppRecord::versionLine() const
{
    return QStringLiteral("Version w") + formatNumber(Major, QStringLiteral("##")) + QLatin1Char('.') +
           formatNumber(Minor, QStringLiteral("##")) + QLatin1Char('.') +
           formatNumber(Revision, QStringLiteral("####")) + QChar(0x00E6);
}

QString AppRecord::revisionTag() const
{
    return formatNumber(Major, QStringLiteral("###.")) + formatNumber(Minor, QStringLiteral("###.")) +
           formatNumber(Revision, QStringLiteral("###"));
}

static bool usableRuntimeDir(const QString &path)
{
    struct stat st
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // The permission bits must be exactly 0700; 0750 or 0755 is refused even for the user's own
    // folder.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

QString SingleInstance::runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (usableRuntimeDir(xdg))
        return xdg;
    // Chosen quietly here rather than by Qt, which warns on every start.
    const QString own = QDir::tempPath() + QStringLiteral("/varrow-runtime-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    // The result of mkdir() is not looked at, since the folder normally exists after the first
    // start; this test decides instead.
    if (usableRuntimeDir(own))
        return own;
    return QDir::homePath();
}

void SingleInstance::useRuntimeFolderQuietly()
{
    if (usableRuntimeDir(qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return;
    // Once the variable is set, later calls of runtimeFolder() return this same folder from their
    // first branch, so lock paths stay the same.
    const QString folder = runtimeFolder();
    if (usableRuntimeDir(folder)) // never a folder Qt would refuse and warn about
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

SingleInstance::SingleInstance(const QString &program)
    : m_path(runtimeFolder() + QLatin1Char('/') + program + QStringLiteral(".lock"))
{
}

// Defined here because unique_ptr needs the complete QLockFile, which the header only declares.
// Destruction releases the lock, so the object must live as long as the program counts as running.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    // Without this test a repeated call would destroy the held QLockFile and let the lock go for a
    // moment.
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(m_path);
    return m_lock->tryLock(0);
}

qint64 SingleInstance::holderPid() const
{
    if (m_lock && m_lock->isLocked())
        return 0;
    // The probe only reads the lock file and never tries to lock it.
    QLockFile probe(m_path);
    qint64 pid = 0;
    QString host, app;
    if (!probe.getLockInfo(&pid, &host, &app))
        return 0;
    return pid;
}

bool acquireOrRefuse(SingleInstance &instance, const QString &title, const QString &lineBreak)
{
    if (instance.acquire())
        return true;
    // Said on the terminal as well, before the box waits: a start from a shell or a script
    // learns at once why this copy ends.
    std::fprintf(stderr, "%s: %s is already loaded and running on your computer (process %lld).\n",
                 qPrintable(title.toLower()), qPrintable(title),
                 static_cast<long long>(instance.holderPid()));
    std::fflush(stderr);
    MsgBox(title + QStringLiteral(" is already loaded") + lineBreak +
               QStringLiteral("and running on your computer!"),
           vbCritical, QStringLiteral("Terminating..."));
    return false;
}

} // namespace rt
