#include "app/FrontEnd.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#if RS_HAVE_TERMINAL
#include "terminal/NcursesTerminal.h"
#endif
#include "window/SdlPlayer.h"
#include "window/SdlWindow.h"

namespace rs {

namespace {
#if RS_HAVE_TERMINAL
constexpr bool kHaveTerminal = true;
#else
constexpr bool kHaveTerminal = false;
#endif
}  // namespace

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
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

template <class Device>
void FrontEnd::Take(std::shared_ptr<Device> device) {
  presenter_ = device.get();
  keys_ = device.get();
  waiter_ = device.get();
  device_ = std::move(device);
}

FrontEnd::FrontEnd(FrontEndChoice choice, GameClock& clock) {
  const bool tryWindow = choice == FrontEndChoice::kWindow ||
                         (choice == FrontEndChoice::kAutomatic && (DisplayNamed() || !kHaveTerminal));
  if (tryWindow) {
    try {
      auto window = std::make_shared<SdlWindow>(clock);
      window_ = window.get();
      Take(std::move(window));
      isWindow_ = true;
      return;
    } catch (const std::runtime_error&) {
      // No window after all: the terminal, if there is one.
      if (choice == FrontEndChoice::kWindow || !kHaveTerminal) throw;
    }
  }
#if RS_HAVE_TERMINAL
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  Take(std::make_shared<NcursesTerminal>(clock));
#else
  throw std::runtime_error("this build of the game has no terminal: it plays in a window only");
#endif
}

FrontEnd::~FrontEnd() = default;

void ShowStartFailure(FrontEndChoice choice, const std::string& message) {
  if (choice != FrontEndChoice::kTerminal && DisplayNamed()) ShowErrorBox(message);
}

std::string FrontEnd::EndNotice() const {
  if (window_ != nullptr && window_->Lost())
    return "the window was destroyed from outside the game; the game ended through its way out";
  return {};
}

void LeaveProgram(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

std::unique_ptr<SoundPlayer> OpenSoundPlayer() {
  if (auto player = OpenSdlPlayer()) return player;
  return std::make_unique<SilentPlayer>();
}

}  // namespace rs
