#pragma once

// shelvex-tool's command line: its commands, and its options as one table that says for each
// the commands it goes with. The parsing, the refusal of an option given to another command,
// and --help's option lines are all made from it. No widgets.

#include "import/Sources.h"
#include "import/Unstorable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace shelvex::tool {

// The commands, in the order the help and the messages name them.
enum class Command { Export, Import, Check, History, Restore, Owner };
inline constexpr int CommandCount = 6;
// The command's word on the command line ("export"), and the command a word names.
QString commandName(Command command);
std::optional<Command> commandNamed(const QString &word);
// "export, import, check, history, restore and owner" (`last`: the word before the last one).
QString commandNames(const char *last);

// What a command line asks for, as its options and words have set it.
struct Options
{
    QString command;   // the first word that is no option, as given
    QStringList words; // the words after it: FILE, the owner's NAME, restore's ID
    bool help = false;
    QString data;
    QString format; // empty: from FILE's name
    // import
    ReadOptions read;
    Unstorable unstorable = Unstorable::Refuse;
    QString skipBad;
    QString defaultCategory;
    QString defaultAuthor;
    bool replace = false;
    bool truncate = false;
    bool dryRun = false;
    bool skipDuplicates = false;
    QString report; // --report FILE
    // export
    bool toGoodreads = false;
    bool bom = false;
    // history, restore
    std::optional<QString> since, book;
    bool collection = false;
    // The options given that go with some commands only, in the order given.
    QStringList limited;

    QString file() const { return words.value(0); } // FILE, or the owner's NAME
};

// Reads `arguments` (without the program's name) into `o`: what is wrong with them, if anything
// (an unknown option, an option without its value, a value that will not do), as the first
// problem met says it.
std::optional<QString> parseArguments(const QStringList &arguments, Options &o);
// "--replace is an option of import only": the first option given that `command` does not take.
std::optional<QString> misplacedOption(const Options &o, Command command);
// The words of a command line that asks for what `o` holds: --data before `command`, then its
// other options in the table's order, each given the one way it can be, then the words (after
// "--" where one starts as an option does). What it parses to is `o` again.
QStringList commandLine(Command command, const Options &o);
// `word` as a POSIX shell reads it back: as it is where it holds only letters, digits and
// _-+=.,/:@%, else in single quotes (a quote in it as '\'').
QString shellQuoted(const QString &word);
// The words of `text` after `lead` as lines of the help, each further line indented as far as
// the lead is long.
QString helpLines(const QString &lead, const QString &text);
// The lines of `command`'s --help that tell its options, one entry of the table each, their
// texts lined up in one column.
QString optionLines(Command command);

} // namespace shelvex::tool
