#pragma once

#include <QString>

// Varrow Software's name and contact lines, as both programs show and print them and as
// their text pages quote them.
namespace rt::vendor {

inline const QString Name = QStringLiteral("Varrow Software");
inline const QString PostalBox = QStringLiteral("P.O. Box 4127");
inline const QString CityLine = QStringLiteral("Harlow, MN 55990");
inline const QString Phone = QStringLiteral("(612) 555-0147");
inline const QString Fax = QStringLiteral("(612) 555-0148");
inline const QString Email = QStringLiteral("sales@varrow.example");
inline const QString Web = QStringLiteral("http://www.varrow.example");
inline const QString Web2 = QStringLiteral("http://files.varrow.example");

} // namespace rt::vendor
