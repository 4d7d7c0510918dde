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

}  // namespace rs
