/*
 * Turns short book descriptions into records, record bytes and whole data files, so that a test
 * can set up a file and compare what the store leaves in it. Descriptions pass through record()
 * and then bytes(), and the result goes to disk through testenv. Since files are written from the
 * same bytes() a test can compare with, both sides share one encoding. A separate helper builds a
 * history header by hand, with its checksum computed last.
 */
#include "tests/support/Books.h"

#include "collection/store/DataStore.h"
#include "collection/store/History.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QtEndian>

namespace fixture {

shelvex::BookRecord record(const Book &book)
{
    shelvex::BookRecord r;
    r.Title = book.title;
    r.Author = book.author;
    r.Category = book.category;
    r.Publisher = book.publisher;
    r.Comments = book.comments;
    return r;
}

// The fourth value lands in comments, and publisher keeps its empty default.
shelvex::BookRecord book(const QString &title, const QString &author, const QString &category)
{
    return record({title, author, category, QStringLiteral("Comments on ") + title});
}

QString listLine(const Book &book)
{
    // The last argument cuts longer text, so a line is 30 + 2 + 25 + 2 + 20 = 79 characters
    // whatever the book holds.
    return book.title.leftJustified(30, u' ', true) + QStringLiteral("  ") +
           book.author.leftJustified(25, u' ', true) + QStringLiteral("  ") +
           book.category.leftJustified(20, u' ', true);
}

QStringList listLines(std::initializer_list<Book> books)
{
    QStringList out;
    for (const Book &b : books)
        out << listLine(b);
    return out;
}

std::vector<shelvex::BookRecord> numberedBooks(int n)
{
    std::vector<shelvex::BookRecord> books;
    for (int i = 1; i <= n; ++i)
        books.push_back(book(QStringLiteral("Book %1").arg(i)));
    return books;
}

QByteArray bytes(const shelvex::BookRecord &record)
{
    // toBytes() gets only a pointer, so the buffer must have its full size beforehand.
    QByteArray out(shelvex::BookRecord::Size, '\0');
    record.toBytes(out.data());
    return out;
}

QByteArray bytes(const std::vector<shelvex::BookRecord> &records)
{
    QByteArray out;
    for (const shelvex::BookRecord &r : records)
        out += bytes(r);
    return out;
}

QByteArray bytes(std::initializer_list<Book> books)
{
    QByteArray out;
    for (const Book &b : books)
        out += bytes(record(b));
    return out;
}

void writeDataFile(std::initializer_list<Book> books)
{
    writeDataFile(bytes(books));
}

void writeDataFile(const QByteArray &bytes)
{
    testenv::writeFile(shelvex::DataFileName, bytes);
}

void writeNumberedBooks(int n)
{
    QByteArray out;
    out.reserve(n * shelvex::BookRecord::Size);
    // Padding to five digits makes text order equal number order up to 99999: "Book 00009" sorts
    // before "Book 00010", while "Book 9" would sort after "Book 10".
    for (int i = 1; i <= n; ++i)
        out += bytes(record({QStringLiteral("Book %1").arg(i, 5, 10, QLatin1Char('0')),
                             QStringLiteral("Author"), QStringLiteral("Fiction")}));
    writeDataFile(out);
}

QByteArray dataFile()
{
    return testenv::readFile(shelvex::DataFileName);
}

bool dataFileExists()
{
    return exists(shelvex::DataFileName);
}

bool exists(const QString &name)
{
    return QFile::exists(name);
}

QByteArray historyHeaderSaying(quint32 capacity, quint64 newest, quint64 firstKept)
{
    using shelvex::History;
    // The zero fill also sets the bytes that no field below covers, such as 20 to 23, so the same
    // arguments give the same header.
    QByteArray h(History::HeaderSector, '\0');
    h.replace(0, 8, "SHVXHIST");
    qToLittleEndian<quint32>(History::Version, h.data() + 8);
    qToLittleEndian<quint32>(History::SlotSize, h.data() + 12);
    qToLittleEndian<quint32>(capacity, h.data() + 16);
    qToLittleEndian<quint64>(newest, h.data() + 24);
    qToLittleEndian<quint64>(firstKept, h.data() + 32);
    // Must come last: the checksum covers every byte before its own four, so a field set after it
    // would make it wrong.
    qToLittleEndian<quint32>(History::crc(h.constData(), History::HeaderSector - 4),
                             h.data() + History::HeaderSector - 4);
    return h;
}

} // namespace fixture
