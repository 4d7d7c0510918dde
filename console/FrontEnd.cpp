/*
 * Chooses between a window and the terminal once, in the constructor, and afterwards hands out
 * that one object as presenter, key source and event waiter. A constructed FrontEnd holds exactly
 * one of window_ and terminal_, as the constructor otherwise throws.
 */
#include "console/FrontEnd.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "console/NcursesTerminal.h"
#include "console/SdlWindow.h"

namespace rs {

bool ParseFrontEndOption(std::string_view option, FrontEndChoice& choice) {
  if (option == "--window") {
    choice = FrontEndChoice::kWindow;
    return true;
  }
  if (option == "--terminal") {
    choice = FrontEndChoice::kTerminal;
    return true;
  }
  return false;
}

bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

FrontEnd::FrontEnd(FrontEndChoice choice, GameClock& clock) {
  if (choice == FrontEndChoice::kWindow) {
    // Not caught here: a window asked for by name that cannot open is reported to the caller, not
    // replaced by the terminal.
    window_ = std::make_unique<SdlWindow>(clock);
    return;
  }
  if (choice == FrontEndChoice::kAutomatic && DisplayNamed()) {
    try {
      window_ = std::make_unique<SdlWindow>(clock);
      return;
    } catch (const std::runtime_error&) {
      // No window after all: the terminal, if there is one.
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  terminal_ = std::make_unique<NcursesTerminal>(clock);
}

// Defined here, where both types are complete, as unique_ptr needs to delete them.
FrontEnd::~FrontEnd() = default;

ScreenPresenter& FrontEnd::Presenter() {
  if (window_) return *window_;
  return *terminal_;
}

KeySource& FrontEnd::Keys() {
  if (window_) return *window_;
  return *terminal_;
}

EventWaiter& FrontEnd::Waiter() {
  if (window_) return *window_;
  return *terminal_;
}

}  // namespace rs
