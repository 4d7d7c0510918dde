#pragma once
#include "shell/screen/Game.h"

namespace rs {

// The limits of a phrase bank, in one place for the loader, which refuses
// files that break them, and for the content checker, which reports them.
// Groups and phrase table entries: kMaxGroups and kMaxPhrases of the game
// state; one phrase: kMaxItem characters, the file readers' item limit.
//
// The fewest phrases of each kind a group must have in the files: nouns
// (the name phrase not counted), verbs and prepositional phrases. The name
// phrase is a noun phrase too, so each kind has two in the table and a
// look-alike always has another phrase to change to.
inline constexpr int kPhraseKinds = 3;
inline constexpr int kLeastPhrases[kPhraseKinds] = {1, 2, 2};
inline constexpr const char* kKindNames[kPhraseKinds] = {"noun", "verb", "prepositional"};

// What follows the child's name in the name phrase of a group: " AND I",
// "'S HOUSE" and the like, or "" where the name phrase is the name alone.
const char* NamePhraseSuffix(int grade, int group);

// Reads the high-score table and the play folder's settings, then the
// grade's group table and phrases
// into the phrase table, with the child's name as a noun phrase of every
// group.
void LoadPhraseBank(Game& g);

}  // namespace rs
