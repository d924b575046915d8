#pragma once

// A power-cut simulator on the store's file-system seam. PowerCutRecorder passes every call on
// to the real disk and records what changes a folder's files: each write, truncate, fsync,
// create, rename, unlink and folder fsync. powerCutStates() then gives every state a power cut
// after any of those calls (and hard links made) could leave: each write not yet made durable by an fsync
// lost, kept, or torn at any subset of its 512-byte sectors (a write that extends a file may also leave the
// new length without its bytes: NULs), and the folder's changes not yet made durable by a folder fsync kept
// as an ordered prefix. Beyond MaxExhaustiveBits choices at one point, a seeded random sample of
// SampledStates is taken instead.

#include "collection/store/FileSystem.h"
#include "tests/support/FaultyFileSystem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace shelvex {

class PowerCutRecorder : public FileSystem
{
public:
    struct Event
    {
        enum Kind { Write, Truncate, Sync, Create, Rename, Link, Unlink, SyncFolder } kind;
        int file = 0; // Write, Truncate, Sync, Create: the file's own number
        qint64 offset = 0;
        QByteArray bytes; // Write
        QByteArray name;  // Create, Rename and Link (from), Unlink
        QByteArray to;    // Rename, Link
    };

    // Records the files of `folder` (all of them durable as they are now, the lock file left
    // out: a lock does not outlive the program).
    explicit PowerCutRecorder(const QString &folder, FileSystem &inner = FileSystem::real());

    const std::vector<Event> &events() const { return m_events; }
    // The folder's files as they were when recording began, by name.
    const std::map<QByteArray, QByteArray> &start() const { return m_start; }
    const std::map<QByteArray, int> &startNames() const { return m_startNames; }
    // Each file's identity on the disk (st_dev, st_ino), by its number.
    const std::map<int, std::pair<dev_t, ino_t>> &identities() const { return m_identity; }

    int open(const char *path, int flags, mode_t mode) override;
    ssize_t pread(int fd, void *buffer, size_t count, off_t offset) override;
    ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override;
    int ftruncate(int fd, off_t length) override;
    int fstat(int fd, struct stat *info) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const char *from, const char *to) override;
    int unlink(const char *path) override;
    int link(const char *from, const char *to) override;
    int stat(const char *path, struct stat *info) override;
    int lstat(const char *path, struct stat *info) override;
    int openPath(const char *path) override;
    ssize_t readlinkat(int fd, const char *path, char *buffer, size_t size) override;
    int syncFolder(const char *path) override;
    int flock(int fd, int operation) override;
    int access(const char *path, int mode) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;

private:
    // The name within the folder, or empty when the path is not one of its files we follow.
    QByteArray nameOf(const char *path) const;

    FileSystem &m_inner;
    QByteArray m_folder;
    std::vector<Event> m_events;
    std::map<QByteArray, QByteArray> m_start;
    std::map<QByteArray, int> m_startNames;
    std::map<int, std::pair<dev_t, ino_t>> m_identity;
    std::map<QByteArray, int> m_names; // the folder as it stands: name -> file
    std::map<int, int> m_open;         // descriptor -> file
    int m_next = 0;
};

// One state a power cut can leave: the folder's files by name, each with its bytes and its
// number (which says which file of the recording it is).
struct PowerCutFile
{
    QByteArray bytes;
    int file = 0;
};
using PowerCutState = std::map<QByteArray, PowerCutFile>;

// The disk of the next start after a power cut: a state written into `folder`, whose files
// report the identity (st_dev, st_ino) they had when recorded, as the disk would keep it.
class PowerCutDisk : public FaultyFileSystem
{
public:
    PowerCutDisk(const PowerCutRecorder &recorder, const QString &folder, const PowerCutState &state);
    int open(const char *path, int flags, mode_t mode) override;
    int close(int fd) override;
    int fstat(int fd, struct stat *info) override;
    int stat(const char *path, struct stat *info) override;
    int lstat(const char *path, struct stat *info) override;

private:
    void identify(const QByteArray &path, struct stat *info) const;
    std::map<QByteArray, std::pair<dev_t, ino_t>> m_byPath; // the state's files, by full path
    std::map<int, QByteArray> m_open;
};

inline constexpr int MaxExhaustiveBits = 12;
inline constexpr int SampledStates = 256;

// Calls `visit` with every state a power cut after the first `cut` events can leave (cut from
// 0 to events().size()). Returns the number of states visited.
int powerCutStates(const PowerCutRecorder &recorder, int cut, quint32 seed,
                   const std::function<void(const PowerCutState &)> &visit);

} // namespace shelvex
