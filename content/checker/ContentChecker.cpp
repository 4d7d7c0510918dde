// The content checker. Every file is read twice over: byte by byte, for
// line ends, control bytes and text from other character sets, and item by
// item with the game's own file services, so that what the checker counts
// is what the game reads. A small scanner follows the same item rules on
// the raw bytes to tell the line each item starts on. Each grade's phrase
// bank is then loaded by the game's own loader (in a scratch folder, so
// that a broken HIGH.DAT does not hide the phrase banks' faults), and every
// sentence the game can make is measured.
#include "content/checker/ContentChecker.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>

#include "console/CodePage437.h"
#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"
#include "virtual/VirtualConsole.h"
#include "content/FamiliarWords.h"
#include "content/FirstNames.h"
#include "content/PhraseBank.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/Game.h"

namespace rs {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWidth = 36;     // a display line inside the frame
constexpr int kPageLines = 10;         // lines a help page shows
constexpr std::size_t kPageWidth = 37; // columns 4 to 40
constexpr std::size_t kMaxHighName = 10;
constexpr long kWantedSentences = 1000;
constexpr const auto& kKinds = kKindNames;
constexpr const char* kPlaces[kHighSlots] = {"fifth", "fourth", "third", "second", "first"};

std::string MastName(int grade) { return "MAST" + std::to_string(grade) + ".DAT"; }
std::string GradeName(int grade) { return "GRADE" + std::to_string(grade) + ".DAT"; }
std::string KeyName(int page) { return "KEY" + std::to_string(page) + ".DAT"; }
std::string RuleName(int page) { return "RULE" + std::to_string(page) + ".DAT"; }

// The content files in the order the report goes through them.
std::vector<std::string> ContentFiles() {
  std::vector<std::string> files{"HIGH.DAT"};
  for (int grade = 1; grade <= kGrades; ++grade) {
    files.push_back(MastName(grade));
    files.push_back(GradeName(grade));
  }
  for (int page = 1; page <= 8; ++page) files.push_back(KeyName(page));
  for (int page = 1; page <= 6; ++page) files.push_back(RuleName(page));
  return files;
}

std::string Hex(unsigned char b) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// A text of the files as the game shows it, in double quotes.
std::string Shown(std::string_view text) { return "\"" + Cp437ToUtf8(text) + "\""; }

std::string Plural(long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Each finding remembers the line of the checker that made it: the
// findings of one place in the checker are of one kind.
class Findings {
 public:
  void Error(const std::string& file, int line, std::string message,
             int at = __builtin_LINE()) {
    list.push_back({CheckFinding::Level::kError, file, line, std::move(message), at});
  }
  void Warning(const std::string& file, int line, std::string message,
               int at = __builtin_LINE()) {
    list.push_back({CheckFinding::Level::kWarning, file, line, std::move(message), at});
  }
  bool HasErrorIn(const std::string& file) const {
    return std::any_of(list.begin(), list.end(), [&](const CheckFinding& f) {
      return f.file == file && f.level == CheckFinding::Level::kError;
    });
  }
  std::vector<CheckFinding> list;
};

std::optional<std::string> ReadBytes(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const fs::path path = fs::path(folder) / name;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  // The game refuses a file beyond its limit before reading it; so does
  // the checker (the caller reports it).
  const auto size = fs::file_size(path, ec);
  if (ec || size > static_cast<std::uintmax_t>(kMaxDataFileBytes)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The line an editor shows each byte on: a line ends after an LF, and
// after a CR that no LF follows.
std::vector<int> EditorLines(std::string_view bytes) {
  std::vector<int> lines(bytes.size());
  int line = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lines[i] = line;
    const char b = bytes[i];
    if (b == '\n' || (b == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  }
  return lines;
}

// The length of a well-formed UTF-8 sequence of two to four bytes at `i`
// and the character it encodes; 0 when none starts there.
std::size_t Utf8Sequence(std::string_view b, std::size_t i, char32_t& ch) {
  const auto c = static_cast<unsigned char>(b[i]);
  std::size_t n = 0;
  char32_t value = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    value = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    value = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    value = c & 0x07u;
  } else {
    return 0;
  }
  if (i + n > b.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(b[i + k]);
    if ((d & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (d & 0x3Fu);
  }
  if ((n == 3 && value < 0x800) || (n == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  ch = value;
  return n;
}

std::string ControlName(unsigned char b) {
  switch (b) {
    case 0x00: return "0x00 (a null byte, skipped by the game)";
    case 0x09: return "a tab (0x09)";
    case 0x0C: return "a form feed (0x0C)";
    case 0x1B: return "an escape (0x1B)";
    default: return Hex(b);
  }
}

std::string JoinList(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? ", " : "") + parts[i];
  return joined;
}

// Line ends, control bytes, UTF-8 text and characters outside plain ASCII.
void CheckBytes(const std::string& file, const std::string& bytes, Findings& out) {
  const std::vector<int> lines = EditorLines(bytes);
  std::size_t end = bytes.find('\x1a');
  if (end != std::string::npos) {
    const bool moreData = std::any_of(bytes.begin() + static_cast<long>(end), bytes.end(),
                                      [](char b) { return b != '\x1a' && b != '\0'; });
    if (moreData)
      out.Error(file, lines[end],
                "end byte 0x1A before the end of the file: the game reads nothing after it, "
                "so the " + Plural(static_cast<long>(bytes.size() - end - 1), "byte", "bytes") +
                    " that follow are lost");
  } else {
    end = bytes.size();
  }
  const std::string_view data(bytes.data(), end);

  std::map<int, std::vector<std::string>> controls, utf8, foreign;
  std::vector<int> loneCr;
  int loneLf = 0, firstLoneLf = 0;
  for (std::size_t i = 0; i < data.size();) {
    const auto c = static_cast<unsigned char>(data[i]);
    const int line = lines[i];
    if (c == '\r') {
      if (i + 1 < data.size() && data[i + 1] == '\n') {
        i += 2;
        continue;
      }
      loneCr.push_back(line);
    } else if (c == '\n') {
      if (loneLf++ == 0) firstLoneLf = line;
    } else if (c < 0x20) {
      controls[line].push_back(ControlName(c));
    } else if (c >= 0x7F) {
      char32_t ch = 0;
      if (const std::size_t n = Utf8Sequence(data, i, ch)) {
        std::string codes;
        for (std::size_t k = 0; k < n; ++k) codes += (k ? " " : "") + Hex(static_cast<unsigned char>(data[i + k])).substr(2);
        const std::string what = ch == 0xFEFF ? "a byte order mark" : "\"" + Utf8Encode(ch) + "\"";
        utf8[line].push_back(what + " (bytes " + codes + ", shown as " + Shown(data.substr(i, n)) + ")");
        i += n;
        continue;
      }
      foreign[line].push_back(Shown(data.substr(i, 1)) + " (" + Hex(c) + ")");
    }
    ++i;
  }
  for (const auto& [line, names] : controls)
    out.Error(file, line, "control characters in the text: " + JoinList(names) +
                              "; write only printable characters");
  for (const auto& [line, names] : utf8)
    out.Error(file, line, "UTF-8 text, as an editor writes it: " + JoinList(names) +
                              "; the files are code page 437 text: write plain ASCII instead");
  for (const auto& [line, names] : foreign)
    out.Warning(file, line, "characters outside plain ASCII: " + JoinList(names) +
                                "; the game shows them as these code page 437 glyphs");
  for (int line : loneCr)
    out.Error(file, line, "a CR (0x0D) without the LF after it: lines end with CR LF");
  if (loneLf > 0)
    out.Error(file, firstLoneLf,
              "a line ends with a lone LF (0x0A), not CR LF: the game does not see such a line end "
              "and runs the lines together (" + Plural(loneLf, "line", "lines") + " like this in the file)");
  std::size_t last = data.find_last_not_of('\0');
  if (last != std::string_view::npos && data[last] != '\n' && data[last] != '\r')
    out.Warning(file, lines[last], "the last line has no line end (CR LF)");
}

// One item of a file as the game's reader cuts it, with the line it starts on.
struct Item {
  std::string text;
  int line = 0;
  bool quoted = false;
  bool unclosed = false;   // a double quote that is never closed
  bool multiline = false;  // quoted text running over a line end
  bool cut = false;        // reached 255 characters with more to come
};

// Follows the game's item rules on the raw bytes to tell the lines.
class ItemScanner {
 public:
  explicit ItemScanner(const std::string& bytes) {
    const std::vector<int> lines = EditorLines(bytes);
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
      if (bytes[i] == '\0') continue;
      data_.push_back(bytes[i]);
      line_.push_back(lines[i]);
    }
    last_ = line_.empty() ? 1 : line_.back();
  }

  // The line of the next item (after the blanks before it).
  int NextLine() const {
    std::size_t p = pos_;
    while (p < data_.size() && data_[p] == ' ') ++p;
    return p < data_.size() ? line_[p] : last_;
  }
  int LastLine() const { return last_; }

  Item NextText() {
    Item item;
    SkipBlanks();
    item.line = NextLine();
    if (pos_ >= data_.size()) return item;
    if (data_[pos_] == '"') {
      item.quoted = true;
      ++pos_;
      while (pos_ < data_.size() && item.text.size() < kMaxItem) {
        const char b = data_[pos_++];
        if (b == '"') {
          SkipBlanks();
          EndOfItem();
          return item;
        }
        if (b == '\r' || b == '\n') item.multiline = true;
        item.text += b;
      }
      item.cut = pos_ < data_.size();
      item.unclosed = !item.cut;
      return item;
    }
    bool ended = false;
    while (pos_ < data_.size() && item.text.size() < kMaxItem) {
      const char b = data_[pos_];
      if (b == ',' || b == '\r') {
        EndOfItem();
        ended = true;
        break;
      }
      ++pos_;
      if (b != '\n') item.text += b;
    }
    item.cut = !ended && pos_ < data_.size();
    const std::size_t keep = item.text.find_last_not_of(' ');
    item.text.erase(keep == std::string::npos ? 0 : keep + 1);
    return item;
  }

  Item NextNumber() {
    Item item;
    SkipBlanks();
    item.line = NextLine();
    while (pos_ < data_.size() && item.text.size() < kMaxItem) {
      const char b = data_[pos_];
      if (b == ',' || b == '\r') {
        EndOfItem();
        return item;
      }
      if (b == ' ') {
        SkipBlanks();
        EndOfItem();
        return item;
      }
      item.text += b;
      ++pos_;
    }
    return item;
  }

 private:
  void SkipBlanks() {
    while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
  }
  void EndOfItem() {
    if (pos_ >= data_.size()) return;
    if (data_[pos_] == ',') {
      ++pos_;
    } else if (data_[pos_] == '\r') {
      ++pos_;
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    }
  }

  std::string data_;
  std::vector<int> line_;
  std::size_t pos_ = 0;
  int last_ = 1;
};

// How a number item reads: a number, a number with text after it (which
// the game ignores), or no number at all (which the game reads as 0).
enum class NumberShape { kNumber, kTrailing, kNone };
NumberShape ShapeOf(std::string_view item) {
  std::size_t i = 0;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
  bool digits = false;
  while (i < item.size() && std::isdigit(static_cast<unsigned char>(item[i]))) ++i, digits = true;
  if (i < item.size() && item[i] == '.') {
    ++i;
    while (i < item.size() && std::isdigit(static_cast<unsigned char>(item[i]))) ++i, digits = true;
  }
  if (!digits) return NumberShape::kNone;
  if (i < item.size() && (item[i] == 'E' || item[i] == 'D')) {
    std::size_t j = i + 1;
    if (j < item.size() && (item[j] == '+' || item[j] == '-')) ++j;
    if (j < item.size() && std::isdigit(static_cast<unsigned char>(item[j]))) {
      while (j < item.size() && std::isdigit(static_cast<unsigned char>(item[j]))) ++j;
      i = j;
    }
  }
  return i == item.size() ? NumberShape::kNumber : NumberShape::kTrailing;
}

// Reports a number item that is no plain number.
void CheckNumberItem(const std::string& file, const Item& item, const std::string& what, Findings& out) {
  switch (ShapeOf(item.text)) {
    case NumberShape::kNumber: break;
    case NumberShape::kNone:
      out.Error(file, item.line, what + " is " + Shown(item.text) + ", not a number: the game reads it as 0");
      break;
    case NumberShape::kTrailing:
      out.Warning(file, item.line, what + " is " + Shown(item.text) +
                                       ": the game reads the number at its start and ignores the rest");
      break;
  }
}

std::string PastEnd(const std::string& what) {
  return "the file ends before " + what + ": the game stops with \"Input past end\"";
}

// ---------------------------------------------------------------- HIGH.DAT

void CheckHighScores(const std::string& folder, const std::string& bytes, Findings& out) {
  const std::string file = "HIGH.DAT";
  DataFiles f(folder);
  ItemScanner scan(bytes);
  bool readAll = false;
  try {
    f.OpenInput(file);
    readAll = [&] {
      for (int grade = 1; grade <= kGrades; ++grade) {
        float previous = -std::numeric_limits<float>::infinity();
        for (int slot = 0; slot < kHighSlots; ++slot) {
          const std::string place = "grade " + std::to_string(grade) + ", " + kPlaces[slot] + " place";
          if (f.AtEnd()) {
            out.Error(file, scan.LastLine(), PastEnd("the name of " + place));
            return false;
          }
          const Text name = f.ReadText();
          const Item nameItem = scan.NextText();
          if (f.LastItemCut()) {
            out.Error(file, nameItem.line, "the name of " + place + " is longer than 255 characters: the game refuses the file");
            return false;
          }
          if (name.size() > kMaxHighName)
            out.Warning(file, nameItem.line, "the name of " + place + ", " + Shown(name) + ", is longer than " +
                                                 std::to_string(kMaxHighName) + " letters: the game never gives such a name");
          else if (!std::all_of(name.begin(), name.end(), [](char c) {
                     return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
                   }))
            out.Warning(file, nameItem.line, "the name of " + place + ", " + Shown(name) +
                                                 ", holds characters other than capitals, digits and blanks");
          if (f.AtEnd()) {
            out.Error(file, scan.LastLine(), PastEnd("the score of " + place));
            return false;
          }
          float score = 0.0f;
          const int scoreLine = scan.NextLine();
          try {
            score = f.ReadReal();
          } catch (const FileError& e) {
            out.Error(file, scoreLine, "the score of " + place + ": " + e.error + ": the game stops here");
            return false;
          }
          const Item scoreItem = scan.NextNumber();
          CheckNumberItem(file, scoreItem, "the score of " + place, out);
          if (score < previous)
            out.Warning(file, scoreItem.line,
                      "the score of " + place + " (" + Fixed(score, 0) + ") is below the one before it (" +
                          Fixed(previous, 0) + "): a grade's scores must rise from fifth place to first, or new scores are placed wrongly");
          previous = score;
        }
      }
      return true;
    }();
    if (readAll && !f.AtEnd())
      out.Warning(file, scan.NextLine(),
                  "the game reads 30 names and scores (60 items); everything from here on is ignored");
    f.CloseFile();
  } catch (const FileError& e) {
    out.Error(file, scan.NextLine(), e.Report() + ": the game stops here");
    f.CloseFile();
  }
  // The game's own reader has the last word.
  if (!out.HasErrorIn(file)) {
    VirtualConsole console;
    Game game(console.console(), folder);
    game.st.GradeCount = static_cast<float>(kGrades);
    try {
      LoadHighScores(game);
    } catch (const FileError& e) {
      out.Error(file, 0, "the game refuses the file: " + e.Report());
    }
  }
}

// ---------------------------------------------------------------- help pages

void CheckHelpPage(const std::string& folder, const std::string& file, Findings& out) {
  DataFiles f(folder);
  try {
    f.OpenInput(file);
    int count = 0;
    while (!f.AtEnd()) {
      const Text line = f.ReadTextLine();
      ++count;
      if (count > kPageLines) continue;
      if (line.size() > kPageWidth) {
        const std::size_t words = line.find_last_not_of(' ') + 1;
        std::string note;
        if (words < line.size())
          note = " (" + Plural(static_cast<long>(line.size() - words), "of them a blank", "of them blanks") +
                 " at the end)";
        out.Error(file, count, Plural(static_cast<long>(line.size()), "character", "characters") + note +
                                   ": a help line has at most " + std::to_string(kPageWidth) +
                                   ", the columns 4 to 40 of the screen");
      } else if (line.size() == kPageWidth) {
        out.Warning(file, count, std::to_string(kPageWidth) +
                                     " characters: the line runs to the last column of the screen");
      }
    }
    f.CloseFile();
    if (count == 0) out.Warning(file, 0, "the page is empty");
    if (count > kPageLines)
      out.Error(file, kPageLines + 1,
                "a page shows at most " + std::to_string(kPageLines) + " lines: " +
                    (count == kPageLines + 1 ? "this line is" : "this line and the " +
                                                                     Plural(count - kPageLines - 1, "line", "lines") +
                                                                     " after it are") +
                    " never shown");
  } catch (const FileError& e) {
    out.Error(file, 0, e.Report());
    f.CloseFile();
  }
}

// ---------------------------------------------------------------- phrase banks

struct MastTable {
  int groups = 0;
  std::vector<std::array<int, 3>> counts;  // per group: file nouns, verbs, prepositional phrases
  int total = 0;                           // phrases the grade file must hold
};

std::optional<MastTable> CheckMast(const std::string& folder, const std::string& file, const std::string& bytes,
                                   Findings& out) {
  DataFiles f(folder);
  ItemScanner scan(bytes);
  // One count as the game reads it; false when the game stops there.
  auto read = [&](const std::string& what, int& value, int& line) {
    line = scan.NextLine();
    if (f.AtEnd()) {
      out.Error(file, scan.LastLine(), PastEnd(what));
      return false;
    }
    try {
      value = f.ReadInteger();
    } catch (const FileError& e) {
      out.Error(file, line, what + ": " + e.error + ": the game stops here");
      return false;
    }
    const Item item = scan.NextNumber();
    CheckNumberItem(file, item, what, out);
    return true;
  };
  try {
    f.OpenInput(file);
    MastTable t;
    int groupLine = 0;
    if (!read("the number of groups", t.groups, groupLine)) return std::nullopt;
    if (t.groups < 1 || t.groups > kMaxGroups) {
      out.Error(file, groupLine, Plural(t.groups, "group", "groups") + ": a phrase bank has 1 to " +
                                     std::to_string(kMaxGroups) + " groups");
      f.CloseFile();
      return std::nullopt;
    }
    int table = t.groups;  // one name phrase per group
    for (int group = 0; group < t.groups; ++group) {
      std::array<int, 3> counts{};
      for (int k = 0; k < 3; ++k) {
        const std::string what = "the number of " + std::string(kKinds[k]) + " phrases of group " +
                                 std::to_string(group);
        int line = 0;
        if (!read(what, counts[k], line)) return std::nullopt;
        if (counts[k] < 0) {
          out.Error(file, line, what + " is " + std::to_string(counts[k]) + ": a count cannot be negative");
          counts[k] = 0;
        } else if (counts[k] < kLeastPhrases[k]) {
          const std::string has =
              k == 0 && counts[k] == 0
                  ? " has no noun phrase besides the child's name"
                  : " has " + Plural(counts[k], std::string(kKinds[k]) + " phrase", std::string(kKinds[k]) + " phrases") +
                        (k == 0 ? " besides the child's name" : "");
          out.Error(file, line, "group " + std::to_string(group) + has +
                                    ": every group needs at least two phrases of each kind for the look-alikes" +
                                    (k == 0 ? " (the name phrase is one noun phrase)" : ""));
        }
      }
      t.counts.push_back(counts);
      table += counts[0] + counts[1] + counts[2];
      t.total += counts[0] + counts[1] + counts[2];
    }
    if (table > kMaxPhrases)
      out.Error(file, groupLine, "the phrase table needs " + std::to_string(table) +
                                     " entries (the phrases and one name phrase per group); the game holds at most " +
                                     std::to_string(kMaxPhrases));
    if (!f.AtEnd())
      out.Warning(file, scan.NextLine(), "the game reads no more than the number of groups and three counts per "
                                         "group; everything from here on is ignored");
    f.CloseFile();
    return t;
  } catch (const FileError& e) {
    out.Error(file, 0, e.Report());
    f.CloseFile();
    return std::nullopt;
  }
}

struct PhraseAt {
  std::string text;
  int line = 0;
};

// The phrases as the game reads them, each checked on its own, and their
// number against the group table.
std::vector<PhraseAt> CheckGradeFile(const std::string& folder, const std::string& file, const std::string& bytes,
                                     const std::optional<MastTable>& table, const std::string& mastFile,
                                     Findings& out) {
  std::vector<PhraseAt> phrases;
  DataFiles f(folder);
  ItemScanner scan(bytes);
  std::map<int, int> perLine;
  try {
    f.OpenInput(file);
    while (!f.AtEnd()) {
      const int line = scan.NextLine();
      Text text;
      try {
        text = f.ReadText();
      } catch (const FileError& e) {
        out.Error(file, line, "only blanks are left here, after the last phrase: the game reads on past the end "
                              "and stops with \"" + e.error + "\"");
        break;
      }
      const Item item = scan.NextText();
      if (static_cast<int>(phrases.size()) == kMaxPhrases)
        out.Error(file, item.line, "a grade file holds at most " + std::to_string(kMaxPhrases) +
                                       " phrases: the game refuses a file with more");
      phrases.push_back({text, item.line});
      ++perLine[item.line];
      if (item.unclosed) {
        out.Error(file, item.line, "the double quote that opens this phrase is never closed: the phrase runs to "
                                   "the end of the file");
      } else if (item.multiline) {
        out.Error(file, item.line, "the phrase in double quotes runs over a line end: is a closing double "
                                   "quote missing?");
      }
      if (item.cut)
        out.Error(file, item.line, "a phrase of 255 characters or more: the game cuts it there and reads the "
                                   "rest as the next phrase");
      // The game never reads so far: the count above is all that matters.
      if (static_cast<int>(phrases.size()) > kMaxPhrases) continue;
      if (text.empty()) {
        out.Error(file, item.line, "an empty phrase: an empty line (or two commas) still takes a place in the "
                                   "order of the phrases");
        continue;
      }
      if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        out.Warning(file, item.line, "lower-case letters in " + Shown(text) + ": phrases are written in capitals");
      if (text.back() == '.')
        out.Warning(file, item.line, Shown(text) + " ends with a full stop: the game puts one after the sentence");
      if (text.front() == ' ' || text.back() == ' ')
        out.Warning(file, item.line, "blanks at the start or end of " + Shown(text) +
                                         ": the sentence gets two blanks in a row");
      else if (text.find("  ") != std::string::npos)
        out.Warning(file, item.line, "two blanks in a row in " + Shown(text));
    }
    f.CloseFile();
  } catch (const FileError& e) {
    out.Error(file, 0, e.Report());
    f.CloseFile();
  }
  for (const auto& [line, count] : perLine)
    if (count > 1)
      out.Warning(file, line, std::to_string(count) + " phrases on one line: a comma ends a phrase unless the "
                                                      "phrase stands in double quotes");
  if (table) {
    const auto held = static_cast<int>(phrases.size());
    const std::string counts = "the file holds " + Plural(held, "phrase", "phrases") + ", the group table in " +
                               mastFile + " calls for " + std::to_string(table->total);
    if (held < table->total)
      out.Error(file, phrases.empty() ? 1 : phrases.back().line, counts + ": the game refuses it");
    else if (held > table->total)
      out.Error(file, phrases[static_cast<std::size_t>(table->total)].line,
                counts + ": this phrase" +
                    (held - table->total > 1 ? " and the " + std::to_string(held - table->total - 1) +
                                                   " after it are"
                                             : " is") +
                    " never used");
  }
  return phrases;
}

std::vector<std::string_view> WordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The words of a name phrase that do not depend on the name: all of
// " AND I", only HOUSE of "'S HOUSE" (the 'S is part of the name's word).
std::string FreeWordsOf(std::string_view suffix) {
  if (suffix.empty()) return "";
  if (suffix.front() == ' ') return std::string(suffix.substr(1));
  const std::size_t blank = suffix.find(' ');
  return blank == std::string_view::npos ? "" : std::string(suffix.substr(blank + 1));
}

// Per group and kind: two phrases with the same text (an error), a phrase
// that holds another (a look-alike can then be true as well), a phrase
// held in the name phrase whatever the name, and first names in phrases.
void CheckGroups(const std::string& file, int grade, const MastTable& table, const std::vector<PhraseAt>& phrases,
                 Findings& out) {
  std::size_t r = 0;
  for (int group = 0; group < table.groups; ++group) {
    const std::string suffix = NamePhraseSuffix(grade, group);
    const std::string freeWords = FreeWordsOf(suffix);
    for (int k = 0; k < kPhraseKinds; ++k) {
      std::map<std::string, int> seen;
      std::vector<const PhraseAt*> kind;
      for (int i = 0; i < table.counts[group][k] && r < phrases.size(); ++i, ++r) {
        const PhraseAt& p = phrases[r];
        auto [at, fresh] = seen.emplace(p.text, p.line);
        if (!fresh && !p.text.empty())
          out.Error(file, p.line, Shown(p.text) + " is already a " + kKinds[k] + " phrase of group " +
                                      std::to_string(group) + " (line " + std::to_string(at->second) +
                                      "): a look-alike can then read the same as the sentence shown");
        if (fresh && !p.text.empty()) kind.push_back(&p);
      }
      for (const PhraseAt* outer : kind)
        for (const PhraseAt* inner : kind)
          if (outer != inner && HoldsWords(outer->text, inner->text))
            out.Warning(file, outer->line,
                        Shown(outer->text) + " holds the " + kKinds[k] + " phrase " + Shown(inner->text) +
                            " of group " + std::to_string(group) + " (line " + std::to_string(inner->line) +
                            "): shown one, a child who picks the other is marked wrong though it is true as well");
      for (const PhraseAt* p : kind) {
        if (k == 0 && !freeWords.empty() && HoldsWords(freeWords, p->text))
          out.Warning(file, p->line,
                      Shown(p->text) + " stands in the name phrase " + Shown("NAME" + suffix) + " of group " +
                          std::to_string(group) + " whatever the name: a look-alike with it can be true as well");
        std::vector<std::string> names;
        for (std::string_view word : WordsOf(p->text)) {
          const FirstNameUse use = FirstNameUseOf(word);
          if (use == FirstNameUse::kNameOnly || (use == FirstNameUse::kAlsoAWord && k == 0))
            names.emplace_back(word.substr(0, word.size() - (word.ends_with("'S") ? 2 : 0)));
        }
        if (names.empty()) continue;
        const std::string name = names.front();
        if (k == 0)
          out.Warning(file, p->line,
                      Shown(p->text) + " holds the first name " + name + ": for a child called " + name +
                          " the name phrase stands in it, and a look-alike with one can be true as well");
        else
          out.Warning(file, p->line,
                      Shown(p->text) + " holds the first name " + name + ": a child called " + name +
                          " meets their own name in another part of the sentence");
      }
    }
  }
}

// The phrase table as the game's loader builds it for a name.
struct LoadedBank {
  std::array<Text, kMaxPhrases + 1> phrases{};
  int groups = 0;
  std::array<int, kMaxGroups> start{}, nouns{}, verbs{}, preps{};
};

std::optional<LoadedBank> LoadWithGame(const std::string& folder, int grade, const std::string& name,
                                       std::string& refusal) {
  VirtualConsole console;
  Game game(console.console(), folder);
  GameState& s = game.st;
  s.GradeCount = static_cast<float>(kGrades);
  s.Grade = static_cast<Int16>(grade);
  s.PlayerName = name;
  s.MastFileName = MastName(grade);
  s.GradeFileName = GradeName(grade);
  try {
    LoadPhraseBank(game);
  } catch (const FileError& e) {
    refusal = e.Report();
    return std::nullopt;
  }
  LoadedBank bank;
  bank.phrases = s.Phrases;
  bank.groups = s.GroupCount;
  for (int g = 0; g < bank.groups; ++g) {
    bank.start[g] = s.GroupStart[g];
    bank.nouns[g] = s.NounCount[g];
    bank.verbs[g] = s.VerbCount[g];
    bank.preps[g] = s.PrepCount[g];
  }
  return bank;
}

// Calls `each`(sentence, noun, verb, prep) for every sentence of the bank,
// with the indices into its phrase table.
template <typename Each>
void ForEachSentence(const LoadedBank& bank, Each each) {
  for (int g = 0; g < bank.groups; ++g) {
    const int s = bank.start[g];
    for (int n = s; n < s + bank.nouns[g]; ++n)
      for (int v = s + bank.nouns[g]; v < s + bank.nouns[g] + bank.verbs[g]; ++v)
        for (int p = s + bank.nouns[g] + bank.verbs[g]; p < s + bank.nouns[g] + bank.verbs[g] + bank.preps[g]; ++p)
          each(bank.phrases[n] + " " + bank.phrases[v] + " " + bank.phrases[p] + ".", n, v, p);
  }
}

std::string WhyNotFit(const std::string& text) {
  if (text.size() > 2 * kWidth - 1)
    return std::to_string(text.size()) + " characters, and at most " + std::to_string(2 * kWidth - 1) + " fit";
  std::size_t i = kWidth;
  while (i >= 1 && text[i - 1] != ' ') --i;
  if (i == 0) return "no blank among its first " + std::to_string(kWidth) + " characters to break the line at";
  return "the second line would hold " + std::to_string(text.size() - i) + " characters, and at most " +
         std::to_string(kWidth - 1) + " fit";
}

// A scratch folder for the game's loader, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path p = base / ("readsprint-check-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
      if (fs::create_directory(p, ec)) {
        path_ = p;
        return;
      }
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool Ready() const { return !path_.empty(); }
  // The loader reads the high-score table first: give it one it can read.
  bool WriteHighScores() const {
    if (path_.empty()) return false;
    VirtualConsole console;
    Game game(console.console(), path_.string());
    game.st.GradeCount = static_cast<float>(kGrades);
    try {
      SaveHighScores(game);
    } catch (const FileError&) {
      return false;
    }
    return true;
  }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Loads the grade with the game's loader and measures every sentence.
void MeasureGrade(const std::string& folder, const std::string& scratch, int grade,
                  const std::optional<MastTable>& table, const std::vector<PhraseAt>& phrases, Findings& out,
                  GradeFigures& figures) {
  const std::string mast = MastName(grade), file = GradeName(grade);
  std::error_code ec;
  fs::copy_file(fs::path(folder) / mast, fs::path(scratch) / mast, fs::copy_options::overwrite_existing, ec);
  if (!ec)
    fs::copy_file(fs::path(folder) / file, fs::path(scratch) / file, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    figures.refusal = "the files could not be copied for the game's loader (" + ec.message() + ")";
    return;
  }
  std::string refusal;
  const auto counting = LoadWithGame(scratch, grade, kCountingName, refusal);
  const auto longest = counting ? LoadWithGame(scratch, grade, kLongestName, refusal) : std::nullopt;
  if (!counting || !longest || !table) {
    figures.refusal = refusal.empty() ? "the group table cannot be read" : refusal;
    // The checks above name the fault; when they have missed it, the
    // loader's own words do.
    if (!out.HasErrorIn(mast) && !out.HasErrorIn(file))
      out.Error(file, 0, "the game cannot load grade " + std::to_string(grade) + ": " + figures.refusal);
    return;
  }
  figures.analysed = true;
  figures.groups = counting->groups;

  std::unordered_set<std::string> distinct;
  std::vector<std::string> sentences;
  ForEachSentence(*counting, [&](const std::string& sentence, int, int, int) {
    if (distinct.insert(sentence).second) sentences.push_back(sentence);
  });
  figures.distinctSentences = static_cast<long>(sentences.size());
  figures.readability = ReadabilityGrade(sentences);
  figures.wordsPerSentence = WordsPerSentence(sentences);
  figures.spache = SpacheGrade(sentences, kCountingName);
  std::vector<GroupPhrases> groups(static_cast<std::size_t>(counting->groups));
  for (int g = 0; g < counting->groups; ++g) {
    const int counts[kPhraseKinds] = {counting->nouns[g], counting->verbs[g], counting->preps[g]};
    int k = counting->start[g];
    for (int kind = 0; kind < kPhraseKinds; ++kind)
      for (int i = 0; i < counts[kind]; ++i) groups[static_cast<std::size_t>(g)].kinds[kind].push_back(counting->phrases[k++]);
  }
  figures.containedShare = ContainedQuestionShare(groups);

  // The grade file's line of each entry of the table (0 for name phrases).
  std::array<int, kMaxPhrases + 1> lineOf{};
  std::size_t r = 0;
  for (int g = 0; g < longest->groups; ++g) {
    const int size = longest->nouns[g] + longest->verbs[g] + longest->preps[g];
    for (int k = longest->start[g] + 1; k < longest->start[g] + size && r < phrases.size(); ++k)
      lineOf[k] = phrases[r++].line;
  }
  std::unordered_set<std::string> reported;
  ForEachSentence(*longest, [&](const std::string& sentence, int n, int v, int p) {
    if (sentence.size() > figures.longest.size()) figures.longest = sentence;
    if (FitsTwoLines(sentence) || !reported.insert(sentence).second) return;
    // The line of the longest phrase, the likeliest one to shorten.
    int culprit = v;
    for (int k : {n, p})
      if (lineOf[k] != 0 && longest->phrases[k].size() > longest->phrases[culprit].size()) culprit = k;
    const std::string withName = lineOf[n] == 0 ? "with a name of 10 letters, " : "";
    out.Error(file, lineOf[culprit], withName + "the sentence does not fit the two display lines (" +
                                         WhyNotFit(sentence) + "): " + Shown(sentence));
  });

  if (figures.distinctSentences < kWantedSentences)
    out.Warning(file, 0, "only " + std::to_string(figures.distinctSentences) +
                             " different sentences: a grade should give at least " + std::to_string(kWantedSentences));
}

}  // namespace

// ---------------------------------------------------------------- measures

bool FitsTwoLines(std::string_view text) {
  if (text.size() <= kWidth) return true;
  std::size_t i = kWidth;
  while (i >= 1 && text[i - 1] != ' ') --i;
  return i > 0 && text.size() - i <= kWidth - 1;
}

int SyllablesOf(std::string_view word) {
  std::string letters;
  for (char c : word) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'z') letters += lower;
  }
  auto vowel = [](char c) { return std::string_view("aeiouy").find(c) != std::string_view::npos; };
  int count = 0;
  bool inVowels = false;
  for (char c : letters) {
    if (vowel(c) && !inVowels) ++count;
    inVowels = vowel(c);
  }
  const bool silentE = letters.size() >= 1 && letters.back() == 'e' &&
                       !(letters.size() >= 2 && letters[letters.size() - 2] == 'l');
  if (silentE && count > 1) --count;
  return std::max(count, 1);
}

double ReadabilityGrade(const std::vector<std::string>& sentences) {
  long words = 0, syllables = 0;
  for (const std::string& sentence : sentences) {
    std::istringstream pieces(sentence);
    std::string piece;
    while (std::getline(pieces, piece, ' ')) {
      const bool hasLetter = std::any_of(piece.begin(), piece.end(),
                                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
      if (!hasLetter) continue;
      ++words;
      syllables += SyllablesOf(piece);
    }
  }
  if (sentences.empty() || words == 0) return 0.0;
  return 0.39 * (static_cast<double>(words) / static_cast<double>(sentences.size())) +
         11.8 * (static_cast<double>(syllables) / static_cast<double>(words)) - 15.59;
}

namespace {

// Calls `each`(word) for the blank-separated pieces of the sentences that
// hold a letter; returns the number of sentences.
template <typename Each>
void ForEachWord(const std::vector<std::string>& sentences, Each each) {
  for (const std::string& sentence : sentences)
    for (std::string_view piece : WordsOf(sentence))
      if (std::any_of(piece.begin(), piece.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
        each(piece);
}

}  // namespace

double WordsPerSentence(const std::vector<std::string>& sentences) {
  long words = 0;
  ForEachWord(sentences, [&](std::string_view) { ++words; });
  return sentences.empty() ? 0.0 : static_cast<double>(words) / static_cast<double>(sentences.size());
}

double SpacheGrade(const std::vector<std::string>& sentences, std::string_view name) {
  long words = 0, unfamiliar = 0;
  ForEachWord(sentences, [&](std::string_view word) {
    ++words;
    std::string_view bare = word;
    while (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
    if (bare.ends_with("'S")) bare.remove_suffix(2);
    if (!(name.size() > 0 && bare == name) && !IsFamiliarWord(word)) ++unfamiliar;
  });
  if (words == 0) return 0.0;
  const double perSentence = static_cast<double>(words) / static_cast<double>(sentences.size());
  const double percentUnfamiliar = 100.0 * static_cast<double>(unfamiliar) / static_cast<double>(words);
  return 0.141 * perSentence + 0.086 * percentUnfamiliar + 0.839;
}

bool HoldsWords(std::string_view outer, std::string_view inner) {
  const std::vector<std::string_view> big = WordsOf(outer), small = WordsOf(inner);
  if (small.empty()) return false;
  std::size_t i = 0;
  for (std::string_view word : big)
    if (i < small.size() && word == small[i]) ++i;
  return i == small.size();
}

double ContainedQuestionShare(const std::vector<GroupPhrases>& groups) {
  if (groups.empty()) return 0.0;
  double total = 0.0;
  for (const GroupPhrases& g : groups) {
    // For each kind, the chance that its look-alike holds or is held in
    // the shown phrase, for each shown phrase of that kind.
    std::vector<double> clean[kPhraseKinds];
    bool drawable = true;
    for (int k = 0; k < kPhraseKinds; ++k) {
      const std::vector<std::string>& list = g.kinds[k];
      if (list.size() < 2) {
        drawable = false;
        break;
      }
      for (std::size_t shown = 0; shown < list.size(); ++shown) {
        int related = 0;
        for (std::size_t other = 0; other < list.size(); ++other)
          if (other != shown && (HoldsWords(list[shown], list[other]) || HoldsWords(list[other], list[shown])))
            ++related;
        clean[k].push_back(1.0 - static_cast<double>(related) / static_cast<double>(list.size() - 1));
      }
    }
    if (!drawable) continue;
    // The three kinds are drawn independently: a question is clean when
    // each of its three look-alikes is.
    double cleanShare = 1.0;
    for (int k = 0; k < kPhraseKinds; ++k) {
      double sum = 0.0;
      for (double c : clean[k]) sum += c;
      cleanShare *= sum / static_cast<double>(clean[k].size());
    }
    total += 1.0 - cleanShare;
  }
  return total / static_cast<double>(groups.size());
}

// ---------------------------------------------------------------- the check

int CheckReport::Errors() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const CheckFinding& f) {
    return f.level == CheckFinding::Level::kError;
  }));
}

int CheckReport::Warnings() const { return static_cast<int>(findings.size()) - Errors(); }

CheckReport CheckFolder(const std::string& folder) {
  CheckReport report;
  report.folder = folder;
  Findings out;

  std::map<std::string, std::string> bytes;
  for (const std::string& file : ContentFiles()) {
    if (auto content = ReadBytes(folder, file)) {
      bytes[file] = std::move(*content);
      CheckBytes(file, bytes[file], out);
      continue;
    }
    std::string note;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(folder) / file, ec) &&
        fs::file_size(fs::path(folder) / file, ec) > static_cast<std::uintmax_t>(kMaxDataFileBytes)) {
      out.Error(file, 0, "larger than 1 MB: the game refuses it (File too large)");
      continue;
    }
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::string other = entry.path().filename().string();
      std::string upper = other;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == file && other != file) note = " (there is a file " + Shown(other) + ": the name is written in capitals)";
    }
    out.Error(file, 0, "file not found" + note);
  }

  if (bytes.count("HIGH.DAT")) CheckHighScores(folder, bytes["HIGH.DAT"], out);

  ScratchFolder scratch;
  const bool scratchReady = scratch.WriteHighScores();
  double previousReadability = 0.0;
  int previousGrade = 0;
  for (int grade = 1; grade <= kGrades; ++grade) {
    const std::string mast = MastName(grade), file = GradeName(grade);
    GradeFigures figures;
    figures.grade = grade;
    std::optional<MastTable> table;
    std::vector<PhraseAt> phrases;
    if (bytes.count(mast)) table = CheckMast(folder, mast, bytes[mast], out);
    if (bytes.count(file)) phrases = CheckGradeFile(folder, file, bytes[file], table, mast, out);
    if (table) CheckGroups(file, grade, *table, phrases, out);
    if (!bytes.count(mast) || !bytes.count(file))
      figures.refusal = "file not found";
    else if (!scratchReady)
      figures.refusal = "no scratch folder for the game's loader";
    else
      MeasureGrade(folder, scratch.str(), grade, table, phrases, out, figures);

    if (figures.analysed) {
      const double target = grade;
      if (grade >= 3 && (figures.readability < target - 1.0 || figures.readability > target + 1.0))
        out.Warning(file, 0, "readability grade " + Fixed(figures.readability, 2) +
                                 ": more than one grade away from grade " + std::to_string(grade));
      if (previousGrade > 0 && figures.readability <= previousReadability)
        out.Warning(file, 0, "readability grade " + Fixed(figures.readability, 2) + " is not above grade " +
                                 std::to_string(previousGrade) + "'s " + Fixed(previousReadability, 2));
      previousReadability = figures.readability;
      previousGrade = grade;
    }
    report.grades.push_back(figures);
  }

  for (int page = 1; page <= 8; ++page)
    if (bytes.count(KeyName(page))) CheckHelpPage(folder, KeyName(page), out);
  for (int page = 1; page <= 6; ++page)
    if (bytes.count(RuleName(page))) CheckHelpPage(folder, RuleName(page), out);

  // File by file in the order above, each by line.
  const std::vector<std::string> order = ContentFiles();
  std::map<std::string, std::ptrdiff_t> rank;
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<std::ptrdiff_t>(i);
  report.findings = std::move(out.list);
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [&](const CheckFinding& a, const CheckFinding& b) {
                     if (a.file != b.file) return rank[a.file] < rank[b.file];
                     return a.line < b.line;
                   });
  return report;
}

