// The audio device player, heard through SDL's disk driver: the samples it
// writes are analysed for the frequency and length of every tone and the
// silences between them. The device is let through one buffer at a time,
// and only while the program waits on its clock, so the render is the same
// on every run however fast the machine is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/Console.h"
#include "window/SdlPlayer.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Game.h"
#include "shell/screen/Keyboard.h"

namespace rs {
namespace {

constexpr Time kMs = kNanosPerMilli;
const double kUnit = SdlPlayer::UnitsToSamples(1);  // about 75.7 samples

// Holds the audio thread before each buffer until the test lets it pass.
class DeviceGate {
 public:
  // Audio thread.
  void Pass() {
    std::unique_lock lock(mutex_);
    // The long limit only keeps a broken test from hanging for ever.
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return open_ || permits_ > 0; });
    if (permits_ > 0) --permits_;
  }
  // Lets exactly one buffer through and returns once it is filled.
  void Step(const SdlPlayer& player) {
    const std::int64_t before = player.SamplesRendered();
    {
      std::lock_guard lock(mutex_);
      ++permits_;
    }
    changed_.notify_all();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player.SamplesRendered() == before) {
      if (std::chrono::steady_clock::now() > limit) throw std::runtime_error("the audio device stopped");
      std::this_thread::yield();
    }
  }
  // For good: the device runs freely (needed to close it).
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int permits_ = 0;
  bool open_ = false;
};

// Virtual time that passes only in waits; each wait lets the device play
// one more buffer, so the device moves on only while the program waits.
class SteppingClock : public Clock {
 public:
  std::function<void()> onWait;
  Time Now() override { return now_; }
  void WaitUntil(Time deadline) override {
    if (deadline <= now_) return;
    if (onWait) onWait();
    now_ = deadline;
  }
  int TimeOfDayMinutes() override { return 0; }
  int TimeOfDaySeconds() override { return 0; }
  CalendarTime CalendarNow() override { return {}; }

 private:
  Time now_ = 0;
};

class NoScreen : public ScreenPresenter {
 public:
  void Present(const TextScreen&) override {}
};

class NoKeys : public KeySource {
 public:
  void TakeKeys(std::deque<std::string>&) override {}
  bool WaitForKey(Time) override { return false; }
};

// Passes everything on to the player, noting after each foreground wait
// how much of the earlier sound the device still had to take.
class WatchedPlayer : public SoundPlayer {
 public:
  explicit WatchedPlayer(SdlPlayer& player) : player_(player) {}
  void Play(const SoundRequest& request) override { player_.Play(request); }
  void WaitUntilSounded(Clock& clock, Time modelEnd) override {
    player_.WaitUntilSounded(clock, modelEnd);
    leftAtReturn.push_back(player_.QueuedEnd() - static_cast<double>(player_.SamplesRendered()));
  }
  void StopAll() override { player_.StopAll(); }
  std::vector<double> leftAtReturn;  // samples

 private:
  SdlPlayer& player_;
};

