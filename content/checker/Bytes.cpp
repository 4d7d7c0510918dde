// The bytes of a content file as an editor shows them, and the number
// items as the game's reader takes them.
#include "content/checker/Bytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "console/CodePage437.h"
#include "console/Utf8.h"
#include "content/files/FileWrite.h"

namespace rs::checker {

namespace {

namespace fs = std::filesystem;
using Level = CheckFinding::Level;

// Names the control bytes that have a common name and gives the others by value. CR and LF do not
// come here, as the scan deals with them first.
std::string ControlName(unsigned char b) {
  switch (b) {
    case 0x00: return "0x00 (a null byte, skipped by the game)";
    case 0x09: return "a tab (0x09)";
    case 0x0C: return "a form feed (0x0C)";
    case 0x1B: return "an escape (0x1B)";
    default: return Hex(b);
  }
}

// What the bytes of the data hold, line by line.
struct ByteScan {
  // Keyed by line, so that several finds on one line become one finding, and the findings come out
  // in line order.
  std::map<int, std::vector<std::string>> controls, utf8, foreign;
  std::vector<int> loneCr;
  int loneLf = 0, firstLoneLf = 0;
};

// Gives the character as an editor shows it, its bytes, and the form in which Shown gives those
// same bytes. The byte order mark is named in words because it has no visible form.
std::string DescribeUtf8(std::string_view data, std::size_t i, const Utf8Char& ch) {
  std::string codes;
  for (std::size_t k = 0; k < ch.length; ++k)
    codes += (k ? " " : "") + Hex(static_cast<unsigned char>(data[i + k])).substr(2);
  const std::string what = ch.value == 0xFEFF ? "a byte order mark" : "\"" + Utf8Encode(ch.value) + "\"";
  return what + " (bytes " + codes + ", shown as " + Shown(data.substr(i, ch.length)) + ")";
}

// Sorts each byte into one group. `lines` needs an entry for every byte of `data`; the caller
// makes it from the whole file, of which the data is the front part.
ByteScan ScanBytes(std::string_view data, const std::vector<int>& lines) {
  ByteScan scan;
  for (std::size_t i = 0; i < data.size();) {
    const auto c = static_cast<unsigned char>(data[i]);
    const int line = lines[i];
    // A proper line end is passed over as a pair, so that neither half is taken for a lone one.
    if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
      i += 2;
      continue;
    }
    if (c == '\r') {
      scan.loneCr.push_back(line);
    } else if (c == '\n') {
      if (scan.loneLf++ == 0) scan.firstLoneLf = line;
    } else if (c < 0x20) {
      scan.controls[line].push_back(ControlName(c));
    } else if (c >= 0x7F) {
      const Utf8Char ch = DecodeUtf8(data.substr(i));
      // A sequence of two or more bytes is one character and is skipped whole. Any other byte from
      // 0x7F up is listed as foreign, and the scan goes on with the very next byte.
      if (ch.length >= 2) {
        scan.utf8[line].push_back(DescribeUtf8(data, i, ch));
        i += ch.length;
        continue;
      }
      scan.foreign[line].push_back(Shown(data.substr(i, 1)) + " (" + Hex(c) + ")");
    }
    ++i;
  }
  return scan;
}

// The data up to the end byte; reports bytes after it.
std::string_view DataBeforeEnd(const std::string& file, const std::string& bytes, const std::vector<int>& lines,
                               Level level, Findings& out) {
  const std::size_t end = bytes.find('\x1a');
  if (end == std::string::npos) return bytes;
  // End bytes and null bytes after the first end byte are mere filling and raise no finding. Once
  // something else follows, the message counts all the bytes after the end byte, filling included.
  const bool moreData = std::any_of(bytes.begin() + static_cast<long>(end), bytes.end(),
                                    [](char b) { return b != '\x1a' && b != '\0'; });
  if (moreData)
    out.Add(level, Check::kEndByte, file, lines[end],
            "end byte 0x1A before the end of the file: the game reads nothing after it, so the " +
                Plural(static_cast<long>(bytes.size() - end - 1), "byte", "bytes") + " that follow are lost");
  // A view into `bytes`, so the caller must keep the string alive while it uses the data.
  return std::string_view(bytes.data(), end);
}

}  // namespace

