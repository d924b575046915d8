#include "collection/store/ChangeHistory.h"

#include "collection/store/Journal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace shelvex {

namespace {

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

FileError failure(FileAction action, const QString &file, int error)
{
    return FileError{action, file, error, reasonOf(error)};
}

QString ownerName(uid_t uid)
{
    struct passwd entry, *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

QByteArray lastRecord(const QByteArray &bytes)
{
    return bytes.right(RecordLength);
}

// The bytes a record held, a part-record padded with spaces as it reads.
QByteArray asRecord(QByteArray bytes)
{
    bytes.resize(RecordLength, ' ');
    return bytes;
}

constexpr const char *BackupLink = "Shelvex.Bak.new";

// Whether a file of `size` bytes can be a collection: one larger is not read (a file made
// sparse may say terabytes).
bool aCollectionCanBe(qint64 size)
{
    return DataStore::countOf(size) >= 0;
}

} // namespace

ChangeHistory::ChangeHistory(FileSystem &fs, DataStore &store, const HistoryLimits &limits)
    : m_fs(fs), m_store(store), m_limits(limits)
{
}

QByteArray ChangeHistory::path(const QString &name) const
{
    // From the folder's own bytes: a folder whose name is not UTF-8 keeps its files in it.
    return m_store.folderPath() + '/' + QFile::encodeName(name);
}

QString ChangeHistory::shown(const QByteArray &path) const
{
    return m_store.shownFolder() + QLatin1Char('/') + QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

QByteArray ChangeHistory::dataPath() const
{
    // The file itself, as the store found it: a link that the store follows leads to it, and a
    // backup is a second name of that file, not of the link.
    return m_store.resolvedDataPath();
}

QString ChangeHistory::backupPath() const
{
    return shown(path(BackupFileName));
}

void ChangeHistory::tell(const QString &text)
{
    if (m_told.contains(text))
        return;
    m_told << text;
    m_notices << text;
}

QString ChangeHistory::takeNotice()
{
    // A journal that cannot be kept (something else has its name) keeps no history either.
    if (const QString &off = m_store.journalOff(); !off.isEmpty())
        tell(off.left(1).toUpper() + off.mid(1) + QLatin1Char('.'));
    if (const QString &taken = m_store.journalNotice(); !taken.isEmpty())
        tell(taken);
    const QString text = m_notices.join(QLatin1Char(' '));
    m_notices.clear();
    return text;
}

int ChangeHistory::readFile(const QByteArray &file, struct stat *info,
                            const std::function<int(int fd, const struct stat &info)> &read)
{
    const int fd = m_fs.open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return -fd;
    struct stat own;
    struct stat &st = info ? *info : own;
    int error = m_fs.fstat(fd, &st) < 0 ? EIO : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (!error)
        error = read(fd, st);
    m_fs.close(fd);
    return error;
}

int ChangeHistory::readAll(const QByteArray &file, QByteArray &bytes, struct stat *info)
{
    bytes.clear();
    const int error = readFile(file, info, [&](int fd, const struct stat &st) {
        if (!aCollectionCanBe(st.st_size))
            return EFBIG;
        bytes.resize(qsizetype(st.st_size));
        qint64 got = 0;
        const int r = m_fs.readAll(fd, bytes.data(), bytes.size(), 0, got);
        bytes.resize(got);
        return -r;
    });
    if (error)
        bytes.clear();
    return error;
}

int ChangeHistory::digestOf(const QByteArray &file, qint64 &size, quint32 &crc, struct stat *info)
{
    size = 0;
    crc = 0;
    const int error = readFile(file, info, [&](int fd, const struct stat &st) {
        if (!aCollectionCanBe(st.st_size))
            return EFBIG;
        constexpr qint64 Piece = 1 << 20;
        std::vector<char> piece(size_t(std::clamp<qint64>(st.st_size, 1, Piece)));
        for (qint64 got = qint64(piece.size()); got == qint64(piece.size()); size += got) {
            got = 0;
            if (const int r = m_fs.readAll(fd, piece.data(), qint64(piece.size()), size, got); r < 0)
                return -r;
            crc = History::crc(piece.data(), got, crc);
        }
        return 0;
    });
    if (error) {
        size = 0;
        crc = 0;
    }
    return error;
}

bool ChangeHistory::happened(const HistoryEntry &e, const JournalChange *now)
{
    // Only a collection exactly as the change found it says the change was not made (a write
    // that failed, a rename a crash prevented): a change made since by a program that keeps no
    // history does not hide it.
    const QByteArray file = dataPath();
    qint64 size = 0;
    if (now) {
        size = now->sizeBefore;
    } else {
        struct stat data;
        const int r = m_fs.stat(file.constData(), &data);
        if (r < 0 && r != -ENOENT)
            return true; // cannot tell: the entry stays
        size = r == 0 ? qint64(data.st_size) : 0;
    }
    const qint64 sizeBefore = qint64(e.before) * RecordLength;
    switch (e.kind) {
    case ChangeKind::Deleted:
    case ChangeKind::Imported:
        return size != sizeBefore;
    case ChangeKind::Replaced: {
        if (size != sizeBefore)
            return true;
        const qint64 sizeAfter = qint64(e.count) * RecordLength;
        if (sizeAfter != sizeBefore)
            return false; // the size of before
        if (size == 0)
            return true; // empty before and after: nothing tells them apart
        // As many books as before: their bytes tell (read already when a replace keeps them).
        if (now && m_replacedDigest)
            return *m_replacedDigest != e.backupDigest;
        qint64 read = 0;
        quint32 crc = 0;
        return digestOf(file, read, crc) != 0 || crc != e.backupDigest;
    }
    case ChangeKind::Added:
        return DataStore::countOf(size) >= e.position;
    case ChangeKind::Changed:
        break;
    }
    if (e.oldRecord == e.newRecord || DataStore::countOf(size) < e.position)
        return true;
    if (now && now->kind == JournalChange::Kind::Write && now->record == e.position)
        return asRecord(now->oldBytes) != e.oldRecord; // the same book again: its bytes are at hand
    const int fd = m_fs.open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return true;
    QByteArray record(RecordLength, ' ');
    const ssize_t got = m_fs.pread(fd, record.data(), RecordLength, off_t(e.position - 1) * RecordLength);
    m_fs.close(fd);
    return got < 0 || record != e.oldRecord;
}

MaybeError ChangeHistory::settleBackup()
{
    const struct stat expected = m_backupMade;
    const bool linked = m_backupLinked;
    m_backupMade = {};
    m_backupLinked = false;
    bool kept = false;
    MaybeError err = nameBackup(expected, linked, kept);
    if (expected.st_ino != 0 && m_madeBackup && !kept) {
        m_madeBackup = false; // never said to be kept when it is not
        if (!err)
            tell(QStringLiteral("The collection the import replaced is not kept: %1 was removed or replaced "
                                "by another file before it could be named %2.")
                     .arg(shown(path(QString::fromLatin1(BackupLink))), BackupFileName));
    }
    return err;
}

void ChangeHistory::settleLeftBackup()
{
    const QByteArray link = path(QString::fromLatin1(BackupLink));
    struct stat left;
    if (m_fs.lstat(link.constData(), &left) != 0 || !S_ISREG(left.st_mode))
        return; // none, or nothing of ours: left alone
    const Reading reading = read(HistoryClock::now());
    if (!reading.problem.isEmpty() || !reading.foreignOwner.isEmpty() || reading.entries.empty())
        return;
    const HistoryEntry &newest = reading.entries.back();
    // The size first: a file of another size is not read.
    if ((newest.kind != ChangeKind::Imported && newest.kind != ChangeKind::Replaced) ||
        newest.backupSize == 0 || qint64(left.st_size) != newest.backupSize)
        return;
    struct stat data, opened;
    const int d = m_fs.stat(dataPath().constData(), &data);
    if ((d == 0 && data.st_dev == left.st_dev && data.st_ino == left.st_ino) ||
        !mayTrust(left, d == 0 ? &data : nullptr))
        return; // still the collection (the change did not happen), or anybody's
    qint64 size = 0;
    quint32 crc = 0;
    if (digestOf(link, size, crc, &opened) != 0 || opened.st_dev != left.st_dev ||
        opened.st_ino != left.st_ino || size != newest.backupSize || crc != newest.backupDigest)
        return;
    int r = m_fs.rename(link.constData(), path(BackupFileName).constData());
    if (r == 0)
        r = m_fs.syncFolder(m_store.folderPath().constData());
    if (r < 0)
        tell(QStringLiteral("The collection change #%1 replaced is in %2, left there when the change was cut "
                            "short, and could not be named %3 (%4).")
                 .arg(newest.id)
                 .arg(shown(link), BackupFileName, reasonOf(-r)));
}

MaybeError ChangeHistory::nameBackup(const struct stat &expected, bool linked, bool &kept)
{
    const QByteArray link = path(QString::fromLatin1(BackupLink));
    struct stat made, data;
    const int l = m_fs.lstat(link.constData(), &made);
    if (l == -ENOENT)
        return {};
    if (l < 0)
        return failure(FileAction::LookUp, shown(link), -l);
    const int d = m_fs.stat(dataPath().constData(), &data);
    // The one this program made a moment ago is known by its inode, whoever owns it now (the
    // data file's owner may be another member); one left by an import cut short only when it
    // may be trusted.
    const bool ours = made.st_dev == expected.st_dev && made.st_ino == expected.st_ino;
    if (!S_ISREG(made.st_mode) ||
        (!ours && (expected.st_ino != 0 || !mayTrust(made, d == 0 ? &data : nullptr))))
        return {}; // not one this program made: left alone
    // The import did not happen when it is the collection itself (its second name, or a copy
    // where the file system has no second names): then it goes. A second name made here that
    // the data file no longer shares was replaced by the import: its bytes need no comparing.
    bool same = d == 0 && data.st_dev == made.st_dev && data.st_ino == made.st_ino;
    if (!same && !(ours && linked) && d == 0 && data.st_size == made.st_size) {
        QByteArray copy, now;
        same = readAll(link, copy) == 0 && readAll(dataPath(), now) == 0 && copy == now;
    }
    if (same) {
        m_madeBackup = false; // the import did not happen
        if (const int u = m_fs.unlink(link.constData()); u < 0)
            return failure(FileAction::Delete, shown(link), -u);
    } else if (const int r = m_fs.rename(link.constData(), path(BackupFileName).constData()); r < 0) {
        return failure(FileAction::Rename, shown(link), -r);
    } else {
        kept = true;
    }
    if (const int s = m_fs.syncFolder(m_store.folderPath().constData()); s < 0)
        return failure(FileAction::Sync, m_store.shownFolder(), -s);
    return {};
}

MaybeError ChangeHistory::makeBackup(HistoryEntry &entry)
{
    // The collection being replaced gets a second name, Shelvex.Bak.new, before the rename
    // that replaces it: no copy, the folder is never without a Shelvex.Dat, and the backup
    // has the collection's own mode, owner and group. settleBackup() then names it
    // Shelvex.Bak. A link is made only to a name that is free: one planted is not followed.
    if (auto err = settleBackup())
        return err;
    struct stat data;
    const QByteArray file = dataPath();
    qint64 size = 0;
    quint32 digest = 0;
    const int d = digestOf(file, size, digest, &data);
    if (d == ENOENT || (d == 0 && size == 0))
        return {}; // no collection to keep
    if (d != 0)
        return failure(FileAction::Read, m_store.files().data, d);
    const QByteArray link = path(QString::fromLatin1(BackupLink));
    m_fs.unlink(link.constData()); // one left by an import that did not happen
    int k = m_fs.link(file.constData(), link.constData());
    struct stat made = data;
    bool linked = k == 0;
    if (k == -EPERM || k == -EXDEV || k == -EOPNOTSUPP || k == -EMLINK || k == -ENOSYS) {
        // A file system without second names (a FAT stick, some shares): a copy, of what is read.
        QByteArray bytes;
        k = -readAll(file, bytes, &data);
        if (k == 0) {
            size = bytes.size();
            digest = History::crc(bytes);
            k = copyOf(bytes, data, link, &made);
        }
    }
    if (k < 0)
        return FileError{FileAction::Write, shown(link), -k,
                         QStringLiteral("the collection it replaces could not be kept as %1 (%2); nothing "
                                        "was changed")
                             .arg(BackupFileName, reasonOf(-k))};
    entry.backupSize = size;
    entry.backupDigest = digest;
    m_replacedDigest = digest;
    m_madeBackup = true;
    m_backupMade = made;
    m_backupLinked = linked;
    return {};
}

int ChangeHistory::copyOf(const QByteArray &bytes, const struct stat &like, const QByteArray &to,
                          struct stat *made)
{
    // Made afresh, never through a link, with the mode and group of `like`, on the disk.
    const int fd = m_fs.open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fd;
    m_fs.fchown(fd, uid_t(-1), like.st_gid);
    int r = m_fs.fchmod(fd, like.st_mode & 0666);
    if (r == 0)
        r = m_fs.writeAll(fd, bytes.constData(), bytes.size(), 0);
    if (r == 0)
        r = m_fs.fsync(fd);
    if (r == 0 && made)
        r = m_fs.fstat(fd, made);
    m_fs.close(fd);
    if (r < 0)
        m_fs.unlink(to.constData());
    return r;
}

bool ChangeHistory::setAside(int journalFd, History &history)
{
    const QString why = history.why();
    const QByteArray aside = path(asideJournalName("damaged"));
    // Its bytes, kept for a look, in a file of its own made afresh (never through a link). No
    // more is read than a history holds: a journal made sparse can be terabytes long, and one
    // longer than any journal is set aside whole, by its name, before it gets here.
    struct stat journal
    {
    };
    journal.st_mode = 0600;
    journal.st_gid = gid_t(-1);
    QByteArray bytes;
    int r = m_fs.fstat(journalFd, &journal);
    if (r == 0 && journal.st_size > JournalHistoryOffset) {
        bytes.resize(qsizetype(std::min<qint64>(journal.st_size - JournalHistoryOffset, History::MaxBytes)));
        qint64 got = 0;
        r = m_fs.readAll(journalFd, bytes.data(), bytes.size(), JournalHistoryOffset, got);
        bytes.resize(got);
    }
    if (r == 0)
        r = copyOf(bytes, journal, aside);
    if (r == 0)
        r = m_fs.syncFolder(m_store.folderPath().constData());
    if (r < 0) {
        // Not kept elsewhere: it stays where it is, and is not written to until it can be.
        tell(QStringLiteral("The history of changes is damaged (%1) and cannot be set aside (%2): it is "
                            "left as it is in %3, and changes are saved without it until it can be.")
                 .arg(why, reasonOf(-r), shown(path(JournalFileName))));
        return false;
    }
    if (history.reset() != 0) {
        tell(QStringLiteral("The history of changes was damaged (%1): it is kept as %2, but a new one cannot "
                            "be begun; changes are saved without it.")
                 .arg(why, shown(aside)));
        return false;
    }
    tell(QStringLiteral("The history of changes was damaged (%1): it is kept as %2, and a new one has been "
                        "begun.")
             .arg(why, shown(aside)));
    return true;
}

MaybeError ChangeHistory::record(FileSystem &, int journalFd, const JournalChange &change)
{
    // A whole collection written is a new one, unless an import adds its books after those there.
    const quint64 undoes = change.as.what == WriteAs::What::Restore ? change.as.restores : 0;
    const ChangeKind replaceKind =
        change.as.what == WriteAs::What::ImportAdds ? ChangeKind::Imported : ChangeKind::Replaced;
    m_lastId = 0;
    m_tag = 0;
    m_madeBackup = false;
    m_replacedDigest.reset();
    m_noticesBefore = m_notices.size();
    // What opening the journal did is told before what the history makes of it.
    if (const QString &taken = m_store.journalNotice(); !taken.isEmpty())
        tell(taken);

    HistoryEntry entry;
    entry.undoes = undoes;
    entry.restore = undoes != 0;
    entry.when = HistoryClock::now();
    entry.uid = m_user.uid;
    entry.user = m_user.name;
    entry.before = m_store.gItemCount;
    switch (change.kind) {
    case JournalChange::Kind::Write:
        entry.position = change.record;
        entry.newRecord = lastRecord(change.newBytes);
        if (change.record > m_store.gItemCount) {
            entry.kind = ChangeKind::Added;
        } else {
            entry.kind = ChangeKind::Changed;
            entry.oldRecord = asRecord(change.oldBytes);
        }
        break;
    case JournalChange::Kind::Remove:
    case JournalChange::Kind::ReplaceAll: {
        entry.before = DataStore::countOf(change.sizeBefore);
        // The file the rename will make the collection, as written and synced (none: the data
        // file goes). Its size is looked up now: the store's fstat of it came before its bytes.
        struct stat written;
        const QByteArray temp = change.folderPath.isEmpty()
                                    ? path(TempFileName)
                                    : change.folderPath + '/' + QFile::encodeName(TempFileName);
        const int after = change.newFile.st_ino != 0 && m_fs.lstat(temp.constData(), &written) == 0
                              ? DataStore::countOf(written.st_size)
                              : 0;
        if (change.kind == JournalChange::Kind::Remove) {
            entry.kind = ChangeKind::Deleted;
            entry.position = change.record;
            entry.oldRecord = asRecord(change.oldBytes);
            break;
        }
        entry.kind = replaceKind;
        entry.position = replaceKind == ChangeKind::Imported ? entry.before + 1 : 0;
        entry.count = replaceKind == ChangeKind::Imported ? after - entry.before : after;
        if (auto err = makeBackup(entry))
            return err; // the import is refused: it could not be undone
        break;
    }
    }

    History history(m_fs, journalFd, JournalHistoryOffset, m_limits);
    if (const int e = history.load([&](const HistoryEntry &e) { return happened(e, &change); })) {
        tell(QStringLiteral("The history of changes cannot be read (%1); this change is not kept in it.")
                 .arg(reasonOf(e)));
        return {};
    }
    // The whole history is read once in a run, so that damage anywhere in it is found as a
    // listing finds it; after that, the writes of this program keep it whole.
    if (history.state() != History::State::Damaged && !checkedThrough(journalFd, history.newest())) {
        if (const int e = history.check(entry.when)) {
            tell(QStringLiteral("The history of changes cannot be read (%1); this change is not kept in it.")
                     .arg(reasonOf(e)));
            return {};
        }
        if (history.state() != History::State::Damaged)
            checked(journalFd, history.newest());
    }
    // A restore's entry names one of the history set aside: in the new one it restores nothing.
    if (history.state() == History::State::Damaged) {
        if (!setAside(journalFd, history))
            return {};
        entry.undoes = 0;
    }
    if (const int e = history.append(entry, entry.when)) {
        tell(QStringLiteral("The history of changes cannot be written (%1); this change is not kept in it.")
                 .arg(reasonOf(e)));
        return {};
    }
    if (history.state() == History::State::Damaged) {
        if (!setAside(journalFd, history)) // found while dropping old entries
            return {};
        entry.undoes = 0;
        if (history.append(entry, entry.when) != 0)
            return {};
    }
    checked(journalFd, entry.id);
    m_lastId = entry.id;
    m_tag = History::tagOf(entry.id, history.lastChecksum());
    return {};
}

bool ChangeHistory::checkedThrough(int journalFd, quint64 newest)
{
    // A newest entry cut off since (a write that failed) leaves the rest as checked; a newer
    // one, or another journal, was written by another program.
    struct stat info;
    return m_checked.done && m_fs.fstat(journalFd, &info) == 0 && info.st_dev == m_checked.dev &&
           info.st_ino == m_checked.ino && newest <= m_checked.through;
}

void ChangeHistory::checked(int journalFd, quint64 newest)
{
    struct stat info;
    if (m_fs.fstat(journalFd, &info) == 0)
        m_checked = {info.st_dev, info.st_ino, newest, true};
}

void ChangeHistory::cancel(FileSystem &, int, const JournalChange &)
{
    // Its entry, if written, is left out at the next reading: the change is not in the file.
    while (m_notices.size() > m_noticesBefore) {
        m_told.removeAll(m_notices.back());
        m_notices.removeLast();
    }
    m_lastId = 0;
    m_madeBackup = false;
}

ChangeHistory::Reading ChangeHistory::read(qint64 now)
{
    Reading reading;
    Journal journal(m_fs);
    const QByteArray file = path(JournalFileName);
    const int r = journal.open(file, false);
    if (r == -ENOENT)
        return reading; // no change recorded yet
    if (r == -EINVAL) {
        reading.problem =
            QStringLiteral("%1 is not a file of its own (something else has that name); nothing "
                           "is read from it")
                .arg(shown(file));
        return reading;
    }
    if (r < 0) {
        reading.problem = QStringLiteral("%1 cannot be read: %2").arg(shown(file), reasonOf(-r));
        return reading;
    }
    struct stat data;
    const bool hasData = m_fs.stat(dataPath().constData(), &data) == 0;
    if (!journal.trusted(hasData ? &data : nullptr))
        reading.foreignOwner = ownerName(journal.info().st_uid);
    History history(m_fs, journal.fd(), JournalHistoryOffset, m_limits);
    int e = history.load([this](const HistoryEntry &entry) { return happened(entry); });
    if (!e)
        e = history.entries(now, reading.entries);
    if (e)
        reading.problem = QStringLiteral("%1 cannot be read: %2").arg(shown(file), reasonOf(e));
    else if (history.state() == History::State::Damaged) {
        reading.problem =
            QStringLiteral("the history of changes in %1 is damaged (%2); the next change sets it "
                           "aside and begins a new one")
                .arg(shown(file), history.why());
        reading.damaged = history.damaged();
    }
    return reading;
}

MaybeError ChangeHistory::readBackup(const HistoryEntry &of, QByteArray &bytes)
{
    const QByteArray file = path(BackupFileName);
    const QString name = shown(file);
    const auto refused = [&](const QString &why) { return FileError{FileAction::Open, name, 0, why}; };
    const QString notTheOne =
        QStringLiteral("it is not the collection change #%1 replaced (it has been changed "
                       "or replaced since); it is not used")
            .arg(of.id);
    struct stat data;
    const bool hasData = m_fs.stat(dataPath().constData(), &data) == 0;
    MaybeError err;
    // Whose it is and how large it is are known before a byte of it is read. Other names are no
    // fault of a backup's: it is only read (a snapshot of the folder made with hard links
    // shares it), and the restore that reads it keeps the collection it replaces anew.
    const int r = readFile(file, nullptr, [&](int fd, const struct stat &info) {
        if (!mayTrust(info, hasData ? &data : nullptr)) {
            err = refused(
                QStringLiteral("it belongs to %1, not to you or to the collection's owner; it is not used")
                    .arg(ownerName(info.st_uid)));
            return 0;
        }
        if (qint64(info.st_size) != of.backupSize || !aCollectionCanBe(info.st_size)) {
            err = refused(notTheOne);
            return 0;
        }
        bytes.resize(qsizetype(info.st_size));
        qint64 got = 0;
        const int e = m_fs.readAll(fd, bytes.data(), bytes.size(), 0, got);
        if (e == 0 && (got != bytes.size() || History::crc(bytes) != of.backupDigest))
            err = refused(notTheOne);
        return -e;
    });
    if (r == ENOENT)
        err = FileError{FileAction::Open, name, ENOENT,
                        QStringLiteral("it is not there any more; the collection change #%1 replaced cannot "
                                       "be put back")
                            .arg(of.id)};
    else if (r == EINVAL || r == ELOOP)
        err = refused(QStringLiteral("it is not a file of its own; it is not used"));
    else if (r != 0)
        err = failure(FileAction::Read, name, r);
    if (err)
        bytes.clear();
    return err;
}

} // namespace shelvex
