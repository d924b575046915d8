#pragma once

// A test double of the store's disk: a FileSystem that fails the call a test chooses.

#include "collection/store/FileSystem.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <vector>

namespace shelvex {

// Passes every call on to another FileSystem and fails the one chosen: the Nth call of any
// kind, or the Nth call of one kind, with a chosen errno. A failing write first writes the
// first half of its bytes, as a disk that fills up midway does. It also logs every call and
// can run a hook before each one (a test process can stop itself there).
class FaultyFileSystem : public FileSystem
{
public:
    // The kinds of call, one for each call of FileSystem.
    enum class Op {
        Open,
        Read,
        Write,
        Truncate,
        FileStat,
        Sync,
        Close,
        Rename,
        Unlink,
        Stat,
        SyncFolder,
        Lock,
        Access,
        Chmod,
        Chown,
        LinkStat,
        ReadLink,
        Link,
        OpenPath
    };

    explicit FaultyFileSystem(FileSystem &inner = FileSystem::real()) : m_inner(inner) {}

    // Fails call number n (from 1) of any kind, counted from now.
    void failCall(int n, int error);
    // Fails call number n (from 1) of the kind op, counted from now.
    void failCall(Op op, int n, int error);
    // Fails call number n (from 1) of the kind op on the file whose path ends in `name`.
    void failCall(const QByteArray &name, Op op, int n, int error);
    // No failure; the counts and the log start again.
    void reset();

    int calls() const { return int(m_log.size()); }
    const std::vector<Op> &log() const { return m_log; }
    // Called before each call with its kind and its number (from 1).
    std::function<void(Op, int)> beforeCall;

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
    // Logs the call (on the file `path`, or that of `fd`); returns the errno it must fail
    // with, or 0.
    int enter(Op op, const char *path = nullptr, int fd = -1);
    // The call failed as chosen, or passed on.
    template <typename Call>
    auto pass(Op op, Call call, const char *path = nullptr, int fd = -1) -> decltype(call())
    {
        if (int e = enter(op, path, fd))
            return -e;
        return call();
    }

    FileSystem &m_inner;
    std::vector<Op> m_log;
    int m_failAt = 0; // 0: none
    bool m_ofKind = false;
    Op m_kind = Op::Open;
    int m_error = 0;
    QByteArray m_file;                 // only calls on this file count, when set
    int m_fileCalls = 0;               // of the kind, on that file
    std::map<int, QByteArray> m_paths; // the open descriptors' files
};

// The call's name, for a test's messages ("pwrite", "fsync folder").
const char *opName(FaultyFileSystem::Op op);

} // namespace shelvex
