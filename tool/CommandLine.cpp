/*
 * Turns the program's arguments into Options and, from the same table, turns Options back into
 * arguments and lays out the option lines of a command's help. Each table entry pairs a function
 * that checks and stores a value with one that gives it back, so the two must agree for a rebuilt
 * line to parse to the same Options. parseArguments() runs first and judges no option against the
 * command; once the caller knows which command is meant, misplacedOption() does that from the
 * names parsing left in Options::limited. The tables here are constant, so what a parse learns is
 * held in the Options passed in.
 */
#include "tool/CommandLine.h"

#include "import/BookRows.h"

#include <algorithm>
#include <iterator>

namespace shelvex::tool {

namespace {

// Indexed by the value of Command, so the words must stand in the order of its enumerators.
const char *const CommandWords[] = {"export", "import", "check", "history", "restore", "owner"};
// Catches a missing or surplus word, but not two words swapped.
static_assert(std::size(CommandWords) == CommandCount, "a word for every command");

using Commands = unsigned;
// A command as one bit of a set, its position in the enum being the bit: Import is 1, so its bit
// is 1 << 1 = 2. Sets are joined with | and tested with &.
constexpr Commands only(Command command)
{
    return 1u << unsigned(command);
}
// All bits below CommandCount: with six commands (1 << 6) - 1 = 63. An option marked so is never
// put in Options::limited, and so never refused as misplaced.
constexpr Commands AnyCommand = (1u << CommandCount) - 1;
constexpr Commands NoHelp = 0;

// Takes the value given (empty for a flag) into the options: what is wrong with it, if anything.
using Take = std::optional<QString> (*)(Options &o, const QString &value);
// The value the options hold for it, as the command line would give it (empty for a flag that is
// set); none where it is not given, or is as if it were not.
using Give = std::optional<QString> (*)(const Options &o);

// One option: all the command line knows of it.
struct Option
{
    // With its dashes, spelled exactly as it is typed: optionOf() compares it with the argument's
    // part before any '='.
    const char *name;
    const char *value;   // the value as --help names it; nullptr: a flag, which takes none
    const char *missing; // said when the value is not there (nullptr: "--name needs a value")
    Commands commands;   // the commands that take it (every one: each refuses it itself, if at all)
    Take take;
    Give give;
    Commands helpIn;                // the commands whose --help lists it
    const char *help;               // its lines there, split by '\n'; or
    QString (*wrapped)() = nullptr; // words made elsewhere, put in lines as wide as the help
};

// A message as the problem a Take returns. The set optional is what makes parseArguments() stop,
// so success must return an empty one instead.
std::optional<QString> text(const char *said)
{
    return QString::fromLatin1(said);
}

// --map "Category=Exclusive Shelf,Comments=My Review", or why not.
std::optional<QString> takeMap(Options &o, const QString &text)
{
    for (const QString &pair : text.split(u',', Qt::SkipEmptyParts)) {
        // Only the first '=' splits the pair, so a column name may hold further ones, but no
        // comma, since commas have already split the pairs. In "Category=Exclusive Shelf" eq is 8,
        // the field is the 8 characters before it and the column is what follows.
        const qsizetype eq = pair.indexOf(u'=');
        const QString field = pair.left(eq).trimmed();
        const auto found = std::find_if(columnNames().cbegin(), columnNames().cend(), [&](const QString &n) {
            return n.compare(field, Qt::CaseInsensitive) == 0;
        });
        // Without an '=' eq is -1 and left() gives the whole pair, which could even match a field
        // name, so eq has to be tested as well.
        if (eq < 0 || found == columnNames().cend() || pair.mid(eq + 1).trimmed().isEmpty())
            return QStringLiteral(
                       "--map takes FIELD=COLUMN pairs split by commas, FIELD one of %1 (not \"%2\")")
                .arg(columnNames().join(QStringLiteral(", ")), pair);
        // The field is stored as its index in columnNames(), which mapGiven() uses to get the name
        // back. Pairs add up over repeated --map options, and those before a bad pair stay in the
        // map when the parse fails.
        o.read.map.push_back({int(found - columnNames().cbegin()), pair.mid(eq + 1).trimmed()});
    }
    return {};
}

std::optional<QString> takeEncoding(Options &o, const QString &v)
{
    if (v.compare(QLatin1String("windows-1252"), Qt::CaseInsensitive) == 0 ||
        v.compare(QLatin1String("cp1252"), Qt::CaseInsensitive) == 0)
        o.read.encoding = Encoding::Windows1252;
    else if (v.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
        o.read.encoding = Encoding::Utf8;
    else if (v == QLatin1String("mixed"))
        o.read.encoding = Encoding::Mixed;
    else if (v != QLatin1String("auto"))
        return text("--encoding is auto, utf-8, windows-1252 or mixed");
    return {};
}

// --unstorable's words, in the order of Unstorable.
const char *const UnstorableWords[] = {"refuse", "transliterate", "replace"};

std::optional<QString> takeUnstorable(Options &o, const QString &v)
{
    // The position of the word is cast to the enum, so "replace", at index 2, becomes
    // Unstorable(2). Reordering either list without the other would change what a word does.
    for (int how = 0; how < int(std::size(UnstorableWords)); ++how) {
        if (v == QLatin1String(UnstorableWords[how])) {
            o.unstorable = Unstorable(how);
            return {};
        }
    }
    return text("--unstorable is refuse, transliterate or replace");
}

using Result = std::optional<QString>;
using Given = std::optional<QString>;

// For --help and -h: commandLine() leaves them out, so a rebuilt line does not carry a request for
// help.
Given never(const Options &)
{
    return std::nullopt;
}

// A set flag gives an empty string, not an empty optional: commandLine() skips an option only on
// the latter, and writes no value for a flag.
template <bool Options::*member> Given flagGiven(const Options &o)
{
    return o.*member ? Given(QString()) : std::nullopt;
}

// An empty member counts as not given, which suits only options where empty means the default.
// --since and --book are optionals in Options and give themselves back directly, so an empty text
// stays distinct from none.
template <QString Options::*member> Given textGiven(const Options &o)
{
    return (o.*member).isEmpty() ? std::nullopt : Given(o.*member);
}

Given encodingGiven(const Options &o)
{
    switch (o.read.encoding) {
    case Encoding::Auto:
        // Auto is the default, so it needs no option on a rebuilt line.
        return std::nullopt;
    case Encoding::Utf8:
        return QStringLiteral("utf-8");
    case Encoding::Windows1252:
        return QStringLiteral("windows-1252");
    case Encoding::Mixed:
        return QStringLiteral("mixed");
    }
    return std::nullopt;
}

// Finds the name by asking sourceNamed() about each name in turn, which saves a second table from
// Source to name. The first name that matches is given, and Auto gives none.
Given sourceGiven(const Options &o)
{
    for (const QString &name : sourceNames())
        if (o.read.source != Source::Auto && sourceNamed(name) == o.read.source)
            return name;
    return std::nullopt;
}

Given delimiterGiven(const Options &o)
{
    // 0 stands for no delimiter chosen, the case in which --delimiter is left out.
    if (o.read.delimiter == 0)
        return std::nullopt;
    // A tab is given as the word "tab", which the option takes back and which survives copying
    // from a terminal.
    return o.read.delimiter == '\t' ? QStringLiteral("tab") : QString(QLatin1Char(o.read.delimiter));
}

Given mapGiven(const Options &o)
{
    if (o.read.map.empty())
        return std::nullopt;
    QStringList pairs;
    // Names the field as columnNames() spells it, whatever case was typed: "category=Shelf" comes
    // back as "Category=Shelf".
    for (const ColumnFor &m : o.read.map)
        pairs << columnNames()[m.field] + u'=' + m.column;
    return pairs.join(u',');
}

// A flag: its member of Options set.
template <bool Options::*member> Result flag(Options &o, const QString &)
{
    o.*member = true;
    return {};
}

Result ignoreUnknown(Options &o, const QString &)
{
    o.read.ignoreUnknown = true;
    return {};
}

// A text as given, without the spaces around it.
template <QString Options::*member> Result trimmed(Options &o, const QString &value)
{
    // A value of spaces alone ends up empty, which textGiven() then treats as an option not given.
    o.*member = value.trimmed();
    return {};
}

// The options, in the order each command's --help lists them.
const Option AllOptions[] = {
    {"--help", nullptr, nullptr, AnyCommand, flag<&Options::help>, never, NoHelp, ""},
    {"-h", nullptr, nullptr, AnyCommand, flag<&Options::help>, never, NoHelp, ""},
    {"--data", "PATH", "--data needs the path of a data file", AnyCommand,
     [](Options &o, const QString &v) -> Result {
         // Reached with an empty value by "--data=" or an empty argument. The entry's own message
         // covers only the case where no argument follows at all.
         if (v.isEmpty())
             return text("--data needs the path of a data file");
         o.data = v;
         return {};
     },
     textGiven<&Options::data>, NoHelp, ""},
    {"--from", "SOURCE", nullptr, only(Command::Import),
     [](Options &o, const QString &v) -> Result {
         const auto source = sourceNamed(v);
         if (!source)
             return QStringLiteral("--from is auto or one of %1")
                 .arg(sourceNames().join(QStringLiteral(", ")));
         o.read.source = *source;
         return {};
     },
     sourceGiven, only(Command::Import), "", [] { return sourceChoices().join(QStringLiteral(", ")); }},
    {"--format", "csv|json", "--format is csv or json", AnyCommand,
     [](Options &o, const QString &v) -> Result {
         if (v != QLatin1String("csv") && v != QLatin1String("json"))
             return text("--format is csv or json");
         o.format = v;
         return {};
     },
     textGiven<&Options::format>, only(Command::Import),
     "the tool's own format, when FILE's name does not say"},
    {"--encoding", "E", nullptr, only(Command::Import), takeEncoding, encodingGiven, only(Command::Import),
     "auto (UTF-8, or UTF-16 with a byte order mark), utf-8,\n"
     "windows-1252, or mixed (UTF-8, a byte that is not read as\n"
     "Windows-1252)"},
    {"--delimiter", "D", nullptr, only(Command::Import),
     [](Options &o, const QString &v) -> Result {
         // Brings the word "tab", a backslash followed by t, and a real tab character to the one
         // form tested and stored below.
         const QString d = v == QLatin1String("tab") || v == QLatin1String("\\t") ? QStringLiteral("\t") : v;
         if (d != QLatin1String(",") && d != QLatin1String(";") && d != QLatin1String("\t"))
             return text("--delimiter is \",\", \";\" or tab");
         // The test above leaves only strings of one ASCII character, so d[0] exists and fits in a
         // char.
         o.read.delimiter = d[0].toLatin1();
         return {};
     },
     delimiterGiven, only(Command::Import), ", ; or tab (found from the header line otherwise)"},
    {"--map", "F=COLUMN,...", nullptr, only(Command::Import), takeMap, mapGiven, only(Command::Import),
     "the column of FILE that holds field F"},
    {"--ignore-unknown", nullptr, nullptr, only(Command::Import), ignoreUnknown,
     [](const Options &o) { return o.read.ignoreUnknown ? Given(QString()) : std::nullopt; },
     only(Command::Import), "leaves out the columns no field is named for"},
    {"--unstorable", "HOW", nullptr, only(Command::Import), takeUnstorable,
     [](const Options &o) {
         return o.unstorable == Unstorable::Refuse ? std::nullopt
                                                   : Given(QLatin1String(UnstorableWords[int(o.unstorable)]));
     },
     only(Command::Import),
     "what becomes of characters Windows-1252 cannot hold: refuse\n"
     "(the default), transliterate (to Latin letters through ICU,\n"
     "Cyrillic as BGN spells Russian, Han in its Chinese reading;\n"
     "a name the row holds in Latin letters, as calibre's author_sort\n"
     "or Goodreads' Author l-f, is taken instead), or replace (\"?\")"},
    {"--truncate", nullptr, nullptr, only(Command::Import), flag<&Options::truncate>,
     flagGiven<&Options::truncate>, only(Command::Import),
     "cuts too long fields, at a word where one lies in the last\n"
     "fifth, and lists each cut"},
    {"--default-category", "T", nullptr, only(Command::Import), trimmed<&Options::defaultCategory>,
     textGiven<&Options::defaultCategory>, only(Command::Import), "fills a missing Category"},
    {"--default-author", "T", nullptr, only(Command::Import), trimmed<&Options::defaultAuthor>,
     textGiven<&Options::defaultAuthor>, only(Command::Import), "fills a missing Author"},
    {"--skip-bad", "FILE2", nullptr, only(Command::Import),
     [](Options &o, const QString &v) -> Result {
         if (v.isEmpty())
             return text("--skip-bad needs the FILE to write the refused rows to");
         o.skipBad = v;
         return {};
     },
     textGiven<&Options::skipBad>, only(Command::Import),
     "imports the good rows and writes the refused ones, with a\n"
     "Reason column, to FILE2 (which must not exist)"},
    {"--skip-duplicates", nullptr, nullptr, only(Command::Import), flag<&Options::skipDuplicates>,
     flagGiven<&Options::skipDuplicates>, only(Command::Import),
     "leaves out books already in the collection (the same ISBN,\n"
     "or Title and Author ignoring case and spacing) or twice in FILE"},
    {"--dry-run", nullptr, nullptr, only(Command::Import), flag<&Options::dryRun>,
     flagGiven<&Options::dryRun>, only(Command::Import), "reports all of the above and writes nothing"},
    {"--replace", nullptr, nullptr, only(Command::Import), flag<&Options::replace>,
     flagGiven<&Options::replace>, only(Command::Import), "replaces the collection with the books of FILE"},
    {"--report", "REPORT", nullptr, only(Command::Import),
     [](Options &o, const QString &v) -> Result {
         if (v.isEmpty())
             return text("--report needs the FILE to write the report to");
         o.report = v;
         return {};
     },
     textGiven<&Options::report>, only(Command::Import),
     "writes every change, refusal and note in full to REPORT: line,\n"
     "field, the text before and after"},
    {"--to", "goodreads", "--to is goodreads or shelvex", only(Command::Export),
     [](Options &o, const QString &v) -> Result {
         if (v != QLatin1String("goodreads") && v != QLatin1String("shelvex"))
             return text("--to is goodreads or shelvex");
         // "shelvex" clears the flag, so the last --to on the line decides. As it is also the
         // default, commandLine() does not write it.
         o.toGoodreads = v == QLatin1String("goodreads");
         return {};
     },
     [](const Options &o) { return o.toGoodreads ? Given(QStringLiteral("goodreads")) : std::nullopt; },
     only(Command::Export),
     "Goodreads' own export layout (its 24 columns), to move there: ISBN\n"
     "and ISBN13 in its =\"...\" guard; a Category that is a reading status\n"
     "(Read, Currently Reading, To Read) as that status, any other as one\n"
     "shelf (hyphens for spaces and commas) on the exclusive shelf to-read;\n"
     "the first author as Author, the others as Additional Authors;\n"
     "Comments as the review. Volume and Edition have no column."},
    {"--bom", nullptr, nullptr, only(Command::Export), flag<&Options::bom>, flagGiven<&Options::bom>,
     only(Command::Export), "Starts the file with a UTF-8 byte order mark, for spreadsheets."},
    {"--since", "DATE", "--since needs a DATE (2026-12-24, or 2026-12-24T18:30)", only(Command::History),
     [](Options &o, const QString &v) -> Result {
         // Kept as text: whether it reads as a date is not checked during parsing.
         o.since = v;
         return {};
     },
     [](const Options &o) { return o.since; }, NoHelp, ""},
    {"--book", "TEXT", "--book needs the TEXT to look for in Title and Author", only(Command::History),
     [](Options &o, const QString &v) -> Result {
         if (v.isEmpty())
             return text("--book needs the TEXT to look for in Title and Author");
         o.book = v;
         return {};
     },
     [](const Options &o) { return o.book; }, NoHelp, ""},
    {"--collection", nullptr, nullptr, only(Command::Restore), flag<&Options::collection>,
     flagGiven<&Options::collection>, NoHelp, ""},
};

// The option an argument gives ("--from", "--from=tellico"), if it is one. A flag takes no value.
const Option *optionOf(const QString &argument)
{
    // The part before the first '=', or the whole argument where there is none. A flag given a
    // value, such as "--bom=yes", finds its entry but still returns nullptr, so parseArguments()
    // reports it as an unknown option.
    const QString name = argument.section(u'=', 0, 0);
    for (const Option &option : AllOptions)
        if (name == QLatin1String(option.name))
            return option.value || name == argument ? &option : nullptr;
    return nullptr;
}

// Sets commas between all names but the final two, which `last` joins: with "or", three names read
// "a, b or c" and two read "a or b". A single name comes back alone, and no names give an empty
// string.
QString joined(const QStringList &names, const char *last)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + u' ' + QLatin1String(last) + u' ' +
           names.back();
}

// Walks the commands in enum order, so the names come out in that order however the set was put
// together.
QString namesOf(Commands commands, const char *last)
{
    QStringList names;
    for (int c = 0; c < CommandCount; ++c)
        if (commands & only(Command(c)))
            names << commandName(Command(c));
    return joined(names, last);
}

} // namespace

QString commandName(Command command)
{
    return QString::fromLatin1(CommandWords[int(command)]);
}

// Matches the exact word, case included, and gives nothing for an unknown one; parseArguments()
// stores the word without this check.
std::optional<Command> commandNamed(const QString &word)
{
    for (int c = 0; c < CommandCount; ++c)
        if (word == QLatin1String(CommandWords[c]))
            return Command(c);
    return std::nullopt;
}

QString commandNames(const char *last)
{
    return namesOf(AnyCommand, last);
}

// Goes through the arguments once from left to right and stops at the first problem, leaving in
// `o` whatever was set before it. Repeating an option runs its Take again: for most that
// overwrites the earlier value, while --map adds to it.
std::optional<QString> parseArguments(const QStringList &arguments, Options &o)
{
    bool optionsEnded = false; // after "--" every word is a command, a NAME or a FILE
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // Only the first "--" ends the options; a later one is an ordinary word.
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const Option *option = optionsEnded ? nullptr : optionOf(a);
        // Not an option: the first such word becomes the command and those after it go to `words`.
        // A lone "-" counts as a word, while anything else that starts with a dash is refused
        // until "--" has been seen.
        if (!option) {
            if (!optionsEnded && a.startsWith(u'-') && a != QLatin1String("-"))
                return QStringLiteral("unknown option %1").arg(a);
            (o.command.isEmpty() ? o.command : o.words.emplace_back()) = a;
            continue;
        }
        QString value;
        if (option->value) {
            // Only the first '=' separates the value, so "--map=Category=Shelf" passes
            // "Category=Shelf" on. Without an '=' the next argument is taken whatever it looks
            // like, even one that starts with a dash, and ++i keeps the loop from reading it
            // again.
            if (const qsizetype eq = a.indexOf(u'='); eq >= 0)
                value = a.mid(eq + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return option->missing ? QString::fromLatin1(option->missing)
                                       : QStringLiteral("%1 needs a value").arg(QLatin1String(option->name));
        }
        // Holds the bare name, without the value, as the command may come later on the line than
        // the option; misplacedOption() looks the name up again.
        if (option->commands != AnyCommand)
            o.limited << QLatin1String(option->name);
        if (auto problem = option->take(o, value))
            return problem;
    }
    return std::nullopt;
}

std::optional<QString> misplacedOption(const Options &o, Command command)
{
    for (const QString &name : o.limited) {
        const Option *option = optionOf(name);
        // For --since given to import, the set is history's bit, 8, and import's is 2; 8 & 2 is 0,
        // so the message says it is an option of history only.
        if (!(option->commands & only(command)))
            return QStringLiteral("%1 is an option of %2 only").arg(name, namesOf(option->commands, "and"));
    }
    return std::nullopt;
}

// Takes the command from the parameter, not from o.command, and asks each entry's Give whether its
// option belongs on the line. The result is a list of separate arguments without shell quoting;
// for display, each needs shellQuoted().
QStringList commandLine(Command command, const Options &o)
{
    QStringList global, words{commandName(command)};
    for (const Option &option : AllOptions) {
        const std::optional<QString> given = option.give(o);
        if (!given)
            continue;
        // The usage puts --data before the command, as the collection all commands work on.
        QStringList &to = qstrcmp(option.name, "--data") == 0 ? global : words;
        // Name and value go in as two arguments, not joined by '='. This holds even for a value
        // that starts with a dash, since the parser takes the argument after such an option as it
        // is.
        to << QLatin1String(option.name);
        if (option.value)
            to << *given;
    }
    // A FILE that starts as an option does is one only after "--".
    const bool ended = std::any_of(o.words.cbegin(), o.words.cend(), [](const QString &w) {
        return w.startsWith(u'-') && w != QLatin1String("-");
    });
    return global + words + (ended ? QStringList{QStringLiteral("--")} : QStringList()) + o.words;
}

QString shellQuoted(const QString &word)
{
    const auto plain = [](QChar c) {
        // ASCII ranges only: an accented letter, a space or a character such as $ or * sends the
        // word into quotes.
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"_-+=.,/:@%").contains(c);
    };
    // An empty word has to become '' because a shell would drop it, and all_of() alone would
    // accept it as plain.
    if (!word.isEmpty() && std::all_of(word.cbegin(), word.cend(), plain))
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Fills lines word by word. Runs of spaces in `text` shrink to one, and an empty text still gives
// the lead on a line of its own. The lead must bring its own gap, as the first word follows it
// directly.
QString helpLines(const QString &lead, const QString &text)
{
    constexpr qsizetype HelpWidth = 81;
    const QString indent(lead.size(), u' ');
    QString lines, line = lead;
    bool empty = true; // of words
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word: on a line of 75 characters a word of 5 makes 81 and
        // stays, one of 6 wraps. A word too long for any line is still placed, since a line
        // without words is never broken.
        if (!empty && line.size() + 1 + word.size() > HelpWidth) {
            lines += line + u'\n';
            line = indent;
            empty = true;
        }
        line += empty ? word : u' ' + word;
        empty = false;
    }
    return lines + line + u'\n';
}

