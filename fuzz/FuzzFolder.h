#pragma once
// A folder of the fuzz run's own (in /dev/shm when there is one, so that
// the many small files stay in memory), removed when the run ends.
#include <string>
#include <string_view>

namespace rs::fuzz {

const std::string& Folder();
void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);
// Stops the run with a message when a property does not hold.
[[noreturn]] void Fail(const std::string& what);

}  // namespace rs::fuzz
