#pragma once

#include "FixedText.h"

namespace shelvex {

// One book: ten fixed-width text fields, 500 bytes on disk with nothing between them.
struct BookRecord
{
    rt::FixedText<50> Title;         // offset 0
    rt::FixedText<50> Author;        // 50
    rt::FixedText<25> Category;      // 100
    rt::FixedText<25> Volume;        // 125
    rt::FixedText<10> Edition;       // 150
    rt::FixedText<10> CopyrightDate; // 160
    rt::FixedText<10> Pages;         // 170
    rt::FixedText<15> ISBN;          // 180
    rt::FixedText<50> Publisher;     // 195
    rt::FixedText<255> Comments;     // 245

    static constexpr int Size = 500;
    static BookRecord fromBytes(const char *bytes); // exactly Size bytes
    void toBytes(char *out) const;                  // exactly Size bytes
    bool operator==(const BookRecord &other) const = default;
};

} // namespace shelvex
