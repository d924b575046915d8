/*
 * Opens a program's per-user settings, constructed directly in the caller's object because
 * QSettings cannot be copied.
 */
#include "runtime/Settings.h"

#include "runtime/Vendor.h"

namespace rt {

QSettings programSettings(const QString &program)
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, vendor::Name, program);
}

} // namespace rt
