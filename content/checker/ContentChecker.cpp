// The content checker. Every file is read twice over: byte by byte, for
// line ends, control bytes and text from other character sets, and item by
// item with the game's own readers (the file services, the phrase bank's
// and the high-score table's), so that what the checker counts is what the
// game reads and what the game refuses the checker reports, with its
// cause. Each grade's phrase bank is then loaded by the game's own loader
// (in a scratch folder, so that a broken HIGH.DAT does not hide the phrase
// banks' faults), and every sentence the game can make is measured.
#include "content/checker/ContentChecker.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <map>

#include "content/Settings.h"
#include "content/files/FileWrite.h"
#include "content/checker/Bytes.h"
#include "content/checker/Checks.h"
#include "shell/screen/GameRules.h"

namespace rs {

namespace {

namespace fs = std::filesystem;
using namespace checker;

// A file the game cannot open: missing (perhaps beside a file of that name
// in small letters), or no plain file, or not to be read.
void ReportMissing(const std::string& folder, const std::string& file, Findings& out) {
  DataFiles f(folder);
  try {
    f.OpenInput(file);
    f.CloseFile();
  } catch (const FileError& e) {
    if (e.error != FileErrorCause(ENOENT)) {
      out.Error(Check::kFileMissing, file, 0, "the game cannot read the file: " + e.error);
      return;
    }
  }
  std::string note;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string other = entry.path().filename().string();
    std::string upper = other;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == file && other != file) note = " (there is a file " + Shown(other) + ": the name is written in capitals)";
  }
  out.Error(Check::kFileMissing, file, 0, "file not found" + note);
}

// The readability of a grade against its grade and the grade before it.
void CheckReadability(const GradeFigures& figures, const GradeFigures* before, Findings& out) {
  const std::string file = GradeName(figures.grade);
  const double target = figures.grade;
  if (figures.grade >= 3 && (figures.readability < target - 1.0 || figures.readability > target + 1.0))
    out.Warning(Check::kReadabilityOff, file, 0,
                "readability grade " + Fixed(figures.readability, 2) + ": more than one grade away from grade " +
                    std::to_string(figures.grade));
  if (before != nullptr && figures.readability <= before->readability)
    out.Warning(Check::kReadabilityOrder, file, 0,
                "readability grade " + Fixed(figures.readability, 2) + " is not above grade " +
                    std::to_string(before->grade) + "'s " + Fixed(before->readability, 2));
}

// One grade's two files, then its sentences.
GradeFigures CheckGrade(const std::string& folder, int grade, std::map<std::string, std::string>& bytes,
                        const ScratchFolder& scratch, bool scratchReady, Findings& out) {
  const std::string mast = MastName(grade), file = GradeName(grade);
  GradeFigures figures;
  figures.grade = grade;
  std::optional<GroupTable> table;
  std::vector<PhraseAt> phrases;
  if (bytes.count(mast)) table = CheckGroupTable(folder, mast, bytes[mast], out);
  if (bytes.count(file)) phrases = CheckGradeFile(folder, file, bytes[file], table, mast, out);
  if (table) CheckGroups(file, grade, *table, phrases, out);
  if (!bytes.count(mast) || !bytes.count(file))
    figures.refusal = "file not found";
  else if (!scratchReady)
    figures.refusal = "no scratch folder for the game's loader";
  else
    MeasureGrade(folder, scratch.str(), grade, table, phrases, out, figures);
  return figures;
}

// The checks whose finding is a limit the game stops at: a file's check
// stops there too, what was found after its line is dropped and the lines
// after it are only counted.
bool IsLimit(int check) {
  for (Check limit : {Check::kFileTooLarge, Check::kTooManyPhrases, Check::kTableTooLarge, Check::kHelpTooManyLines})
    if (check == static_cast<int>(limit)) return true;
  return false;
}

void CutAtLimits(const std::map<std::string, std::string>& bytes, const std::map<std::string, long>& beyond,
                 std::vector<CheckFinding>& findings, std::map<std::string, long>& unchecked) {
  std::map<std::string, int> cut;
  for (const CheckFinding& f : findings)
    if (f.line > 0 && IsLimit(f.check) && (!cut.count(f.file) || f.line < cut[f.file])) cut[f.file] = f.line;
  if (cut.empty()) return;
  std::erase_if(findings, [&](const CheckFinding& f) {
    const auto at = cut.find(f.file);
    return at != cut.end() && f.line > at->second;
  });
  for (const auto& [file, line] : cut) {
    const auto held = bytes.find(file);
    const long lines = held == bytes.end() || held->second.empty() ? 0 : EditorLines(held->second).back();
    const auto rest = beyond.find(file);
    const long after = std::max(0L, lines - line) + (rest == beyond.end() ? 0 : rest->second);
    if (after > 0) unchecked[file] = after;
  }
}

