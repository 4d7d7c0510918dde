/*
 * Joins the text screen, key queue, speaker and random generator into one object. Writing changes
 * only the screen in memory; Present hands it to the presenter, and PollKey and the waits call
 * that first, so the player sees a prompt before the game waits on it. Keys move from the source
 * into keyQueue_ and leave it one by one through PollKey.
 */
#include "console/Console.h"

namespace rs {

Console::Console(ScreenPresenter& presenter, KeySource& keys, Clock& clock, SoundPlayer& player)
    : presenter_(presenter), keys_(keys), clock_(clock), sound_(clock, player) {}

void Console::SetTextMode() { screen_.SetTextMode(); }
void Console::SetWidth(int columns) { screen_.SetWidth(columns); }
void Console::ClearScreen() { screen_.ClearScreen(); }
void Console::SetColour(int foreground, int background) { screen_.SetColour(foreground, background); }
void Console::MoveCursor(int row, int column) { screen_.MoveCursor(row, column); }
void Console::SetCursorVisible(bool visible) { screen_.SetCursorVisible(visible); }
void Console::Write(std::string_view text) {
  // The watcher is told the cursor's place before the text moves it.
  if (writeWatcher_) writeWatcher_(screen_.CursorRow(), screen_.CursorColumn(), text);
  screen_.PutText(text);
}

void Console::PutText(std::string_view text) { Write(text); }
void Console::PutLine(std::string_view text) {
  Write(text);
  screen_.NewLine();
}
void Console::PutNumber(std::int16_t value) { Write(StandardForm(value)); }
void Console::PutNumber(std::int32_t value) { Write(StandardForm(value)); }
void Console::PutNumber(float value) { Write(StandardForm(value)); }
void Console::PutFormatted(std::string_view picture, float value) { Write(PictureForm(picture, value)); }

void Console::Present() {
  if (screen_.Version() == presentedVersion_) return;
  presenter_.Present(screen_);
  presentedVersion_ = screen_.Version();
}

void Console::TakeArrivedKeys() {
  keys_.TakeKeys(keyQueue_);
  // Break is looked for whenever keys are, KeyWaiting included, so it silences the sound even when
  // no key is taken.
  if (keys_.TakeBreak()) sound_.StopAll();
}

std::string Console::PollKey() {
  Present();
  TakeArrivedKeys();
  if (keyQueue_.empty()) return "";
  std::string key = std::move(keyQueue_.front());
  keyQueue_.pop_front();
  keys_.KeyTaken();
  return key;
}

bool Console::KeyWaiting() {
  TakeArrivedKeys();
  return !keyQueue_.empty();
}

bool Console::WaitForKeyUntil(Time deadline) {
  Present();
  TakeArrivedKeys();
  while (keyQueue_.empty()) {
    if (!keys_.WaitForKey(deadline)) {
      // The wait ended without a key, but one may have come since, so a last look decides the
      // result.
      TakeArrivedKeys();
      return !keyQueue_.empty();
    }
    TakeArrivedKeys();
  }
  return true;
}

std::string Console::WaitForKeyString() {
  while (!WaitForKeyUntil(kForever)) {
  }
  return PollKey();
}

void Console::Tone(int frequency, float ticks) {
  // Only a foreground tone can wait; a background one is queued at once,
  // so a whole frame with its sweep appears in one piece.
  if (sound_.Foreground()) Present();
  sound_.Tone(frequency, ticks);
}

void Console::PlayMusic(std::string_view music) {
  Present();
  sound_.PlayMusic(music);
}

void Console::SeedRandom() {
  // Minutes times 60 plus seconds: 605 and 7 give the seed 36307.
  random_.Seed(static_cast<std::uint32_t>(clock_.TimeOfDayMinutes() * 60 + clock_.TimeOfDaySeconds()));
}

void Console::WaitUntil(Time deadline) {
  Present();
  clock_.WaitUntil(deadline);
}

void Console::Shutdown() {
  // The last picture has to be presented before Restore, which ends the presenter's use of the
  // screen.
  sound_.StopAll();
  Present();
  presenter_.Restore();
}

}  // namespace rs
