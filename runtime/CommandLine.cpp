/*
 * Reads a program's command line and answers help, version and usage errors. answerCommandLine()
 * decodes argv, has readCommandLine() sort the arguments, and prints whatever output comes back
 * with an exit code. readCommandLine() prints nothing itself: a set exitCode in its result means
 * the program should end, an unset one that it should go on. The program's own options are looked
 * up before Qt's, which are checked and stepped over so that their values are not mistaken for
 * arguments; argv itself is left unchanged.
 */
#include "runtime/CommandLine.h"

#include <QFile>

#include <cstdio>
#include <string_view>

namespace rt {

namespace {

// The options QGuiApplication, QApplication and the xcb platform take out of the command line
// (Qt 6), and whether a value follows. Qt accepts each with one dash or two, and the value
// also after '='.
struct QtOption
{
    // Without dashes, unlike ProgramOption's name, which is compared with its dashes.
    const char *name;
    bool value;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowtitle", true},
    {"qwindowicon", true},     {"geometry", true},
    {"title", true},           {"icon", true},
    {"display", true},         {"name", true},
    {"visual", true},          {"session", true},
    {"style", true},           {"stylesheet", true},
    {"qmljsdebugger", true},   {"reverse", false},
    {"widgetcount", false},    {"nograb", false},
    {"dograb", false},         {"sync", false},
    {"testability", false},
};

const QtOption *qtOption(const QString &name)
{
    for (const QtOption &o : QtOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// The pointer leads into u.options and holds only as long as that list is left alone.
const ProgramOption *programOption(const ProgramUsage &u, const QString &name)
{
    for (const ProgramOption &o : u.options)
        if (name == o.name)
            return &o;
    return nullptr;
}

QString helpText(const ProgramUsage &u)
{
    QString synopsis;
    for (const ProgramOption &o : u.options)
        synopsis += QStringLiteral(" [%1 %2]").arg(o.name, o.value);
    if (!u.argument.isEmpty())
        synopsis += QStringLiteral(" [%1]").arg(u.argument);
    QString text =
        QStringLiteral("Usage: %1 [--help | --version]%2\n\n%3\n\n").arg(u.program, synopsis, u.description);
    // The left column is padded to 14 characters to line up with the fixed -h and -v lines below;
    // a longer entry pushes its help text to the right and is not cut.
    for (const ProgramOption &o : u.options)
        text += QStringLiteral("  %1 %2\n").arg(o.name + u' ' + o.value, -14).arg(o.help);
    if (!u.argument.isEmpty())
        text += QStringLiteral("  %1 %2\n").arg(u.argument, -14).arg(u.argumentHelp);
    text += QStringLiteral("  -h, --help     Shows this help and ends.\n"
                           "  -v, --version  Shows the version and ends.\n"
                           "\n"
                           "Qt's own options (for example -platform xcb) are understood too.\n");
    return text;
}

CommandLine wrong(const ProgramUsage &u, const QString &problem)
{
    // Starts from an empty result, so options read before the mistake are dropped.
    CommandLine c;
    c.program = u.program;
    c.exitCode = UsageError;
    c.output = QStringLiteral("%1: %2\nTry \"%1 --help\" for its usage.\n").arg(u.program, problem);
    return c;
}

} // namespace

CommandLine readCommandLine(const QStringList &arguments, const ProgramUsage &usage)
{
    CommandLine result;
    result.program = usage.program;
    QStringList given;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // A lone "-" counts as an argument, and so does everything after "--": "-- -x" gives the
        // argument "-x".
        if (optionsEnd || !a.startsWith(u'-') || a == QLatin1String("-")) {
            given << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnd = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-?")) {
            // Answered on the spot, without looking at what follows: "--help --bogus" shows the
            // help, while "--bogus --help" is an error.
            result.exitCode = 0;
            result.output = helpText(usage);
            return result;
        } else if (a == QLatin1String("-v") || a == QLatin1String("--version")) {
            result.exitCode = 0;
            result.output = usage.version + u'\n';
            return result;
        } else if (const ProgramOption *own = programOption(usage, a.section(u'=', 0, 0))) {
            if (a.contains(u'=')) {
                // Splits at the first '=' only, so a value may contain more of them: "a=b" arrives
                // whole from "--name=a=b".
                result.values[own->name] = a.section(u'=', 1);
            } else if (++i < arguments.size()) {
                // The next argument is taken as the value even if it starts with a dash. When an
                // option is repeated, the last value wins.
                result.values[own->name] = arguments[i];
            } else {
                return wrong(usage, QStringLiteral("%1 needs a value (%2)").arg(a, own->value));
            }
            // Catches both "--name=" and an empty string given as the next argument.
            if (result.values[own->name].isEmpty())
                return wrong(usage,
                             QStringLiteral("%1 needs a value (%2), not an empty one").arg(a, own->value));
        } else {
            const QString option = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
            const qsizetype equals = option.indexOf(u'=');
            const QtOption *qt = qtOption(equals < 0 ? option : option.left(equals));
            if (!qt)
                return wrong(usage, QStringLiteral("unknown option %1").arg(a));
            // The increment happens only for an option whose value stands in the next argument,
            // and leaves i on that value for the line below. For "-platform xcb" i moves from 0 to
            // 1 and arguments[1] is "xcb"; for "--platform=xcb" i stays and the value is cut out
            // after the '='.
            if (qt->value && equals < 0 && ++i >= arguments.size())
                return wrong(usage, QStringLiteral("%1 needs a value").arg(a));
            const QString value = !qt->value ? QString() : equals < 0 ? arguments[i] : option.mid(equals + 1);
            // The string_view makes this compare the text and not the two pointers.
            if (qt->name == std::string_view("platform"))
                result.platform = value;
            else if (qt->name == std::string_view("display"))
                result.display = value;
        }
    }
    // Counted only after the loop, so a --help behind a surplus argument is still answered.
    if (usage.argument.isEmpty() && !given.isEmpty())
        return wrong(usage, QStringLiteral("takes no arguments, not \"%1\"").arg(given.first()));
    if (given.size() > 1)
        return wrong(
            usage, QStringLiteral("only one %1 can be given, not %2").arg(usage.argument).arg(given.size()));
    // With no argument given, value(0) returns an empty string where an index would be out of
    // range.
    result.argument = given.value(0);
    return result;
}

std::optional<int> answerCommandLine(int argc, char **argv, const ProgramUsage &usage, CommandLine &line)
{
    ProgramUsage named = usage;
    // Messages name the program as it was started (the build's catalog, the installed
    // shelvex-catalog).
    if (argc > 0 && argv[0] && *argv[0]) {
        const QString started = QFile::decodeName(argv[0]);
        // With no slash lastIndexOf() gives -1, and mid(0) keeps the whole name.
        named.program = started.mid(started.lastIndexOf(u'/') + 1);
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    line = readCommandLine(arguments, named);
    // Tests whether a code is set, not its value: the 0 of --help ends the program too.
    if (!line.exitCode)
        return std::nullopt;
    const QByteArray bytes = line.output.toLocal8Bit();
    // Requested text goes to standard output, where it can be piped; errors go to standard error.
    std::FILE *to = *line.exitCode == 0 ? stdout : stderr;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
    return line.exitCode;
}

} // namespace rt
