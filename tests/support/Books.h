#pragma once

// The tests' books: records and data files written from a table of books, the bytes a data
// file must hold, and a look at what lies in the working folder.

#include "collection/store/BookRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace fixture {

struct Book
{
    QString title;
    QString author;
    QString category;
    QString comments = {};
    QString publisher = {};
};

// A few books the tests share ("emma" in lower case: the list sorts ignoring case).
inline const Book Hobbit{"The Hobbit", "Tolkien, J.R.R.", "Fiction"};
inline const Book Dune{"Dune", "Herbert, Frank", "Science Fiction"};
inline const Book Emma{"emma", "Austen, Jane", "Classic Literature"};
// Fiction only in its Comments.
inline const Book Zola{"Germinal", "Zola, Emile", "Classic Literature", "Read in French fiction class"};

// The list's line for a book as the title order shows it: Title (30), Author (25) and
// Category (20), two spaces apart; and the lines of several books, in the order given.
QString listLine(const Book &book);
QStringList listLines(std::initializer_list<Book> books);

shelvex::BookRecord record(const Book &book);
// A book with "Comments on <title>", so that a record's last field is checked too.
shelvex::BookRecord book(const QString &title, const QString &author = QStringLiteral("Author"),
                         const QString &category = QStringLiteral("Fiction"));
// Books "Book 1" ... "Book n", made by book().
std::vector<shelvex::BookRecord> numberedBooks(int n);

QByteArray bytes(const shelvex::BookRecord &record);
QByteArray bytes(const std::vector<shelvex::BookRecord> &records);
QByteArray bytes(std::initializer_list<Book> books);

// Writes Shelvex.Dat in the working folder.
void writeDataFile(std::initializer_list<Book> books);
void writeDataFile(const QByteArray &bytes);
// n books "Book 00001" ... in file order (and in the list's order), written in one go.
void writeNumberedBooks(int n);
QByteArray dataFile(); // Shelvex.Dat as it stands, empty when absent
bool dataFileExists();
bool exists(const QString &name); // a file in the working folder

// One header copy of a history as a writer makes it, its checksum right, saying what a test has
// it say: the forgery a checksum does not catch.
QByteArray historyHeaderSaying(quint32 capacity, quint64 newest, quint64 firstKept = 1);

} // namespace fixture
