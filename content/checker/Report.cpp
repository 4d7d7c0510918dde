// The report of the content checker: the findings file by file, a few of
// each kind and then their number, and the grades' figures.
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "console/CodePage437.h"
#include "content/checker/Findings.h"
#include "content/files/FileWrite.h"
#include "shell/screen/GameRules.h"

namespace rs {

namespace checker {

// Warnings do not count here, and the name must match the finding's file exactly, so a file with
// warnings alone gives false.
bool Findings::HasErrorIn(const std::string& file) const {
  return std::any_of(list.begin(), list.end(), [&](const CheckFinding& f) {
    return f.file == file && f.level == CheckFinding::Level::kError;
  });
}

std::string MastName(int grade) { return "MAST" + std::to_string(grade) + ".DAT"; }
std::string GradeName(int grade) { return "GRADE" + std::to_string(grade) + ".DAT"; }
std::string KeyName(int page) { return "KEY" + std::to_string(page) + ".DAT"; }
std::string RuleName(int page) { return "RULE" + std::to_string(page) + ".DAT"; }

// The order is fixed: HIGH.DAT, then the MAST and GRADE file of each grade in pairs (MAST1.DAT,
// GRADE1.DAT, MAST2.DAT and so on), then the key pages and the rule pages. All numbering starts at
// 1.
std::vector<std::string> ContentFiles() {
  std::vector<std::string> files{"HIGH.DAT"};
  for (int grade = 1; grade <= kGrades; ++grade) {
    files.push_back(MastName(grade));
    files.push_back(GradeName(grade));
  }
  for (int page = 1; page <= kKeyboardPages; ++page) files.push_back(KeyName(page));
  for (int page = 1; page <= kRulesPages; ++page) files.push_back(RuleName(page));
  return files;
}

// Two digits even for small values: 0x0A gives "0x0A", its high half 0 and its low half 10. The
// unsigned parameter keeps both indexes within 0 to 15.
std::string Hex(unsigned char b) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// Game text is in code page 437, so it is converted before it goes into a message. Quotes inside
// the text are left as they are.
std::string Shown(std::string_view text) { return "\"" + Cp437ToUtf8(text) + "\""; }

// Only exactly 1 takes the singular; 0 gives "0 errors".
std::string Plural(long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A result longer than 63 characters is cut by snprintf, not written past the buffer.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string JoinList(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? ", " : "") + parts[i];
  return joined;
}

}  // namespace checker

namespace {

using checker::Plural;
using Kind = std::pair<int, CheckFinding::Level>;

// A line of 0 means the finding is about the file as a whole, so the name stands alone.
std::string Where(const CheckFinding& f) { return f.line > 0 ? f.file + ":" + std::to_string(f.line) : f.file; }

// The findings of one file (`first` to `last`): the first few of each
// check, then how many of each check were not shown.
void PrintFileFindings(const std::vector<CheckFinding>& list, std::size_t first, std::size_t last, long unchecked,
                       std::FILE* out) {
  // Errors and warnings of the same check are counted apart, since the level is part of the key.
  std::map<Kind, int> shown;
  std::map<Kind, std::pair<int, const CheckFinding*>> hidden;
  // Keeps the kinds in the order in which they first went over the limit; the map would sort them
  // by check number.
  std::vector<Kind> order;
  for (std::size_t i = first; i < last; ++i) {
    const CheckFinding& f = list[i];
    const Kind kind{f.check, f.level};
    // The count goes up before the test. With a limit of 3, findings 1 to 3 are printed and the
    // fourth is the first one hidden.
    if (++shown[kind] > kShownPerCheck) {
      auto& [count, example] = hidden[kind];
      if (count++ == 0) order.push_back(kind);
      continue;
    }
    // The last finding printed becomes the example for the hidden ones, so the closing line points
    // to a place the reader can see above. This needs a limit of at least 1, or the pointer read
    // below would be null. The count stays 0 if nothing more follows, and the kind then never
    // enters `order`.
    if (shown[kind] == kShownPerCheck) hidden[kind] = {0, &f};
    std::fprintf(out, "%s: %s: %s\n", Where(f).c_str(), f.level == CheckFinding::Level::kError ? "error" : "warning",
                 f.message.c_str());
  }
  for (const Kind& kind : order) {
    const auto& [count, example] = hidden[kind];
    const bool error = kind.second == CheckFinding::Level::kError;
    std::fprintf(out, "%s: ... and %s like the one at %s, not shown\n", list[first].file.c_str(),
                 Plural(count, error ? "more error" : "more warning", error ? "more errors" : "more warnings").c_str(),
                 Where(*example).c_str());
  }
  // The file name comes from list[first], so the range must hold at least one finding.
  if (unchecked > 0)
    std::fprintf(out, "%s: ... and %s not checked\n", list[first].file.c_str(),
                 Plural(unchecked, "more line", "more lines").c_str());
}

void PrintGrades(const std::vector<GradeFigures>& grades, std::FILE* out) {
  std::fprintf(out, "\nGrade  Groups  Sentences  Words per sentence  Readability grade  Spache  Contained\n");
  for (const GradeFigures& g : grades) {
    if (!g.analysed) {
      std::fprintf(out, "%5d  not measured: %s\n", g.grade, g.refusal.c_str());
      continue;
    }
    // Made into text first so that a dash can fill the same column for grades above 3.
    const std::string spache = g.grade <= 3 ? checker::Fixed(g.spache, 2) : "-";
    // The widths follow the header words; the last column is 8 wide plus the percent sign, as long
    // as "Contained". The share is a fraction: 0.25 prints as 25.0%.
    std::fprintf(out, "%5d  %6d  %9ld  %18.1f  %17.2f  %6s  %8.1f%%\n", g.grade, g.groups, g.distinctSentences,
                 g.wordsPerSentence, g.readability, spache.c_str(), 100.0 * g.containedShare);
  }
  std::fprintf(out, "\nReadability grade: Flesch-Kincaid. Spache (grades 1 to 3): with this program's own list of\n"
                    "familiar words. Contained: the share of questions in which a look-alike's phrase and the\n"
                    "shown one it replaces hold one another.\n");
  std::fprintf(out, "\nLongest sentence of each grade, with a name of %d letters:\n", kNameLength);
  // The length is taken before the conversion to UTF-8, where one byte is one character;
  // afterwards a character can take several bytes.
  for (const GradeFigures& g : grades)
    if (g.analysed)
      std::fprintf(out, "%5d  (%zu characters) %s\n", g.grade, g.longest.size(), Cp437ToUtf8(g.longest).c_str());
}

}  // namespace

int CheckReport::Errors() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const CheckFinding& f) {
    return f.level == CheckFinding::Level::kError;
  }));
}

// Whatever is not an error counts as a warning.
int CheckReport::Warnings() const { return static_cast<int>(findings.size()) - Errors(); }

void PrintReport(const CheckReport& report, std::FILE* out) {
  std::fprintf(out, "Content check of the folder %s\n\n", ShownPath(report.folder).c_str());
  const auto& list = report.findings;
  // Each pass takes one run of neighbouring findings with the same file. Findings of one file must
  // stand together in the list, or the file gets several blocks, each with its own limit and its
  // unchecked lines repeated. `last` moves at least one step, so the loop ends.
  for (std::size_t first = 0; first < list.size();) {
    std::size_t last = first;
    while (last < list.size() && list[last].file == list[first].file) ++last;
    const auto unchecked = report.unchecked.find(list[first].file);
    PrintFileFindings(list, first, last, unchecked == report.unchecked.end() ? 0 : unchecked->second, out);
    first = last;
  }
  if (list.empty()) std::fprintf(out, "No problems found.\n");
  PrintGrades(report.grades, out);
  const int errors = report.Errors(), warnings = report.Warnings();
  std::fprintf(out, "\n%s, %s.\n", Plural(errors, "error", "errors").c_str(),
               Plural(warnings, "warning", "warnings").c_str());
}

}  // namespace rs
