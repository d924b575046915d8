#include "PowerCut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <random>

namespace shelvex {

namespace {

constexpr qint64 Sector = 512;

std::pair<quint64, quint64> identityOf(const struct stat &info)
{
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

QByteArray apply(QByteArray bytes, const PowerCutFileSystem::Change &c)
{
    if (c.truncate) {
        bytes.resize(c.offset, '\0');
        return bytes;
    }
    if (bytes.size() < c.offset + c.bytes.size())
        bytes.resize(c.offset + c.bytes.size(), '\0');
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
    return bytes;
}

QByteArray current(const PowerCutFileSystem::File &f)
{
    QByteArray bytes = f.durable;
    for (const auto &c : f.pending)
        bytes = apply(bytes, c);
    return bytes;
}

void change(std::map<QByteArray, int> &names, const PowerCutFileSystem::FolderChange &c)
{
    using K = PowerCutFileSystem::FolderChange;
    switch (c.kind) {
    case K::Make:
        names[c.to] = c.file;
        break;
    case K::Rename:
        if (auto it = names.find(c.from); it != names.end()) {
            const int file = it->second;
            names.erase(it);
            names[c.to] = file;
        }
        break;
    case K::Remove:
        names.erase(c.to);
        break;
    case K::Link:
        if (auto it = names.find(c.from); it != names.end())
            names[c.to] = it->second;
        break;
    }
}

} // namespace

std::map<QByteArray, int> PowerCutFileSystem::Model::names() const
{
    std::map<QByteArray, int> now = durable;
    for (const FolderChange &c : pending)
        change(now, c);
    return now;
}

PowerCutFileSystem::PowerCutFileSystem(const QString &folder) : m_folder(QDir(folder).absolutePath())
{
    for (const QFileInfo &info : QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.filePath());
        struct stat st;
        if (!info.isSymLink() && f.open(QIODevice::ReadOnly) &&
            ::stat(QFile::encodeName(info.filePath()).constData(), &st) == 0) {
            m_model.files.push_back({quint64(st.st_dev), quint64(st.st_ino), f.readAll(), {}});
            m_model.durable[QFile::encodeName(info.fileName())] = int(m_model.files.size()) - 1;
        }
    }
    snapshot();
}

QByteArray PowerCutFileSystem::nameOf(const char *path) const
{
    const QFileInfo info(QFile::decodeName(path));
    if (QDir(info.absolutePath()).absolutePath() != m_folder)
        return {};
    return QFile::encodeName(info.fileName());
}

int PowerCutFileSystem::open(const char *path, int flags, mode_t mode)
{
    const int fd = real().open(path, flags, mode);
    const QByteArray name = nameOf(path);
    if (fd >= 0 && !name.isEmpty() && !(flags & O_PATH)) {
        const auto names = m_model.names();
        if (auto it = names.find(name); it != names.end()) {
            m_open[fd] = it->second;
            if (flags & O_TRUNC)
                m_model.files[size_t(it->second)].pending.push_back({true, 0, {}});
        } else if (flags & O_CREAT) {
            struct stat st
            {
            };
            real().fstat(fd, &st);
            m_model.files.push_back({quint64(st.st_dev), quint64(st.st_ino), {}, {}});
            const int file = int(m_model.files.size()) - 1;
            m_model.pending.push_back({FolderChange::Make, {}, name, file});
            m_open[fd] = file;
        }
    }
    m_dirty = true;
    snapshot();
    return fd;
}

ssize_t PowerCutFileSystem::pread(int fd, void *buffer, size_t count, off_t offset)
{
    const ssize_t r = real().pread(fd, buffer, count, offset);
    snapshot();
    return r;
}

ssize_t PowerCutFileSystem::pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    const ssize_t r = real().pwrite(fd, buffer, count, offset);
    if (r > 0)
        if (auto it = m_open.find(fd); it != m_open.end())
            m_model.files[size_t(it->second)].pending.push_back(
                {false, qint64(offset), QByteArray(static_cast<const char *>(buffer), qsizetype(r))});
    m_dirty = true;
    snapshot();
    return r;
}

int PowerCutFileSystem::ftruncate(int fd, off_t length)
{
    const int r = real().ftruncate(fd, length);
    if (r == 0)
        if (auto it = m_open.find(fd); it != m_open.end())
            m_model.files[size_t(it->second)].pending.push_back({true, qint64(length), {}});
    m_dirty = true;
    snapshot();
    return r;
}

