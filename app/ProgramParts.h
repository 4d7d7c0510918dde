#pragma once
// The program's parts that bring large libraries with them: the window
// front end (SDL2, X11, the sound servers' clients) and the network (HTTP,
// TLS). The program loads each from a library of its own the first time
// it is needed, so that --version, --help, --check, --progress and the
// terminal game start as quickly as a small terminal program; the tests
// and benchmarks link both in.
#include <string>

#include "classroom/NetworkParts.h"
#include "window/WindowParts.h"

namespace rs {

// The window front end; nullptr, and `why` in one line, when it cannot be
// had (this build has none, or its library is missing or broken).
const WindowParts* WindowPartsOrNull(std::string* why);
// The network part, likewise.
const NetworkParts* NetworkPartsOrNull(std::string* why);

}  // namespace rs
