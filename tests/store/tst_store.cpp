/*
 * Checks how books are laid out on disk as 500-byte records of Windows-1252 characters, and how
 * DataStore opens, counts, reads and writes the file that holds them. Some tests convert records
 * and texts purely in memory; others put a data file in place, run it through a store and compare
 * the bytes left behind. A store's gCurrentBook is the buffer WriteRecord takes from and
 * ReadRecord fills, so the order is open, then read or write by record number from 1, then close.
 * RefreshItemCount and ReadAllRecords are called on a closed store and leave it closed. Store
 * calls return an error that is empty on success, hence the many negated checks.
 */
#include "collection/store/DataStore.h"
#include "runtime/FixedText.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"

#include <QApplication>

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;

// Q_OBJECT in a .cpp file needs the generated .moc included at the end of that same file. Qt Test
// runs the private slots in the order they are declared, and a slot ending in _data supplies the
// rows for the slot it is named after.
class StoreTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, before the first test, so the setting is in place before a
    // store is opened.
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }

    void recordLayout();
    void recordBytesFromTexts();
    void fixedLength_data();
    void fixedLength();
    void codePageTable_data();
    void codePageTable();
    void codePageTexts();
    void everyByteSurvives();
    void count_data();
    void count();
    void refreshWithoutFileCreatesNone();
    void openCloseOnMissingFileLeavesNone();
    void appendThenRead();
    void writeInPlaceKeepsTheOthers();
    void readAllMatchesTheLoop_data();
    void readAllMatchesTheLoop();
    void trailingPartRecord();
    void tooManyRecordsRefused_data();
    void tooManyRecordsRefused();
    void appendBeyondTheLimitRefused();
};

// Each field where the table puts it, with its width, nothing between them.
void StoreTest::recordLayout()
{
    // One letter per field, repeated to the field's full width, makes a shifted offset show up as
    // a neighbour's letter. The widths add up to 500, the record size.
    BookRecord b;
    b.Title = QString(50, u'a');
    b.Author = QString(50, u'b');
    b.Category = QString(25, u'c');
    b.Volume = QString(25, u'd');
    b.Edition = QString(10, u'e');
    b.CopyrightDate = QString(10, u'f');
    b.Pages = QString(10, u'g');
    b.ISBN = QString(15, u'h');
    b.Publisher = QString(50, u'i');
    b.Comments = QString(255, u'j');
    const QByteArray onDisk = bytes(b);
    const struct
    {
        int offset, width;
        char c;
    } fields[] = {{0, 50, 'a'},   {50, 50, 'b'},  {100, 25, 'c'}, {125, 25, 'd'}, {150, 10, 'e'},
                  {160, 10, 'f'}, {170, 10, 'g'}, {180, 15, 'h'}, {195, 50, 'i'}, {245, 255, 'j'}};
    // Each offset is the sum of the widths before it: Category starts at 50 + 50 = 100, Comments
    // at 195 + 50 = 245 and ends at 500.
    for (const auto &f : fields)
        QCOMPARE(onDisk.mid(f.offset, f.width), QByteArray(f.width, f.c));
    QCOMPARE(BookRecord::fromBytes(onDisk.constData()), b);
}

// The bytes made straight from ten texts are those of the record the texts make: cut, padded
// and encoded alike, whatever each text's length and characters.
void StoreTest::recordBytesFromTexts()
{
    // The first row leaves ten null texts, so a record of padding alone is covered. In the others,
    // lengths sit at a field's width or one off it: 26 characters for a field of 25, 16 for one of
    // 15, 49 and 51 for fields of 50. U+4E2D and U+0085 have no byte in the code page and must
    // come out the same both ways.
    const QString texts[][BookRecord::FieldCount] = {
        {},
        {QStringLiteral("Poe"), QString(50, u'a'), QString(26, u'c'), QStringLiteral("\u20ac 5"), QString(),
         QStringLiteral("1845"), QString(9, u'9'), QString(16, u'7'), QStringLiteral("Caf\u00e9 \u4e2d"),
         QString(300, u'\u2019')},
        {QString(49, u'x'), QString(51, u'y'), QString(), QString(25, u'\u0178'), QString(10, u' '),
         QStringLiteral(" 1"), QStringLiteral("\u0085"), QString(), QString(), QStringLiteral("a\r\nb")},
    };
    for (const auto &fields : texts) {
        BookRecord record;
        for (int f = 0; f < BookRecord::FieldCount; ++f)
            record.setField(f, fields[f]);
        // Filled with NUL, while short fields are padded with spaces, so a byte that toBytes
        // leaves unwritten makes the comparison fail.
        QByteArray made(BookRecord::Size, '\0');
        BookRecord::toBytes(fields, made.data());
        QCOMPARE(made, bytes(record));
    }
}