int PowerCutFileSystem::fsync(int fd)
{
    const int r = real().fsync(fd);
    if (r == 0)
        if (auto it = m_open.find(fd); it != m_open.end()) {
            File &f = m_model.files[size_t(it->second)];
            f.durable = current(f);
            f.pending.clear();
        }
    m_dirty = true;
    snapshot();
    return r;
}

int PowerCutFileSystem::close(int fd)
{
    m_open.erase(fd);
    const int r = real().close(fd);
    snapshot();
    return r;
}

int PowerCutFileSystem::rename(const char *from, const char *to)
{
    const int r = real().rename(from, to);
    if (r == 0 && !nameOf(from).isEmpty() && !nameOf(to).isEmpty())
        m_model.pending.push_back({FolderChange::Rename, nameOf(from), nameOf(to)});
    m_dirty = true;
    snapshot();
    return r;
}

int PowerCutFileSystem::unlink(const char *path)
{
    const int r = real().unlink(path);
    if (r == 0 && !nameOf(path).isEmpty())
        m_model.pending.push_back({FolderChange::Remove, {}, nameOf(path)});
    m_dirty = true;
    snapshot();
    return r;
}

int PowerCutFileSystem::link(const char *from, const char *to)
{
    const int r = real().link(from, to);
    if (r == 0 && !nameOf(from).isEmpty() && !nameOf(to).isEmpty())
        m_model.pending.push_back({FolderChange::Link, nameOf(from), nameOf(to)});
    m_dirty = true;
    snapshot();
    return r;
}

int PowerCutFileSystem::syncFolder(const char *path)
{
    const int r = real().syncFolder(path);
    if (r == 0 && QDir(QFile::decodeName(path)).absolutePath() == m_folder) {
        m_model.durable = m_model.names();
        m_model.pending.clear();
    }
    m_dirty = true;
    snapshot();
    return r;
}

// Calls that change nothing on the disk: passed on, counted as a moment a power cut can come.
int PowerCutFileSystem::fstat(int fd, struct stat *info)
{
    const int r = real().fstat(fd, info);
    snapshot();
    return r;
}
int PowerCutFileSystem::stat(const char *path, struct stat *info)
{
    const int r = real().stat(path, info);
    snapshot();
    return r;
}
int PowerCutFileSystem::lstat(const char *path, struct stat *info)
{
    const int r = real().lstat(path, info);
    snapshot();
    return r;
}
ssize_t PowerCutFileSystem::readlinkat(int fd, const char *path, char *buffer, size_t size)
{
    const ssize_t r = real().readlinkat(fd, path, buffer, size);
    snapshot();
    return r;
}
int PowerCutFileSystem::flock(int fd, int operation)
{
    const int r = real().flock(fd, operation);
    snapshot();
    return r;
}
int PowerCutFileSystem::access(const char *path, int mode)
{
    const int r = real().access(path, mode);
    snapshot();
    return r;
}
int PowerCutFileSystem::fchmod(int fd, mode_t mode)
{
    const int r = real().fchmod(fd, mode);
    snapshot();
    return r;
}
int PowerCutFileSystem::fchown(int fd, uid_t owner, gid_t group)
{
    const int r = real().fchown(fd, owner, group);
    snapshot();
    return r;
}

std::vector<int> PowerCutFileSystem::moments() const
{
    std::vector<int> calls;
    for (size_t c = 0; c < m_changed.size(); ++c)
        if (m_changed[c])
            calls.push_back(int(c));
    return calls;
}