// Returns nothing when the name is not a regular file or cannot be opened; an empty file gives an
// empty string. At most kMaxDataFileBytes are kept, and `beyond` may be null when the caller does
// not need to know about the rest.
std::optional<std::string> ReadBytes(const std::string& folder, const std::string& name, BytesBeyond* beyond) {
  std::error_code ec;
  const fs::path path = fs::path(folder) / name;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  // Binary mode keeps CR LF pairs and end bytes as they are in the file, which the later checks
  // need.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const auto limit = static_cast<std::size_t>(kMaxDataFileBytes);
  std::string bytes;
  char buffer[1 << 16];
  while (bytes.size() < limit) {
    in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit - bytes.size())));
    const auto got = static_cast<std::size_t>(in.gcount());
    bytes.append(buffer, got);
    if (got == 0 || !in) break;
  }
  // Past the limit the game reads nothing: only the line ends are counted.
  long lineEnds = 0;
  bool more = false, endsWithLf = false;
  // Entered only when the limit was reached with the stream still good. A file of exactly that
  // size yields nothing here and does not count as too large.
  while (in && bytes.size() == limit) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    more = true;
    lineEnds += static_cast<long>(std::count(buffer, buffer + got, '\n'));
    endsWithLf = buffer[got - 1] == '\n';
  }
  if (beyond != nullptr) {
    beyond->tooLarge = more;
    // The line of the last byte read may go on past it.
    const bool lineOpen = !bytes.empty() && bytes.back() != '\n';
    // Counts the lines that start past the limit. If the limit falls inside a line and the rest is
    // the end of that line, a line end, and one more line without an end, the sum is 1 + 1 - 1 =
    // 1.
    beyond->lines = more ? lineEnds + (endsWithLf ? 0 : 1) - (lineOpen ? 1 : 0) : 0;
  }
  return bytes;
}

// Gives each byte its line number, counted from 1. A line end belongs to the line it closes: A,
// CR, LF, B, CR, C gives 1, 1, 1, 2, 2, 3.
std::vector<int> EditorLines(std::string_view bytes) {
  std::vector<int> lines(bytes.size());
  int line = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lines[i] = line;
    const char b = bytes[i];
    // The CR of a CR LF pair does not count, as its LF does; without the look ahead each such line
    // would count twice.
    if (b == '\n' || (b == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  }
  return lines;
}

int LastDataLine(std::string_view bytes) {
  const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
  const std::size_t last = data.find_last_not_of('\0');
  return last == std::string_view::npos ? 1 : EditorLines(data)[last];
}

// `worst` sets the level of the findings that would otherwise be errors; foreign characters and a
// missing last line end stay warnings whatever it is.
void CheckBytes(const std::string& file, const std::string& bytes, Findings& out, Level worst) {
  const Level error = worst;
  const std::vector<int> lines = EditorLines(bytes);
  const std::string_view data = DataBeforeEnd(file, bytes, lines, error, out);
  const ByteScan scan = ScanBytes(data, lines);
  for (const auto& [line, names] : scan.controls)
    out.Add(error, Check::kControl, file, line,
            "control characters in the text: " + JoinList(names) + "; write only printable characters");
  for (const auto& [line, names] : scan.utf8)
    out.Add(error, Check::kUtf8, file, line,
            "UTF-8 text, as an editor writes it: " + JoinList(names) +
                "; the files are code page 437 text: write plain ASCII instead");
  for (const auto& [line, names] : scan.foreign)
    out.Warning(Check::kForeign, file, line, "characters outside plain ASCII: " + JoinList(names) +
                                                 "; the game shows them as these code page 437 glyphs");
  // No line is named twice here, because a lone CR also ends its line in EditorLines. Lone LFs get
  // one finding for the whole file, at the first of them.
  for (int line : scan.loneCr)
    out.Add(error, Check::kLoneCr, file, line, "a CR (0x0D) without the LF after it: lines end with CR LF");
  if (scan.loneLf > 0)
    out.Add(error, Check::kLoneLf, file, scan.firstLoneLf,
            "a line ends with a lone LF (0x0A), not CR LF: the game does not see such a line end and runs the "
            "lines together (" + Plural(scan.loneLf, "line", "lines") + " like this in the file)");
  const std::size_t last = data.find_last_not_of('\0');
  // A CR at the very end is left out, since it already has its own finding as a lone CR.
  if (last != std::string_view::npos && data[last] != '\n' && data[last] != '\r')
    out.Warning(Check::kNoLastLineEnd, file, lines[last], "the last line has no line end (CR LF)");
}

// Must be called right after the number is read, because the shape and the line come from the
// reader's last item.
void CheckNumberItem(const std::string& file, const DataFiles& f, const Text& item, const std::string& what,
                     Findings& out) {
  switch (f.LastNumberShape()) {
    case DataFiles::NumberShape::kNumber: break;
    case DataFiles::NumberShape::kNone:
      out.Error(Check::kNotANumber, file, f.ItemLine(),
                what + " is " + Shown(item) + ", not a number: the game reads it as 0");
      break;
    case DataFiles::NumberShape::kTrailing:
      out.Warning(Check::kTrailingNumber, file, f.ItemLine(),
                  what + " is " + Shown(item) + ": the game reads the number at its start and ignores the rest");
      break;
  }
}

// Builds the text for a file that ran out; `cause` is quoted as the message the game stops with.
std::string PastEnd(const std::string& what, const std::string& cause) {
  return "the file ends before " + what + ": the game stops with \"" + cause + "\"";
}

}  // namespace rs::checker
