/*
 * Records what a program changes in one folder, then works out what the folder could hold had the
 * power failed after a given number of those changes. PowerCutRecorder passes calls on and logs
 * the successful changes as events. powerCutStates() replays the events up to the cut, keeps what
 * a sync made durable apart from what is still pending, and hands the visitor one state for each
 * combination it tries. Files are known by number rather than name, so contents and identities
 * follow a file through renames and links. PowerCutDisk then reports the recorded device and inode
 * numbers for the files of such a state.
 */
#include "tests/support/PowerCut.h"

#include "collection/store/CollectionLock.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace shelvex {

namespace {

// The unit in which a pending write survives or is lost, counted from the start of the file and
// not of the write.
constexpr qint64 Sector = 512;

// Where `bytes` go in `content`: the part of them inside [from, to).
void put(QByteArray &content, qint64 offset, const QByteArray &bytes, qint64 from, qint64 to)
{
    // Clips the range to the bytes at hand. With 1000 bytes at offset 100 and the range 512 to
    // 1024, bytes 412 to 923 of the write land at 512.
    from = std::max(from, offset);
    to = std::min(to, offset + bytes.size());
    if (from >= to)
        return;
    // A gap between the old end and the new bytes reads as zeros, as a hole in a file does.
    if (content.size() < to)
        content.resize(to, '\0');
    std::copy(bytes.constBegin() + (from - offset), bytes.constBegin() + (to - offset),
              content.begin() + from);
}

} // namespace

// What the folder holds now counts as durable, so the recorder must be made before the changes
// that are to be tested.
PowerCutRecorder::PowerCutRecorder(const QString &folder, FileSystem &inner)
    : m_inner(inner), m_folder(QFile::encodeName(QDir(folder).absolutePath()))
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // nameOf() leaves the lock file out as well, so it appears neither in the starting
        // contents nor in the events.
        if (name == LockFileName)
            continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        m_start[QFile::encodeName(name)] = f.readAll();
        struct stat info;
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &info) == 0)
            m_identity[m_next] = {info.st_dev, info.st_ino};
        // Both maps get the same number, and only the second line moves m_next on. m_startNames
        // keeps the state at the start for the replay, while m_names follows later renames and
        // unlinks.
        m_startNames[QFile::encodeName(name)] = m_next;
        m_names[QFile::encodeName(name)] = m_next++;
    }
}

// An empty result means that the call is not to be recorded: the path is the lock file or does not
// lie directly in the folder. For the folder /a/b, /a/b/c gives "c" and /a/b/d/c gives nothing.
// Paths are compared as text, without resolving symbolic links.
QByteArray PowerCutRecorder::nameOf(const char *path) const
{
    QByteArray full =
        QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(path))));
    const qsizetype slash = full.lastIndexOf('/');
    if (slash < 0 || full.left(slash) != m_folder)
        return QByteArray();
    const QByteArray name = full.mid(slash + 1);
    return name == LockFile ? QByteArray() : name;
}

int PowerCutRecorder::open(const char *path, int flags, mode_t mode)
{
    const QByteArray name = nameOf(path);
    struct stat before;
    // Has to be asked before the open: afterwards a file made by O_CREAT looks the same as one
    // that was there already.
    const bool existed = m_inner.lstat(path, &before) == 0;
    const int fd = m_inner.open(path, flags, mode);
    if (fd < 0 || name.isEmpty() || (flags & O_PATH))
        return fd;
    // A new file gets a fresh number even under a name used before, so events of the old file are
    // not mixed with its own.
    if (!existed && (flags & O_CREAT)) {
        const int file = m_next++;
        m_events.push_back({Event::Create, file, 0, {}, name, {}});
        m_names[name] = file;
    }
    if (const auto known = m_names.find(name); known != m_names.end()) {
        // Later calls bring only the descriptor; this entry ties their events to the file,
        // whatever its name has become by then.
        m_open[fd] = known->second;
        struct stat info;
        if (m_inner.fstat(fd, &info) == 0)
            m_identity[known->second] = {info.st_dev, info.st_ino};
    }
    return fd;
}

ssize_t PowerCutRecorder::pread(int fd, void *buffer, size_t count, off_t offset)
{
    return m_inner.pread(fd, buffer, count, offset);
}

