#pragma once

// The identification label: six lines from the top of the printable area (no blank lines
// first: the user sets the top of the label at the print head), for a 1 x 3 inch label.

#include <QString>

#include <array>

namespace rt {
class Printer;
}

namespace shelvex {

class LabelPrintout
{
public:
    // The four label lines: title, author, category and the owner's name.
    using Lines = std::array<QString, 4>;
    // The most characters a label line takes (the boxes' limit and the defaults' cut).
    static constexpr int LineWidth = 25;

    explicit LabelPrintout(Lines lines) : m_lines(std::move(lines)) {}

    // The defaults a label starts from: the shown title and author cut to 25 characters, the
    // category as shown and the owner's name.
    static Lines defaultLines(const QString &title, const QString &author, const QString &category,
                              const QString &owner);

    // Sets the font and prints the label onto the printer; the caller ends the document.
    void print(rt::Printer &printer) const;

private:
    Lines m_lines;
};

} // namespace shelvex