// One player writing to its own file through the disk driver, with a
// console and a game on top of it.
class DiskRender {
 public:
  explicit DiskRender(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() /
            ("readsprint_sound_" + std::to_string(getpid()) + "_" + name + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    SdlPlayerOptions options;
    options.beforeBuffer = [this] { gate_.Pass(); };
    player_ = SdlPlayer::Open(options);
    if (!player_) return;
    clock_.onWait = [this] { Step(); };
    watched_ = std::make_unique<WatchedPlayer>(*player_);
    console_ = std::make_unique<Console>(screen_, keys_, clock_, *watched_);
    game_ = std::make_unique<Game>(*console_);
  }
  ~DiskRender() {
    game_.reset();
    console_.reset();
    Close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

  bool Opened() const { return player_ != nullptr; }
  SdlPlayer& player() {
    if (!player_) throw std::logic_error("the device is closed");
    return *player_;
  }
  SteppingClock& clock() { return clock_; }
  Game& game() { return *game_; }
  const std::vector<double>& LeftAtReturn() const { return watched_->leftAtReturn; }

  void Step() { gate_.Step(*player_); }
  // Plays out everything queued and a little silence, closes the device
  // and reads what it wrote.
  std::vector<std::int16_t> Finish() {
    const int buffer = player_->BufferSamples();
    while (static_cast<double>(player_->SamplesRendered()) < player_->QueuedEnd() + 2.0 * buffer) Step();
    Close();
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

 private:
  void Close() {
    gate_.Open();
    player_.reset();
  }

  std::filesystem::path path_;
  DeviceGate gate_;
  SteppingClock clock_;
  NoScreen screen_;
  NoKeys keys_;
  std::unique_ptr<SdlPlayer> player_;
  std::unique_ptr<WatchedPlayer> watched_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Game> game_;
};

// --- Listening to the samples ------------------------------------------

// A stretch of sound as heard: a tone (frequency > 0) or a silence.
struct Heard {
  double frequency = 0;
  double start = 0;  // sample positions
  double end = 0;
  double Length() const { return end - start; }
};

// Below this a sample counts as quiet (the level is 6000).
constexpr int kQuiet = 900;
// This many zero samples in a row are a silence, not the meeting of two
// tones' softened edges.
constexpr int kSilentRun = 4;
// Quiet runs at least this long inside a stretch of sound are where one
// tone fades out and the next fades in.
constexpr int kSeamRun = 5;

// The frequency of the tone in [from, to): half-waves between the crossings
// of zero; a tone with a single crossing is measured from its start, where
// every tone begins its high half-wave.
double MeasureFrequency(const std::vector<std::int16_t>& s, double from, double to) {
  std::vector<double> crossings;
  const auto first = static_cast<std::size_t>(std::ceil(from));
  std::size_t last = 0;  // the last nonzero sample seen (a sample may sit on zero at an edge)
  bool seen = false;
  for (std::size_t n = first; n < s.size() && static_cast<double>(n) < to; ++n) {
    const int b = s[n];
    if (b == 0) continue;
    if (seen) {
      const int a = s[last];
      // A change of sign between loud samples is an edge of the wave; between
      // quiet ones it is the seam of two tones.
      if ((a > 0) != (b > 0) && std::max(std::abs(a), std::abs(b)) >= kQuiet) {
        crossings.push_back(static_cast<double>(last) +
                            static_cast<double>(n - last) * static_cast<double>(a) / (a - b));
      }
    }
    last = n;
    seen = true;
  }
  if (crossings.empty()) return 0;
  const double half = crossings.size() == 1
                          ? crossings[0] - from
                          : (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
  return SdlPlayer::kSampleRate / (2.0 * half);
}

// Cuts the samples into tones and silences; the silence before the first
// tone and after the last is left out.
std::vector<Heard> Listen(const std::vector<std::int16_t>& s) {
  // Stretches of sound: nonzero samples with fewer than kSilentRun zeros between.
  std::vector<std::pair<std::size_t, std::size_t>> stretches;  // first and last nonzero
  std::size_t zeros = 0;
  bool inside = false;
  for (std::size_t n = 0; n < s.size(); ++n) {
    if (s[n] == 0) {
      ++zeros;
      continue;
    }
    if (inside && zeros < static_cast<std::size_t>(kSilentRun)) {
      stretches.back().second = n;
    } else {
      stretches.push_back({n, n});
      inside = true;
    }
    zeros = 0;
  }
  std::vector<Heard> heard;
  for (const auto& [a, z] : stretches) {
    // A tone's first nonzero sample lies within a sample and a half of its
    // start, its last within a sample and a half of its end.
    const double start = static_cast<double>(a) - 0.7;
    const double end = static_cast<double>(z) + 0.9;
    if (!heard.empty()) heard.push_back({0, heard.back().end, start});
    // Seams between tones that follow each other directly.
    std::vector<double> cuts{start};
    std::size_t n = a;
    while (n <= z) {
      if (std::abs(s[n]) >= kQuiet) {
        ++n;
        continue;
      }
      std::size_t m = n;
      while (m <= z && std::abs(s[m]) < kQuiet) ++m;
      if (n != a && m <= z && m - n >= static_cast<std::size_t>(kSeamRun)) {
        cuts.push_back((static_cast<double>(n) + static_cast<double>(m - 1)) / 2.0 + 0.5);
      }
      n = m;
    }
    cuts.push_back(end);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      heard.push_back({MeasureFrequency(s, cuts[i], cuts[i + 1]), cuts[i], cuts[i + 1]});
    }
  }
  return heard;
}

// What should be heard: a tone or silence of so many samples.
struct Expected {
  int frequency = 0;
  double samples = 0;
  double tolerance = kUnit;  // one 1/32 tick
};

Expected Units(int frequency, int units) { return {frequency, SdlPlayer::UnitsToSamples(units)}; }

std::string Describe(const std::vector<Heard>& heard) {
  std::ostringstream out;
  for (const auto& h : heard) out << "(" << h.frequency << " Hz, " << h.Length() / kUnit << " units) ";
  return out.str();
}

void ExpectHeard(const std::vector<Heard>& heard, const std::vector<Expected>& expected) {
  ASSERT_EQ(heard.size(), expected.size()) << Describe(heard);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("piece " + std::to_string(i));
    const Expected& e = expected[i];
    if (e.frequency == 0) {
      EXPECT_EQ(heard[i].frequency, 0) << "a tone where a silence belongs";
    } else {
      EXPECT_NEAR(heard[i].frequency, e.frequency, 0.01 * e.frequency);
    }
    EXPECT_NEAR(heard[i].Length(), e.samples, e.tolerance);
  }
}

// The frame's sweep: 46 tones of 10/32 tick climbing by 27 Hz with the
// rows, then the closing tone of 4 ticks.
std::vector<Expected> FrameSweep() {
  std::vector<int> index{1, 2, 2, 3, 3};
  for (int r = 4; r <= 22; ++r) index.insert(index.end(), {r, r});
  index.insert(index.end(), {23, 23, 24});
  std::vector<Expected> e;
  for (int i : index) e.push_back(Units(300 + 27 * i, 10));
  e.push_back(Units(975, 128));
  return e;
}

// Two blocks of the score's count-up: a low note in the background, then
// seven ticks in the foreground (a note and its staccato rest, a pause).
const char* const kBlockStart = "MBMSL64T240N4";
const char* const kTick = "MFMSL64T240N1P15";
void CountUp(Game& g) {
  for (int block = 0; block < 2; ++block) {
    g.con.PlayMusic(kBlockStart);
    for (int j = 0; j < 7; ++j) g.con.PlayMusic(kTick);
  }
}
std::vector<Expected> CountUpHeard() {
  std::vector<Expected> e;
  for (int block = 0; block < 2; ++block) {
    e.push_back(Units(78, 6));
    e.push_back(Units(0, 2));
    for (int j = 0; j < 7; ++j) {
      e.push_back(Units(65, 6));
      e.push_back(Units(0, 2 + 38));
    }
  }
  e.pop_back();  // the last pause runs into the silence after the end
  return e;
}

struct Scenario {
  std::string name;
  std::string mode;  // played before the sounds
  std::function<void(Game&)> play;
  std::function<std::vector<Expected>()> expected;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class Rendered : public ::testing::TestWithParam<Scenario> {};

TEST_P(Rendered, EveryToneHasItsFrequencyAndLengthWithoutGaps) {
  const Scenario& sc = GetParam();
  DiskRender render(sc.name);
  ASSERT_TRUE(render.Opened()) << "the disk audio driver could not be opened";
  render.game().con.PlayMusic(sc.mode);
  sc.play(render.game());
  if (sc.mode == "MB") {
    // Background sounds are all queued before the device has taken any.
    EXPECT_EQ(render.player().SamplesRendered(), 0);
  }
  const int buffer = render.player().BufferSamples();
  for (double left : render.LeftAtReturn()) {
    // Each foreground wait ends with the earlier sound still on its way,
    // and no sooner than one buffer before its end.
    EXPECT_GT(left, 0.0);
    EXPECT_LE(left, buffer);
  }
  ExpectHeard(Listen(render.Finish()), sc.expected());
}

INSTANTIATE_TEST_SUITE_P(
    SdlPlayer, Rendered,
    ::testing::Values(Scenario{"FrameSweepBackground", "MB", [](Game& g) { DrawFrame(g); }, FrameSweep},
                      Scenario{"FrameSweepForeground", "MF", [](Game& g) { DrawFrame(g); }, FrameSweep},
                      Scenario{"KeyClick", "MB", [](Game& g) { ClickTone(g); },
                               [] { return std::vector<Expected>{Units(2000, 32)}; }},
                      Scenario{"CountUp", "", CountUp, CountUpHeard}),
    [](const ::testing::TestParamInfo<Scenario>& p) { return p.param.name; });

TEST(SdlPlayer, ForegroundWaitsFollowTheDevice) {
  // The sweep in the foreground takes as many waits as tones after the first,
  // and the device plays it in one piece: 46 x 10 + 128 units.
  DiskRender render("follow");
  ASSERT_TRUE(render.Opened());
  render.game().con.PlayMusic("MF");
  DrawFrame(render.game());
  EXPECT_EQ(render.LeftAtReturn().size(), 46u);
  // While the program waited the device took all but the last tone and
  // at most one buffer of the one before.
  const double taken = static_cast<double>(render.player().SamplesRendered());
  EXPECT_GE(taken, SdlPlayer::UnitsToSamples(46 * 10) - render.player().BufferSamples());
  EXPECT_LT(taken, SdlPlayer::UnitsToSamples(46 * 10));
}

TEST(SdlPlayer, StopFadesOutAtOnceAndTheNextToneFollows) {
  DiskRender render("stop");
  ASSERT_TRUE(render.Opened());
  Console& c = render.game().con;
  c.PlayMusic("MB");
  for (int i = 0; i < 10; ++i) c.Tone(1000, 4.0f);
  for (int i = 0; i < 3; ++i) render.Step();
  const double stoppedAt = static_cast<double>(render.player().SamplesRendered());
  c.Sound().StopAll();  // what the break key does
  c.Tone(1500, 1.0f);
  const std::vector<Heard> heard = Listen(render.Finish());
  // The first tone sounds up to the stop and a 1 ms fade; the other nine
  // are gone; the new tone follows the fade at once.
  ExpectHeard(heard, {{1000, stoppedAt + SdlPlayer::kRampSamples, 3.0}, Units(1500, 32)});
}

TEST(SdlPlayer, AStopBeforeTheDeviceStartsLeavesNothingToHear) {
  DiskRender render("stop_early");
  ASSERT_TRUE(render.Opened());
  Console& c = render.game().con;
  c.PlayMusic("MB");
  for (int i = 0; i < 5; ++i) c.Tone(800, 2.0f);
  c.Sound().StopAll();
  c.Tone(1200, 1.0f);
  ExpectHeard(Listen(render.Finish()), {Units(1200, 32)});
}

TEST(SdlPlayer, AToneAfterTheDeviceRanOutIsHeardWhole) {
  // Once the device has played everything, a new tone starts at the device's
  // next sample, not back where the last one ended.
  DiskRender render("after_silence");
  ASSERT_TRUE(render.Opened());
  Console& c = render.game().con;
  c.PlayMusic("MB");
  c.Tone(600, 1.0f);
  for (int i = 0; i < 10; ++i) render.Step();  // 5120 samples: well past its end
  c.Tone(900, 1.0f);
  const int buffer = render.player().BufferSamples();
  const std::vector<Heard> heard = Listen(render.Finish());
  ASSERT_EQ(heard.size(), 3u) << Describe(heard);
  EXPECT_NEAR(heard[0].Length(), SdlPlayer::UnitsToSamples(32), 2.0);
  EXPECT_NEAR(heard[1].Length(), 10 * buffer - SdlPlayer::UnitsToSamples(32), 2.0);
  EXPECT_NEAR(heard[2].frequency, 900, 9.0);
  EXPECT_NEAR(heard[2].Length(), SdlPlayer::UnitsToSamples(32), 2.0);
}

TEST(SdlPlayer, LengthsDoNotDriftOverALongRun) {
  // 300 tones of 3/32 tick (fractional in samples) end where 900 units end.
  DiskRender render("drift");
  ASSERT_TRUE(render.Opened());
  Console& c = render.game().con;
  c.PlayMusic("MB");
  std::vector<Expected> expected;
  for (int i = 0; i < 150; ++i) {
    c.Tone(500, 0.1f);
    c.Tone(700, 0.1f);
    expected.push_back(Units(500, 3));
    expected.push_back(Units(700, 3));
  }
  const std::vector<Heard> heard = Listen(render.Finish());
  ExpectHeard(heard, expected);
  ASSERT_FALSE(heard.empty());
  EXPECT_NEAR(heard.back().end - heard.front().start, SdlPlayer::UnitsToSamples(900), 2.0);
}

TEST(SdlPlayer, AStalledDeviceDoesNotHoldTheProgramForEver) {
  DiskRender render("stall");
  ASSERT_TRUE(render.Opened());
  SoundRequest tone;
  tone.frequency = 440;
  tone.units = 128;
  render.player().Play(tone);
  render.player().Play(tone);
  // A clock whose waits never let the device on.
  SteppingClock still;
  render.player().WaitUntilSounded(still, 100 * kMs);
  EXPECT_GE(still.Now(), 100 * kMs);
  EXPECT_LE(still.Now(), 1000 * kMs);
  EXPECT_EQ(render.player().SamplesRendered(), 0);
}

// A clock whose waits pass at once: the time the queue's timing alone sets.
class InstantClock : public Clock {
 public:
  Time Now() override { return now_; }
  void WaitUntil(Time deadline) override { now_ = std::max(now_, deadline); }
  int TimeOfDayMinutes() override { return 0; }
  int TimeOfDaySeconds() override { return 0; }
  CalendarTime CalendarNow() override { return {}; }

 private:
  Time now_ = 0;
};

TEST(SdlPlayer, NoDeviceGivesASilentPlayerAndNoWord) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::testing::internal::CaptureStderr();
  std::unique_ptr<SoundPlayer> player = OpenSdlPlayer();
  ASSERT_NE(player, nullptr);  // the first screen did not wait for the device
  auto& sdl = static_cast<SdlPlayer&>(*player);
  EXPECT_FALSE(sdl.WaitOpened());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "");
  // Silent, with the queue's timing.
  SoundRequest tone;
  tone.frequency = 440;
  tone.units = 32;
  player->Play(tone);
  EXPECT_EQ(sdl.QueuedEnd(), 0.0);
  InstantClock clock;
  player->WaitUntilSounded(clock, 123 * kMs);
  EXPECT_EQ(clock.Now(), 123 * kMs);
  unsetenv("SDL_AUDIODRIVER");
}

// With nothing to play the device rests (is closed), and the next tone
// opens it again and sounds whole.
TEST(SdlPlayer, TheDeviceRestsWhileSilentAndWakesForTheNextTone) {
  const std::string file = (std::filesystem::temp_directory_path() / "readsprint-rest.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  SdlPlayerOptions options;
  options.openInBackground = true;
  options.restAfter = 100 * kMs;
  auto player = SdlPlayer::Open(options);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->WaitOpened());
  // The long limits only keep a broken player from hanging the test.
  auto waitFor = [](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  SoundRequest tone;
  tone.frequency = 1000;
  tone.units = 10;
  player->Play(tone);
  const double firstEnd = player->QueuedEnd();
  EXPECT_TRUE(waitFor([&] { return static_cast<double>(player->SamplesRendered()) >= firstEnd; }));
  EXPECT_TRUE(waitFor([&] { return !player->DeviceOpen(); })) << "the device never rested";
  const std::int64_t rendered = player->SamplesRendered();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(player->SamplesRendered(), rendered);  // nothing runs while it rests
  player->Play(tone);
  EXPECT_GE(player->LastStart(), static_cast<double>(rendered));
  const double secondEnd = player->QueuedEnd();
  EXPECT_TRUE(waitFor([&] { return static_cast<double>(player->SamplesRendered()) >= secondEnd; }));
  EXPECT_EQ(player->Openings(), 2);
  player.reset();
  std::filesystem::remove(file);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

// Threads of this process now.
int ThreadCount() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                         std::filesystem::directory_iterator{}));
}

