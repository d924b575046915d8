/*
 * Works out whether the windows can open before Qt tries, by making a real connection to the X
 * server or Wayland socket and dropping it at once. displaySetting gathers the options and
 * environment into one value, missingDisplay turns that and a probe into a reason or nothing, and
 * refuseWithoutDisplay prints the reason and gives the exit code. Since missingDisplay reads no
 * environment and connects only through the probe it is handed, its decisions can be exercised
 * without a display. No state is kept between calls.
 */
#include "runtime/Display.h"

#include <QFile>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rt {

namespace {

enum class Needs { Nothing, X11, Wayland };

// What one of Qt's platforms needs ("xcb", "wayland-egl", "offscreen:fontengine=freetype").
Needs needs(const QString &platform)
{
    const QString name = platform.section(u':', 0, 0).trimmed();
    if (name == QLatin1String("xcb"))
        return Needs::X11;
    if (name.startsWith(QLatin1String("wayland")))
        return Needs::Wayland;
    // A platform name not known here also counts as needing nothing, so Qt has the last word on
    // it.
    return Needs::Nothing;
}

// libwayland's own choice of socket: the name under the runtime folder, or a path as it is.
QString waylandSocket(const DisplaySetting &s)
{
    const QString name = s.wayland.isEmpty() ? QStringLiteral("wayland-0") : s.wayland;
    if (name.startsWith(u'/'))
        return name;
    // Without a runtime folder a relative name leads nowhere; the empty path then fails in
    // waylandAnswers.
    return s.runtimeFolder.isEmpty() ? QString() : s.runtimeFolder + u'/' + name;
}

bool xAnswers(const QString &name)
{
    xcb_connection_t *c = xcb_connect(QFile::encodeName(name).constData(), nullptr);
    // xcb_connect returns a connection object even on failure, never null, so the error has to be
    // asked for, and the object is disconnected either way.
    const bool answers = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return answers;
}

bool waylandAnswers(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The path must leave room for its closing zero, which the zeroed address supplies; a longer
    // one would overrun sun_path in the memcpy.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const bool answers = ::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(s);
    return answers;
}

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

} // namespace

DisplayProbe DisplayProbe::real()
{
    return {xAnswers, waylandAnswers};
}

std::optional<QString> missingDisplay(const DisplaySetting &setting, const DisplayProbe &probe)
{
    // Qt tries each platform of a list in turn; without one it takes its default, xcb, or
    // wayland in a Wayland session: either display will do then.
    bool x11 = false, wayland = false;
    const QStringList platforms = setting.platform.split(u';', Qt::SkipEmptyParts);
    if (platforms.isEmpty())
        x11 = wayland = true;
    for (const QString &p : platforms) {
        switch (needs(p)) {
        case Needs::Nothing:
            // One such platform settles it without probing: "xcb;offscreen" passes even with no X
            // server.
            return std::nullopt;
        case Needs::X11:
            x11 = true;
            break;
        case Needs::Wayland:
            wayland = true;
            break;
        }
    }
    if (x11 && !setting.x11.isEmpty() && probe.x11(setting.x11))
        return std::nullopt;
    if (wayland && probe.wayland(waylandSocket(setting)))
        return std::nullopt;

    // What was tried, by the names the user set.
    QStringList unset, silent;
    const auto tried = [&](const QString &variable, const QString &name) {
        if (name.isEmpty())
            unset << variable;
        else
            silent << variable + u' ' + quoted(name);
    };
    if (x11)
        tried(setting.x11FromOption ? QStringLiteral("-display") : QStringLiteral("DISPLAY"), setting.x11);
    // An unset WAYLAND_DISPLAY is told as not set, although wayland-0 was tried in its place.
    if (wayland)
        tried(QStringLiteral("WAYLAND_DISPLAY"), setting.wayland);
    const auto told = [](const QStringList &names, const char *one, const char *several) {
        return names.join(QStringLiteral(" and ")) + QLatin1String(names.size() > 1 ? several : one);
    };
    // With DISPLAY ":0" silent and WAYLAND_DISPLAY unset this gives: DISPLAY ":0" does not answer,
    // WAYLAND_DISPLAY is not set.
    QStringList reasons;
    if (!silent.isEmpty())
        reasons << told(silent, " does not answer", " do not answer");
    if (!unset.isEmpty())
        reasons << told(unset, " is not set", " are not set");
    return reasons.join(QStringLiteral(", "));
}

DisplaySetting displaySetting(const CommandLine &line)
{
    DisplaySetting s;
    s.platform = line.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : line.platform;
    s.x11FromOption = !line.display.isEmpty();
    s.x11 = s.x11FromOption ? line.display : qEnvironmentVariable("DISPLAY");
    s.wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    s.runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return s;
}

std::optional<int> refuseWithoutDisplay(const CommandLine &line)
{
    const auto missing = missingDisplay(displaySetting(line), DisplayProbe::real());
    if (!missing)
        return std::nullopt;
    // Both texts go into one arg call, which fills the places in a single pass, so a "%2" within
    // the program's name is not replaced.
    const QByteArray said =
        QStringLiteral("%1: no display to show its window on (%2); start it on a desktop, "
                       "or under xvfb-run\n")
            .arg(line.program, *missing)
            .toLocal8Bit();
    std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
    std::fflush(stderr);
    return 1;
}

} // namespace rt
