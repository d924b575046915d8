#include "Books.h"

#include "DataStore.h"
#include "TestEnv.h"

#include <QFile>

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

QByteArray bytes(const shelvex::BookRecord &record)
{
    QByteArray out(shelvex::BookRecord::Size, '\0');
    record.toBytes(out.data());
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
    testenv::writeFile(shelvex::DataFileName, bytes(books));
}

void writeNumberedBooks(int n)
{
    QByteArray out;
    out.reserve(n * shelvex::BookRecord::Size);
    for (int i = 1; i <= n; ++i)
        out += bytes(record({QStringLiteral("Book %1").arg(i, 5, 10, QLatin1Char('0')),
                             QStringLiteral("Author"), QStringLiteral("Fiction")}));
    testenv::writeFile(shelvex::DataFileName, out);
}

QByteArray dataFile()
{
    return testenv::readFile(shelvex::DataFileName);
}

bool dataFileExists()
{
    return QFile::exists(shelvex::DataFileName);
}

} // namespace fixture
