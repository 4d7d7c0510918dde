#pragma once
// Cuts a text into two display lines of exactly 36 characters.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace rs {

std::pair<std::string, std::string> WrapLines(const std::string& text);

// Where WrapLines breaks `text`: the number of its characters on the first
// line (the text's length when it fits one line), or 0 when the first 36
// characters hold no blank to break at and the text is cut there.
std::size_t LineBreakOf(std::string_view text);

// True when WrapLines shows the whole text: nothing is cut at the end of
// either line.
bool WrapsWhole(std::string_view text);

}  // namespace rs
