#pragma once
// Cuts a text into two display lines of exactly 36 characters.
#include <string>
#include <utility>

namespace rs {

std::pair<std::string, std::string> WrapLines(const std::string& text);

}  // namespace rs
