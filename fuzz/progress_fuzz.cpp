// Fuzzes the reader of the game log and the progress report made from it.
//
// Input: one byte for the terminal's width, then the log's bytes. Every
// game read back is written and read again unchanged; the terminal report
// holds valid UTF-8 without control characters but line ends; the web page
// holds no element or attribute that a line of the log put there.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "results/ProgressHtml.h"
#include "results/ProgressLog.h"
#include "results/ProgressReport.h"

namespace {

using namespace rs;
using rs::fuzz::Fail;

void CheckTerminalText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n' || (b >= 0x20 && b < 0x7F)) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) Fail("a control character in the report");
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (len == 0 || i + len > text.size()) Fail("broken UTF-8 in the report");
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) Fail("broken UTF-8 in the report");
    if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) Fail("a C1 control in the report");
    i += len;
  }
}

// Every element of the page is one the page is made of, and no attribute
// is a handler: markup in the log came through as text.
void CheckPage(std::string_view page) {
  static const std::string_view kTags[] = {"!DOCTYPE", "html", "head", "meta", "title", "style", "body", "h1",
                                           "h2", "h3", "p", "section", "div", "span", "table", "tr", "th", "td",
                                           "svg", "line", "text", "rect", "polyline", "circle", "path", "code"};
  std::size_t at = 0;
  while ((at = page.find('<', at)) != std::string_view::npos) {
    std::size_t i = at + 1;
    if (i < page.size() && page[i] == '/') ++i;
    std::size_t end = i;
    while (end < page.size() && page[end] != ' ' && page[end] != '>' && page[end] != '\n') ++end;
    const std::string_view name = page.substr(i, end - i);
    bool known = false;
    for (auto tag : kTags) known = known || tag == name;
    if (!known) Fail("an element that the page is not made of: " + std::string(name));
    // The attributes: name="value" pairs up to the tag's end.
    i = end;
    for (;;) {
      while (i < page.size() && page[i] == ' ') ++i;
      if (i >= page.size()) Fail("a tag without its end");
      if (page[i] == '>') break;
      if (page[i] == '/' && i + 1 < page.size() && page[i + 1] == '>') {
        ++i;
        break;
      }
      std::size_t eq = page.find('=', i);
      if (eq == std::string_view::npos || page[eq + 1] != '"') Fail("an attribute without a quoted value");
      const std::string_view attribute = page.substr(i, eq - i);
      if (attribute.substr(0, 2) == "on" || attribute == "src" || attribute == "href")
        Fail("a handler or a reference in the page: " + std::string(attribute));
      const std::size_t close = page.find('"', eq + 2);
      if (close == std::string_view::npos) Fail("an attribute value without its end");
      i = close + 1;
    }
    at = i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int width = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const ProgressLogContents log = ParseProgressLog(bytes);
  for (const GameRecord& g : log.games) {
    std::string line = ProgressLogLine(g);
    line.resize(line.size() - 2);
    std::string reason;
    const auto again = ParseProgressLine(line, reason);
    if (!again) Fail("a game read from the log does not read back");
    if (again->when != g.when || again->name != g.name || again->grade != g.grade ||
        again->sentences != g.sentences || again->correct != g.correct ||
        again->comprehensionTenths != g.comprehensionTenths || again->startWpm != g.startWpm ||
        again->endWpm != g.endWpm || again->averageWpm != g.averageWpm || again->score != g.score)
      Fail("a game changed on its way through the log");
    // ... and is written the same the second time.
    if (ProgressLogLine(*again) != line + "\r\n") Fail("a game's line changed on its second way through the log");
  }
  const auto children = GroupByChild(log.games);
  CheckTerminalText(ProgressText(children, width));
  const std::string page = ProgressHtml(children, "PROGRESS.CSV");
  CheckPage(page);
  return 0;
}
