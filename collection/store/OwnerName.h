#pragma once

// The owner's name: one setting for the user (OwnerName in the [General] group of Shelvex's
// settings file), shown on every collection and printed on labels and lists. Shelvex asks for
// it at its first start; shelvex-tool owner shows or changes it. No widgets.

#include <QString>

#include <optional>

namespace shelvex {

inline constexpr const char *OwnerNameKey = "OwnerName";

// The stored name; nothing when none is stored yet (Shelvex then asks for it).
std::optional<QString> storedOwnerName(const QString &program);

// Stores `name` trimmed, an empty one too (so that Shelvex does not ask again). Returns the
// trimmed name, or nothing when the settings file cannot be written.
std::optional<QString> storeOwnerName(const QString &program, const QString &name);

// The settings file the name lives in, for messages.
QString ownerSettingsFile(const QString &program);

} // namespace shelvex