ssize_t PowerCutRecorder::pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    const ssize_t n = m_inner.pwrite(fd, buffer, count, offset);
    // Only the n bytes that were really written are recorded, so a short write is replayed as
    // short.
    if (const auto file = m_open.find(fd); n > 0 && file != m_open.end())
        m_events.push_back(
            {Event::Write, file->second, offset, QByteArray(static_cast<const char *>(buffer), n), {}, {}});
    return n;
}

int PowerCutRecorder::ftruncate(int fd, off_t length)
{
    const int r = m_inner.ftruncate(fd, length);
    // The event's offset field carries the new length here.
    if (const auto file = m_open.find(fd); r == 0 && file != m_open.end())
        m_events.push_back({Event::Truncate, file->second, length, {}, {}, {}});
    return r;
}

int PowerCutRecorder::fstat(int fd, struct stat *info)
{
    return m_inner.fstat(fd, info);
}

int PowerCutRecorder::fsync(int fd)
{
    const int r = m_inner.fsync(fd);
    // A failed sync leaves no event, so the replay keeps the writes before it pending.
    if (const auto file = m_open.find(fd); r == 0 && file != m_open.end())
        m_events.push_back({Event::Sync, file->second, 0, {}, {}, {}});
    return r;
}

int PowerCutRecorder::close(int fd)
{
    // Forgotten before the close, since the number may be reused for a file outside the folder,
    // whose writes would then be recorded.
    m_open.erase(fd);
    return m_inner.close(fd);
}

int PowerCutRecorder::rename(const char *from, const char *to)
{
    const int r = m_inner.rename(from, to);
    const QByteArray a = nameOf(from), b = nameOf(to);
    if (r == 0 && !a.isEmpty() && !b.isEmpty()) {
        m_events.push_back({Event::Rename, 0, 0, {}, a, b});
        // The number moves to the new name. A file that was there before loses this name but keeps
        // its number in earlier events.
        m_names[b] = m_names[a];
        m_names.erase(a);
    }
    return r;
}

int PowerCutRecorder::unlink(const char *path)
{
    const int r = m_inner.unlink(path);
    const QByteArray name = nameOf(path);
    if (r == 0 && !name.isEmpty()) {
        m_events.push_back({Event::Unlink, 0, 0, {}, name, {}});
        m_names.erase(name);
    }
    return r;
}

int PowerCutRecorder::link(const char *from, const char *to)
{
    const int r = m_inner.link(from, to);
    const QByteArray a = nameOf(from), b = nameOf(to);
    if (r == 0 && !a.isEmpty() && !b.isEmpty() && m_names.count(a)) {
        m_events.push_back({Event::Link, 0, 0, {}, a, b});
        // Both names now share one number, so writes through either change the same file.
        m_names[b] = m_names[a];
    }
    return r;
}

int PowerCutRecorder::stat(const char *path, struct stat *info)
{
    return m_inner.stat(path, info);
}

int PowerCutRecorder::lstat(const char *path, struct stat *info)
{
    return m_inner.lstat(path, info);
}

int PowerCutRecorder::openPath(const char *path)
{
    return m_inner.openPath(path);
}

ssize_t PowerCutRecorder::readlinkat(int fd, const char *path, char *buffer, size_t size)
{
    return m_inner.readlinkat(fd, path, buffer, size);
}

int PowerCutRecorder::syncFolder(const char *path)
{
    const int r = m_inner.syncFolder(path);
    // The folder is compared directly because nameOf() knows only the files inside it.
    if (r == 0 && QFile::encodeName(QDir(QFile::decodeName(path)).absolutePath()) == m_folder)
        m_events.push_back({Event::SyncFolder, 0, 0, {}, {}, {}});
    return r;
}

int PowerCutRecorder::flock(int fd, int operation)
{
    return m_inner.flock(fd, operation);
}

int PowerCutRecorder::access(const char *path, int mode)
{
    return m_inner.access(path, mode);
}

int PowerCutRecorder::fchmod(int fd, mode_t mode)
{
    return m_inner.fchmod(fd, mode);
}

int PowerCutRecorder::fchown(int fd, uid_t owner, gid_t group)
{
    return m_inner.fchown(fd, owner, group);
}

