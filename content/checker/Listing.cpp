// The sentences of a grade's phrase bank, group by group, for a teacher to
// read through: the child's name is SAM, each group's name phrase as the
// game makes it ("SAM AND I", "SAM'S HOUSE"). The files are read with the
// phrase bank's own readers; what they refuse ends the list with the
// cause.
#include <cstdio>
#include <string>
#include <vector>

#include "console/CodePage437.h"
#include "content/PhraseBank.h"
#include "content/checker/ContentChecker.h"
#include "content/checker/Findings.h"
#include "shell/screen/GameRules.h"

namespace rs {

namespace {

using namespace checker;

// One line of output, the file's text shown as the screen shows it.
void Put(std::FILE* out, const std::string& text) {
  const std::string shown = Cp437ToUtf8(text);
  std::fputs(shown.c_str(), out);
  std::fputc('\n', out);
}

bool ListGrade(const std::string& folder, int grade, std::FILE* out) {
  const std::string mast = MastName(grade), file = GradeName(grade);
  DataFiles f(folder);
  GroupTable t;
  std::vector<Text> phrases;
  std::vector<int> lines;
  try {
    std::vector<BankFault> faults;
    t = ReadGroupTable(f, mast, faults);
    if (!faults.empty()) {
      std::fprintf(stderr, "readsprint --check --list: grade %d: %s: %s on line %d\n", grade, mast.c_str(), faults.front().cause.c_str(),
                   faults.front().line);
      return false;
    }
    phrases = ReadGradePhrases(f, file, [&](const DataFiles& r, const Text&) { lines.push_back(r.ItemLine()); });
  } catch (const FileError& e) {
    std::fprintf(stderr, "readsprint --check --list: grade %d: %s%s\n", grade, e.Report().c_str(),
                 e.line > 0 ? (" on line " + std::to_string(e.line)).c_str() : "");
    return false;
  }
  std::size_t r = 0;
  for (int group = 0; group < t.groups; ++group) {
    const auto& counts = t.counts[static_cast<std::size_t>(group)];
    const std::size_t size = static_cast<std::size_t>(counts[0] + counts[1] + counts[2]);
    if (r + size > phrases.size()) {
      std::fprintf(stderr, "readsprint --check --list: grade %d: %s: too few phrases for group %d (the group table calls for %d, the file holds %zu)\n",
                   grade, file.c_str(), group, t.fileTotal, phrases.size());
      return false;
    }
    std::vector<Text> nouns{"SAM" + std::string(NamePhraseSuffix(grade, group))};
    nouns.insert(nouns.end(), phrases.begin() + static_cast<std::ptrdiff_t>(r),
                 phrases.begin() + static_cast<std::ptrdiff_t>(r) + counts[0]);
    const auto verbs = phrases.begin() + static_cast<std::ptrdiff_t>(r) + counts[0];
    const auto places = verbs + counts[1];
    std::fprintf(out, "GRADE %d, GROUP %d (%s lines %d-%d, counts on %s line %d)\n", grade, group, file.c_str(),
                 lines[r], lines[r + size - 1], mast.c_str(), t.lines[static_cast<std::size_t>(group)][0]);
    for (const Text& noun : nouns)
      for (auto v = verbs; v != places; ++v)
        for (auto p = places; p != places + counts[2]; ++p) Put(out, "  " + noun + " " + *v + " " + *p + ".");
    std::fputc('\n', out);
    r += size;
  }
  return true;
}

}  // namespace

int ListSentences(const std::string& folder, int grade, std::FILE* out) {
  bool all = true;
  for (int g = 1; g <= kGrades; ++g)
    if (grade == 0 || grade == g) all = ListGrade(folder, g, out) && all;
  return all ? 0 : 1;
}

}  // namespace rs
