/*
 * Stands between the store and another file system and makes one chosen call fail. Calls go
 * through enter(), which logs the call, runs the hook and then decides whether this is the one to
 * fail. For most operations pass() then returns the negated errno without touching the inner file
 * system; pwrite() and close() call enter() themselves because their failures still have an
 * effect. Paths remembered by open() let a failure be aimed at a file even when the call has only
 * a descriptor.
 */
#include "tests/support/FaultyFileSystem.h"

#include <algorithm>
#include <iterator>

namespace shelvex {

const char *opName(FaultyFileSystem::Op op)
{
    // Indexed by the value of Op, so the order must follow the enum. The assertion below checks
    // only the number of names, not their order.
    static const char *const names[] = {"open",         "pread",      "pwrite", "ftruncate",  "fstat",
                                        "fsync",        "close",      "rename", "unlink",     "stat",
                                        "fsync folder", "flock",      "access", "fchmod",     "fchown",
                                        "lstat",        "readlinkat", "link",   "open O_PATH"};
    static_assert(std::size(names) == size_t(FaultyFileSystem::Op::OpenPath) + 1, "a name for every kind");
    return names[int(op)];
}

void FaultyFileSystem::failCall(int n, int error)
{
    // Clears the filters too, so this form counts calls of any kind.
    reset();
    m_failAt = n;
    m_error = error;
}

void FaultyFileSystem::failCall(Op op, int n, int error)
{
    failCall(n, error);
    // Set after the call above, whose reset() would clear it; the overload for a file relies on
    // the same order.
    m_ofKind = true;
    m_kind = op;
}

void FaultyFileSystem::failCall(const QByteArray &name, Op op, int n, int error)
{
    failCall(op, n, error);
    m_file = name;
}

// m_paths stays as it is, because descriptors opened before a reset are still open and must still
// lead to their files.
void FaultyFileSystem::reset()
{
    m_log.clear();
    m_failAt = 0;
    m_ofKind = false;
    m_error = 0;
    m_file.clear();
    m_fileCalls = 0;
}

int FaultyFileSystem::enter(Op op, const char *path, int fd)
{
    // Logged before the hook runs, so calls() already includes this call and the first one has
    // number 1.
    m_log.push_back(op);
    if (beforeCall)
        beforeCall(op, calls());
    if (m_failAt == 0)
        return 0;
    if (!m_file.isEmpty()) {
        const auto open = m_paths.find(fd);
        const QByteArray file = path ? QByteArray(path) : open != m_paths.end() ? open->second : QByteArray();
        // The count goes up only when kind and file both match. With n = 2 for writes on A, the
        // sequence A, B, A fails at the third write, and later ones pass because the count has
        // moved on.
        if (op != m_kind || !file.endsWith(m_file) || ++m_fileCalls != m_failAt)
            return 0;
        return m_error;
    }
    // The log already holds this call. For the second Write in Open, Write, Sync, Write the count
    // reaches 2 at the fourth call; a Sync after that would also count 2, hence the test of the
    // kind below.
    const int number = m_ofKind ? int(std::count(m_log.begin(), m_log.end(), m_kind)) : calls();
    if ((m_ofKind && op != m_kind) || number != m_failAt)
        return 0;
    return m_error;
}

int FaultyFileSystem::open(const char *path, int flags, mode_t mode)
{
    const int fd = pass(
        Op::Open, [&] { return m_inner.open(path, flags, mode); }, path);
    if (fd >= 0)
        m_paths[fd] = path;
    return fd;
}

ssize_t FaultyFileSystem::pread(int fd, void *buffer, size_t count, off_t offset)
{
    return pass(
        Op::Read, [&] { return m_inner.pread(fd, buffer, count, offset); }, nullptr, fd);
}

ssize_t FaultyFileSystem::pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    // Half is rounded down: 513 bytes leave 256 written, and a single byte leaves none. The caller
    // sees only the error, not how much arrived.
    if (int e = enter(Op::Write, nullptr, fd)) {
        m_inner.pwrite(fd, buffer, count / 2, offset);
        return -e;
    }
    return m_inner.pwrite(fd, buffer, count, offset);
}

int FaultyFileSystem::ftruncate(int fd, off_t length)
{
    return pass(
        Op::Truncate, [&] { return m_inner.ftruncate(fd, length); }, nullptr, fd);
}

int FaultyFileSystem::fstat(int fd, struct stat *info)
{
    return pass(
        Op::FileStat, [&] { return m_inner.fstat(fd, info); }, nullptr, fd);
}

int FaultyFileSystem::fsync(int fd)
{
    return pass(
        Op::Sync, [&] { return m_inner.fsync(fd); }, nullptr, fd);
}

int FaultyFileSystem::close(int fd)
{
    // A failing close still releases the descriptor, as on Linux.
    const int e = enter(Op::Close, nullptr, fd);
    const int closed = m_inner.close(fd);
    // The system may give this number to another file next, which must not be matched under the
    // old path.
    m_paths.erase(fd);
    return e ? -e : closed;
}

int FaultyFileSystem::rename(const char *from, const char *to)
{
    return pass(
        Op::Rename, [&] { return m_inner.rename(from, to); }, from);
}

int FaultyFileSystem::unlink(const char *path)
{
    return pass(
        Op::Unlink, [&] { return m_inner.unlink(path); }, path);
}

int FaultyFileSystem::link(const char *from, const char *to)
{
    // Counted under the new name, whereas rename() counts under the old one.
    return pass(
        Op::Link, [&] { return m_inner.link(from, to); }, to);
}

int FaultyFileSystem::stat(const char *path, struct stat *info)
{
    return pass(
        Op::Stat, [&] { return m_inner.stat(path, info); }, path);
}

int FaultyFileSystem::lstat(const char *path, struct stat *info)
{
    return pass(
        Op::LinkStat, [&] { return m_inner.lstat(path, info); }, path);
}

int FaultyFileSystem::openPath(const char *path)
{
    // Not a descriptor of the file's own: its close is not a call on the file.
    return pass(
        Op::OpenPath, [&] { return m_inner.openPath(path); }, path);
}

ssize_t FaultyFileSystem::readlinkat(int fd, const char *path, char *buffer, size_t size)
{
    // Without a path or descriptor, enter() finds no file name, so a failure chosen by file does
    // not hit this call; choose it by kind or number. The same holds for flock, access, fchmod and
    // fchown below.
    return pass(Op::ReadLink, [&] { return m_inner.readlinkat(fd, path, buffer, size); });
}

int FaultyFileSystem::syncFolder(const char *path)
{
    return pass(
        Op::SyncFolder, [&] { return m_inner.syncFolder(path); }, path);
}

int FaultyFileSystem::flock(int fd, int operation)
{
    return pass(Op::Lock, [&] { return m_inner.flock(fd, operation); });
}

int FaultyFileSystem::access(const char *path, int mode)
{
    return pass(Op::Access, [&] { return m_inner.access(path, mode); });
}

int FaultyFileSystem::fchmod(int fd, mode_t mode)
{
    return pass(Op::Chmod, [&] { return m_inner.fchmod(fd, mode); });
}

int FaultyFileSystem::fchown(int fd, uid_t owner, gid_t group)
{
    return pass(Op::Chown, [&] { return m_inner.fchown(fd, owner, group); });
}

} // namespace shelvex
