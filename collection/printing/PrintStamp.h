#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace shelvex {

// The date and time a printout heads itself with: the system's short date, a space and the
// time on a 24-hour clock ("hh:mm").
inline QString printStamp(const QDateTime &now)
{
    return QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           now.toString(QStringLiteral("hh:mm"));
}

} // namespace shelvex
