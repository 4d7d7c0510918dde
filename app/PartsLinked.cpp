// The parts linked into the program itself (the tests and benchmarks).
#include "app/ProgramParts.h"

namespace rs {

const WindowParts* WindowPartsOrNull(std::string*) { return readsprint_window_parts(); }
const NetworkParts* NetworkPartsOrNull(std::string*) { return readsprint_network_parts(); }

}  // namespace rs