// Folder changes are taken to reach the disk in order, while file data may arrive in any mix of
// sectors. The cut is a number of events, from 0 to all of them. The return value counts visits,
// not distinct states: different choices can give the same contents.
int powerCutStates(const PowerCutRecorder &recorder, int cut, quint32 seed,
                   const std::function<void(const PowerCutState &)> &visit)
{
    using Event = PowerCutRecorder::Event;
    struct File
    {
        QByteArray durable;
        std::vector<const Event *> pending; // writes and truncates since the last fsync
    };
    std::map<int, File> files;
    std::map<QByteArray, int> durableNames;
    for (const auto &[name, bytes] : recorder.start()) {
        const int number = recorder.startNames().at(name);
        durableNames[name] = number;
        files[number].durable = bytes;
    }
    std::map<int, QByteArray> current; // each file as the program last left it
    for (const auto &[file, f] : files)
        current[file] = f.durable;
    std::vector<const Event *> pendingFolder;
    std::map<QByteArray, int> names = durableNames;
    for (int i = 0; i < cut; ++i) {
        const Event &e = recorder.events()[size_t(i)];
        switch (e.kind) {
        case Event::Write:
            // The event takes full effect in current, while durable stays as it was; the pending
            // entry lets the loops below decide whether it survives.
            put(current[e.file], e.offset, e.bytes, e.offset, e.offset + e.bytes.size());
            files[e.file].pending.push_back(&e);
            break;
        case Event::Truncate:
            current[e.file].resize(e.offset, '\0');
            files[e.file].pending.push_back(&e);
            break;
        case Event::Sync:
            // Makes the contents durable but not the name: a file created and synced can still be
            // missing after the cut until its folder is synced.
            files[e.file].durable = current[e.file];
            files[e.file].pending.clear();
            break;
        case Event::Create:
            files[e.file] = File();
            current[e.file].clear();
            names[e.name] = e.file;
            pendingFolder.push_back(&e);
            break;
        case Event::Rename:
            names[e.to] = names[e.name];
            names.erase(e.name);
            pendingFolder.push_back(&e);
            break;
        case Event::Link:
            names[e.to] = names[e.name];
            pendingFolder.push_back(&e);
            break;
        case Event::Unlink:
            names.erase(e.name);
            pendingFolder.push_back(&e);
            break;
        case Event::SyncFolder:
            // The reverse of a file's sync: the names are now durable, but a file behind them can
            // still lack its pending writes.
            durableNames = names;
            pendingFolder.clear();
            break;
        }
    }

    int states = 0;
    // One generator serves all prefixes, so the same recorder, cut and seed give the same states
    // in the same order.
    QRandomGenerator random(seed);
    // With a pending Create of t and Rename of t to d, the prefixes 0, 1 and 2 give a folder
    // without the new file, with t, and with d in place of any older d.
    for (size_t prefix = 0; prefix <= pendingFolder.size(); ++prefix) {
        std::map<QByteArray, int> folder = durableNames;
        for (size_t p = 0; p < prefix; ++p) {
            const Event &e = *pendingFolder[p];
            if (e.kind == Event::Create)
                folder[e.name] = e.file;
            else if (e.kind == Event::Rename || e.kind == Event::Link) {
                if (const auto from = folder.find(e.name); from != folder.end()) {
                    folder[e.to] = from->second;
                    if (e.kind == Event::Rename)
                        folder.erase(e.name);
                }
            } else {
                folder.erase(e.name);
            }
        }
        // The choices: one for each sector of each pending write (plus its new length, where it
        // extends the file), one for each pending truncate.
        struct Choice
        {
            int file;
            const Event *event;
            qint64 from, to; // a sector of a write; from < 0: the length alone
        };
        std::vector<Choice> choices;
        // Only files that have a name in this folder offer choices; the data of others could not
        // be seen after the cut.
        for (const auto &[name, file] : folder) {
            // Follows the length the file would have if every event so far had survived, to tell
            // which writes extend it.
            qint64 length = files[file].durable.size();
            for (const Event *e : files[file].pending) {
                if (e->kind == Event::Truncate) {
                    choices.push_back({file, e, -1, -1});
                    length = e->offset;
                    continue;
                }
                const qint64 end = e->offset + e->bytes.size();
                // Starts at the sector boundary at or below the offset. A write of 1000 bytes at
                // 700 ends at 1700 and gives three choices: 700 to 1024, 1024 to 1536 and 1536 to
                // 1700.
                for (qint64 s = e->offset / Sector * Sector; s < end; s += Sector)
                    choices.push_back({file, e, std::max(s, e->offset), std::min(s + Sector, end)});
                // The new length can survive without the data, which leaves zeros where the lost
                // sectors would be.
                if (end > length)
                    choices.push_back({file, e, -1, end});
                length = std::max(length, end);
            }
        }
        const int bits = int(choices.size());
        const bool exhaustive = bits <= MaxExhaustiveBits;
        // Three choices give 8 subsets. The shift is evaluated only for small numbers of bits, and
        // beyond the limit a fixed number of samples is drawn.
        const quint64 count = exhaustive ? (quint64(1) << bits) : quint64(SampledStates);
        for (quint64 n = 0; n < count; ++n) {
            // Sampled: all lost and all kept first, then random subsets.
            std::vector<bool> take(static_cast<size_t>(bits), false);
            // In the exhaustive case, bit b of n decides on choice b: n = 5 takes choices 0 and 2.
            for (int b = 0; b < bits; ++b)
                take[size_t(b)] = exhaustive ? ((n >> b) & 1) != 0 : n < 2 ? n == 1 : random.bounded(2) == 1;
            PowerCutState state;
            std::map<int, QByteArray> content;
            for (const auto &[name, file] : folder)
                content[file] = files[file].durable;
            // Applied in the order recorded for each file, so where two surviving writes overlap
            // the later one wins, as it did in the program.
            for (int b = 0; b < bits; ++b) {
                if (!take[size_t(b)])
                    continue;
                const Choice &c = choices[size_t(b)];
                QByteArray &bytes = content[c.file];
                // A truncate can shorten or lengthen the file; a length choice only lengthens it,
                // so it does not cut off bytes already in place.
                if (c.event->kind == Event::Truncate)
                    bytes.resize(c.event->offset, '\0');
                else if (c.from < 0)
                    bytes.resize(std::max<qint64>(bytes.size(), c.to), '\0');
                else
                    put(bytes, c.event->offset, c.event->bytes, c.from, c.to);
            }
            // The file's number goes along with its contents, because PowerCutDisk needs it to
            // find the identity.
            for (const auto &[name, file] : folder)
                state[name] = {content[file], file};
            visit(state);
            ++states;
        }
    }
    return states;
}

} // namespace shelvex

