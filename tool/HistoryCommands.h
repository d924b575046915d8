#pragma once

// shelvex-tool history and restore: the changes the collection's history keeps, and bringing
// one back. No widgets.

#include "collection/store/DataStore.h"
#include "collection/store/FileSystem.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <optional>

namespace shelvex::tool {

struct HistoryOptions
{
    CollectionFiles files;
    std::optional<QDateTime> since; // changes made at or after it
    QString book;                   // in the Title or Author, ignoring case
    quint64 id = 0;                 // restore ID
    bool collection = false;        // restore --collection
};

// DATE as --since takes it: 2026-12-24, or 2026-12-24T18:30 / "2026-12-24 18:30" (local).
std::optional<QDateTime> parseSince(const QString &text);
// ID as restore takes it: 12 or #12.
quint64 parseId(const QString &text);

// Each returns the exit code: 0 done, 1 nothing done (the reason said).
int listHistory(FileSystem &fs, const HistoryOptions &o, std::FILE *out, std::FILE *err);
int restoreChange(FileSystem &fs, const HistoryOptions &o, std::FILE *out, std::FILE *err);

} // namespace shelvex::tool
