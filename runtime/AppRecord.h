#pragma once

#include "runtime/Settings.h" // programSettings, which the programs use with their record

#include <QString>

#include <memory>

class QLockFile;

namespace rt {

// What the old runtime called the application record: the program's name and version
// as the title screen, captions and messages show them.
struct AppRecord
{
    QString Title;
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
    QString FileDescription;
    QString LegalCopyright;

    // "Version w5.2.121æ" as the title screen shows it ("##", "##", "####").
    QString versionLine() const;
    // "97.12.4" as the catalog caption's {rev ...} shows it ("###.", "###.", "###").
    QString revisionTag() const;
};

// A number shown through a "#"-style format: every run of '#' stands for the number's own
// digits (no leading zeros, nothing at all for zero); every other character is literal.
// formatNumber(97, "###.") == "97.", formatNumber(0, "##") == "".
QString formatNumber(long long n, const QString &format);

// One running copy per program and per user. The lock lives in the user's runtime
// folder; a lock left behind by a killed process is taken over at once.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &program);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the program's lock (App.PrevInstance is the opposite).
    bool acquire();
    // The process holding the lock, when another one does; 0 otherwise.
    qint64 holderPid() const;
    QString lockPath() const { return m_path; }

    // The per-user folder for locks: XDG_RUNTIME_DIR when it is usable, else a private
    // folder of our own under the temporary folder (created 0700).
    static QString runtimeFolder();
    // Called by each program's main() before QApplication exists: when XDG_RUNTIME_DIR is
    // unset or unusable, it is pointed at the private folder runtimeFolder() chooses, so that
    // Qt (which looks the runtime folder up while it starts) neither warns on the terminal
    // nor falls back to a folder of its own.
    static void useRuntimeFolderQuietly();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// App.PrevInstance as both programs answer it at their start: takes the lock, or, when
// another copy holds it, says so on standard error, tells the user "<title> is already
// loaded" in a "Terminating..." box and returns false (the caller then ends the program).
bool acquireOrRefuse(SingleInstance &instance, const QString &title, const QString &lineBreak);

} // namespace rt
