#pragma once

// A small fixture: a data file written from a table of books, and the bytes it must hold.

#include "BookRecord.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>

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

shelvex::BookRecord record(const Book &book);
QByteArray bytes(const shelvex::BookRecord &record);
QByteArray bytes(std::initializer_list<Book> books);
// Writes Shelvex.Dat in the working folder.
void writeDataFile(std::initializer_list<Book> books);
// n books "Book 00001" ... in file order, written in one go.
void writeNumberedBooks(int n);
QByteArray dataFile(); // Shelvex.Dat as it stands, empty when absent
bool dataFileExists();

} // namespace fixture
