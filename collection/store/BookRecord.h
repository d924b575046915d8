#pragma once

#include "runtime/FixedText.h"

#include <array>

namespace shelvex {

// One book: ten fixed-width text fields, 500 bytes on disk with nothing between them.
struct BookRecord
{
    // The field widths in bytes (and characters), the one place that states them.
    static constexpr int TitleWidth = 50;
    static constexpr int AuthorWidth = 50;
    static constexpr int CategoryWidth = 25;
    static constexpr int VolumeWidth = 25;
    static constexpr int EditionWidth = 10;
    static constexpr int CopyrightDateWidth = 10;
    static constexpr int PagesWidth = 10;
    static constexpr int ISBNWidth = 15;
    static constexpr int PublisherWidth = 50;
    static constexpr int CommentsWidth = 255;

    rt::FixedText<TitleWidth> Title;                 // offset 0
    rt::FixedText<AuthorWidth> Author;               // 50
    rt::FixedText<CategoryWidth> Category;           // 100
    rt::FixedText<VolumeWidth> Volume;               // 125
    rt::FixedText<EditionWidth> Edition;             // 150
    rt::FixedText<CopyrightDateWidth> CopyrightDate; // 160
    rt::FixedText<PagesWidth> Pages;                 // 170
    rt::FixedText<ISBNWidth> ISBN;                   // 180
    rt::FixedText<PublisherWidth> Publisher;         // 195
    rt::FixedText<CommentsWidth> Comments;           // 245

    // The fields by their place in the record (0 Title ... 9 Comments), for code that
    // treats all ten alike (import and export).
    static constexpr int FieldCount = 10;
    static constexpr std::array<int, FieldCount> Widths = {
        TitleWidth,         AuthorWidth, CategoryWidth, VolumeWidth,    EditionWidth,
        CopyrightDateWidth, PagesWidth,  ISBNWidth,     PublisherWidth, CommentsWidth};
    const QString &field(int index) const;         // all its characters, pad included
    void setField(int index, const QString &text); // padded or cut to the width

    // The record on disk: the fields with nothing between them, compatible with older files.
    static constexpr int Size = 500;
    static BookRecord fromBytes(const char *bytes); // exactly Size bytes
    void toBytes(char *out) const;                  // exactly Size bytes
    // The bytes of the record these ten field texts make, without making it: each cut or
    // padded to its width as it is encoded (for the many records of an import).
    static void toBytes(const QString (&fields)[FieldCount], char *out);
    static void toBytes(const QStringView (&fields)[FieldCount], char *out);
    bool operator==(const BookRecord &other) const = default;
};

static_assert(BookRecord::TitleWidth + BookRecord::AuthorWidth + BookRecord::CategoryWidth +
                      BookRecord::VolumeWidth + BookRecord::EditionWidth + BookRecord::CopyrightDateWidth +
                      BookRecord::PagesWidth + BookRecord::ISBNWidth + BookRecord::PublisherWidth +
                      BookRecord::CommentsWidth ==
                  BookRecord::Size,
              "the fields fill the 500-byte record exactly");

} // namespace shelvex
