#pragma once

// The store's only way to the disk. Every file operation of the data file goes through
// one FileSystem, so that tests can make any single call fail and see what the store
// leaves behind.

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <vector>

namespace shelvex {

// Each call does what the POSIX call of the same name does and returns what it returns on
// success; on failure it returns -errno, so the reason travels with the result.
class FileSystem
{
public:
    enum class Op {
        Open, Read, Write, Truncate, FileStat, Sync, Close, Rename, Unlink, Stat, SyncFolder,
        Lock, Access, Chmod, Chown
    };

    virtual ~FileSystem() = default;
    virtual int open(const char *path, int flags, mode_t mode) = 0;
    virtual ssize_t pread(int fd, void *buffer, size_t count, off_t offset) = 0;
    virtual ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int fstat(int fd, struct stat *info) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const char *from, const char *to) = 0;
    virtual int unlink(const char *path) = 0;
    virtual int stat(const char *path, struct stat *info) = 0;
    // fsync of the folder itself, so that a created, renamed or deleted name survives a crash.
    virtual int syncFolder(const char *path) = 0;
    // flock(2) and access(2): the collection's lock, and whether a file or folder may be written.
    virtual int flock(int fd, int operation) = 0;
    virtual int access(const char *path, int mode) = 0;
    // A replaced file keeps the mode, owner and group of the one it replaces.
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;

    // The operating system's files.
    static FileSystem &real();
};

const char *opName(FileSystem::Op op);

// Passes every call on to another FileSystem and fails the one chosen: the Nth call of any
// kind, or the Nth call of one kind, with a chosen errno. A failing write first writes the
// first half of its bytes, as a disk that fills up midway does. It also logs every call and
// can run a hook before each one (a test process can stop itself there).
class FaultyFileSystem : public FileSystem
{
public:
    explicit FaultyFileSystem(FileSystem &inner = FileSystem::real()) : m_inner(inner) {}

    // Fails call number n (from 1) of any kind, counted from now.
    void failCall(int n, int error);
    // Fails call number n (from 1) of the kind op, counted from now.
    void failCall(Op op, int n, int error);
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
    int stat(const char *path, struct stat *info) override;
    int syncFolder(const char *path) override;
    int flock(int fd, int operation) override;
    int access(const char *path, int mode) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;

private:
    // Logs the call; returns the errno it must fail with, or 0.
    int enter(Op op);
    // The call failed as chosen, or passed on.
    template <typename Call> auto pass(Op op, Call call) -> decltype(call())
    {
        if (int e = enter(op))
            return -e;
        return call();
    }

    FileSystem &m_inner;
    std::vector<Op> m_log;
    int m_failAt = 0; // 0: none
    bool m_ofKind = false;
    Op m_kind = Op::Open;
    int m_error = 0;
};

} // namespace shelvex
