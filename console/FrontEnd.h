#pragma once
// Where the game is shown and played: a window of its own when the
// computer has a display, the terminal otherwise, or the one asked for.
#include <memory>
#include <string_view>

#include "console/GameClock.h"
#include "console/Platform.h"

namespace rs {

class NcursesTerminal;
class SdlWindow;

enum class FrontEndChoice { kAutomatic, kWindow, kTerminal };

// "--window" or "--terminal": true, and `choice` set.
bool ParseFrontEndOption(std::string_view option, FrontEndChoice& choice);

// True when an X11 or Wayland display is named in the environment.
bool DisplayNamed();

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

  ScreenPresenter& Presenter();
  KeySource& Keys();
  EventWaiter& Waiter();
  bool IsWindow() const { return window_ != nullptr; }

 private:
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<NcursesTerminal> terminal_;
};

}  // namespace rs
