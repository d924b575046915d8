#pragma once

// The store's only way to the disk. Every file operation of the data file goes through
// one FileSystem, so that tests can make any single call fail and see what the store
// leaves behind (their FaultyFileSystem lives with the tests).

#include <QtGlobal>

#include <sys/stat.h>
#include <sys/types.h>

namespace shelvex {

// Each call does what the POSIX call of the same name does and returns what it returns on
// success; on failure it returns -errno, so the reason travels with the result.
class FileSystem
{
public:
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
    // A second name for a file (link(2): `to` is made, never followed; a link `from` is not followed).
    virtual int link(const char *from, const char *to) = 0;
    virtual int stat(const char *path, struct stat *info) = 0;
    // The name itself, a link not followed; and what a link (opened with O_PATH|O_NOFOLLOW,
    // `path` "") says, without a terminating NUL.
    virtual int lstat(const char *path, struct stat *info) = 0;
    // The name itself, opened with O_PATH|O_NOFOLLOW: a descriptor to fstat and readlinkat, so
    // that a link is decided on and read without the name being looked up twice.
    virtual int openPath(const char *path) = 0;
    virtual ssize_t readlinkat(int fd, const char *path, char *buffer, size_t size) = 0;
    // fsync of the folder itself, so that a created, renamed or deleted name survives a crash.
    virtual int syncFolder(const char *path) = 0;
    // flock(2) and access(2): the collection's lock, and whether a file or folder may be written.
    virtual int flock(int fd, int operation) = 0;
    virtual int access(const char *path, int mode) = 0;
    // A replaced file keeps the mode, owner and group of the one it replaces.
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    // sync_file_range(2) with SYNC_FILE_RANGE_WRITE: the disk may start writing these bytes
    // now, so that the fsync after the last of a large file's writes waits for less. A hint
    // that makes nothing durable: doing nothing is a correct implementation.
    virtual int startWriteback(int /*fd*/, off_t /*offset*/, off_t /*length*/) { return 0; }

    // pwrite until all `length` bytes are written: 0, or -errno (no progress and no reason
    // given counts as a full disk). pread until `length` bytes or the file's end, `got` telling
    // how many: 0, or -errno.
    int writeAll(int fd, const char *bytes, qint64 length, qint64 offset);
    int readAll(int fd, char *bytes, qint64 length, qint64 offset, qint64 &got);

    // The operating system's files.
    static FileSystem &real();
};

} // namespace shelvex