void StoreTest::fixedLength_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("reads");
    QTest::newRow("60 characters keep their first 50") << QString(60, u'x') << QString(50, u'x');
    QTest::newRow("short text padded with spaces")
        << QStringLiteral("Poe") << QStringLiteral("Poe") + QString(47, u' ');
    QTest::newRow("empty is all spaces") << QString() << QString(50, u' ');
    QTest::newRow("the width kept as it is") << QString(50, u'y') << QString(50, u'y');
    QTest::newRow("one short gets one space") << QString(49, u'y') << QString(49, u'y') + QLatin1Char(' ');
    QTest::newRow("leading spaces kept")
        << QStringLiteral("  Poe") << QStringLiteral("  Poe") + QString(45, u' ');
}

// Through the file: stored, written, read back with every character.
void StoreTest::fixedLength()
{
    QFETCH(QString, stored);
    QFETCH(QString, reads);
    // Declared before the stores, so it is destroyed after them. The test relies on starting
    // without a data file: record 1 is then an append.
    testenv::WorkDir dir;
    DataStore store;
    QVERIFY(!store.OpenDataFile());
    store.gCurrentBook.Title = stored;
    QVERIFY(!store.WriteRecord(1));
    QVERIFY(!store.CloseDataFile());
    // A second store has nothing in memory from the first, so the title it holds can only have
    // come from the file.
    DataStore again;
    QVERIFY(!again.OpenDataFile());
    QVERIFY(!again.ReadRecord(1));
    QVERIFY(!again.CloseDataFile());
    QCOMPARE(again.gCurrentBook.Title.text(), reads);
    // Title is the first field, so bytes 0 to 49 of the file are its stored form, padding
    // included.
    QCOMPARE(dataFile().left(50), reads.toLatin1());
}

void StoreTest::codePageTable_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("ASCII") << 0x41 << 0x41;
    QTest::newRow("NUL") << 0x00 << 0x00;
    QTest::newRow("euro") << 0x80 << 0x20AC;
    // The five bytes the code page leaves undefined decode to the character of the same number and
    // encode back to it. Mapping them to '?' would lose them when a record is read and written
    // again.
    QTest::newRow("undefined 81") << 0x81 << 0x81;
    QTest::newRow("low quote") << 0x82 << 0x201A;
    QTest::newRow("undefined 8D") << 0x8D << 0x8D;
    QTest::newRow("undefined 8F") << 0x8F << 0x8F;
    QTest::newRow("undefined 90") << 0x90 << 0x90;
    QTest::newRow("right single quote") << 0x92 << 0x2019;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("undefined 9D") << 0x9D << 0x9D;
    QTest::newRow("Y diaeresis") << 0x9F << 0x178;
    QTest::newRow("no-break space") << 0xA0 << 0xA0;
    QTest::newRow("e acute") << 0xE9 << 0xE9;
    QTest::newRow("y diaeresis") << 0xFF << 0xFF;
}

void StoreTest::codePageTable()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    const char in = char(byte);
    const QString text = rt::decodeCp1252(&in, 1);
    QCOMPARE(text.size(), 1);
    QCOMPARE(int(text.at(0).unicode()), unicode);
    QVERIFY(rt::cp1252CanEncode(text.at(0)));
    char out = 0;
    rt::encodeCp1252(text, &out);
    // char may be signed, where 0x80 would convert to -128; going through uchar gives 128, as in
    // the row.
    QCOMPARE(int(uchar(out)), byte);
}

