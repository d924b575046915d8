// Fuzz target: the book record's decoding and encoding, the count rule, and the store's
// reads and writes on whatever bytes a Shelvex.Dat may hold.
//
// Input: byte 0 chooses the operation (low two bits: read all, append, modify in place,
// remove; bit 7: no data file at all), byte 1 the record it acts on, the next 500 bytes
// the book written, the rest the data file (at most 64 records and a part-record).

#include "tests/fuzz/FuzzCheck.h"

#include "collection/store/DataStore.h"

#include <QByteArray>
#include <QDir>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace shelvex;

namespace {

QByteArray readDataFile()
{
    const int fd = ::open(DataFile, O_RDONLY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, n);
    ::close(fd);
    return bytes;
}

bool dataFileExists()
{
    return ::access(DataFile, F_OK) == 0;
}

void writeDataFile(const QByteArray &bytes)
{
    const int fd = ::open(DataFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size());
    ::close(fd);
}

// The count rule worked out apart from the store: the length in records to the nearest whole
// number, a half to the even one (the default rounding of floating point).
int expectedCount(qint64 bytes)
{
    const double records = std::nearbyint(double(bytes) / RecordLength);
    return records > 32767 ? -1 : int(records);
}

QByteArray recordBytes(const BookRecord &book)
{
    QByteArray out(RecordLength, '\0');
    book.toBytes(out.data());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *folder = fuzzScratchFolder("fuzz_record");
    FUZZ_CHECK(::chdir(folder) == 0);
    DataStore::ignoreFileSizeSignal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    const int op = size > 0 ? data[0] & 3 : 0;
    const bool noFile = size > 0 && (data[0] & 0x80);
    const int choice = size > 1 ? data[1] : 0;

    // Any 500 bytes decode to a book that encodes to the same 500 bytes.
    QByteArray newBook(RecordLength, ' ');
    if (size > 2)
        std::memcpy(newBook.data(), bytes + 2, std::min<size_t>(size - 2, RecordLength));
    const BookRecord book = BookRecord::fromBytes(newBook.constData());
    FUZZ_CHECK(recordBytes(book) == newBook);

    const size_t fileStart = 2 + RecordLength;
    QByteArray file; // stays empty when there is no data file at all
    if (size > fileStart && !noFile)
        file = QByteArray(bytes + fileStart,
                          qsizetype(std::min<size_t>(size - fileStart, 64 * RecordLength + 499)));

    // The count rule, on the file's length and on any length the input's first bytes make.
    FUZZ_CHECK(DataStore::countOf(file.size()) == expectedCount(file.size()));
    if (size >= 8) {
        qint64 length = 0;
        std::memcpy(&length, bytes, sizeof length);
        length &= (qint64(1) << 40) - 1;
        FUZZ_CHECK(DataStore::countOf(length) == expectedCount(length));
    }

    ::unlink(DataFile);
    ::unlink(TempFile);
    if (!noFile)
        writeDataFile(file);
    const int count = noFile ? 0 : expectedCount(file.size());
    // The records as the store must see them: a counted part-record padded with spaces.
    QByteArray records = file.left(qint64(count) * RecordLength);
    records.append(QByteArray(qint64(count) * RecordLength - records.size(), ' '));

    DataStore store;
    switch (op) {
    case 0: { // every record, decoded, encodes back to its bytes
        std::vector<BookRecord> all;
        const MaybeError err = store.ReadAllRecords(all);
        if (count == 0 && !file.isEmpty()) {
            // Bytes that hold no whole book: refused as damaged, and kept as they are.
            FUZZ_CHECK(err && err->action == FileAction::Damaged);
            FUZZ_CHECK(all.empty());
            FUZZ_CHECK(readDataFile() == file);
            break;
        }
        FUZZ_CHECK(!err);
        FUZZ_CHECK(int(all.size()) == count);
        for (int i = 0; i < count; ++i)
            FUZZ_CHECK(recordBytes(all[size_t(i)]) == records.mid(qint64(i) * RecordLength, RecordLength));
        FUZZ_CHECK(store.gItemCount == count);
        if (count > 0)
            FUZZ_CHECK(readDataFile() == file); // reading changes nothing
        break;
    }
    case 1: { // an append leaves the counted records and adds the book after them
        if (count == 0 && !file.isEmpty()) {
            // Bytes that hold no whole book: adding is refused, and the bytes stay.
            FUZZ_CHECK(store.OpenDataFile()->action == FileAction::Damaged);
            FUZZ_CHECK(readDataFile() == file);
            break;
        }
        FUZZ_CHECK(!store.OpenDataFile());
        FUZZ_CHECK(store.gItemCount == count);
        store.gCurrentBook = book;
        FUZZ_CHECK(!store.WriteRecord(store.gItemCount + 1));
        FUZZ_CHECK(!store.CloseDataFile());
        FUZZ_CHECK(store.gItemCount == count + 1);
        FUZZ_CHECK(readDataFile() == records + newBook);
        break;
    }
    case 2: { // a modify replaces its record and nothing else
        if (count == 0)
            break;
        const int k = choice % count + 1;
        FUZZ_CHECK(!store.OpenDataFile());
        FUZZ_CHECK(!store.ReadRecord(k));
        FUZZ_CHECK(recordBytes(store.gCurrentBook) ==
                   records.mid(qint64(k - 1) * RecordLength, RecordLength));
        store.gCurrentBook = book;
        FUZZ_CHECK(!store.WriteRecord(k));
        FUZZ_CHECK(!store.CloseDataFile());
        QByteArray expected = file;
        if (expected.size() < qint64(k) * RecordLength)
            expected.resize(qint64(k) * RecordLength);
        expected.replace(qint64(k - 1) * RecordLength, RecordLength, newBook);
        FUZZ_CHECK(readDataFile() == expected);
        break;
    }
    case 3: { // a removal keeps every other record (a leftover marker too), in order, and no TempFile.Dat
        if (count == 0)
            break;
        const int k = choice % count + 1;
        int kept = -1;
        FUZZ_CHECK(!store.RemoveRecord(k, kept));
        QByteArray without;
        for (int i = 1; i <= count; ++i) {
            const QByteArray record = records.mid(qint64(i - 1) * RecordLength, RecordLength);
            if (i == k)
                continue;
            without += record;
        }
        const QByteArray now = readDataFile();
        FUZZ_CHECK(now == without);
        FUZZ_CHECK(kept == int(now.size() / RecordLength));
        FUZZ_CHECK(dataFileExists() == (kept > 0));
        FUZZ_CHECK(::access(TempFile, F_OK) != 0);
        break;
    }
    }
    return 0;
}
