#include "console/AudioOutput.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace rs {

namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

AudioOutputSigns ThisComputersAudioSigns() {
  AudioOutputSigns signs;
  auto read = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  signs.audioDriver = read("SDL_AUDIODRIVER");
  signs.pulseServer = read("PULSE_SERVER");
  signs.runtimeDir = read("XDG_RUNTIME_DIR");
  signs.home = read("HOME");
  return signs;
}

bool AudioOutputPresent(const AudioOutputSigns& signs) {
  namespace fs = std::filesystem;
  if (!signs.audioDriver.empty() || !signs.pulseServer.empty()) return true;
  const fs::path root = signs.root.empty() ? fs::path("/") : fs::path(signs.root);
  // A sound server of the session's: PulseAudio's socket (PipeWire serves
  // it too) or PipeWire's own.
  std::vector<fs::path> runtime;
  if (!signs.runtimeDir.empty()) runtime.push_back(root / fs::path(signs.runtimeDir).relative_path());
  runtime.push_back(root / "run/user" / std::to_string(getuid()));
  for (const fs::path& dir : runtime)
    if (Exists(dir / "pulse/native") || Exists(dir / "pipewire-0")) return true;
  if (Exists(root / "run/pulse/native")) return true;  // a system-wide server
  // ALSA configured by hand (a plug-in or a device elsewhere).
  if (Exists(root / "etc/asound.conf")) return true;
  if (!signs.home.empty() && Exists(root / fs::path(signs.home).relative_path() / ".asoundrc")) return true;
  // A sound card's playback device.
  std::error_code error;
  for (fs::directory_iterator it(root / "dev/snd", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p') return true;
  }
  return false;
}

}  // namespace rs
