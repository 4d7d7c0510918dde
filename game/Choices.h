#pragma once
// The four choice boxes: filling them, the highlight, the answer.
#include "shell/screen/Game.h"

namespace rs {

void ShowChoices(Game& g);
void OrderLookAlikes(Game& g);
void MoveSelection(Game& g);
void ConfirmChoice(Game& g);
void ClearChoices(Game& g);

}  // namespace rs
