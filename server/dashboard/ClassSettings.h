#pragma once
// A class's settings on the teachers' pages: the reading check, kept as
// the class's SETTINGS.DAT, which every device of the class reads at each
// sign-in.
#include <optional>
#include <string>

namespace rs {

// SETTINGS.DAT holding the reading check on or off, as the game reads it.
std::string SettingsBytes(bool readingCheck);
// Whether the class's SETTINGS.DAT (nullopt: the class has none, which
// means off) turns the reading check on.
bool ReadingCheckOn(const std::optional<std::string>& settings);

// The settings page's body. `saved`: the page answers a save.
std::string SettingsPageBody(bool readingCheck, const std::string& tokenField, const std::string& base, bool saved);

}  // namespace rs
