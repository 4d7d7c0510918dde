#pragma once
// Whether this computer has anywhere for sound to come out, looked at
// before any sound library is loaded or started.
#include <string>

namespace rs {

// Where a computer's sound may come out, as the player looks for it before
// starting the audio subsystem: without any of these, the subsystem (and
// its hot-plug watcher) is never started.
struct AudioOutputSigns {
  std::string audioDriver;  // SDL_AUDIODRIVER: a driver asked for by name
  std::string pulseServer;  // PULSE_SERVER
  std::string runtimeDir;   // XDG_RUNTIME_DIR
  std::string home;         // HOME
  std::string root = "/";   // where /dev, /etc and /run are looked for
};
// The signs of this process (its environment, the real file system).
AudioOutputSigns ThisComputersAudioSigns();
// True when a driver is asked for by name, a sound server listens (a
// PulseAudio or PipeWire socket, or PULSE_SERVER), an ALSA playback device
// exists, or ALSA is configured by hand (asound.conf, ~/.asoundrc).
bool AudioOutputPresent(const AudioOutputSigns& signs);

}  // namespace rs
