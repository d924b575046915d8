#pragma once

// shelvex-tool import: the import engine's stages, worded for the terminal. The command line
// opens the collection; this reads the file, plans, says the plan and writes it.

#include "import/ImportEngine.h"
#include "tool/CommandLine.h"
#include "tool/ImportReport.h"

#include "collection/store/FileSystem.h"

#include <QString>

#include <cstdio>
#include <vector>

namespace shelvex::tool {

struct ImportRequest
{
    QString file; // "-": standard input
    ImportChoices choices;
    QString skipBad; // --skip-bad FILE, empty when not given
    QString report;  // --report FILE, empty when not given
    bool dryRun = false;
    Options given; // the command line as the user gave it, for the command a refusal proposes
};

class ImportCommand
{
public:
    ImportCommand(FileSystem &fs, std::FILE *err, ImportRequest request);

    // --skip-bad never writes over a file there already; false (said) when it would.
    bool refusedFileFree();
    // Reads the file, no further than the `room` the collection has, and says what it reads
    // as; false (said, with nothing written) when it cannot be imported.
    bool read(qsizetype room);
    // Plans the import after the collection's books (none for --replace), says the plan and,
    // unless it is a dry run or something is in the way, writes it. `interrupted`: why the
    // collection cannot take it, if a delete of an older version did not finish. The exit code.
    int planAndWrite(CollectionSession &session, const std::vector<BookRecord> &collection,
                     const QString &interrupted);

private:
    // Where the file holds more books than the room, says so: true, and nothing is written.
    bool saidPastRoom(qsizetype room);
    bool readAsProposed(const QByteArray &bytes);
    int refuse(const ImportPlan &plan, const GroupedReport &grouped, const QStringList &problems,
               bool proposing);
    void propose(const ImportPlan &plan);
    QString refusedFileName() const;
    bool writeReport(const ImportPlan &plan);
    bool keepRefused(const ImportPlan &plan);
    int write(ImportPlan &plan, CollectionSession &session);

    void sayEach(const QStringList &lines);

    FileSystem &m_fs;
    std::FILE *m_err;
    ImportRequest m_request;
    QString m_source;  // the file as the report names it
    QString m_reading; // "reading FILE as ...", the report's first line
    ImportRead m_read;
    // The file could be read only as the command proposed reads it (with m_encoding, where
    // that is not Auto): the import then only says what that command would do.
    bool m_readAsProposed = false;
    Encoding m_encoding = Encoding::Auto;
    // The columns --map could take of a CSV no known program wrote, --ignore-unknown leaving
    // the others out, where it was read so.
    std::optional<std::vector<ColumnFor>> m_mapped;
};

} // namespace shelvex::tool
