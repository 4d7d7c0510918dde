#include "app/FrontEnd.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#if RS_HAVE_TERMINAL
#include "terminal/NcursesTerminal.h"
#endif
#include "app/ProgramParts.h"
#include "console/AudioOutput.h"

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
      std::string why;
      const WindowParts* parts = WindowPartsOrNull(&why);
      if (parts == nullptr) throw std::runtime_error(why);
      OpenedWindow window = parts->openWindow(clock);
      presenter_ = window.presenter;
      keys_ = window.keys;
      waiter_ = window.waiter;
      lost_ = std::move(window.lost);
      device_ = std::move(window.owner);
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
  if (choice != FrontEndChoice::kTerminal && DisplayNamed()) {
    if (const WindowParts* parts = WindowPartsOrNull(nullptr)) parts->showErrorBox(message);
  }
}

std::string FrontEnd::EndNotice() const {
  if (lost_ && lost_())
    return "the window was destroyed from outside the game; the game ended through its way out";
  return {};
}

void LeaveProgram(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

namespace {

// The sound device's player, from the window's part loaded on a thread of
// its own: the first screen never waits for the window's libraries, and a
// terminal game loads them only to sound (a request made before they are
// there waits for them, once).
class LoadedPlayer : public SoundPlayer {
 public:
  LoadedPlayer() : loader_([this] { Load(); }) {}
  ~LoadedPlayer() override { loader_.join(); }
  LoadedPlayer(const LoadedPlayer&) = delete;
  LoadedPlayer& operator=(const LoadedPlayer&) = delete;

  void Play(const SoundRequest& request) override { Player().Play(request); }
  void WaitUntilSounded(Clock& clock, Time modelEnd) override { Player().WaitUntilSounded(clock, modelEnd); }
  void StopAll() override { Player().StopAll(); }

 private:
  void Load() {
    std::unique_ptr<SoundPlayer> player;
    // Nowhere for a sound to come out: the window's part is not loaded for
    // the sound alone.
    const WindowParts* parts = AudioOutputPresent(ThisComputersAudioSigns()) ? WindowPartsOrNull(nullptr) : nullptr;
    if (parts != nullptr) player = parts->openSoundPlayer();
    // Without the window's part, or a sound output: silent, with the same
    // timing.
    if (!player) player = std::make_unique<SilentPlayer>();
    {
      std::lock_guard lock(mutex_);
      player_ = std::move(player);
    }
    loaded_.notify_all();
  }
  SoundPlayer& Player() {
    if (ready_ == nullptr) {
      std::unique_lock lock(mutex_);
      loaded_.wait(lock, [&] { return player_ != nullptr; });
      ready_ = player_.get();
    }
    return *ready_;
  }

  std::mutex mutex_;
  std::condition_variable loaded_;
  std::unique_ptr<SoundPlayer> player_;
  SoundPlayer* ready_ = nullptr;  // the game's thread's own copy, once loaded
  std::thread loader_;            // last: it starts once the rest is there
};

}  // namespace

std::unique_ptr<SoundPlayer> OpenSoundPlayer() { return std::make_unique<LoadedPlayer>(); }

}  // namespace rs
