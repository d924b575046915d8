#pragma once

// The plain text of an RTF document, as Delicious Library keeps a book's description: what a
// reader of the document sees, paragraphs as line breaks, without fonts, colours or pictures.

#include <QString>

namespace shelvex::tool {

// The text of `rtf`; a text that is no RTF (no "{\rtf" at its start) comes back as it is.
QString textOfRtf(QStringView rtf);

} // namespace shelvex::tool
