#pragma once

// The text encodings an import reads: UTF-8 with or without a byte order mark, UTF-16 with
// one (a spreadsheet's "Unicode text"), and Windows-1252 when the user says so.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace shelvex::tool {

// Mixed: UTF-8, and each byte that is not UTF-8 read as Windows-1252 (a file put together
// from both, as some exports are).
enum class Encoding { Auto, Utf8, Windows1252, Mixed };

// A byte that is not UTF-8, as Mixed reads it: the line it lies on, and the character of
// Windows-1252 it is read as.
struct StrayByte
{
    int line = 0;
    unsigned char byte = 0;
    QString character;
};

// The file's bytes as UTF-8 without a byte order mark, ready for the readers, or why they
// cannot be read: "line 12 is not UTF-8 (byte 0xE9); ...". Auto takes UTF-16 by its byte
// order mark and UTF-8 otherwise.
// `strays` gets each byte Mixed reads as Windows-1252.
std::optional<QString> toUtf8(const QByteArray &bytes, Encoding encoding, QByteArray &utf8,
                              std::vector<StrayByte> *strays = nullptr);

// Whether the bytes start with a byte order mark of UTF-16, by which Auto reads them.
bool markedUtf16(const QByteArray &bytes);

// The encoding that reads a file that is not UTF-8: Windows-1252 where no character of it
// reads as UTF-8 but ASCII (a spreadsheet's "CSV" saved on Western Windows), else Mixed (a
// UTF-8 export with a few stray bytes).
Encoding encodingThatReads(const QByteArray &bytes);

// Where the first byte that is not UTF-8 lies, or -1.
qsizetype firstBadUtf8(const QByteArray &bytes);

} // namespace shelvex::tool