// A text is decoded and encoded as a whole: every byte and every character, wherever it stands
// among others, is taken as the decoding table says; a character the table lacks gets '?'.
void StoreTest::codePageTexts()
{
    // The expected encoder, built by turning the decoding table round: entry 0x20AC becomes byte
    // 0x80, while entry 0x0085, which no byte decodes to, stays '?'.
    std::vector<char> expected(0x10000, '?');
    const auto &characters = rt::cp1252Characters();
    for (int b = 0; b < 256; ++b)
        expected[characters[size_t(b)]] = char(b);
    const auto encoded = [](const QString &text) {
        QByteArray out(text.size(), '\0');
        rt::encodeCp1252(text, out.data());
        return out;
    };

    // All 65,536 code units in one string, surrogates included. Where 0xDBFF meets 0xDC00 they
    // form a valid pair, yet two '?' are expected: encoding goes by code unit, so output and input
    // have equal length and the field widths hold.
    QString every(0x10000, Qt::Uninitialized);
    for (int c = 0; c < 0x10000; ++c)
        every[c] = QChar(c);
    QCOMPARE(encoded(every), QByteArray(expected.data(), qsizetype(expected.size())));

    QByteArray allBytes(256, '\0');
    for (int b = 0; b < 256; ++b)
        allBytes[b] = char(b);
    const QString decoded = rt::decodeCp1252(allBytes.constData(), 256);
    QCOMPARE(decoded.size(), 256);
    for (int b = 0; b < 256; ++b)
        QCOMPARE(decoded[b].unicode(), characters[size_t(b)]);

    // One character that is not its own byte in a run of ASCII, at every place of texts of
    // the lengths a field has and around them; and each byte above ASCII alike.
    const char16_t odd[] = {0x20AC, 0x0081, 0x009F, 0x0178, 0x0085, 0x0100, 0x00FF, 0x00A0, 0xFFFD};
    // Lengths on both sides of 8, 16 and 32 matter to a conversion that works in blocks, because
    // the odd character then falls in a full block, at its edge or in the remainder.
    const int lengths[] = {1, 7, 8, 9, 10, 15, 16, 17, 25, 31, 32, 33, 50, 255};
    for (const char16_t c : odd) {
        for (int length : lengths) {
            for (int at = 0; at < length; ++at) {
                QString text(length, u'a');
                text[at] = QChar(c);
                QByteArray want(length, 'a');
                want[at] = expected[c];
                QCOMPARE(encoded(text), want);
            }
        }
    }
    // The byte is kept unsigned because it also indexes the character table; as a signed char,
    // 0x80 would be a negative index.
    for (const unsigned char byte : {0x80, 0x81, 0x9F, 0xA0, 0xE9, 0xFF}) {
        for (int length : lengths) {
            for (int at = 0; at < length; ++at) {
                QByteArray in(length, 'a');
                in[at] = char(byte);
                QString want(length, u'a');
                want[at] = QChar(characters[byte]);
                QCOMPARE(rt::decodeCp1252(in.constData(), length), want);
            }
        }
    }
}