// Polls `done` until it holds; the long limit only keeps a broken player
// from hanging the test.
bool Eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Sets the audio driver's variables for one test.
class AudioEnvironment {
 public:
  AudioEnvironment(const char* driver, const std::string& file) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  ~AudioEnvironment() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  AudioEnvironment(const AudioEnvironment&) = delete;
  AudioEnvironment& operator=(const AudioEnvironment&) = delete;
};

struct MissingDevice {
  const char* driver;
  const char* file;
};

class NoDevice : public ::testing::TestWithParam<MissingDevice> {};

// Where the device cannot be opened, the sound system is shut at once: no
// thread of its (a hot-plug watcher, a server connection) nor of the
// player's stays behind, and the player is silent with the queue's timing.
TEST_P(NoDevice, LeavesNoThreadBehind) {
  const int before = ThreadCount();
  AudioEnvironment environment(GetParam().driver, GetParam().file);
  ::testing::internal::CaptureStderr();
  std::unique_ptr<SoundPlayer> player = OpenSdlPlayer();
  ASSERT_NE(player, nullptr);
  auto& sdl = static_cast<SdlPlayer&>(*player);
  const bool opened = sdl.WaitOpened();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  if (opened) GTEST_SKIP() << "this machine has a device for " << GetParam().driver;
  EXPECT_FALSE(sdl.AudioStarted());
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == before; })) << ThreadCount() << " threads, " << before
                                                                   << " before the player";
  SoundRequest tone;
  tone.frequency = 440;
  tone.units = 32;
  player->Play(tone);
  InstantClock clock;
  player->WaitUntilSounded(clock, 77 * kMs);
  EXPECT_EQ(clock.Now(), 77 * kMs);
  EXPECT_EQ(ThreadCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoDevice,
                         ::testing::Values(MissingDevice{"disk", "/nonexistent-folder/readsprint.raw"},
                                           MissingDevice{"alsa", ""}, MissingDevice{"no-such-driver", ""}),
                         [](const ::testing::TestParamInfo<MissingDevice>& test) {
                           std::string name = test.param.driver;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A resting player shuts the sound system after a while: only its own
// keeper thread, asleep, is left; the next tone starts everything again
// and sounds whole.
TEST(SdlPlayer, TheSoundSystemEndsWhileTheDeviceRests) {
  const std::string file = (std::filesystem::temp_directory_path() / "readsprint-quit.raw").string();
  const int before = ThreadCount();
  AudioEnvironment environment("disk", file);
  SdlPlayerOptions options;
  options.openInBackground = true;
  options.restAfter = 20 * kMs;
  options.quitAfter = 50 * kMs;
  auto player = SdlPlayer::Open(options);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->WaitOpened());
  SoundRequest tone;
  tone.frequency = 1000;
  tone.units = 10;
  for (int round = 1; round <= 2; ++round) {
    player->Play(tone);
    const double end = player->QueuedEnd();
    EXPECT_TRUE(Eventually([&] { return static_cast<double>(player->SamplesRendered()) >= end; }));
    EXPECT_TRUE(Eventually([&] { return !player->AudioStarted(); })) << "the sound system never ended";
    EXPECT_FALSE(player->DeviceOpen());
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == before + 1; })) << ThreadCount() << " threads";
    EXPECT_EQ(player->Openings(), round);
  }
  player.reset();
  EXPECT_EQ(ThreadCount(), before);
  std::filesystem::remove(file);
}

