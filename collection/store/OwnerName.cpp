/*
 * Reads and writes one settings key, fetching the program's settings afresh in each call, so
 * nothing is cached between calls.
 */
#include "collection/store/OwnerName.h"

#include "runtime/Settings.h"

namespace shelvex {

std::optional<QString> storedOwnerName(const QString &program)
{
    const QSettings settings = rt::programSettings(program);
    if (!settings.contains(QLatin1String(OwnerNameKey)))
        return std::nullopt;
    return settings.value(QLatin1String(OwnerNameKey)).toString();
}

std::optional<QString> storeOwnerName(const QString &program, const QString &name)
{
    const QString trimmed = name.trimmed();
    QSettings settings = rt::programSettings(program);
    settings.setValue(QLatin1String(OwnerNameKey), trimmed);
    // setValue() alone may leave the value in memory; sync() forces the write, so status() tells
    // of a failed one only after it.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    return trimmed;
}

QString ownerSettingsFile(const QString &program)
{
    return rt::programSettings(program).fileName();
}

} // namespace shelvex