// Any file read can be written back byte for byte, also when another field is edited.
void StoreTest::everyByteSurvives()
{
    QByteArray record(BookRecord::Size, '\0');
    // The pattern runs 0, 7, 14 and so on, and starts again after 256 bytes, so the 500-byte
    // record holds NUL, control bytes and the undefined ones as well.
    for (int i = 0; i < BookRecord::Size; ++i)
        record[i] = char((i * 7) % 256); // 7 is prime to 256: every value, at several offsets
    for (int v = 0; v < 256; ++v)
        QVERIFY(record.contains(char(v)));
    QCOMPARE(bytes(BookRecord::fromBytes(record.constData())), record);

    testenv::WorkDir dir;
    // Two equal records, of which only the second is edited: a write at the wrong place would
    // change the first.
    writeDataFile(record + record);
    DataStore store;
    QVERIFY(!store.OpenDataFile());
    QVERIFY(!store.ReadRecord(2));
    store.gCurrentBook.Pages = QStringLiteral("12");
    QVERIFY(!store.WriteRecord(2));
    QVERIFY(!store.CloseDataFile());
    QByteArray edited = record;
    // Pages occupies bytes 170 to 179. The replacement is "12" and eight spaces, again ten bytes,
    // so the fields after it do not move.
    edited.replace(170, 10, "12        ");
    QCOMPARE(dataFile(), record + edited);

    // Characters the table has no byte for are refused where they are typed.
    QVERIFY(!rt::cp1252CanEncode(QChar(0x0100)));
    QVERIFY(!rt::cp1252CanEncode(QChar(0x0085))); // a C1 control, not the ellipsis at 0x85
    // The filter drops what has no byte, whereas the encoder would put '?' in its place.
    QCOMPARE(rt::cp1252Filter(QStringLiteral("Caf\u00e9 \u20ac\u0100\u4e2d!")),
             QStringLiteral("Caf\u00e9 \u20ac!"));
}

void StoreTest::count_data()
{
    // The count is the file size divided by 500, rounded to the nearest whole number, with exact
    // halves going to the even one: 1250 / 500 = 2.5 gives 2, but 1750 / 500 = 3.5 gives 4. Plain
    // integer division, or rounding halves up, would fail some of these rows.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("records");
    QTest::newRow("empty") << 0LL << 0;
    QTest::newRow("exact") << 1500LL << 3;
    QTest::newRow("half rounds to even 2") << 1250LL << 2;
    QTest::newRow("half rounds to even 4") << 1750LL << 4;
    QTest::newRow("just under a half more") << 1499LL << 3;
    QTest::newRow("just under a half") << 1249LL << 2;
    QTest::newRow("just over a half") << 1251LL << 3;
    QTest::newRow("a lone half") << 250LL << 0; // damaged: kept, see damagedFileIsKept
    QTest::newRow("the most it can hold") << 32767LL * 500 << 32767;
}

void StoreTest::count()
{
    QFETCH(qint64, bytes);
    QFETCH(int, records);
    testenv::WorkDir dir;
    // truncate needs an existing file, so an empty one is made first and then lengthened to the
    // wanted size.
    writeDataFile(QByteArray());
    QVERIFY(::truncate(DataFile, bytes) == 0); // sparse: large files cost nothing
    DataStore store;
    const MaybeError err = store.RefreshItemCount();
    // Bytes that count no record are part of a book: the file is damaged, and kept.
    QCOMPARE(err.has_value(), bytes > 0 && records == 0);
    QCOMPARE(int(store.gItemCount), records);
    // RefreshItemCount opens and closes the file itself; number 0 means that none is left open.
    QCOMPARE(store.gDataFileNumber, quint8(0));
    // A file without a byte is deleted when it is closed; any other stays as it was.
    QCOMPARE(exists(DataFileName), bytes > 0);
    if (bytes > 0)
        QCOMPARE(QFileInfo(DataFileName).size(), bytes);
}

void StoreTest::refreshWithoutFileCreatesNone()
{
    testenv::WorkDir dir;
    DataStore store;
    // A stale count that the refresh must reset to 0, although there is no file to count.
    store.gItemCount = 5;
    QVERIFY(!store.RefreshItemCount());
    QCOMPARE(int(store.gItemCount), 0);
    QVERIFY(!exists(DataFileName));
}

void StoreTest::openCloseOnMissingFileLeavesNone()
{
    testenv::WorkDir dir;
    DataStore store;
    // Opening creates a missing file, and the close removes it again because it is still empty.
    // Looking at an absent collection therefore leaves no trace.
    QVERIFY(!store.OpenDataFile());
    QVERIFY(exists(DataFileName));
    QCOMPARE(store.gDataFileNumber, quint8(1));
    QCOMPARE(int(store.gItemCount), 0);
    QVERIFY(!store.CloseDataFile());
    QCOMPARE(store.gDataFileNumber, quint8(0));
    QCOMPARE(int(store.gItemCount), 0);
    QVERIFY(!exists(DataFileName));
    QVERIFY(!store.CloseDataFile()); // closed: nothing at all
}

