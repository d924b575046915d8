#pragma once

// The text encodings an import reads: UTF-8 with or without a byte order mark, UTF-16 with
// one (a spreadsheet's "Unicode text"), and Windows-1252 when the user says so.

#include <QByteArray>
#include <QString>

#include <optional>

namespace shelvex::tool {

enum class Encoding { Auto, Utf8, Windows1252 };

// The file's bytes as UTF-8 without a byte order mark, ready for the readers, or why they
// cannot be read: "line 12 is not UTF-8 (byte 0xE9); ...". Auto takes UTF-16 by its byte
// order mark and UTF-8 otherwise.
std::optional<QString> toUtf8(const QByteArray &bytes, Encoding encoding, QByteArray &utf8);

// Where the first byte that is not UTF-8 lies, or -1.
qsizetype firstBadUtf8(const QByteArray &bytes);

} // namespace shelvex::tool
