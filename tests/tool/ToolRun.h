#pragma once

// shelvex-tool as a user runs it, for the tool's tests: the real program in the current
// folder, its exit code and what it says.

#include "collection/store/BookRecord.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

namespace toolrun {

struct Run
{
    int code = -1;
    QString out;
    QString err;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString report; // what an import's --report wrote, where it was asked for
};

// `addressSpace` (bytes; 0: none): the program's RLIMIT_AS, so that a run that would take more
// memory fails at the bound instead of taking the machine's.
inline Run runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                      qint64 addressSpace = 0)
{
    QProcess p;
#if defined(__SANITIZE_ADDRESS__)
    addressSpace = 0; // the sanitizer maps terabytes of shadow as it goes
#endif
    if (addressSpace > 0)
        p.setChildProcessModifier([addressSpace] {
            const struct rlimit bound = {rlim_t(addressSpace), rlim_t(addressSpace)};
            ::setrlimit(RLIMIT_AS, &bound);
        });
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QDir::currentPath());
    p.start(program, arguments);
    p.waitForFinished(60000);
    return Run{p.exitCode(),
               QString::fromUtf8(p.readAllStandardOutput()),
               QString::fromUtf8(p.readAllStandardError()),
               p.exitStatus(),
               {}};
}

inline Run runTool(const QStringList &arguments, qint64 addressSpace = 0)
{
    return runProgram(QStringLiteral(TOOL_PATH), arguments, QProcessEnvironment::systemEnvironment(),
                      addressSpace);
}

// An import run with --report before its FILE (the last argument): every item in full.
inline Run runReported(QStringList arguments)
{
    const QString name = QStringLiteral("report.txt");
    arguments.insert(arguments.size() - 1, QStringLiteral("--report"));
    arguments.insert(arguments.size() - 1, name);
    Run r = runTool(arguments);
    QFile file(name);
    if (file.open(QIODevice::ReadOnly))
        r.report = QString::fromUtf8(file.readAll());
    file.remove();
    return r;
}

inline QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list)
        out << QString::fromUtf8(a);
    return out;
}

// A record of the fields given, in record order, the rest empty.
inline shelvex::BookRecord make(const QStringList &fields)
{
    shelvex::BookRecord r;
    for (int i = 0; i < fields.size(); ++i)
        r.setField(i, fields[i]);
    return r;
}

} // namespace toolrun