// Ending the player wakes its keeper at once, whatever it was waiting for:
// with rests of an hour, the player still ends (a keeper that slept out its
// waits would hold the test for that hour), in every state it can be in.
TEST(SdlPlayer, EndingWakesTheKeeperWhateverItWaitsFor) {
  const std::string file = (std::filesystem::temp_directory_path() / "readsprint-end.raw").string();
  AudioEnvironment environment("disk", file);
  constexpr Time kHour = 3'600'000 * kMs;
  SoundRequest tone;
  tone.frequency = 1000;
  tone.units = 10;
  SoundRequest longTone = tone;
  longTone.units = 32 * 18 * 60 * 60;  // an hour
  struct Case {
    const char* state;
    Time restAfter;
    Time quitAfter;
    bool longSound;
  };
  for (const Case& c : {Case{"sounding", kHour, kHour, true}, Case{"resting before closing", kHour, kHour, false},
                        Case{"closed, the sound system still up", 1 * kMs, kHour, false},
                        Case{"closed and the sound system shut", 1 * kMs, 1 * kMs, false}}) {
    SCOPED_TRACE(c.state);
    const int before = ThreadCount();
    SdlPlayerOptions options;
    options.openInBackground = true;
    options.restAfter = c.restAfter;
    options.quitAfter = c.quitAfter;
    auto player = SdlPlayer::Open(options);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->WaitOpened());
    player->Play(c.longSound ? longTone : tone);
    if (!c.longSound) {
      const double end = player->QueuedEnd();
      EXPECT_TRUE(Eventually([&] { return static_cast<double>(player->SamplesRendered()) >= end; }));
    }
    if (c.restAfter < kHour) {
      EXPECT_TRUE(Eventually([&] { return !player->DeviceOpen(); }));
    }
    if (c.quitAfter < kHour) {
      EXPECT_TRUE(Eventually([&] { return !player->AudioStarted(); }));
    }
    player.reset();
    EXPECT_EQ(ThreadCount(), before);
  }
  std::filesystem::remove(file);
}

