// The parts loaded from their libraries when first needed: beside the
// program in its build folder, or in the folder it is installed with
// (RS_PARTS_FROM_BIN, relative to the program's own folder).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/ProgramParts.h"

namespace rs {

namespace {

// The folder of the running program, "" when it cannot be told.
std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// The table `entry` of the library `file`; nullptr and `why` when it
// cannot be loaded.
const void* Load(const char* file, const char* entry, std::string* why) {
  const std::filesystem::path folder = ProgramFolder();
  std::vector<std::filesystem::path> places;
  if (!folder.empty()) {
    places.push_back(folder / file);
#ifdef RS_PARTS_FROM_BIN
    places.push_back((folder / RS_PARTS_FROM_BIN / file).lexically_normal());
#endif
  }
  std::string problem = std::string(file) + " is not beside the program";
  for (const std::filesystem::path& place : places) {
    std::error_code error;
    if (!std::filesystem::exists(place, error)) continue;
    // Local: the part's libraries stay its own; now: a part that does not
    // fit this program is refused here, not in the middle of a game.
    void* library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      problem = reason != nullptr ? reason : ("cannot load " + place.string());
      continue;
    }
    using Entry = const void* (*)();
    auto function = reinterpret_cast<Entry>(dlsym(library, entry));
    if (function == nullptr) {
      problem = place.string() + " is not this program's";
      dlclose(library);
      continue;
    }
    return function();  // kept loaded for the program's life
  }
  if (why != nullptr) *why = problem;
  return nullptr;
}

// The parts of one kind, loaded at the first call (once for the program).
template <class Parts>
const Parts* LoadOnce(const char* file, const char* entry, const char* what, std::string* why) {
  static std::once_flag once;
  static const void* parts = nullptr;
  static std::string problem;
  std::call_once(once, [&] { parts = Load(file, entry, &problem); });
  if (parts == nullptr && why != nullptr) *why = std::string(what) + " cannot be loaded: " + problem;
  return static_cast<const Parts*>(parts);
}

}  // namespace

const WindowParts* WindowPartsOrNull(std::string* why) {
  return LoadOnce<WindowParts>("readsprint-window.so", "readsprint_window_parts", "the window's part of the game",
                               why);
}

const NetworkParts* NetworkPartsOrNull(std::string* why) {
  return LoadOnce<NetworkParts>("readsprint-network.so", "readsprint_network_parts",
                                "the network part of the game", why);
}

}  // namespace rs
