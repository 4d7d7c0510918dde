#pragma once
// What the checks of the content checker share: the list of findings, the
// names of the content files and the wording of texts and counts.
#include <string>
#include <string_view>
#include <vector>

#include "content/checker/ContentChecker.h"

namespace rs::checker {

// Each check of the checker: the findings of one check are of one kind,
// and the report shows only the first few of a kind in a file.
enum class Check {
  kFileMissing, kEndByte, kControl, kUtf8, kForeign, kLoneCr, kLoneLf, kNoLastLineEnd,
  kNotANumber, kTrailingNumber, kPastEnd, kReaderRefused,
  kHighRefused, kHighNameLong, kHighNameChars, kHighFalling, kHighExtra,
  kHelpUnreadable, kHelpLineLong, kHelpLineFull, kHelpEmpty, kHelpTooManyLines,
  kGroupCount, kNegativeCount, kTooFewOfKind, kTableTooLarge, kMastExtra,
  kTooManyPhrases, kUnclosed, kMultiline, kCut, kEmptyPhrase, kLowerCase, kFullStop, kEdgeBlanks, kDoubleBlanks,
  kPhrasesPerLine, kTooFewPhrases, kUnusedPhrases,
  kDuplicate, kHolds, kInNamePhrase, kFirstNameNoun, kFirstNameOther,
  kSlotsOff, kPlaceStart, kNameGroupVerb, kSettingsRefused,
  kUnloadable, kTooLong, kFewSentences, kReadabilityOff, kReadabilityOrder, kFileTooLarge,
};

class Findings {
 public:
  void Error(Check check, const std::string& file, int line, std::string message) {
    Add(CheckFinding::Level::kError, check, file, line, std::move(message));
  }
  void Warning(Check check, const std::string& file, int line, std::string message) {
    Add(CheckFinding::Level::kWarning, check, file, line, std::move(message));
  }
  void Add(CheckFinding::Level level, Check check, const std::string& file, int line, std::string message) {
    list.push_back({level, file, line, std::move(message), static_cast<int>(check)});
  }
  bool HasErrorIn(const std::string& file) const;
  std::vector<CheckFinding> list;
};

std::string MastName(int grade);
std::string GradeName(int grade);
std::string KeyName(int page);
std::string RuleName(int page);
// The content files in the order the report goes through them.
std::vector<std::string> ContentFiles();

std::string Hex(unsigned char b);
// A text of the files as the game shows it, in double quotes.
std::string Shown(std::string_view text);
std::string Plural(long n, const std::string& one, const std::string& many);
std::string Fixed(double value, int decimals);
std::string JoinList(const std::vector<std::string>& parts);

}  // namespace rs::checker
