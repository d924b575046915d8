#pragma once

// shelvex-tool as a user runs it, for the tool's tests: the real program in the current
// folder, its exit code and what it says.

#include "BookRecord.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace toolrun {

struct Run
{
    int code = -1;
    QString out;
    QString err;
    QProcess::ExitStatus status = QProcess::NormalExit;
};

inline Run runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QDir::currentPath());
    p.start(program, arguments);
    p.waitForFinished(60000);
    return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
               QString::fromUtf8(p.readAllStandardError()), p.exitStatus()};
}

inline Run runTool(const QStringList &arguments)
{
    return runProgram(QStringLiteral(TOOL_PATH), arguments);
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