void StoreTest::appendThenRead()
{
    testenv::WorkDir dir;
    DataStore store;
    for (const auto &b : numberedBooks(3)) {
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = b;
        // Writing at count + 1 appends. The open in each round brings the count up to date, so the
        // rounds see 0, 1 and 2 and write records 1, 2 and 3.
        QVERIFY(!store.WriteRecord(store.gItemCount + 1));
        QVERIFY(!store.CloseDataFile());
    }
    QCOMPARE(int(store.gItemCount), 3); // recounted by the close, the new record included
    QCOMPARE(dataFile(), bytes(numberedBooks(3)));
    QVERIFY(!store.OpenDataFile());
    QVERIFY(!store.ReadRecord(2));
    // Records are numbered from 1 and the vector from 0, so record 2 is element 1.
    QCOMPARE(store.gCurrentBook, numberedBooks(3)[1]);
    QVERIFY(store.ReadRecord(4).has_value()); // no such record
    QVERIFY(!store.CloseDataFile());
}

void StoreTest::writeInPlaceKeepsTheOthers()
{
    testenv::WorkDir dir;
    auto books = numberedBooks(3);
    writeDataFile(bytes(books));
    DataStore store;
    QVERIFY(!store.OpenDataFile());
    store.gCurrentBook = book(QStringLiteral("Changed"));
    // Record 2 covers bytes 500 to 999; those before and after must stay as they were, and so must
    // the count.
    QVERIFY(!store.WriteRecord(2));
    QVERIFY(!store.CloseDataFile());
    books[1] = book(QStringLiteral("Changed"));
    QCOMPARE(dataFile(), bytes(books));
    QCOMPARE(int(store.gItemCount), 3);
}

void StoreTest::readAllMatchesTheLoop_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("five books") << bytes(numberedBooks(5));
    QTest::newRow("one book") << bytes(numberedBooks(1));
    // 1750 bytes are 3.5 records and round to 4, so the part is read as a book. In the next row
    // 1200 bytes are 2.4 records and round to 2, so it is left out.
    QTest::newRow("a counted part-record") << bytes(numberedBooks(3)) + QByteArray(250, 'z');
    QTest::newRow("an uncounted part-record") << bytes(numberedBooks(2)) + QByteArray(200, 'z');
}

// One read of the whole file, with the effects of OpenDataFile, reading records 1 to
// gItemCount one by one, and CloseDataFile.
void StoreTest::readAllMatchesTheLoop()
{
    QFETCH(QByteArray, file);
    testenv::WorkDir dir;
    writeDataFile(file);
    DataStore loop;
    std::vector<BookRecord> expected;
    QVERIFY(!loop.OpenDataFile());
    // The bound is inclusive because numbering starts at 1. A counted part-record is thus read
    // too, as the last one.
    for (int i = 1; i <= loop.gItemCount; ++i) {
        QVERIFY(!loop.ReadRecord(i));
        expected.push_back(loop.gCurrentBook);
    }
    QVERIFY(!loop.CloseDataFile());

    FaultyFileSystem fs;
    // The file system is passed in so that its log can show how often the file was read.
    DataStore store(fs);
    std::vector<BookRecord> records;
    QVERIFY(!store.ReadAllRecords(records));
    QCOMPARE(records.size(), expected.size());
    QVERIFY(records == expected);
    QCOMPARE(store.gItemCount, loop.gItemCount);
    // After the loop, gCurrentBook holds the last record read, and ReadAllRecords must leave the
    // same one there.
    QCOMPARE(store.gCurrentBook, loop.gCurrentBook);
    QCOMPARE(store.gDataFileNumber, quint8(0));
    QCOMPARE(std::count(fs.log().begin(), fs.log().end(), FaultyFileSystem::Op::Read), 1);
    // Reading writes nothing: a part-record stays at its short length on disk, even when it was
    // counted.
    QCOMPARE(dataFile(), file);
}

