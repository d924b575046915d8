#pragma once

#include <QStringList>

namespace shelvex {

// The categories the Category box offers (the user may type any other), in the order the box
// keeps them. An import spells a category that matches one of them as they do.
const QStringList &categoryChoices();

} // namespace shelvex
