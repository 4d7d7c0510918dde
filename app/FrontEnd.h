#pragma once
// The one place that chooses where the game is shown and played (a window
// of its own when the computer has a display, the terminal otherwise, or
// the one asked for) and how it sounds.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/GameClock.h"
#include "console/Platform.h"

namespace rs {

class SoundPlayer;

enum class FrontEndChoice { kAutomatic, kWindow, kTerminal };

// "--window" or "--terminal": true, and `choice` set.
bool ParseFrontEndOption(std::string_view option, FrontEndChoice& choice);

// True when an X11 or Wayland display is named in the environment.
bool DisplayNamed();

// The sound device's player when this build has one and a device opens
// (it opens in the background, quietly), the silent player otherwise.
std::unique_ptr<SoundPlayer> OpenSoundPlayer();

// Ends the process with `status` once everything written to standard
// output and error is out. The sound device's thread, which may be asleep
// for the rest of its buffer, and the audio subsystem's threads are not
// waited for: they end with the process, and so does any sound.
[[noreturn]] void LeaveProgram(int status);

// Shows why no front end could start in SDL's message box when the
// player may be at a desktop (a display is named and the terminal was not
// asked for): a program started from a desktop's menu has nobody reading
// its standard error.
void ShowStartFailure(FrontEndChoice choice, const std::string& message);

// The presenter, key source and event handling of one front end.
class FrontEnd {
 public:
  // Opens the front end chosen. Automatic: the window when a display is
  // named and a window opens, else the terminal. Throws std::runtime_error
  // with a one-line reason when the one chosen (or, automatically, the
  // terminal) cannot start.
  FrontEnd(FrontEndChoice choice, GameClock& clock);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  ScreenPresenter& Presenter() { return *presenter_; }
  KeySource& Keys() { return *keys_; }
  EventWaiter& Waiter() { return *waiter_; }
  bool IsWindow() const { return isWindow_; }
  // What the player should read in the terminal once the game has ended,
  // beyond the game's own words: the window's loss. Empty when nothing.
  std::string EndNotice() const;

 private:
  template <class Device>
  void Take(std::shared_ptr<Device> device);

  std::shared_ptr<void> device_;  // the window or the terminal
  ScreenPresenter* presenter_ = nullptr;
  KeySource* keys_ = nullptr;
  EventWaiter* waiter_ = nullptr;
  bool isWindow_ = false;
  std::function<bool()> lost_;  // the window's loss, empty for the terminal
};

}  // namespace rs
