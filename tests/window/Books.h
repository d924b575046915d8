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
