#pragma once

#include <QString>

namespace shelvex {

// The old Trim: spaces only, at both ends (tabs and line breaks stay).
inline QString trimSpaces(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace shelvex
