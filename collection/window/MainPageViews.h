#pragma once

// The views of the main window as the tables they are: control names and what each view
// sets on them, in the table's order; a control a view leaves alone is simply absent.

#include "runtime/ViewTable.h"

namespace shelvex {

// The caption that both the window's layout and the modify view give cmdModifyCancel.
constexpr const char *ModifyCancelCaption = "&Cancel any Modifications";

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
