#pragma once
// The files a class holds, by their fixed names: a play folder's files
// (the content files and HIGH.DAT) and SETTINGS.DAT, which a class may
// have. A request names one of these, never a path.
#include <string>
#include <vector>

namespace rs {

inline constexpr char kClassSettingsFile[] = "SETTINGS.DAT";

std::vector<std::string> ClassFileNames();
bool IsClassFileName(const std::string& name);

}  // namespace rs