// A request that finds the device run dry sounds one buffer after it is
// made, whenever it comes between the device's buffers: a click's delay is
// the same every time, however long the buffers. The device's buffers and
// the clock are both stepped by the test.
TEST(SdlPlayer, ARequestOnAQuietDeviceSoundsOneBufferAfterItIsMade) {
  const std::string file = (std::filesystem::temp_directory_path() / "readsprint-steady.raw").string();
  AudioEnvironment environment("disk", file);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  DeviceGate gate;
  std::atomic<Time> now{0};
  SdlPlayerOptions options;
  options.bufferSamples = 512;
  options.steadyLatency = true;
  options.now = [&] { return now.load(); };
  options.beforeBuffer = [&] { gate.Pass(); };
  auto player = SdlPlayer::Open(options);
  ASSERT_NE(player, nullptr);
  const int buffer = player->BufferSamples();
  const double bufferNanos = buffer * 1e9 / SdlPlayer::kSampleRate;
  SoundRequest click;
  click.frequency = 1300;
  click.units = 1;
  struct Case {
    double after;  // the request's time after the last buffer, in buffers
    double into;   // where it starts in the next buffer, in buffers
  };
  for (const Case& c : {Case{0.0, 0.0}, Case{0.25, 0.25}, Case{0.5, 0.5}, Case{0.99, 0.99}, Case{1.5, 1.0},
                        Case{40.0, 1.0}}) {
    SCOPED_TRACE(c.after);
    now += 1'000'000'000;
    gate.Step(*player);  // the device asks for a buffer now
    const std::int64_t next = player->SamplesRendered();
    now += static_cast<Time>(c.after * bufferNanos);
    player->Play(click);
    EXPECT_NEAR(player->LastStart(), static_cast<double>(next) + c.into * buffer, 1.0);
    // Played out, and a buffer of quiet after it.
    while (static_cast<double>(player->SamplesRendered()) < player->QueuedEnd() + buffer) gate.Step(*player);
  }
  gate.Open();
  player.reset();
  unsetenv("SDL_DISKAUDIODELAY");
  std::filesystem::remove(file);
}

