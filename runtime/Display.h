#pragma once

// Whether the programs' windows have a display to open on, asked before QApplication exists:
// Qt ends a program that reaches none with abort() and a core dump, also over ssh or from a
// script on a server. The platforms that draw elsewhere (offscreen, as the tests use, minimal,
// vnc, a frame buffer) need none and are left to Qt.

#include "runtime/CommandLine.h"

#include <QString>

#include <functional>
#include <optional>

namespace rt {

// What chooses the display: Qt's options, else the environment.
struct DisplaySetting
{
    QString platform; // -platform, else QT_QPA_PLATFORM; empty: Qt's default (xcb, or wayland)
    QString x11;      // -display, else DISPLAY
    bool x11FromOption = false;
    QString wayland;       // WAYLAND_DISPLAY
    QString runtimeFolder; // XDG_RUNTIME_DIR, where a Wayland display's socket lies
};

// Whether a display answers: an X server that accepts a connection, a Wayland compositor that
// listens on its socket.
struct DisplayProbe
{
    std::function<bool(const QString &name)> x11;
    std::function<bool(const QString &socketPath)> wayland;
    static DisplayProbe real();
};

// Why the windows have nowhere to open ("DISPLAY and WAYLAND_DISPLAY are not set"); nothing when
// a display the platform can use answers, or the platform needs none.
std::optional<QString> missingDisplay(const DisplaySetting &setting, const DisplayProbe &probe);

// The setting of this process: the command line's options, else its environment.
DisplaySetting displaySetting(const CommandLine &line);

// When the program has no display, says so in one line on the terminal and returns the exit
// code 1; otherwise nothing.
std::optional<int> refuseWithoutDisplay(const CommandLine &line);

} // namespace rt
