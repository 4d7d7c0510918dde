#pragma once
// The play folder's settings: SETTINGS.DAT, written by a teacher, never by
// the game. Each line is a setting's name and its value, as two items:
//
//   READING CHECK,ON
//
// A folder without the file plays with every setting off. The settings are
// read at every sign-in, so a change counts from the next new game.
#include "shell/screen/Game.h"

namespace rs {

inline const Text kSettingsFile = "SETTINGS.DAT";

// Reads SETTINGS.DAT into the game state (every setting off when there is
// no such file). A broken file leaves the settings as they were and ends
// the program like any broken content file: "Unknown setting on line 2",
// "Not ON or OFF on line 1", "Setting given twice on line 3".
void LoadSettings(Game& g);

}  // namespace rs
