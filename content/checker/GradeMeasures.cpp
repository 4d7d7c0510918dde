// Each grade's phrase bank loaded by the game's own loader, and every
// sentence it can make measured: fitted to the display lines by the
// game's line wrapper, counted and rated for readability.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <unordered_set>

#include "virtual/VirtualConsole.h"
#include "content/checker/Checks.h"
#include "content/checker/Measures.h"
#include "game/lines/LineWrap.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/Game.h"

namespace rs::checker {

namespace {

namespace fs = std::filesystem;

// The different sentences a grade should give at the least.
constexpr long kWantedSentences = 1000;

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
    const int n0 = bank.start[g], v0 = n0 + bank.nouns[g], p0 = v0 + bank.verbs[g], end = p0 + bank.preps[g];
    for (int n = n0; n < v0; ++n)
      for (int v = v0; v < p0; ++v)
        for (int p = p0; p < end; ++p) each(bank.phrases[n] + " " + bank.phrases[v] + " " + bank.phrases[p] + ".", n, v, p);
  }
}

// Why the line wrapper cannot show the whole sentence.
std::string WhyNotFit(const std::string& text) {
  if (text.size() > 2 * kTextWidth - 1)
    return std::to_string(text.size()) + " characters, and at most " + std::to_string(2 * kTextWidth - 1) + " fit";
  const std::size_t i = LineBreakOf(text);
  if (i == 0) return "no blank among its first " + std::to_string(kTextWidth) + " characters to break the line at";
  return "the second line would hold " + std::to_string(text.size() - i) + " characters, and at most " +
         std::to_string(kTextWidth - 1) + " fit";
}

// The different sentences and their figures.
void CountAndRate(const LoadedBank& bank, GradeFigures& figures) {
  std::unordered_set<std::string> distinct;
  std::vector<std::string> sentences;
  ForEachSentence(bank, [&](const std::string& sentence, int, int, int) {
    if (distinct.insert(sentence).second) sentences.push_back(sentence);
  });
  figures.groups = bank.groups;
  figures.distinctSentences = static_cast<long>(sentences.size());
  figures.readability = ReadabilityGrade(sentences);
  figures.wordsPerSentence = WordsPerSentence(sentences);
  figures.spache = SpacheGrade(sentences, kCountingName);
  std::vector<GroupPhrases> groups(static_cast<std::size_t>(bank.groups));
  for (int g = 0; g < bank.groups; ++g) {
    const int counts[kPhraseKinds] = {bank.nouns[g], bank.verbs[g], bank.preps[g]};
    int k = bank.start[g];
    for (int kind = 0; kind < kPhraseKinds; ++kind)
      for (int i = 0; i < counts[kind]; ++i) groups[static_cast<std::size_t>(g)].kinds[kind].push_back(bank.phrases[k++]);
  }
  figures.containedShare = ContainedQuestionShare(groups);
}

// Sentences with the longest name that the line wrapper would cut, each
// reported on the line of its longest phrase, the likeliest to shorten.
void CheckSentenceLengths(const std::string& file, const LoadedBank& longest, const std::vector<PhraseAt>& phrases,
                          Findings& out, GradeFigures& figures) {
  // The grade file's line of each entry of the table (0 for name phrases).
  std::array<int, kMaxPhrases + 1> lineOf{};
  std::size_t r = 0;
  for (int g = 0; g < longest.groups; ++g) {
    const int size = longest.nouns[g] + longest.verbs[g] + longest.preps[g];
    for (int k = longest.start[g] + 1; k < longest.start[g] + size && r < phrases.size(); ++k)
      lineOf[k] = phrases[r++].line;
  }
  std::unordered_set<std::string> reported;
  ForEachSentence(longest, [&](const std::string& sentence, int n, int v, int p) {
    if (sentence.size() > figures.longest.size()) figures.longest = sentence;
    if (FitsTwoLines(sentence) || !reported.insert(sentence).second) return;
    int culprit = v;
    for (int k : {n, p})
      if (lineOf[k] != 0 && longest.phrases[k].size() > longest.phrases[culprit].size()) culprit = k;
    const std::string withName =
        lineOf[n] == 0 ? "with a name of " + std::to_string(kNameLength) + " letters, " : "";
    out.Error(Check::kTooLong, file, lineOf[culprit],
              withName + "the sentence does not fit the two display lines (" + WhyNotFit(sentence) +
                  "): " + Shown(sentence));
  });
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path p = base / ("readsprint-check-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool ScratchFolder::WriteHighScores() const {
  if (path_.empty()) return false;
  VirtualConsole console;
  Game game(console.console(), path_);
  game.st.GradeCount = static_cast<float>(kGrades);
  try {
    SaveHighScores(game);
  } catch (const FileError&) {
    return false;
  }
  return true;
}

void MeasureGrade(const std::string& folder, const std::string& scratch, int grade,
                  const std::optional<GroupTable>& table, const std::vector<PhraseAt>& phrases, Findings& out,
                  GradeFigures& figures) {
  const std::string mast = MastName(grade), file = GradeName(grade);
  std::error_code ec;
  fs::copy_file(fs::path(folder) / mast, fs::path(scratch) / mast, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::copy_file(fs::path(folder) / file, fs::path(scratch) / file, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    figures.refusal = "the files could not be copied for the game's loader (" + ec.message() + ")";
    return;
  }
  std::string refusal;
  const auto counting = LoadWithGame(scratch, grade, kCountingName, refusal);
  const auto longest = counting ? LoadWithGame(scratch, grade, kLongestName, refusal) : std::nullopt;
  if (!counting || !longest || !table) {
    figures.refusal = refusal.empty() ? "the group table cannot be read" : refusal;
    // The checks before name the fault; when they have missed it, the
    // loader's own words do.
    if (!out.HasErrorIn(mast) && !out.HasErrorIn(file))
      out.Error(Check::kUnloadable, file, 0, "the game cannot load grade " + std::to_string(grade) + ": " + figures.refusal);
    return;
  }
  figures.analysed = true;
  CountAndRate(*counting, figures);
  CheckSentenceLengths(file, *longest, phrases, out, figures);
  if (figures.distinctSentences < kWantedSentences)
    out.Warning(Check::kFewSentences, file, 0,
                "only " + std::to_string(figures.distinctSentences) + " different sentences: a grade should give at least " +
                    std::to_string(kWantedSentences));
}

}  // namespace rs::checker