namespace shelvex {

// Maps the full path of each file in the state to the identity recorded under its number. A file
// without a recorded identity gets no entry and keeps the numbers the real disk reports.
PowerCutDisk::PowerCutDisk(const PowerCutRecorder &recorder, const QString &folder,
                           const PowerCutState &state)
{
    const QByteArray base = QFile::encodeName(QDir(folder).absolutePath()) + '/';
    for (const auto &[name, file] : state) {
        if (const auto id = recorder.identities().find(file.file); id != recorder.identities().end())
            m_byPath[base + name] = id->second;
    }
}

void PowerCutDisk::identify(const QByteArray &path, struct stat *info) const
{
    // Brought to the same absolute form as the keys, so that a relative path finds its entry too.
    const QByteArray full =
        QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(path))));
    if (const auto id = m_byPath.find(full); id != m_byPath.end()) {
        info->st_dev = id->second.first;
        info->st_ino = id->second.second;
    }
}

int PowerCutDisk::open(const char *path, int flags, mode_t mode)
{
    const int fd = FaultyFileSystem::open(path, flags, mode);
    // fstat() gets only a descriptor, so the path it needs for the lookup is kept here.
    if (fd >= 0)
        m_open[fd] = path;
    return fd;
}

int PowerCutDisk::close(int fd)
{
    m_open.erase(fd);
    return FaultyFileSystem::close(fd);
}

int PowerCutDisk::fstat(int fd, struct stat *info)
{
    const int r = FaultyFileSystem::fstat(fd, info);
    // On failure there is no result to adjust, so the numbers are replaced only after a successful
    // call; stat() and lstat() do the same.
    if (const auto path = m_open.find(fd); r == 0 && path != m_open.end())
        identify(path->second, info);
    return r;
}

int PowerCutDisk::stat(const char *path, struct stat *info)
{
    const int r = FaultyFileSystem::stat(path, info);
    if (r == 0)
        identify(path, info);
    return r;
}

int PowerCutDisk::lstat(const char *path, struct stat *info)
{
    const int r = FaultyFileSystem::lstat(path, info);
    if (r == 0)
        identify(path, info);
    return r;
}

} // namespace shelvex
