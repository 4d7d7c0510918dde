#pragma once
// Sentences joined from one group's noun, verb and prepositional phrase,
// and their look-alikes that differ in exactly one phrase.
#include "shell/screen/Game.h"

namespace rs {

void MakeShownSentence(Game& g);
void MakeNounLookAlike(Game& g, int slot);
void MakeVerbLookAlike(Game& g, int slot);
void MakePrepLookAlike(Game& g, int slot);
void JoinSentence(Game& g, int noun, int verb, int prep, int slot);

// The kinds of phrase: 1 noun, 2 verb, 3 prepositional.
inline constexpr int kNounKind = 1, kVerbKind = 2, kPrepKind = 3;

// How many phrases of `kind` the shown sentence's group has.
int PhrasesOfKind(const Game& g, int kind);

// Slots 1 to 3 for the reading check: three look-alikes that all change the
// shown sentence's phrase of `kind`, each to a different phrase, so that
// every box shares the other two phrases. The group needs four phrases of
// that kind.
void MakeSameKindLookAlikes(Game& g, int kind);

}  // namespace rs
