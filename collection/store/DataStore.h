#pragma once

// The collection's data file: fixed 500-byte book records in Shelvex.Dat, in the working
// folder. No widget code here.

#include "BookRecord.h"
#include "FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace shelvex {

// What a failed file operation was doing.
enum class FileAction { Open, Read, Write, Sync, Close, Rename, Delete, LookUp, Count };

// A failed file operation: what failed, on which file, and the system's reason.
struct FileError
{
    FileAction action;
    QString file;   // "Shelvex.Dat", "TempFile.Dat" or the folder
    int error = 0;  // errno, 0 when the fault is not the system's (a file too large to count)
    QString reason; // strerror(errno) or our own words
    // One sentence for a message box: what failed, the file and the reason.
    QString message() const;
};
using MaybeError = std::optional<FileError>;

// The data files in the working folder: the collection, and the copy a delete writes first.
inline constexpr const char *DataFile = "Shelvex.Dat";
inline constexpr const char *TempFile = "TempFile.Dat";
inline const QString DataFileName = QString::fromLatin1(DataFile);
inline const QString TempFileName = QString::fromLatin1(TempFile);
constexpr int RecordLength = BookRecord::Size;
// The Title an interrupted delete of an older version leaves on the record it was removing.
inline constexpr const char *DeleteMarker = "$Killed$";
constexpr int MaxItems = 32000;

// Where a collection's files lie: Shelvex.Dat and TempFile.Dat in the working folder, or a
// data file named by its path with its TempFile.Dat beside it, in the same folder.
struct CollectionFiles
{
    QString data = DataFileName; // also the name messages give
    QString temp = TempFileName;
    QString folder = QStringLiteral(".");
    static CollectionFiles forDataFile(const QString &path);
};

// The globals of the data file and the routines that open, close, count, read and write
// it. Every operation opens the file, does its work and closes it again; nothing is held
// open between two user actions. All file access goes through the FileSystem seam.
class DataStore
{
public:
    explicit DataStore(FileSystem &fs = FileSystem::real(), const CollectionFiles &files = {});
    const CollectionFiles &files() const { return m_files; }

    BookRecord gCurrentBook;
    qint16 gItemCount = 0;
    quint8 gDataFileNumber = 0;

    // Opens (creating when missing) Shelvex.Dat and recounts gItemCount.
    MaybeError OpenDataFile();
    // Recounts, closes, and deletes the file when it holds no record. Nothing when closed.
    MaybeError CloseDataFile();
    // Recounts without creating a file; deletes a file that holds no record.
    MaybeError RefreshItemCount();
    // While open: record n (from 1) into gCurrentBook / gCurrentBook as record n.
    // Writing record gItemCount + 1 appends.
    MaybeError ReadRecord(int n);
    MaybeError WriteRecord(int n);

    // Every record in file order in one read of the whole file, with the effects of
    // OpenDataFile, reading records 1 to gItemCount and CloseDataFile: gItemCount
    // recounted, gCurrentBook left holding the last record, the file closed again.
    MaybeError ReadAllRecords(std::vector<BookRecord> &records);

    // Removes record r (from 1), keeping the order of the rest, safely: the collection is
    // never left only in TempFile.Dat. `kept` is the number of records that remain.
    // gItemCount is not recounted (the caller's rebuild does that). Records left marked
    // "$Killed$" by an interrupted delete of an older version go too.
    // On an error Shelvex.Dat is as before and `kept` is -1; only when the removal is done
    // but the folder could not be synced afterwards is the error returned with `kept` set.
    // Either way the caller's rebuild shows what the file holds.
    MaybeError RemoveRecord(int r, int &kept);

    // Replaces the whole collection with `records` (none: the data file goes) by the same
    // safe replace as a removal: a crash leaves the old collection or the new one, never a
    // mix. At most MaxItems records. `replaced` says whether the new collection is in place
    // (an error with it set: only the folder could not be synced afterwards).
    MaybeError ReplaceAllRecords(const std::vector<BookRecord> &records, bool &replaced);

    // At start-up: a TempFile.Dat without a Shelvex.Dat beside it is a collection
    // interrupted mid-delete by an older version; it is restored. `restored` tells
    // the caller to tell the user.
    static MaybeError RecoverInterruptedDelete(bool &restored, FileSystem &fs = FileSystem::real());

    // Each program's main() calls this first: a write past a file-size limit then fails
    // with EFBIG, reported like a full disk, instead of ending the program.
    static void ignoreFileSizeSignal();

    // The record count of a file of `bytes` bytes: to the nearest whole record, a half to
    // the even count. -1 when it exceeds what gItemCount can hold.
    static int countOf(qint64 bytes);

private:
    MaybeError openFile(int flags);
    MaybeError recount();
    MaybeError closeFile();
    MaybeError deleteIfEmpty();
    // The whole open file in one read, cut or padded with spaces to the counted records.
    MaybeError readWholeFile(QByteArray &bytes);
    // The two halves of every whole-file write: a leftover TempFile.Dat goes first; then the
    // new contents go to TempFile.Dat, onto the disk and over Shelvex.Dat by a rename (no
    // bytes: Shelvex.Dat is deleted). `replaced`: the new contents are in place.
    MaybeError removeLeftoverTemp();
    MaybeError replaceFile(const QByteArray &bytes, bool &replaced);

    FileSystem &m_fs;
    CollectionFiles m_files;
    QByteArray m_dataPath, m_tempPath, m_folderPath; // m_files, as the system takes them
    int m_fd = -1;
    qint64 m_size = 0; // of the open file, with our own writes
    int m_count = 0;   // records of the open file, with our own appends
};

} // namespace shelvex
