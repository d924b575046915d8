#pragma once

// The module-level state of Shelvex, one object per program run (tests make a fresh one).
// Every window of the program (the main window, help, printing, finding) works on it.

#include "ShelvexVersion.h"
#include "collection/store/CollectionSession.h"
#include "runtime/AppRecord.h"
#include "runtime/MsgBox.h"
#include "runtime/TextResources.h"

#include <QString>

namespace shelvex {

// The manual's topics that windows open it at (gHelpTopic), each by the number of the first
// line of its text block in shelvex.txt.
namespace topic {
constexpr qint16 MainScreen = 1100;
constexpr qint16 AddingAnItem = 1200;
constexpr qint16 ModifyingAnItem = 1300;
constexpr qint16 DeletingAnItem = 1400;
constexpr qint16 Finding = 1500;
constexpr qint16 PrintingOptions = 1600;
constexpr qint16 AboutVarrow = 1900;
} // namespace topic

struct basShelvex
{
    basShelvex() : basShelvex(FileSystem::real()) {}
    // Tests hand the store a file system that fails where they choose.
    explicit basShelvex(FileSystem &fs)
        : collection(fs), store(collection.store()), history(collection.history())
    {
    }
    basShelvex(const basShelvex &) = delete;
    basShelvex &operator=(const basShelvex &) = delete;

    rt::AppRecord App{QStringLiteral("Shelvex"),
                      version::Major,
                      version::Minor,
                      version::Revision,
                      QStringLiteral("For Books Collectors"),
                      QStringLiteral("Copyright \u00A9 1997 Varrow Software")};
    QString gLineBreak; // CR LF, set by Main before anything uses it
    QString gOwnerName;
    qint16 gHelpTopic = topic::MainScreen;
    CollectionSession collection; // opened by Main with the collection's lock, for the run
    DataStore &store;             // gCurrentBook, gItemCount, gDataFileNumber
    ChangeHistory &history;       // what each change of the store overwrote, to get it back
    rt::TextResources text{QStringLiteral(":/text/shelvex.txt")};
};

// The one place where a failed file operation is told: what failed, the file, the reason,
// in a message box under the program's title, once in each action of the user however
// often the action meets it (rt::UserAction). The program goes on.
inline void showFileError(const basShelvex &program, const FileError &error)
{
    rt::tellOnce(error.message(), rt::vbCritical, program.App.Title);
}

// After a change: a history of changes that could not keep it is told (each trouble once in
// the run); the change itself is saved.
inline void showHistoryNotice(basShelvex &program)
{
    if (const QString text = program.history.takeNotice(); !text.isEmpty())
        rt::tellOnce(text, rt::vbExclamation, program.App.Title);
}

} // namespace shelvex