// The clicks of a slow time bar, each well within the rest of the one
// before, keep the device open: it is opened once, not again after every
// rest's length.
TEST(SdlPlayer, ClicksWithinTheRestKeepTheDeviceOpen) {
  const std::string file = (std::filesystem::temp_directory_path() / "readsprint-clicks.raw").string();
  AudioEnvironment environment("disk", file);
  SdlPlayerOptions options;
  options.openInBackground = true;
  options.restAfter = 300 * kMs;
  auto player = SdlPlayer::Open(options);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->WaitOpened());
  SoundRequest click;
  click.frequency = 1300;
  click.units = 1;
  for (int i = 0; i < 20; ++i) {
    player->Play(click);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(player->Openings(), 1);
  player.reset();
  std::filesystem::remove(file);
}

// Whether the player starts the audio subsystem at all: only where a sound
// can come out. Each case is a made-up computer in a folder of its own.
TEST(AudioOutput, TheSubsystemStartsOnlyWhereASoundCanComeOut) {
  struct Case {
    const char* computer;
    std::vector<std::string> files;  // under the computer's root
    std::string driver;
    std::string pulseServer;
    bool present;
  };
  const std::vector<Case> cases = {
      {"a server without a sound card", {"dev/null", "etc/hostname"}, "", "", false},
      {"a card's capture device only", {"dev/snd/pcmC0D0c", "dev/snd/controlC0"}, "", "", false},
      {"a sound card", {"dev/snd/pcmC0D0p", "dev/snd/controlC0"}, "", "", true},
      {"PulseAudio in the session", {"run/session/pulse/native"}, "", "", true},
      {"PipeWire in the session", {"run/session/pipewire-0"}, "", "", true},
      {"a system-wide PulseAudio", {"run/pulse/native"}, "", "", true},
      {"ALSA set up for the computer", {"etc/asound.conf"}, "", "", true},
      {"ALSA set up for the user", {"home/ann/.asoundrc"}, "", "", true},
      {"a driver asked for by name", {}, "disk", "", true},
      {"a sound server elsewhere", {}, "", "tcp:192.0.2.7", true},
  };
  const auto base = std::filesystem::temp_directory_path() / ("readsprint-audio-" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.computer);
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    for (const std::string& name : c.files) {
      std::filesystem::create_directories((base / name).parent_path());
      std::ofstream(base / name).put('\n');
    }
    AudioOutputSigns signs;
    signs.root = base.string();
    signs.runtimeDir = "/run/session";
    signs.home = "/home/ann";
    signs.audioDriver = c.driver;
    signs.pulseServer = c.pulseServer;
    EXPECT_EQ(AudioOutputPresent(signs), c.present);
  }
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace rs
