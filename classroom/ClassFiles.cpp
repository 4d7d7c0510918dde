/*
 * Builds the class's list of names afresh at each call; a name belongs only when it equals an
 * entry exactly, letter case included.
 */
#include "classroom/ClassFiles.h"

#include <algorithm>

#include "shell/PlayFolder.h"

namespace rs {

std::vector<std::string> ClassFileNames() {
  std::vector<std::string> names = PlayFolderFiles();
  names.push_back(kClassSettingsFile);
  return names;
}

bool IsClassFileName(const std::string& name) {
  const std::vector<std::string> names = ClassFileNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace rs
