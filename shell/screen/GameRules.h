#pragma once
// The game's rules and the screen's measures, in one place for the game,
// the content checker, the progress log's reader and the tests.
#include <cstddef>

namespace rs {

// Reading speed in words per minute: a game starts at kStartWpm, and no
// cut or raise takes it outside kSlowestWpm to kFastestWpm.
inline constexpr int kSlowestWpm = 10;
inline constexpr int kFastestWpm = 1000;
inline constexpr int kStartWpm = 60;

// Sentences in one game.
inline constexpr int kSentencesPerGame = 15;

// A timed phase runs in steps of 4 ms: so many to a minute.
inline constexpr int kStepsPerMinute = 15000;

// Pages of the two help texts: KEY1.DAT to KEY8.DAT, RULE1.DAT to RULE6.DAT.
inline constexpr int kKeyboardPages = 8;
inline constexpr int kRulesPages = 6;
// A help page shows the first lines of its file on every other row from
// row 5, from column 4 to the screen's last column.
inline constexpr int kHelpPageLines = 10;
inline constexpr int kHelpColumn = 4;

// The text screen, and the width of a line of text inside its frame.
inline constexpr int kScreenColumns = 40;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kTextWidth = 36;

// The longest first name the sign-in takes.
inline constexpr int kNameLength = 10;

}  // namespace rs
