/*
 * Carries out file operations through Linux system calls and turns each failure into a negative
 * errno in the return value, so callers test the result and need not read errno. Calls that a
 * signal may interrupt go through a retry loop; the others are made once. On top of these single
 * calls, two loops move whole byte ranges at explicit offsets, so the descriptor's own file
 * position plays no part.
 */
#include "collection/store/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shelvex {

namespace {

// Must run straight after the system call, before anything else can overwrite errno. T keeps the
// call's own result type, so an ssize_t byte count is not narrowed.
template <typename T> T orErrno(T result)
{
    return result < 0 ? T(-errno) : result;
}

// A call interrupted by a signal is simply made again.
template <typename Call> auto retried(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return orErrno(result);
}

class PosixFileSystem : public FileSystem
{
public:
    int open(const char *path, int flags, mode_t mode) override
    {
        return retried([&] { return ::open(path, flags | O_CLOEXEC, mode); });
    }
    ssize_t pread(int fd, void *buffer, size_t count, off_t offset) override
    {
        return retried([&] { return ::pread(fd, buffer, count, offset); });
    }
    ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override
    {
        return retried([&] { return ::pwrite(fd, buffer, count, offset); });
    }
    int ftruncate(int fd, off_t length) override
    {
        return retried([&] { return ::ftruncate(fd, length); });
    }
    int fstat(int fd, struct stat *info) override { return orErrno(::fstat(fd, info)); }
    int fsync(int fd) override
    {
        return retried([&] { return ::fsync(fd); });
    }
    int startWriteback(int fd, off_t offset, off_t length) override
    {
        // Only starts writing dirty pages out; it makes nothing durable, so an fsync is still
        // needed.
        return retried([&] { return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE); });
    }
    // Not retried: after EINTR the descriptor is already gone on Linux.
    int close(int fd) override { return orErrno(::close(fd)); }
    int rename(const char *from, const char *to) override { return orErrno(::rename(from, to)); }
    int unlink(const char *path) override { return orErrno(::unlink(path)); }
    int link(const char *from, const char *to) override { return orErrno(::link(from, to)); }
    int stat(const char *path, struct stat *info) override { return orErrno(::stat(path, info)); }
    int lstat(const char *path, struct stat *info) override { return orErrno(::lstat(path, info)); }
    int openPath(const char *path) override
    {
        // With O_PATH and O_NOFOLLOW a symbolic link is itself opened, not its target; the
        // descriptor serves fstat and readlinkat, not reading or writing.
        return retried([&] { return ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    }
    ssize_t readlinkat(int fd, const char *path, char *buffer, size_t size) override
    {
        return orErrno(::readlinkat(fd, path, buffer, size));
    }
    int syncFolder(const char *path) override
    {
        const int fd = open(path, O_RDONLY | O_DIRECTORY, 0);
        if (fd < 0)
            return fd;
        // Already holds the negative errno, so the close below cannot disturb it.
        const int synced = fsync(fd);
        ::close(fd);
        return synced;
    }
    int flock(int fd, int operation) override
    {
        return retried([&] { return ::flock(fd, operation); });
    }
    int access(const char *path, int mode) override { return orErrno(::access(path, mode)); }
    int fchmod(int fd, mode_t mode) override { return orErrno(::fchmod(fd, mode)); }
    int fchown(int fd, uid_t owner, gid_t group) override { return orErrno(::fchown(fd, owner, group)); }
};

} // namespace

// Continues after short writes: if 200 of 500 bytes go in at offset 1000, the next call writes 300
// at 1200. On failure, earlier bytes stay written.
int FileSystem::writeAll(int fd, const char *bytes, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t written = pwrite(fd, bytes, size_t(length), off_t(offset));
        if (written < 0)
            return int(written);
        // No progress counts as a full disk; otherwise the loop would never end.
        if (written == 0)
            return -ENOSPC;
        bytes += written;
        length -= written;
        offset += written;
    }
    return 0;
}

// End of file is not an error: it returns 0 with `got` below `length`, so callers must check both.
int FileSystem::readAll(int fd, char *bytes, qint64 length, qint64 offset, qint64 &got)
{
    got = 0;
    while (got < length) {
        const ssize_t n = pread(fd, bytes + got, size_t(length - got), off_t(offset + got));
        if (n < 0)
            return int(n);
        if (n == 0)
            break;
        got += n;
    }
    return 0;
}

FileSystem &FileSystem::real()
{
    static PosixFileSystem posix;
    return posix;
}

} // namespace shelvex
