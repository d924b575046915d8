#include "collection/store/BookRecord.h"

#include <algorithm>

#include <cstring>

namespace shelvex {

namespace {

// The next field's N bytes, decoded: exactly N characters, which the field takes as they are.
template <int N> rt::FixedText<N> readField(const char *&in)
{
    rt::FixedText<N> field = rt::FixedText<N>::fromCp1252(in);
    in += N;
    return field;
}

template <int N> void writeField(const rt::FixedText<N> &field, char *&out)
{
    rt::encodeCp1252(field.text(), out);
    out += N;
}

// The fields in their order on disk; the one place that lists them.
template <typename Record, typename Visit> void forEachField(Record &book, Visit visit)
{
    visit(book.Title);
    visit(book.Author);
    visit(book.Category);
    visit(book.Volume);
    visit(book.Edition);
    visit(book.CopyrightDate);
    visit(book.Pages);
    visit(book.ISBN);
    visit(book.Publisher);
    visit(book.Comments);
}

} // namespace

BookRecord BookRecord::fromBytes(const char *bytes)
{
    // Built field by field in place: a default record would first fill every field with spaces.
    return BookRecord{
        readField<TitleWidth>(bytes),    readField<AuthorWidth>(bytes),  readField<CategoryWidth>(bytes),
        readField<VolumeWidth>(bytes),   readField<EditionWidth>(bytes), readField<CopyrightDateWidth>(bytes),
        readField<PagesWidth>(bytes),    readField<ISBNWidth>(bytes),    readField<PublisherWidth>(bytes),
        readField<CommentsWidth>(bytes),
    };
}

const QString &BookRecord::field(int index) const
{
    const QString *found = nullptr;
    int i = 0;
    forEachField(*this, [&](const auto &field) {
        if (i++ == index)
            found = &field.text();
    });
    static const QString none;
    return found ? *found : none;
}

void BookRecord::setField(int index, const QString &text)
{
    int i = 0;
    forEachField(*this, [&](auto &field) {
        if (i++ == index)
            field = text;
    });
}

void BookRecord::toBytes(char *out) const
{
    forEachField(*this, [&out](const auto &field) { writeField(field, out); });
}

void BookRecord::toBytes(const QString (&fields)[FieldCount], char *out)
{
    QStringView views[FieldCount];
    std::copy(std::begin(fields), std::end(fields), std::begin(views));
    toBytes(views, out);
}

void BookRecord::toBytes(const QStringView (&fields)[FieldCount], char *out)
{
    for (int f = 0; f < FieldCount; ++f) {
        const int width = Widths[size_t(f)];
        const QStringView text = fields[f].left(width);
        rt::encodeCp1252(text, out);
        std::memset(out + text.size(), ' ', size_t(width - text.size()));
        out += width;
    }
}

} // namespace shelvex
