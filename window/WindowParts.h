#pragma once
// What the program takes from the window front end, through one table of
// functions: the window, the sound device and SDL's message box. The
// program loads the front end (with SDL2 and the libraries under it) only
// when it opens a window or a sound device, so that --version, --check,
// --progress and the terminal game never load them; the tests link it in.
#include <functional>
#include <memory>
#include <string>

#include "console/GameClock.h"
#include "console/Platform.h"

namespace rs {

struct OpenedWindow {
  std::shared_ptr<void> owner;  // the window; it closes when the last owner goes
  ScreenPresenter* presenter = nullptr;
  KeySource* keys = nullptr;
  EventWaiter* waiter = nullptr;
  std::function<bool()> lost;  // true once the window was destroyed from outside
};

struct WindowParts {
  // Opens the game's window; throws std::runtime_error with a one-line
  // reason when none opens.
  OpenedWindow (*openWindow)(GameClock& clock);
  // The sound device's player; nullptr where there is no sound output.
  std::unique_ptr<SoundPlayer> (*openSoundPlayer)();
  // SDL's message box; true when it was shown and closed by the player.
  bool (*showErrorBox)(const std::string& message);
};

}  // namespace rs

// The window front end's table (the one name the loaded library exports
// for the program).
extern "C" const rs::WindowParts* readsprint_window_parts();
