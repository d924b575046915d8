#pragma once

#include "collection/basShelvex.h"
#include "collection/window/frmMainPage.h"

#include <memory>

namespace bench {

// The real main window on the collection in the current folder, shown offscreen and filled
// as the program fills it when it opens.
struct BenchWindow
{
    BenchWindow();
    ~BenchWindow();
    BenchWindow(const BenchWindow &) = delete;
    BenchWindow &operator=(const BenchWindow &) = delete;

    // Paints the whole window now, as the next screen update would, and handles what the
    // paint left waiting.
    void paint();

    shelvex::basShelvex program;
    std::unique_ptr<shelvex::frmMainPage> page;
};

} // namespace bench
