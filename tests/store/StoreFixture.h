#pragma once

// Small helpers for the store's tests: books from a few fields, data files from a table of
// books, and a look at what lies in the working folder.

#include "DataStore.h"
#include "TestEnv.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

namespace storetest {

inline shelvex::BookRecord book(const QString &title, const QString &author = QStringLiteral("Author"),
                                const QString &category = QStringLiteral("Fiction"))
{
    shelvex::BookRecord b;
    b.Title = title;
    b.Author = author;
    b.Category = category;
    b.Comments = QStringLiteral("Comments on ") + title;
    return b;
}

inline QByteArray bytesOf(const shelvex::BookRecord &b)
{
    QByteArray bytes(shelvex::BookRecord::Size, '\0');
    b.toBytes(bytes.data());
    return bytes;
}

inline QByteArray fileOf(const std::vector<shelvex::BookRecord> &books)
{
    QByteArray bytes;
    for (const auto &b : books)
        bytes += bytesOf(b);
    return bytes;
}

// Books "Book 1" ... "Book n".
inline std::vector<shelvex::BookRecord> numberedBooks(int n)
{
    std::vector<shelvex::BookRecord> books;
    for (int i = 1; i <= n; ++i)
        books.push_back(book(QStringLiteral("Book %1").arg(i)));
    return books;
}

inline void writeDataFile(const QByteArray &bytes)
{
    testenv::writeFile(shelvex::DataFileName, bytes);
}

inline QByteArray dataFile()
{
    return testenv::readFile(shelvex::DataFileName);
}

inline bool exists(const QString &name)
{
    return QFile::exists(name);
}

} // namespace storetest
