#include "web/WebPlatform.h"

#include <emscripten.h>

#include <algorithm>
#include <string>
#include <utility>

#include "web/WebKeys.h"

namespace rs {

namespace {

// --- The page's half ---------------------------------------------------------

EM_JS(double, JsNow, (), { return performance.now(); });

// Sleeps in the browser's event loop until `ms` milliseconds have passed,
// a key arrives or the page is hidden or shown (when `wake` is set).
// The page's timers count whole milliseconds, come a few tenths of one
// late, and once set from timers five deep wait at least 4 ms. So for a
// `precise` wait a timer covers all but its last 0.3 to 1.3 ms, which are
// waited out in turns of the event loop (a message to itself); any other
// wait (the cursor's blink, an hour without a deadline) is the timer alone.
// The program goes on from such a message rather than from the timer,
// which keeps every timer first-level.
EM_ASYNC_JS(void, JsWait, (double ms, int wake, int precise), {
  if (!Module.rsAfterTurn) {
    const channel = new MessageChannel();
    const waiting = [];
    channel.port1.onmessage = () => { const go = waiting.shift(); if (go) go(); };
    Module.rsAfterTurn = go => { waiting.push(go); channel.port2.postMessage(0); };
  }
  const until = performance.now() + ms;
  await new Promise(resolve => {
    let over = false;
    let timer = 0;
    const done = () => {
      if (over) return;
      over = true;
      clearTimeout(timer);
      if (Module.rsWake === done) Module.rsWake = null;
      if (Module.rsWaitEnds) Module.rsWaitEnds.push(performance.now());  // for the page's benchmark
      resolve();
    };
    const turn = () => {
      if (over) return;
      if (performance.now() >= until) done();
      else Module.rsAfterTurn(turn);
    };
    if (wake) Module.rsWake = done;
    if (!precise) timer = setTimeout(() => Module.rsAfterTurn(done), Math.ceil(ms));
    else if (ms >= 1.3) timer = setTimeout(() => Module.rsAfterTurn(turn), Math.floor(ms - 0.3));
    else Module.rsAfterTurn(turn);
  });
});

// The page's way to the keyboard table: a key press to its number
// (BrowserKeyNumber). Called from the page's key handler while the program
// sleeps in a wait, so straight into the function, its texts on the stack
// (ccall would wait for the sleep to end).
EM_JS(void, JsUseKeyTable, (), {
  const number = Module["_rs_browser_key_number"];
  const put = text => {
    const size = lengthBytesUTF8(text) + 1;
    const at = stackAlloc(size);
    stringToUTF8(text, at, size);
    return at;
  };
  Module.rsKeyNumber = press => {
    const top = stackSave();
    try {
      return number(put(press.key), put(press.code), press.held);
    } finally {
      stackRestore(top);
    }
  };
});

// The next key the page has queued, as BrowserKeyNumber gives it: -1 when
// none. Key presses queued before the table was there are looked up now.
EM_JS(int, JsTakeKey, (), {
  const q = Module.rsKeys;
  while (q && q.length) {
    let key = q.shift();
    if (typeof key === "object") key = Module.rsKeyNumber(key);
    if (key > 0) return key;
  }
  return -1;
});
EM_JS(int, JsTakeBreak, (), {
  const b = Module.rsBreak ? 1 : 0;
  Module.rsBreak = false;
  return b;
});
EM_JS(int, JsHidden, (), { return document.hidden ? 1 : 0; });
// Whether the browser said it is online again since the last look.
EM_JS(int, JsTakeOnline, (), {
  const online = Module.rsOnline ? 1 : 0;
  Module.rsOnline = false;
  return online;
});

EM_JS(void, JsDraw, (const void* pixels, int x, int y, int w, int h), {
  Module.rsDraw(HEAPU8.subarray(pixels, pixels + 640 * 400 * 4), x, y, w, h);
});

// The screen's characters, row by row, for the page's text alternative.
EM_JS(void, JsText, (const char* text), {
  Module.rsScreenText = UTF8ToString(text);
  Module.rsScreenTextAt = performance.now();
});

EM_JS(void, JsTone, (int frequency, double seconds, int foreground), {
  Module.rsTone(frequency, seconds, foreground);
});
// Seconds of scheduled sound still to play; -1 when the audio is not running.
EM_JS(double, JsSoundLeft, (), { return Module.rsSoundLeft(); });
EM_JS(void, JsStopSound, (), { Module.rsStopSound(); });

// The play folder's storage is the page's own IndexedDB code
// (StoredFolder.js, put before the program's JavaScript).
EM_ASYNC_JS(void, JsMount, (const char* folder), { await RsStoredFolder.mount(UTF8ToString(folder)); });
EM_JS(void, JsStoreSoon, (), { RsStoredFolder.storeSoon(); });
EM_ASYNC_JS(int, JsStoreNow, (), { return (await RsStoredFolder.storeNow()) ? 1 : 0; });
EM_ASYNC_JS(void, JsLock, (), { await RsStoredFolder.lock(); });
EM_JS(void, JsUnlock, (), { RsStoredFolder.unlock(); });

}  // namespace

// --- Clock -------------------------------------------------------------------

Time WebClock::Now() { return static_cast<Time>(JsNow() * 1e6); }

void WebClock::WaitUntil(Time deadline) {
  if (deadline == kForever) deadline = Now() + 3600LL * 1'000'000'000LL;
  for (Time now = Now(); now < deadline; now = Now())
    JsWait(static_cast<double>(deadline - now) / 1e6, 0, 1);
}

// --- Screen and keys -----------------------------------------------------------

WebScreen::WebScreen(GameClock& clock) : EventKeyboard(clock) {
  JsUseKeyTable();
  hidden_ = JsHidden() != 0;
  if (hidden_) clock_.Stop();
}

void WebScreen::Draw(const PixelRect& changed) {
  if (restored_ || hidden_ || !presented_ || changed.Empty()) return;
  JsDraw(picture_.Picture().data(), changed.x, changed.y, changed.width, changed.height);
}

void WebScreen::Present(const TextScreen& screen) {
  if (restored_) return;
  // The text first: the page's note of when a screen came is the moment
  // the program showed it, before the picture is drawn.
  if (screen.Version() != textVersion_) {
    textVersion_ = screen.Version();
    std::string text;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (char ch : screen.RowText(row)) {
        const auto code = static_cast<unsigned char>(ch);
        text += code >= 0x20 && code < 0x7F ? ch : ' ';
      }
      text += '\n';
    }
    JsText(text.c_str());
  }
  blink_.Follow(screen, clock_.Base().Now());
  const bool first = !presented_;
  presented_ = true;
  if (first) picture_.Invalidate();
  PixelRect changed = picture_.Update(screen, blink_.On());
  if (first) changed = {0, 0, PixelScreen::kWidth, PixelScreen::kHeight};
  Draw(changed);
}

