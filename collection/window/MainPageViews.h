#pragma once

// The views of the main window as the tables they are: control names and what each view
// sets on them, in the table's order; a control a view leaves alone is simply absent.

#include "ViewTable.h"

namespace shelvex {

// The main window's colours (0x00BBGGRR), shared by its views and its handlers.
namespace colour {
constexpr quint32 LightGrey = 0xC0C0C0;
constexpr quint32 Blue = 0xFF0000;
constexpr quint32 Yellow = 0x00FFFF;
constexpr quint32 Cyan = 0xFFFF00;
constexpr quint32 Grey = 0x808080;
constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Black = 0x000000;
constexpr quint32 LightYellow = 0x80FFFF;
constexpr quint32 Magenta = 0xFF00FF;
constexpr quint32 Red = 0x0000FF;
constexpr quint32 Purple = 0x800080;
} // namespace colour

// All items, for a collection of n books. A collection that cannot be read lists nothing,
// says so in the list's frame and offers no Add: a book added could only fail at Save.
rt::ViewTable allItemsView(int n, bool readable = true);
// Entering add mode.
rt::ViewTable addView();
// Entering modify mode.
rt::ViewTable modifyView();
// The books found containing a phrase.
rt::ViewTable findResultsView(const QString &SearchText);

} // namespace shelvex