// File by file in the order of the report, each by line.
void SortFindings(std::vector<CheckFinding>& findings) {
  std::vector<std::string> order = ContentFiles();
  order.insert(order.begin() + 1, kSettingsFile);
  std::map<std::string, std::ptrdiff_t> rank;
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<std::ptrdiff_t>(i);
  std::stable_sort(findings.begin(), findings.end(), [&](const CheckFinding& a, const CheckFinding& b) {
    if (a.file != b.file) return rank[a.file] < rank[b.file];
    return a.line < b.line;
  });
}

}  // namespace

CheckReport CheckFolder(const std::string& folder) {
  CheckReport report;
  report.folder = folder;
  Findings out;
  std::map<std::string, std::string> bytes;
  std::map<std::string, long> beyond;  // lines past the size the game reads
  for (const std::string& file : ContentFiles()) {
    BytesBeyond rest;
    auto content = ReadBytes(folder, file, &rest);
    if (!content) {
      ReportMissing(folder, file, out);
      continue;
    }
    bytes[file] = std::move(*content);
    if (rest.tooLarge) {
      // Checked as far as the game would read, had it not refused the file.
      const std::vector<int> lines = EditorLines(bytes[file]);
      out.Error(Check::kFileTooLarge, file, lines.empty() ? 1 : lines.back(),
                "the file is over " + std::to_string(kMaxDataFileBytes >> 20) +
                    " MB, the most the game reads: it refuses the whole file; the check stops at this line");
      beyond[file] = rest.lines;
    }
    // The game takes HIGH.DAT as it is, or refuses it for a cause of its own.
    CheckBytes(file, bytes[file], out, file == "HIGH.DAT" ? CheckFinding::Level::kWarning : CheckFinding::Level::kError);
    // The bytes read of a longer file end where the reading stopped, not
    // where the file ends.
    if (rest.tooLarge)
      std::erase_if(out.list, [&](const CheckFinding& f) {
        return f.file == file && f.check == static_cast<int>(Check::kNoLastLineEnd);
      });
  }
  if (bytes.count("HIGH.DAT")) CheckHighScores(folder, bytes["HIGH.DAT"], out);
  CheckSettings(folder, out);

  ScratchFolder scratch;
  const bool scratchReady = scratch.WriteHighScores();
  for (int grade = 1; grade <= kGrades; ++grade) {
    report.grades.push_back(CheckGrade(folder, grade, bytes, scratch, scratchReady, out));
    const GradeFigures* before = nullptr;
    for (auto g = report.grades.rbegin() + 1; g < report.grades.rend() && before == nullptr; ++g)
      if (g->analysed) before = &*g;
    if (report.grades.back().analysed) CheckReadability(report.grades.back(), before, out);
  }

  for (int page = 1; page <= kKeyboardPages; ++page)
    if (bytes.count(KeyName(page))) CheckHelpPage(folder, KeyName(page), out);
  for (int page = 1; page <= kRulesPages; ++page)
    if (bytes.count(RuleName(page))) CheckHelpPage(folder, RuleName(page), out);

  report.findings = std::move(out.list);
  CutAtLimits(bytes, beyond, report.findings, report.unchecked);
  SortFindings(report.findings);
  return report;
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
    std::fputs("Usage: readsprint --check [--list [GRADE]] [FOLDER]\n"
               "Checks the content files in FOLDER (the current folder when none is given): the phrase banks\n"
               "MAST1.DAT-MAST6.DAT and GRADE1.DAT-GRADE6.DAT, the help pages KEY1.DAT-KEY8.DAT and\n"
               "RULE1.DAT-RULE6.DAT, HIGH.DAT and SETTINGS.DAT when there is one. Reports every problem with\n"
               "its file and line (the first five of a kind in a file, then their number), and per grade the\n"
               "groups, the number of different sentences, words per sentence, the readability grades, the share\n"
               "of questions with a contained phrase and the longest sentence.\n"
               "Exits with status 1 when it finds an error, 0 otherwise.\n"
               "With --list, prints every sentence of each group instead (of grade GRADE, 1 to 6, only), with\n"
               "the child's name as SAM, for reading through.\n",
               stdout);
    return 0;
  }
  bool list = false;
  int grade = 0;
  if (!args.empty() && args.front() == "--list") {
    list = true;
    args.erase(args.begin());
    if (!args.empty() && args.front().size() == 1 && args.front()[0] >= '1' &&
        args.front()[0] <= static_cast<char>('0' + kGrades)) {
      grade = args.front()[0] - '0';
      args.erase(args.begin());
    }
  }
  if (args.size() > 1 || (!args.empty() && args.front().rfind("-", 0) == 0)) {
    std::fputs("Usage: readsprint --check [--list [GRADE]] [FOLDER]\n", stderr);
    return 2;
  }
  const std::string folder = args.empty() ? "." : args.front();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "readsprint --check: %s is not a folder\n", folder.c_str());
    return 2;
  }
  if (list) return ListSentences(folder, grade, stdout);
  return CheckContent(folder, stdout) > 0 ? 1 : 0;
}

}  // namespace rs
