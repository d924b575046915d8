#pragma once

// The start of Shelvex: Main and the owner's-name prompt it shows once.

#include "collection/basShelvex.h"

namespace rt {
class SingleInstance;
}

namespace shelvex {

class frmTitlePage;

// The program's start: refuses a second copy, restores a collection an interrupted delete
// left behind, takes the owner's name (asking once when none is stored) and shows the title
// screen, which it returns; nullptr when the program must end at once.
frmTitlePage *Main(basShelvex &program, rt::SingleInstance &instance);

} // namespace shelvex
