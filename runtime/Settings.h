#pragma once

// Where each program keeps its settings. No widgets, so that shelvex-tool reads the same file.

#include <QSettings>

namespace rt {

// The program's settings: $XDG_CONFIG_HOME/Varrow Software/<program>.conf (or under
// ~/.config), [General] group. The owner's name and the print folder live there.
QSettings programSettings(const QString &program);

} // namespace rt