void WebScreen::Restore() { restored_ = true; }

bool WebScreen::Blinking() const { return presented_ && blink_.Visible() && !hidden_ && !restored_; }

void WebScreen::Blink(Time now) {
  if (!Blinking() || !blink_.Advance(now)) return;
  Draw(picture_.SetCursorOn(blink_.On()));
}

void WebScreen::Pump() {
  const bool hidden = JsHidden() != 0;
  if (hidden != hidden_) {
    hidden_ = hidden;
    if (hidden_) {
      clock_.Stop();
    } else {
      clock_.Start();
      Draw({0, 0, PixelScreen::kWidth, PixelScreen::kHeight});
    }
  }
  if (JsTakeBreak()) NoteBreak();
  for (int number = JsTakeKey(); number >= 0; number = JsTakeKey())
    if (const Key key = KeyOfBrowserNumber(number); !key.Empty() && !hidden_) Push(key);
}

void WebScreen::SetIdleTask(std::function<void()> task, Time every) {
  idleTask_ = std::move(task);
  idleEvery_ = every;
  idleNext_ = idleTask_ ? clock_.Base().Now() + every : kForever;
}

bool WebScreen::RunIdleTask(Time now) {
  if (!idleTask_) return false;
  const bool online = JsTakeOnline() != 0;
  if (!online && now < idleNext_) return false;
  idleTask_();
  idleNext_ = clock_.Base().Now() + idleEvery_;
  return true;
}

void WebScreen::WaitForEvents(Time baseDeadline) {
  Clock& base = clock_.Base();
  const bool hidden = clock_.Stopped();
  const std::size_t before = keys_.size();
  Pump();
  if (clock_.Stopped() != hidden || keys_.size() != before) return;
  const Time now = base.Now();
  // Only waits without a time limit take the idle task (the task may wait
  // for the network); the loop around this wait calls again.
  if (baseDeadline == kForever && RunIdleTask(now)) return;
  Blink(now);
  if (baseDeadline != kForever && now >= baseDeadline) return;
  Time until = baseDeadline;
  if (Blinking() && blink_.Next() < until) until = blink_.Next();
  if (baseDeadline == kForever && idleTask_ && idleNext_ < until) until = idleNext_;
  // Without a deadline: an hour at most, then look again.
  if (until == kForever) until = now + 3600LL * 1'000'000'000LL;
  // Only the game's own deadlines need the wait's last fraction of a
  // millisecond.
  JsWait(static_cast<double>(until - now) / 1e6, 1, until == baseDeadline ? 1 : 0);
  Pump();
  // A blink that fell due during the wait.
  Blink(base.Now());
}

bool WebScreen::TakeBreak() {
  Pump();
  return EventKeyboard::TakeBreak();
}

// --- Sound -------------------------------------------------------------------

void WebPlayer::Play(const SoundRequest& request) {
  JsTone(request.frequency, static_cast<double>(request.end - request.start) / 1e9, request.foreground ? 1 : 0);
}

void WebPlayer::WaitUntilSounded(Clock& clock, Time modelEnd) {
  // Each tone is scheduled a little ahead of the audio clock (the page's
  // lead, as a device has its buffer): sounded to within that lead is
  // sounded, as the window's player counts a device buffer.
  constexpr double kLead = 0.025;
  const double left = JsSoundLeft() - kLead;
  Time end = modelEnd;
  if (left > 0) end = std::max(end, clock.Now() + static_cast<Time>(left * 1e9));
  clock.WaitUntil(end);
}

void WebPlayer::StopAll() { JsStopSound(); }

// --- The stored play folder --------------------------------------------------

namespace {
int lockDepth = 0;
}  // namespace

void MountStoredFolder(const char* folder) { JsMount(folder); }

void StoreFolderSoon() { JsStoreSoon(); }

bool StoreFolderNow() { return JsStoreNow() != 0; }

void LockStoredFolder() {
  if (lockDepth++ == 0) JsLock();
}

void UnlockStoredFolder() {
  if (lockDepth > 0 && --lockDepth == 0) JsUnlock();
}

}  // namespace rs

// The keyboard table for the page (JsUseKeyTable).
extern "C" EMSCRIPTEN_KEEPALIVE int rs_browser_key_number(const char* key, const char* code, int held) {
  return rs::BrowserKeyNumber({key, code, (held & 1) != 0, (held & 2) != 0, (held & 4) != 0});
}
