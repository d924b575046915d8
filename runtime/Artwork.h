#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

class QPainter;

// The programs' pictures, drawn in code so that they scale and need no image files.
namespace rt::art {

QPixmap book(int size);        // a closed book: Shelvex's icon and title picture
QPixmap catalog(int size);     // an open catalog: Catalog's icon
QPixmap history(int size);     // the book with a clock turned back: Recent Changes to Your Books
QPixmap import(int size);      // the book with an arrow going in: Import Books into Shelvex
QPixmap printer(int size);     // print buttons
QPixmap returnArrow(int size); // going back
QPixmap continueArrow(int size);
QPixmap welcome(int size);   // a house: back to the first page
QPixmap goodbye(int size);   // a door: leaving
QPixmap orderForm(int size); // a form with a pen
QPixmap magnifier(int size); // searching
QPixmap question(int size);  // help
// The Shelvex dialogs' background: shelves of book spines in greys close to the light grey of
// the windows, so that it stays quiet behind the controls.
QPixmap shelves(QSize size);

// The programs' pictures painted onto any device on their 32 x 32 grid: the desktop icons
// (SVG and PNG) are made from these at build time.
void paintBook(QPainter &p);
void paintCatalog(QPainter &p);
void paintHistory(QPainter &p);
void paintImport(QPainter &p);

QIcon icon(QPixmap (*picture)(int));
// The pointer shown over buttons.
QCursor buttonPointer();

} // namespace rt::art
