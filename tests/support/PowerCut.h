#pragma once

// A test double of the disk that knows what a power cut could leave: a FileSystem that passes
// every call on to the real one, in one folder, and keeps a model of what is durable there.
// A write is durable once its file is fsynced; a name made, renamed, linked or removed once
// the folder is. After any call, a power cut may lose, keep or tear (at any subset of its
// 512-byte sectors) each write not yet durable, and keep any ordered prefix of the folder's
// changes not yet durable. statesAfter() lays each such state out for a check.

#include "FaultyFileSystem.h"
#include "FileSystem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace shelvex {

class PowerCutFileSystem : public FileSystem
{
public:
    // Watches the files of `folder` (the working folder of the code under test), taking what
    // lies there now as durable.
    explicit PowerCutFileSystem(const QString &folder);

    // The calls made so far; a state "after call 0" is the folder as it was at the start.
    int calls() const { return int(m_snapshots.size()) - 1; }
    // The calls after which the disk may hold something new (a write, a sync, a name changed),
    // with 0: the moments a power cut gives states no earlier moment gave.
    std::vector<int> moments() const;

    // What one crash state holds: each name and its bytes, and how it came about.
    struct State
    {
        std::map<QByteArray, QByteArray> files;
        std::map<QByteArray, std::pair<quint64, quint64>> identity; // st_dev, st_ino it had
        QString how;
    };
    // Every crash state after call `call`: all of them while the writes not yet durable cover
    // at most `exhaustive` sectors in all, else `sample` of them drawn with `seed` (the state
    // with everything lost and the one with everything kept always among them).
    std::vector<State> statesAfter(int call, int exhaustive = 12, int sample = 48, quint32 seed = 1) const;
    // Writes a state's files into `folder` (which must be empty).
    static void layOut(const State &state, const QString &folder);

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
    ssize_t readlinkat(int fd, const char *path, char *buffer, size_t size) override;
    int syncFolder(const char *path) override;
    int flock(int fd, int operation) override;
    int access(const char *path, int mode) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;

    // The model, one copy after each call.
    struct Change
    {
        bool truncate = false;
        qint64 offset = 0; // of a write, or the length a truncate leaves
        QByteArray bytes;
    };
    struct File
    {
        quint64 device = 0, inode = 0; // of the real file, for identity() of a state
        QByteArray durable;
        std::vector<Change> pending; // in the order made
    };
    struct FolderChange
    {
        enum Kind { Make, Rename, Remove, Link } kind;
        QByteArray from, to; // Make, Remove: `to` only
        int file = -1;       // Make: the file made
    };
    struct Model
    {
        std::vector<File> files;                 // by number
        std::map<QByteArray, int> durable;       // names as the disk has them
        std::vector<FolderChange> pending;       // since the last folder fsync, in order
        std::map<QByteArray, int> names() const; // as the program sees them
    };

private:
    // The name in the watched folder that `path` is, or empty when it is not one of its files.
    QByteArray nameOf(const char *path) const;
    void snapshot()
    {
        m_snapshots.push_back(m_model);
        m_changed.push_back(m_dirty);
        m_dirty = false;
    }

    QString m_folder;
    Model m_model;
    std::map<int, int> m_open; // descriptor -> file
    std::vector<Model> m_snapshots;
    std::vector<bool> m_changed;
    bool m_dirty = true;
};

// The real disk, but a state's files, laid out afresh, keep the identity (device and inode)
// their files had when the state was made: a journal that names the data file by it still
// finds it, as it would after a real power cut.
class LaidOutFileSystem : public FaultyFileSystem
{
public:
    LaidOutFileSystem(const PowerCutFileSystem::State &state, const QString &folder);
    int fstat(int fd, struct stat *info) override;
    int stat(const char *path, struct stat *info) override;
    int lstat(const char *path, struct stat *info) override;

private:
    void translate(struct stat *info) const;
    std::map<std::pair<quint64, quint64>, std::pair<quint64, quint64>> m_identity; // now -> then
};

} // namespace shelvex
