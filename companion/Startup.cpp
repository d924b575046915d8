/*
 * Shared start-up steps taken before an application object exists. One function fills in the usage
 * text with the version and the data option; the other runs the early checks in order and hands
 * back the first exit code it gets.
 */
#include "companion/Startup.h"

#include "ShelvexVersion.h"
#include "collection/store/DataStore.h"
#include "companion/Collection.h"
#include "runtime/AppRecord.h"
#include "runtime/Display.h"

namespace shelvex::companion {

rt::ProgramUsage windowUsage(const QString &program, const QString &description, const QString &argument,
                             const QString &argumentHelp)
{
    return {program,
            QStringLiteral("Shelvex %1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision),
            description,
            argument,
            argumentHelp,
            {dataOption()}};
}

std::optional<int> beforeApplication(int argc, char *argv[], const rt::ProgramUsage &usage,
                                     rt::CommandLine &line)
{
    // The test is whether a code is present, not its value: an exit code of 0 still ends the start
    // here.
    if (const auto done = rt::answerCommandLine(argc, argv, usage, line))
        return done;
    if (const auto done = rt::refuseWithoutDisplay(line))
        return done;
    DataStore::ignoreFileSizeSignal();
    rt::SingleInstance::useRuntimeFolderQuietly();
    return std::nullopt;
}

} // namespace shelvex::companion
