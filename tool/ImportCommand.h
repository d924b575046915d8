#pragma once

// shelvex-tool import: the import engine's stages, worded for the terminal. The command line
// opens the collection; this reads the file, plans, says the plan and writes it.

#include "ImportEngine.h"

#include "FileSystem.h"

#include <QString>

#include <cstdio>
#include <vector>

namespace shelvex::tool {

struct ImportRequest
{
    QString file; // "-": standard input
    ImportChoices choices;
    QString skipBad; // --skip-bad FILE, empty when not given
    bool dryRun = false;
};

class ImportCommand
{
public:
    ImportCommand(FileSystem &fs, std::FILE *err, ImportRequest request);

    // --skip-bad never writes over a file there already; false (said) when it would.
    bool refusedFileFree();
    // Reads the file and says what it reads as; false (said, with nothing written) when it
    // cannot be imported.
    bool read();
    // Plans the import after the collection's books (none for --replace), says the plan and,
    // unless it is a dry run or something is in the way, writes it. `interrupted`: why the
    // collection cannot take it, if a delete of an older version did not finish. The exit code.
    int planAndWrite(CollectionSession &session, const std::vector<BookRecord> &collection,
                     const QString &interrupted);

private:
    struct Worded;
    Worded words(const ImportPlan &plan) const;
    int refuse(const ImportPlan &plan, const Worded &worded, const QStringList &problems);
    QStringList summary(const ImportPlan &plan) const;
    bool keepRefused(const ImportPlan &plan, const Worded &worded);
    int write(ImportPlan &plan, Worded &worded, CollectionSession &session);

    void sayEach(const std::vector<LineProblem> &lines);

    FileSystem &m_fs;
    std::FILE *m_err;
    ImportRequest m_request;
    QString m_source; // the file as the report names it
    ImportRead m_read;
};

} // namespace shelvex::tool
