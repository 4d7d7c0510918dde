// The list of common first names. Names that are also everyday words
// (ROSE, MAY, ROBIN) are kept apart: as a noun phrase or in one ("THE
// ROBIN") they can still hold a child's name phrase, but in a verb or
// prepositional phrase ("PICKS A ROSE") they mean the word.
#include "content/FirstNames.h"

#include <algorithm>
#include <iterator>

namespace rs {

namespace {

// Names that have no everyday meaning. The search compares whole entries and runs from end to end,
// so the order is free, but each entry must be in capitals.
constexpr std::string_view kNames[] = {
    "AARON",  "ABBY",   "ADAM",    "ADITI",   "AHMED",  "AISHA",  "AL",      "ALEX",    "ALI",     "ALICE",
    "AMARA",  "AMELIA", "AMIR",    "AMY",     "ANA",    "ANN",    "ANNA",    "ANNIE",   "ARI",     "ARJUN",
    "AVA",    "BELLA",  "BEN",     "BETH",    "BOB",    "CARLOS", "CHARLIE", "CHEN",    "CHLOE",   "CHRIS",
    "DAN",    "DANNY",  "DAVE",    "DAVID",   "DEV",    "ED",     "ELI",     "ELLA",    "ELLIE",   "EMMA",
    "ERIN",   "EVA",     "FATIMA",  "FINN",   "FRED",   "FREYA",   "GEORGE",  "GUS",     "HANNAH",
    "HARRY",  "HASSAN", "HENRY",   "IAN",     "ISLA",   "ISAAC",  "JACK",    "JACOB",   "JAKE",    "JAMES",
    "JAN",    "JANE",   "JAYDEN",  "JEN",     "JILL",   "JIM",    "JO",      "JOE",     "JOHN",    "JON",
    "JOSH",   "JOSE",   "JUAN",    "KAI",     "KATE",   "KATIE",  "KEN",     "KOFI",    "LARA",    "LEO",
    "LEON",   "LIAM",   "LILY",    "LIZ",     "LUCA",   "LUCY",   "LUIS",    "LUKE",    "MARIA",   "MARY",
    "MATT",   "MAX",    "MAYA",    "MEG",     "MEI",    "MIA",    "MIKE",    "MILA",    "MING",    "MOLLY",
    "NED",    "NIA",    "NICK",    "NINA",    "NOAH",   "NORA",   "OLIVER",  "OLIVIA",  "OMAR",    "OSCAR",
    "OWEN",   "PAUL",   "PETE",    "PRIYA",   "RAJ",    "RAVI",   "RHYS",    "RIA",     "ROB",     "RON",
    "ROSA",   "ROSIE",  "RUBY",    "RYAN",    "SAL",    "SAM",    "SANA",    "SARA",    "SARAH",   "SEAN",
    "SOFIA",  "SOPHIE", "SUE",     "SUSAN",   "TARA",   "TED",    "TEDDY",   "TESS",    "TIA",     "TIM",
    "TOBY",   "TOM",    "TOMMY",   "TONY",    "WEI",    "YUSUF",  "ZAC",     "ZARA",    "ZOE",     "ZAIN",
    "NAT",    "ROY",     "BILLY",   "KIM",    "LEE",
};

// Names that are words as well. A name belongs in one of the two lists only: kNames is searched
// first, so an entry in both would count as a name and nothing else.
constexpr std::string_view kAlsoWords[] = {
    "AMBER", "APRIL", "AUTUMN", "BILL",  "BROOK", "CHIP",  "DAISY", "DAWN",  "GRACE",  "HOLLY",
    "HOPE",  "IVY",   "JADE",   "JOY",   "JUNE",  "MARK",  "MAY",   "PAT",   "PEARL",  "RAY",
    "REED",  "RIVER", "ROBIN",  "ROSE",  "RUSTY", "SANDY", "SKY",   "SUMMER", "WILL",  "SUNNY", "EVE", "PIP",
};

// Takes the array by reference so that its length is part of the type; one search then serves both
// lists, whatever their sizes.
template <std::size_t N>
bool On(const std::string_view (&list)[N], std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

}  // namespace

// Cleans the word in the same order as IsFamiliarWord, then asks the two lists. Case is not
// changed here, so a word in small letters is not found.
FirstNameUse FirstNameUseOf(std::string_view word) {
  // Marks come off first, or the possessive in ROSE'S. would not be at the end of the word.
  while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == '!' || word.back() == '?'))
    word.remove_suffix(1);
  // ROSE'S becomes ROSE. A bare 'S is left whole and is on neither list.
  if (word.size() > 2 && word.substr(word.size() - 2) == "'S") word.remove_suffix(2);
  if (On(kNames, word)) return FirstNameUse::kNameOnly;
  if (On(kAlsoWords, word)) return FirstNameUse::kAlsoAWord;
  // Also the answer for an empty word, as neither list has an empty entry.
  return FirstNameUse::kNotAName;
}

}  // namespace rs