void PrintReport(const CheckReport& report, std::FILE* out) {
  std::fprintf(out, "Content check of the folder %s\n\n", ShownPath(report.folder).c_str());
  // The findings come file by file: after each file, how many of each
  // check's findings were not shown.
  const auto& list = report.findings;
  for (std::size_t first = 0; first < list.size();) {
    std::size_t last = first;
    while (last < list.size() && list[last].file == list[first].file) ++last;
    std::map<std::pair<int, CheckFinding::Level>, int> shown;
    std::map<std::pair<int, CheckFinding::Level>, std::pair<int, const CheckFinding*>> hidden;
    std::vector<std::pair<int, CheckFinding::Level>> order;
    for (std::size_t i = first; i < last; ++i) {
      const CheckFinding& f = list[i];
      const auto kind = std::make_pair(f.check, f.level);
      if (++shown[kind] > kShownPerCheck) {
        auto& [count, example] = hidden[kind];
        if (count++ == 0) order.push_back(kind);
        continue;
      }
      if (shown[kind] == kShownPerCheck) hidden[kind] = {0, &f};
      std::string where = f.file;
      if (f.line > 0) where += ":" + std::to_string(f.line);
      std::fprintf(out, "%s: %s: %s\n", where.c_str(), f.level == CheckFinding::Level::kError ? "error" : "warning",
                   f.message.c_str());
    }
    for (const auto& kind : order) {
      const auto& [count, example] = hidden[kind];
      const bool error = kind.second == CheckFinding::Level::kError;
      std::string like = example->file;
      if (example->line > 0) like += ":" + std::to_string(example->line);
      std::fprintf(out, "%s: ... and %s like the one at %s, not shown\n", list[first].file.c_str(),
                   Plural(count, error ? "more error" : "more warning", error ? "more errors" : "more warnings").c_str(),
                   like.c_str());
    }
    first = last;
  }
  if (report.findings.empty()) std::fprintf(out, "No problems found.\n");

  std::fprintf(out, "\nGrade  Groups  Sentences  Words per sentence  Readability grade  Spache  Contained\n");
  for (const GradeFigures& g : report.grades) {
    if (!g.analysed) {
      std::fprintf(out, "%5d  not measured: %s\n", g.grade, g.refusal.c_str());
      continue;
    }
    const std::string spache = g.grade <= 3 ? Fixed(g.spache, 2) : "-";
    std::fprintf(out, "%5d  %6d  %9ld  %18.1f  %17.2f  %6s  %8.1f%%\n", g.grade, g.groups, g.distinctSentences,
                 g.wordsPerSentence, g.readability, spache.c_str(), 100.0 * g.containedShare);
  }
  std::fprintf(out, "\nReadability grade: Flesch-Kincaid. Spache (grades 1 to 3): with this program's own list of\n"
                   "familiar words. Contained: the share of questions in which a look-alike's phrase and the\n"
                   "shown one it replaces hold one another.\n");
  std::fprintf(out, "\nLongest sentence of each grade, with a name of 10 letters:\n");
  for (const GradeFigures& g : report.grades)
    if (g.analysed)
      std::fprintf(out, "%5d  (%zu characters) %s\n", g.grade, g.longest.size(), Cp437ToUtf8(g.longest).c_str());

  const int errors = report.Errors(), warnings = report.Warnings();
  std::fprintf(out, "\n%s, %s.\n", Plural(errors, "error", "errors").c_str(),
               Plural(warnings, "warning", "warnings").c_str());
}