// A trailing part-record that the count counts reads padded with spaces, and is made a
// whole record before the next append: no NUL byte ends up inside a record.
void StoreTest::trailingPartRecord()
{
    testenv::WorkDir dir;
    const QByteArray part = bytes(book(QStringLiteral("Cut short"))).left(250);
    writeDataFile(bytes(numberedBooks(3)) + part);
    DataStore store;
    QVERIFY(!store.OpenDataFile());
    // 1500 + 250 bytes make 3.5 records, and the half rounds to the even 4, so the part has a
    // number and can be read.
    QCOMPARE(int(store.gItemCount), 4);
    QVERIFY(!store.ReadRecord(4));
    QCOMPARE(bytes(store.gCurrentBook), part + QByteArray(250, ' '));
    store.gCurrentBook = book(QStringLiteral("Appended"));
    // Record 5 starts at byte 2000, but the file ends at 1750. Unless the gap is filled with
    // spaces first, those 250 bytes would read as NUL.
    QVERIFY(!store.WriteRecord(5));
    QVERIFY(!store.CloseDataFile());
    QCOMPARE(int(store.gItemCount), 5);
    QCOMPARE(dataFile(),
             bytes(numberedBooks(3)) + part + QByteArray(250, ' ') + bytes(book(QStringLiteral("Appended"))));
    QVERIFY(!dataFile().contains('\0'));
}

void StoreTest::tooManyRecordsRefused_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("32,768 records") << 32768LL * 500;
    // 251 bytes are just over half a record, so the count rounds to 32,768, one more than the
    // largest accepted.
    QTest::newRow("rounds up to 32,768") << 32767LL * 500 + 251;
}

// A file the program cannot count is refused with a clear error and never written.
void StoreTest::tooManyRecordsRefused()
{
    QFETCH(qint64, bytes);
    testenv::WorkDir dir;
    writeDataFile(QByteArray());
    QVERIFY(::truncate(DataFile, bytes) == 0);
    DataStore store;
    auto err = store.OpenDataFile();
    QVERIFY(err.has_value());
    QCOMPARE(err->file, DataFileName);
    QVERIFY2(err->message().contains(QStringLiteral("Shelvex.Dat")), qPrintable(err->message()));
    QVERIFY2(err->message().contains(QStringLiteral("32,767")), qPrintable(err->message()));
    QCOMPARE(store.gDataFileNumber, quint8(0));
    // The failed open left the store closed, so this must give an error instead of touching the
    // file.
    QVERIFY(store.WriteRecord(store.gItemCount + 1).has_value()); // not open: nothing written
    std::vector<BookRecord> records;
    // Reading all, recounting and removing also meet the refused file, and each must report it on
    // its own.
    QVERIFY(store.ReadAllRecords(records).has_value());
    QVERIFY(store.RefreshItemCount().has_value());
    int kept = 0;
    QVERIFY(store.RemoveRecord(1, kept).has_value());
    QCOMPARE(QFileInfo(DataFileName).size(), bytes);
    // The refused removal must not leave its temporary file behind either.
    QVERIFY(!exists(TempFileName));
}

void StoreTest::appendBeyondTheLimitRefused()
{
    testenv::WorkDir dir;
    writeDataFile(QByteArray());
    // 32,000 records of 500 bytes. Two limits apply: a file is counted up to 32,767 records, but a
    // store appends no further than 32,000.
    QVERIFY(::truncate(DataFile, qint64(MaxItems) * RecordLength) == 0);
    DataStore store;
    QVERIFY(!store.OpenDataFile());
    QCOMPARE(int(store.gItemCount), 32000);
    auto err = store.WriteRecord(32001);
    QVERIFY(err.has_value());
    QVERIFY(err->message().contains(QStringLiteral("32,000")));
    QVERIFY(!store.WriteRecord(32000)); // the last one can still be changed
    QVERIFY(!store.CloseDataFile());
    // The refused append added nothing, and rewriting record 32,000 stayed within the existing
    // length.
    QCOMPARE(QFileInfo(DataFileName).size(), qint64(MaxItems) * RecordLength);
}

RT_TEST_MAIN(StoreTest)
#include "tst_store.moc"
