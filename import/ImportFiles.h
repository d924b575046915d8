#pragma once

// The files an import reads and writes beside the collection: the source file, read safely
// and within bounds, and the file of the rows it leaves out, which a user can mend and import
// again. For shelvex-tool and a window alike; nothing here is worded for a person but the
// reason a file cannot be read, which both say as the system gives it.

#include "import/ImportPlan.h"

#include "collection/store/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace shelvex::tool {

// The file `path` ("-": standard input) whole, up to MaxSourceBytes, into `bytes`; or why it
// cannot be read (the system's reason, "it is a directory, not a regular file", ...), with
// `bytes` left empty.
QString readImportFile(FileSystem &fs, const QString &path, QByteArray &bytes);

// The rows `plan` refuses as a file of their own: a delimited source's own header and cells
// (the plan must have kept them: ImportChoices::keepRefused), else the ten fields, and after
// them a last column with each row's reason (`reasons`, one a refused row, in the plan's order).
QByteArray refusedRowsFile(const ImportPlan &plan, const QStringList &reasons);

} // namespace shelvex::tool
