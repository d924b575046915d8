#pragma once

// A file the tool writes for the user (an export, the rows --skip-bad keeps): whole or not at
// all, on the disk before it is said to be written, through the store's file-system seam. No
// widgets.

#include "collection/store/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace shelvex::tool {

// What becomes of a file already at the name: replaced (an export), or kept and the write
// refused (the rows --skip-bad keeps never go over a file).
enum class Existing { Replace, Keep };

// Writes `bytes` to `path` into a new file beside it, synced, then gives it the name: by a
// rename over it, or (Keep) as a second name that cannot be made where the name is taken. A
// link at the name is refused, and one planted there meanwhile is never written through
// (another member of a shared folder may have made the name lead to a file of yours, such as
// ~/.bashrc). The reason it could not be written, when it could not.
std::optional<QString> writeWhole(FileSystem &fs, const QString &path, const QByteArray &bytes,
                                  Existing existing = Existing::Replace);

} // namespace shelvex::tool
