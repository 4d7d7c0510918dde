#pragma once
// The double-line frame around every screen, the game's choice grid and
// status line, and the small pieces screens share.
#include "shell/screen/Game.h"

namespace rs {

void DrawFrame(Game& g);
void FrameTone(Game& g, int index);
void RedrawBottomLine(Game& g);
void DrawChoiceGrid(Game& g);
void DrawBox(Game& g);
void ShowStatus(Game& g);
void ErrorTone(Game& g);
void BlankRow(Game& g);
void BlankTwoRows(Game& g);
void ShowKeepGoingPrompt(Game& g);

// Code page 437 glyphs the screens draw.
namespace glyph {
constexpr char kLeftTriangle = '\x11';
constexpr char kLightVertical = '\xB3';
constexpr char kDoubleVertical = '\xBA';
constexpr char kDoubleDownLeft = '\xBB';
constexpr char kDoubleUpLeft = '\xBC';
constexpr char kLightHorizontal = '\xC4';
constexpr char kDoubleUpRight = '\xC8';
constexpr char kDoubleDownRight = '\xC9';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kLightUpLeft = '\xD9';
constexpr char kFullBlock = '\xDB';
}  // namespace glyph

}  // namespace rs