int CheckContent(const std::string& folder, std::FILE* out) {
  const CheckReport report = CheckFolder(folder);
  PrintReport(report, out);
  return report.Errors();
}

int CheckMain(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (!args.empty() && args.front() == "--check") args.erase(args.begin());
  if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
    std::fputs("Usage: readsprint --check [FOLDER]\n"
               "Checks the content files in FOLDER (the current folder when none is given): the phrase banks\n"
               "MAST1.DAT-MAST6.DAT and GRADE1.DAT-GRADE6.DAT, the help pages KEY1.DAT-KEY8.DAT and\n"
               "RULE1.DAT-RULE6.DAT, and HIGH.DAT. Reports every problem with its file and line (the first five\n"
               "of a kind in a file, then their number), and per grade the groups, the number of different\n"
               "sentences, words per sentence, the readability grades, the share of questions with a contained\n"
               "phrase and the longest sentence.\n"
               "Exits with status 1 when it finds an error, 0 otherwise.\n",
               stdout);
    return 0;
  }
  if (args.size() > 1 || (!args.empty() && args.front().rfind("-", 0) == 0)) {
    std::fputs("Usage: readsprint --check [FOLDER]\n", stderr);
    return 2;
  }
  const std::string folder = args.empty() ? "." : args.front();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "readsprint --check: %s is not a folder\n", ShownPath(folder).c_str());
    return 2;
  }
  return CheckContent(folder, stdout) > 0 ? 1 : 0;
}

}  // namespace rs
