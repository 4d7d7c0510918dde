#pragma once
// The measures of the content checker: whether a sentence fits the two
// display lines, and the readability figures of a grade's sentences.
#include <string>
#include <string_view>
#include <vector>

#include "content/PhraseBank.h"
#include "shell/screen/GameRules.h"

namespace rs {

// The name that stands for the child's name when sentences are measured
// for length (the longest a name can be) and when they are counted and
// rated for readability.
inline constexpr char kLongestName[] = "ABCDEFGHIJ";
inline constexpr char kCountingName[] = "SAM";
static_assert(sizeof kLongestName - 1 == kNameLength);

// True when the game's line wrapper shows the whole text on the two
// display lines of kTextWidth columns: at most 36 characters, or a blank
// among the first 36 and at most 35 characters after the last such blank.
bool FitsTwoLines(std::string_view text);
// Syllables of a word: vowel groups (a e i o u y) of its letters, one
// less for a final e that is not in "le" when there are more than one,
// at least one.
int SyllablesOf(std::string_view word);
// Flesch-Kincaid grade level of the sentences taken together: words are
// the blank-separated pieces holding a letter.
double ReadabilityGrade(const std::vector<std::string>& sentences);
// Words per sentence, the words counted as above.
double WordsPerSentence(const std::vector<std::string>& sentences);
// Spache grade level (the revised formula) of the sentences taken
// together: 0.141 x words per sentence + 0.086 x the percentage of words
// not on the familiar word list + 0.839. Every unfamiliar word counts each
// time it stands in a sentence; words equal to `name` count as familiar.
double SpacheGrade(const std::vector<std::string>& sentences, std::string_view name = {});

// True when every word of `inner` stands in `outer`, whole and in the same
// order, other words may stand between them: THE CAT is held in THE BIG CAT
// and SITS in SITS DOWN, but not THE CAT in THE CATS or THE HAT.
bool HoldsWords(std::string_view outer, std::string_view inner);
// The phrases of one group by kind (nouns with the name phrase first,
// verbs, prepositional phrases).
struct GroupPhrases {
  std::vector<std::string> kinds[kPhraseKinds];
};
// The share of questions in which a look-alike's phrase and the shown
// phrase it replaces hold one another, from the drawing
// rules: a group drawn evenly, each shown phrase evenly within its kind,
// and each look-alike's phrase evenly among the other phrases of its kind.
double ContainedQuestionShare(const std::vector<GroupPhrases>& groups);

// The blank-separated words of a text.
std::vector<std::string_view> WordsOf(std::string_view text);

}  // namespace rs