QString optionLines(Command command)
{
    // Goes by helpIn, not by the commands that take the option: --format is taken by every command
    // but listed for import alone. A command with no listed options gets an empty string.
    const auto shown = [&](const Option &option) { return (option.helpIn & only(command)) != 0; };
    const auto label = [](const Option &option) {
        return QLatin1String(option.name) +
               (option.value ? QLatin1Char(' ') + QLatin1String(option.value) : QString());
    };
    // A first pass finds the longest label, so that the second can line the texts up. For export
    // that is "--to goodreads" with 14 characters, so width is 16 and, after the two leading
    // spaces, each text starts 18 characters in.
    qsizetype width = 0;
    for (const Option &option : AllOptions)
        if (shown(option))
            width = std::max(width, label(option).size() + 2);
    QString lines;
    for (const Option &option : AllOptions) {
        if (!shown(option))
            continue;
        const QString lead = QStringLiteral("  ") + label(option).leftJustified(width);
        // Text made by a function is wrapped here, and the entry's `help` is then not used.
        if (option.wrapped) {
            lines += helpLines(lead, option.wrapped());
            continue;
        }
        // Fixed help keeps the line breaks written in the table, so those lines must be short
        // enough as they stand. split() returns at least one part even for an empty string, so
        // front() is valid.
        const QStringList help = QString::fromLatin1(option.help).split(u'\n');
        lines += lead + help.front() + u'\n';
        for (qsizetype l = 1; l < help.size(); ++l)
            lines += QString(2 + width, u' ') + help[l] + u'\n';
    }
    return lines;
}

} // namespace shelvex::tool