std::vector<PowerCutFileSystem::State> PowerCutFileSystem::statesAfter(int call, int exhaustive, int sample,
                                                                       quint32 seed) const
{
    const Model &m = m_snapshots.at(size_t(call));
    // Each sector of each write not yet durable (and each truncate) may reach the disk or not.
    struct Unit
    {
        int file;
        size_t change;
        qint64 sector; // -1: the whole change (a truncate)
    };
    std::vector<Unit> units;
    for (size_t f = 0; f < m.files.size(); ++f)
        for (size_t c = 0; c < m.files[f].pending.size(); ++c) {
            const Change &ch = m.files[f].pending[c];
            if (ch.truncate) {
                units.push_back({int(f), c, -1});
                continue;
            }
            for (qint64 s = ch.offset / Sector; s * Sector < ch.offset + ch.bytes.size(); ++s)
                units.push_back({int(f), c, s});
        }

    std::vector<std::vector<bool>> choices;
    if (units.size() <= size_t(exhaustive)) {
        for (quint64 bits = 0; bits < (quint64(1) << units.size()); ++bits) {
            std::vector<bool> kept(units.size());
            for (size_t u = 0; u < units.size(); ++u)
                kept[u] = (bits >> u) & 1;
            choices.push_back(kept);
        }
    } else {
        std::mt19937 random(seed + quint32(call));
        choices.push_back(std::vector<bool>(units.size(), false));
        choices.push_back(std::vector<bool>(units.size(), true));
        for (int i = 0; i < sample; ++i) {
            std::vector<bool> kept(units.size());
            for (size_t u = 0; u < units.size(); ++u)
                kept[u] = random() & 1;
            choices.push_back(kept);
        }
    }

    std::vector<State> states;
    for (size_t prefix = 0; prefix <= m.pending.size(); ++prefix) {
        std::map<QByteArray, int> names = m.durable;
        for (size_t p = 0; p < prefix; ++p)
            change(names, m.pending[p]);
        for (const std::vector<bool> &kept : choices) {
            State state;
            int lost = 0;
            for (const auto &[name, file] : names) {
                const File &f = m.files[size_t(file)];
                QByteArray bytes = f.durable;
                for (size_t c = 0; c < f.pending.size(); ++c) {
                    const Change &ch = f.pending[c];
                    if (ch.truncate) {
                        const auto u = std::find_if(units.begin(), units.end(), [&](const Unit &x) {
                            return x.file == file && x.change == c;
                        });
                        if (kept[size_t(u - units.begin())])
                            bytes = apply(bytes, ch);
                        else
                            ++lost;
                        continue;
                    }
                    for (size_t u = 0; u < units.size(); ++u) {
                        if (units[u].file != file || units[u].change != c)
                            continue;
                        if (!kept[u]) {
                            ++lost;
                            continue;
                        }
                        const qint64 from = std::max(ch.offset, units[u].sector * Sector);
                        const qint64 to =
                            std::min(ch.offset + ch.bytes.size(), (units[u].sector + 1) * Sector);
                        bytes = apply(bytes, {false, from, ch.bytes.mid(from - ch.offset, to - from)});
                    }
                }
                state.files[name] = bytes;
                state.identity[name] = {f.device, f.inode};
            }
            state.how = QStringLiteral("after call %1: %2 of %3 folder changes kept, %4 of %5 sectors lost")
                            .arg(call)
                            .arg(prefix)
                            .arg(m.pending.size())
                            .arg(lost)
                            .arg(units.size());
            states.push_back(std::move(state));
        }
    }
    return states;
}

void PowerCutFileSystem::layOut(const State &state, const QString &folder)
{
    for (const auto &[name, bytes] : state.files) {
        QFile f(QDir(folder).filePath(QFile::decodeName(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
}

LaidOutFileSystem::LaidOutFileSystem(const PowerCutFileSystem::State &state, const QString &folder)
{
    for (const auto &[name, then] : state.identity) {
        struct stat now;
        if (::stat(QFile::encodeName(QDir(folder).filePath(QFile::decodeName(name))).constData(), &now) == 0)
            m_identity[identityOf(now)] = then;
    }
}

void LaidOutFileSystem::translate(struct stat *info) const
{
    if (auto it = m_identity.find(identityOf(*info)); it != m_identity.end()) {
        info->st_dev = dev_t(it->second.first);
        info->st_ino = ino_t(it->second.second);
    }
}

int LaidOutFileSystem::fstat(int fd, struct stat *info)
{
    const int r = FaultyFileSystem::fstat(fd, info);
    if (r == 0)
        translate(info);
    return r;
}

int LaidOutFileSystem::stat(const char *path, struct stat *info)
{
    const int r = FaultyFileSystem::stat(path, info);
    if (r == 0)
        translate(info);
    return r;
}

int LaidOutFileSystem::lstat(const char *path, struct stat *info)
{
    const int r = FaultyFileSystem::lstat(path, info);
    if (r == 0)
        translate(info);
    return r;
}

} // namespace shelvex
