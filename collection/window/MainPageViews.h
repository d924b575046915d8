#pragma once

// The views of the main window as the tables they are: control names and what each view
// sets on them, in the table's order; a control a view leaves alone is simply absent.

#include "ViewTable.h"

namespace shelvex {

// All items, for a collection of n books.
rt::ViewTable allItemsView(int n);
// Entering add mode.
rt::ViewTable addView();

} // namespace shelvex
