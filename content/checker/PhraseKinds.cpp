// What a phrase looks like by its first words: a noun phrase starts with
// THE, A, MY or another such word, a place or time phrase with a
// preposition or a time word, a verb phrase for one person or thing with a
// verb ending in S. With these the checker finds the first place where
// the phrases of a grade file and the counts of its group table part, and
// the verbs that do not fit a group's fixed name phrase.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "content/checker/Checks.h"
#include "content/checker/Measures.h"

namespace rs::checker {

namespace {

// The words a noun phrase starts with.
constexpr std::string_view kNounStarts[] = {
    "THE", "A",   "AN",   "MY",    "YOUR", "HIS",  "HER",   "ITS",   "OUR",  "THEIR", "SOME",
    "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN", "MANY", "SEVERAL",
};

// Of the place starts, the prepositions: a phrase starting with one of
// these is a place or time phrase, never a noun phrase or a verb phrase.
// The others (EARLY, LAST, THIS...) start noun phrases too.
constexpr std::string_view kPrepositions[] = {
    "IN",     "ON",      "AT",      "BY",     "UNDER",  "NEAR",  "AFTER",   "BEFORE", "BEHIND",
    "BESIDE", "ABOVE",   "BELOW",   "OVER",   "ACROSS", "ALONG", "AROUND",  "INSIDE", "OUTSIDE",
    "TO",     "FROM",    "DURING",  "UNTIL",  "WHILE",  "WHEN",  "INTO",    "THROUGH", "BETWEEN",
    "AMONG",  "TOWARD",  "ATOP",    "WITHIN", "OPPOSITE", "PAST", "OFF",
};

// The actions of a person or an animal: verbs that do not fit a building
// or a piece of writing.
constexpr std::string_view kActions[] = {
    "EATS",    "DRINKS",  "RUNS",    "WALKS",    "SLEEPS",  "SITS",    "PLAYS",    "SINGS",
    "READS",   "WRITES",  "DRAWS",   "PAINTS",   "SWIMS",   "JUMPS",   "HOPS",     "LAUGHS",
    "SMILES",  "WAVES",   "WATCHES", "FEEDS",    "SPOTS",   "HEARS",   "SEES",     "LOOKS",
    "PLANTS",  "WATERS",  "DIGS",    "PULLS",    "PICKS",   "BRUSHES", "CUDDLES",  "FILLS",
    "MAPS",    "FILMS",   "SKETCHES", "MEASURES", "TALKS",  "CLIMBS",  "RIDES",    "COOKS",
    "BAKES",   "CATCHES", "THROWS",  "KICKS",    "DANCES",  "CRIES",   "SHOUTS",   "WAITS",
};

template <std::size_t N>
bool IsIn(const std::string_view (&list)[N], std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

std::string_view FirstWord(std::string_view phrase) {
  const std::vector<std::string_view> words = WordsOf(phrase);
  return words.empty() ? std::string_view{} : words.front();
}

bool Possessive(std::string_view word) { return word.ends_with("'S") || word.ends_with("S'"); }

// A verb for one person or thing: HOPS, WATCHES, IS, HAS (not a
// possessive, not the SS of a noun such as GLASS).
bool SingularVerb(std::string_view word) {
  return word.size() >= 2 && word.back() == 'S' && !word.ends_with("SS") && !Possessive(word) &&
         !IsIn(kNounStarts, word) && !IsPlaceStart(word);
}

const char* KindWord(int kind) { return kind == 0 ? "noun" : kind == 1 ? "verb" : "place"; }

}  // namespace

const std::vector<std::string_view>& PlaceStarts() {
  static const std::vector<std::string_view> starts = {
      "IN",     "ON",      "AT",      "BY",     "UNDER",   "NEAR",   "AFTER",  "BEFORE",   "BEHIND", "BESIDE",
      "ABOVE",  "BELOW",   "OVER",    "ACROSS", "ALONG",   "AROUND", "INSIDE", "OUTSIDE",  "NEXT",   "TO",
      "FROM",   "DURING",  "UNTIL",   "WHILE",  "WHEN",    "AS",     "ONCE",   "EARLY",    "LATE",   "EVERY",
      "JUST",   "SOON",    "HIGH",    "DOWN",   "UP",      "INTO",   "THROUGH", "BETWEEN", "AMONG",  "OFF",
      "PAST",   "TOWARD",  "ONLY",    "LAST",   "THIS",    "ALL",    "ABROAD", "ATOP",     "WITHIN", "OPPOSITE",
  };
  return starts;
}

bool IsPlaceStart(std::string_view word) {
  const auto& starts = PlaceStarts();
  return std::find(starts.begin(), starts.end(), word) != starts.end();
}

bool StartsLikePlace(std::string_view phrase) { return IsPlaceStart(FirstWord(phrase)); }

PhraseLook LooksLike(std::string_view phrase) {
  const std::vector<std::string_view> words = WordsOf(phrase);
  if (words.empty()) return PhraseLook::kUnknown;
  const std::string_view first = words.front();
  if (IsIn(kNounStarts, first) || Possessive(first)) return PhraseLook::kNoun;
  if (IsIn(kPrepositions, first)) return PhraseLook::kPlace;
  if (SingularVerb(first)) return PhraseLook::kVerb;
  return PhraseLook::kUnknown;
}

void CheckSlots(const std::string& file, const std::vector<PhraseAt>& phrases, const GroupTable& table,
                const std::string& mastFile, Findings& out) {
  const bool countsDiffer = static_cast<int>(phrases.size()) != table.fileTotal;
  std::size_t r = 0;
  for (int group = 0; group < table.groups; ++group)
    for (int kind = 0; kind < kPhraseKinds; ++kind) {
      const int count = table.counts[static_cast<std::size_t>(group)][static_cast<std::size_t>(kind)];
      for (int i = 0; i < count && r < phrases.size(); ++i, ++r) {
        const PhraseAt& p = phrases[r];
        const PhraseLook look = LooksLike(p.text);
        if (look == PhraseLook::kUnknown || static_cast<int>(look) == kind) continue;
        const int seen = static_cast<int>(look);
        const int countLine = table.lines[static_cast<std::size_t>(group)][static_cast<std::size_t>(kind)];
        std::string why;
        if (seen == (kind + 1) % kPhraseKinds)
          why = "the " + std::string(KindWord(kind)) + " phrases of group " + std::to_string(group) +
                " end before the " + std::to_string(count) + " that " + mastFile + " line " +
                std::to_string(countLine) + " counts: a " + KindWord(kind) +
                " phrase is missing above this line, or the count is too large";
        else {
          // The phrases before this slot, of the kind this one looks like.
          const int before = kind == 0 ? group - 1 : group;
          const int beforeLine =
              before < 0 ? 0 : table.lines[static_cast<std::size_t>(before)][static_cast<std::size_t>(seen)];
          why = before < 0 ? std::string("a phrase too many stands above this line")
                           : "the " + std::string(KindWord(seen)) + " phrases of group " + std::to_string(before) +
                                 " run on past the count on " + mastFile + " line " + std::to_string(beforeLine) +
                                 ": a " + KindWord(seen) + " phrase too many stands above this line, or the count is too small";
        }
        const std::string message =
            Shown(p.text) + " looks like a " + KindWord(seen) + " phrase, but the group table puts " +
            KindWord(kind) + " phrase " + std::to_string(i + 1) + " of " + std::to_string(count) + " of group " +
            std::to_string(group) + " here; " + why +
            " (a noun phrase starts with THE, A, MY or the like; a place phrase with a preposition such as IN, AT, "
            "AFTER; a verb phrase with a verb ending in S)";
        if (countsDiffer)
          out.Error(Check::kSlotsOff, file, p.line, "first phrase out of place: " + message);
        else
          out.Warning(Check::kSlotsOff, file, p.line, message);
        return;  // the first place only: everything after it is off too
      }
    }
}

void CheckPlaceStart(const std::string& file, int group, const PhraseAt& p, Findings& out) {
  if (StartsLikePlace(p.text)) return;
  out.Warning(Check::kPlaceStart, file, p.line,
              Shown(p.text) + ", a place phrase of group " + std::to_string(group) +
                  ", does not start like a place or time phrase (IN, ON, AT, NEAR, AFTER, DURING, EVERY and "
                  "the like): the sentence may not read right, or it stands in the wrong group or slot");
}

void CheckNameGroupVerb(const std::string& file, int group, std::string_view suffix, const PhraseAt& p,
                        Findings& out) {
  const std::string_view verb = FirstWord(p.text);
  const std::string nameOf = Shown("SAM" + std::string(suffix));
  if (suffix == " AND I") {
    if (SingularVerb(verb))
      out.Warning(Check::kNameGroupVerb, file, p.line,
                  Shown(p.text) + " is a verb for one, but group " + std::to_string(group) +
                      " is the group of " + nameOf + ", two or more: its verbs are for many (PLAY, not PLAYS); "
                      "was a group put in front of it?");
  } else if (suffix == "'S HOUSE" || suffix == "'S PAPER") {
    if (IsIn(kActions, verb))
      out.Warning(Check::kNameGroupVerb, file, p.line,
                  Shown(p.text) + " is what a person or an animal does, but group " + std::to_string(group) +
                      " is the group of " + nameOf + ", a thing: was a group put in front of it?");
  }
}

}  // namespace rs::checker
