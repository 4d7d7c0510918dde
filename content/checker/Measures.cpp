// The measures of a grade's sentences: fitting the display lines (by the
// game's own line wrapper), syllables, readability grades, and the phrases
// that hold one another.
#include "content/checker/Measures.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "content/FamiliarWords.h"
#include "game/lines/LineWrap.h"

namespace rs {

namespace {

// The cast matters: isalpha is undefined for negative values, which a char above 127 can be where
// char is signed.
bool HasLetter(std::string_view piece) {
  return std::any_of(piece.begin(), piece.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// Calls `each`(word) for the blank-separated pieces of the sentences that
// hold a letter.
template <typename Each>
void ForEachWord(const std::vector<std::string>& sentences, Each each) {
  for (const std::string& sentence : sentences)
    for (std::string_view piece : WordsOf(sentence))
      if (HasLetter(piece)) each(piece);
}

// The share of questions drawn from one group whose three look-alikes are
// all clean: none holds, or is held in, the shown phrase it replaces; 1 when
// a kind has too few phrases to draw from.
double CleanShareOf(const GroupPhrases& g) {
  // Starts at 1 and is multiplied by the clean share of each kind, so one kind full of related
  // phrases pulls down the whole group.
  double cleanShare = 1.0;
  for (int k = 0; k < kPhraseKinds; ++k) {
    const std::vector<std::string>& list = g.kinds[k];
    // Besides ending the group's measure, this keeps the division by list.size() - 1 below from
    // dividing by zero.
    if (list.size() < 2) return 1.0;
    double sum = 0.0;
    for (std::size_t shown = 0; shown < list.size(); ++shown) {
      int related = 0;
      for (std::size_t other = 0; other < list.size(); ++other)
        if (other != shown && (HoldsWords(list[shown], list[other]) || HoldsWords(list[other], list[shown])))
          ++related;
      // The chance that a look-alike drawn evenly from the other phrases is clean. With 4 phrases
      // of which two are related to each other, the shares are 2/3, 2/3, 1 and 1, and the kind's
      // mean is about 0.83.
      sum += 1.0 - static_cast<double>(related) / static_cast<double>(list.size() - 1);
    }
    // The three kinds are drawn independently.
    cleanShare *= sum / static_cast<double>(list.size());
  }
  return cleanShare;
}

}  // namespace

// The pieces are views into the text, so the caller must keep it alive while using them. Only the
// blank separates; runs of blanks and blanks at either end give no empty pieces, and full stops
// stay on their words.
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

bool FitsTwoLines(std::string_view text) { return WrapsWhole(text); }

// An estimate from the spelling: each run of vowels, y included, is one syllable, and a final e is
// taken off unless an l stands before it. HOUSE has the runs OU and E, less the silent E, so 1;
// TABLE keeps its E and has 2. The result is at least 1, even for a word without letters.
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

// The Flesch-Kincaid grade level. One sentence of 5 words and 6 syllables gives 0.39 * 5 + 11.8 *
// 1.2 - 15.59 = 0.52; very simple sentences can fall below 0.
double ReadabilityGrade(const std::vector<std::string>& sentences) {
  long words = 0, syllables = 0;
  for (const std::string& sentence : sentences) {
    std::istringstream pieces(sentence);
    std::string piece;
    while (std::getline(pieces, piece, ' ')) {
      // Two blanks in a row make getline return an empty piece, which is skipped here along with
      // pieces of digits or marks alone.
      if (!HasLetter(piece)) continue;
      ++words;
      syllables += SyllablesOf(piece);
    }
  }
  if (sentences.empty() || words == 0) return 0.0;
  return 0.39 * (static_cast<double>(words) / static_cast<double>(sentences.size())) +
         11.8 * (static_cast<double>(syllables) / static_cast<double>(words)) - 15.59;
}

double WordsPerSentence(const std::vector<std::string>& sentences) {
  long words = 0;
  ForEachWord(sentences, [&](std::string_view) { ++words; });
  return sentences.empty() ? 0.0 : static_cast<double>(words) / static_cast<double>(sentences.size());
}

// The Spache formula, with each occurrence of an unfamiliar word counted. One sentence of 8 words
// with 1 unfamiliar gives 0.141 * 8 + 0.086 * 12.5 + 0.839, about 3.04. The child's name is never
// unfamiliar; an empty name exempts nothing.
double SpacheGrade(const std::vector<std::string>& sentences, std::string_view name) {
  long words = 0, unfamiliar = 0;
  ForEachWord(sentences, [&](std::string_view word) {
    ++words;
    std::string_view bare = word;
    while (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
    // The full stops must go first, or "SAM'S." would not end with 'S and would not be matched to
    // the name. The comparison is exact, so the name has to be given in the case of the sentences.
    if (bare.ends_with("'S")) bare.remove_suffix(2);
    if (!(name.size() > 0 && bare == name) && !IsFamiliarWord(word)) ++unfamiliar;
  });
  // Covers an empty list as well, so neither division below can be by zero.
  if (words == 0) return 0.0;
  const double perSentence = static_cast<double>(words) / static_cast<double>(sentences.size());
  const double percentUnfamiliar = 100.0 * static_cast<double>(unfamiliar) / static_cast<double>(words);
  return 0.141 * perSentence + 0.086 * percentUnfamiliar + 0.839;
}

// True when the inner words occur in the outer phrase in the same order, with other words allowed
// between them: "IN THE BIG HOUSE" holds "IN THE HOUSE". Equal phrases hold each other, and a
// phrase without words is held by none.
bool HoldsWords(std::string_view outer, std::string_view inner) {
  const std::vector<std::string_view> big = WordsOf(outer), small = WordsOf(inner);
  if (small.empty()) return false;
  std::size_t i = 0;
  // Taking the earliest match for each word is enough, as it leaves the most words for the rest.
  for (std::string_view word : big)
    if (i < small.size() && word == small[i]) ++i;
  return i == small.size();
}

// Every group weighs the same, however many sentences it makes: clean shares of 0.5 and 1 give
// (0.5 + 0) / 2 = 0.25.
double ContainedQuestionShare(const std::vector<GroupPhrases>& groups) {
  if (groups.empty()) return 0.0;
  double total = 0.0;
  for (const GroupPhrases& g : groups) total += 1.0 - CleanShareOf(g);
  return total / static_cast<double>(groups.size());
}

}  // namespace rs
