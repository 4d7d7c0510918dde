#include "window/SdlWindow.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#if RS_HAVE_SDL
#include <SDL.h>
#endif

#include "console/CodePage437.h"
#include "console/Font8x16.h"
#include "console/Keys.h"
#include "console/Utf8.h"
#include "window/X11Watch.h"

namespace rs {

#if RS_HAVE_SDL

namespace {

constexpr int kWidth = PixelScreen::kWidth;
constexpr int kHeight = PixelScreen::kHeight;

// Keys without a character, and the keys they are.
constexpr std::pair<SDL_Keycode, Key> kNamedKeys[] = {
    {SDLK_UP, keys::kUp},         {SDLK_DOWN, keys::kDown},         {SDLK_LEFT, keys::kLeft},
    {SDLK_RIGHT, keys::kRight},   {SDLK_HOME, keys::kHome},         {SDLK_END, keys::kEnd},
    {SDLK_PAGEUP, keys::kPageUp}, {SDLK_PAGEDOWN, keys::kPageDown}, {SDLK_INSERT, keys::kInsert},
    {SDLK_DELETE, keys::kDelete}, {SDLK_F1, keys::kF1},             {SDLK_F2, keys::kF2},
    {SDLK_F3, keys::kF3},         {SDLK_F4, keys::kF4},             {SDLK_F5, keys::kF5},
    {SDLK_F6, keys::kF6},         {SDLK_F7, keys::kF7},             {SDLK_F8, keys::kF8},
    {SDLK_F9, keys::kF9},         {SDLK_F10, keys::kF10},           {SDLK_F11, keys::kF11},
    {SDLK_F12, keys::kF12},
};

// The keypad without Num Lock: the keys printed under the digits.
constexpr std::pair<SDL_Keycode, Key> kKeypadKeys[] = {
    {SDLK_KP_7, keys::kHome},   {SDLK_KP_8, keys::kUp},           {SDLK_KP_9, keys::kPageUp},
    {SDLK_KP_4, keys::kLeft},   {SDLK_KP_5, keys::kKeypadCentre}, {SDLK_KP_6, keys::kRight},
    {SDLK_KP_1, keys::kEnd},    {SDLK_KP_2, keys::kDown},         {SDLK_KP_3, keys::kPageDown},
    {SDLK_KP_0, keys::kInsert}, {SDLK_KP_PERIOD, keys::kDelete},
};

// The game's icon: R and S of the PC font, twice their size, yellow and
// white on blue.
void SetIcon(SDL_Window* window) {
  constexpr int kSize = 32;
  std::vector<Pixel> icon(kSize * kSize, kTextPalette[1]);
  const std::pair<std::uint8_t, int> letters[] = {{'R', 14}, {'S', 15}};
  for (int l = 0; l < 2; ++l)
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < 16; ++x)
        if ((kFont8x16[letters[l].first][static_cast<std::size_t>(y / 2)] >> (7 - x / 2)) & 1)
          icon[static_cast<std::size_t>(y * kSize + l * 16 + x)] = kTextPalette[static_cast<std::size_t>(letters[l].second)];
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace

// The window's table: the key a key press gives by itself, or no key when
// its character (if any) comes as text input, or the key gives nothing.
Key SdlKey(const SDL_Keysym& k) {
  const bool shift = (k.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (k.mod & KMOD_CTRL) != 0;
  // The right Alt is AltGr on many layouts: its characters come as text.
  const bool alt = (k.mod & KMOD_LALT) != 0;
  switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ctrl ? keys::kCtrlEnter : keys::kEnter;
    case SDLK_BACKSPACE: return alt ? keys::kAltBackspace : keys::kBackspace;
    case SDLK_TAB: return shift ? keys::kShiftTab : (ctrl || alt) ? Key() : keys::kTab;
    case SDLK_ESCAPE: return keys::kEscape;
    default: break;
  }
  for (const auto& [sym, key] : kNamedKeys)
    if (sym == k.sym) return keys::WithHeld(key, keys::HeldOf(shift, ctrl, alt));
  if ((k.mod & KMOD_NUM) == 0)
    for (const auto& [sym, key] : kKeypadKeys)
      if (sym == k.sym) return key;
  if (ctrl) {
    if (k.sym >= SDLK_a && k.sym <= SDLK_z) return keys::CtrlWith(static_cast<char32_t>(k.sym));
    if (k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z)  // a layout without Latin letters
      return keys::CtrlWith(U'a' + static_cast<char32_t>(k.scancode - SDL_SCANCODE_A));
    if (k.sym == SDLK_LEFTBRACKET || k.sym == SDLK_BACKSLASH || k.sym == SDLK_RIGHTBRACKET)
      return keys::CtrlWith(static_cast<char32_t>(k.sym));
    return {};
  }
  if (alt) {
    if (k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z)
      return keys::AltWith(U'a' + static_cast<char32_t>(k.scancode - SDL_SCANCODE_A));
    if (k.scancode >= SDL_SCANCODE_1 && k.scancode <= SDL_SCANCODE_9)
      return keys::AltWith(U'1' + static_cast<char32_t>(k.scancode - SDL_SCANCODE_1));
    if (k.scancode == SDL_SCANCODE_0) return keys::AltWith(U'0');
    if (k.scancode == SDL_SCANCODE_MINUS) return keys::AltWith(U'-');
    if (k.scancode == SDL_SCANCODE_EQUALS) return keys::AltWith(U'=');
  }
  return {};
}

bool ShowErrorBox(const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Read Sprint", message.c_str(), nullptr) == 0;
}

SdlWindow::SdlWindow(GameClock& clock, SdlWindowOptions options) : EventKeyboard(clock) {
  // The lightest path: SDL's own software renderer drawing into the
  // window's shared-memory picture, no OpenGL context, no wait for the
  // display's refresh.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A text game sits idle at its menus: the desktop's screen saver and
  // compositor carry on as for any other window.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "Read Sprint");
  // Closing the window is a key for the game, not the end of the program.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (!options.allowTestDrivers && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    // Only the display the environment names: no probing of others, which
    // could end on a driver nobody sees, or print their own complaints.
    const auto named = [](const char* name) {
      const char* value = SDL_getenv(name);
      return value != nullptr && *value != '\0';
    };
    const char* driver = named("DISPLAY") ? "x11" : named("WAYLAND_DISPLAY") ? "wayland" : nullptr;
    if (driver == nullptr)
      throw std::runtime_error("cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  }
  InstallX11ErrorHandler();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  videoInitialised_ = true;
  const std::string driver = Driver();
  if (!options.allowTestDrivers && (driver == "offscreen" || driver == "dummy")) {
    ReleaseScreen();
    throw std::runtime_error("cannot open a window: no display (SDL video driver \"" + driver + "\")");
  }

  wholeScaleOnly_ = options.wholeScaleOnly;
  scale_ = options.scale;
  if (scale_ <= 0) {
    // The largest scale that leaves a tenth of the desktop free around it.
    SDL_Rect usable{0, 0, kWidth, kHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    scale_ = OpeningScale(usable.w, usable.h);
  }
  window_ = SDL_CreateWindow("Read Sprint", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale_,
                             kHeight * scale_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ != nullptr) {
    SDL_SetWindowMinimumSize(window_, kWidth, kHeight);
    SetIcon(window_);
    watch_ = std::make_unique<X11WindowWatch>(window_);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (texture_ != nullptr) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  if (texture_ == nullptr) {
    std::string reason = SDL_GetError();
    ReleaseScreen();
    throw std::runtime_error("cannot open a window: " + reason);
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr)
    partialCopy_ = std::string_view(info.name) == "software";
  SDL_StartTextInput();
  Layout();
}

SdlWindow::~SdlWindow() { ReleaseScreen(); }

std::string SdlWindow::Driver() const {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

// --- Screen ----------------------------------------------------------------

void SdlWindow::Layout() {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSizeInPixels(window_, &w, &h);
  outputWidth_ = w;
  outputHeight_ = h;
  fit_ = FitPicture(w, h, wholeScaleOnly_);
  if (fit_.Reduced()) {
    int largeWidth = 0, largeHeight = 0;
    if (large_ != nullptr) SDL_QueryTexture(large_, nullptr, nullptr, &largeWidth, &largeHeight);
    if (large_ != nullptr && largeWidth != kWidth * fit_.drawScale) {
      SDL_DestroyTexture(large_);
      large_ = nullptr;
    }
    if (large_ == nullptr) {
      large_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kWidth * fit_.drawScale, kHeight * fit_.drawScale);
      if (large_ != nullptr) SDL_SetTextureScaleMode(large_, SDL_ScaleModeLinear);
    }
    if (large_ == nullptr) fit_ = FitPicture(w, h, true);  // no render target: whole numbers
  }
  scale_ = fit_.drawScale;
  redrawAll_ = true;
}

void SdlWindow::Draw(const PixelRect& changed) {
  if (restored_ || lost_ || hidden_ || !presented_) return;
  if (!redrawAll_ && changed.Empty()) return;
  const std::vector<Pixel>& pixels = picture_.Picture();
  const PixelRect area = redrawAll_ ? PixelRect{0, 0, kWidth, kHeight} : changed;
  const SDL_Rect source{area.x, area.y, area.width, area.height};
  SDL_UpdateTexture(texture_, &source, &pixels[static_cast<std::size_t>(area.y) * kWidth + area.x],
                    kWidth * static_cast<int>(sizeof(Pixel)));
  if (fit_.Reduced()) {
    // Drawn at the whole scale above into a texture of its own, which
    // keeps the rest, then reduced into the window with linear filtering.
    const SDL_Rect large{area.x * scale_, area.y * scale_, area.width * scale_, area.height * scale_};
    SDL_SetRenderTarget(renderer_, large_);
    SDL_RenderCopy(renderer_, texture_, &source, &large);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{(outputWidth_ - fit_.width) / 2, (outputHeight_ - fit_.height) / 2, fit_.width,
                          fit_.height};
    SDL_RenderCopy(renderer_, large_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    redrawAll_ = false;
    return;
  }
  const int left = (outputWidth_ - kWidth * scale_) / 2;
  const int top = (outputHeight_ - kHeight * scale_) / 2;
  if (redrawAll_ || !partialCopy_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{left, top, kWidth * scale_, kHeight * scale_};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  } else {
    // The software renderer draws straight into the window's picture,
    // which keeps the rest: only the changed part is scaled again.
    const SDL_Rect target{left + area.x * scale_, top + area.y * scale_, area.width * scale_, area.height * scale_};
    SDL_RenderCopy(renderer_, texture_, &source, &target);
  }
  SDL_RenderPresent(renderer_);
  redrawAll_ = false;
}

void SdlWindow::Present(const TextScreen& screen) {
  if (restored_) return;
  blink_.Follow(screen, clock_.Base().Now());
  const PixelRect changed = picture_.Update(screen, blink_.On());
  presented_ = true;
  Draw(changed);
}

bool SdlWindow::Blinking() const { return presented_ && blink_.Visible() && !hidden_ && !restored_; }

void SdlWindow::Blink(Time now) {
  // The blink needs no better than a few milliseconds: a wake-up that comes
  // a little early counts, so no second, shorter sleep follows it. SDL's
  // timeout counts whole milliseconds on its own clock, so its wake-ups can
  // come up to a millisecond and a little more before ours.
  if (!Blinking() || !blink_.Advance(now, 2 * kNanosPerMilli)) return;
  Draw(picture_.SetCursorOn(blink_.On()));
}

std::vector<Pixel> SdlWindow::ReadBack(int& width, int& height) {
  width = outputWidth_;
  height = outputHeight_;
  std::vector<Pixel> pixels(static_cast<std::size_t>(width) * height);
  if (restored_ || lost_ || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(),
                                        width * static_cast<int>(sizeof(Pixel))) != 0)
    pixels.clear();
  return pixels;
}

void SdlWindow::ToggleFullScreen() {
  fullScreen_ = !fullScreen_;
  SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Rect bounds{};
  if (fullScreen_ && watch_ != nullptr &&
      SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0)
    watch_->Cover(bounds.x, bounds.y, bounds.w, bounds.h);
  SDL_ShowCursor(fullScreen_ ? SDL_DISABLE : SDL_ENABLE);
  Layout();
  Draw({});
}

void SdlWindow::Restore() { ReleaseScreen(); }

void SdlWindow::ReleaseScreen() {
  if (restored_) return;
  restored_ = true;
  if (videoInitialised_) SDL_StopTextInput();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (large_ != nullptr) SDL_DestroyTexture(large_);
  large_ = nullptr;
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (videoInitialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoInitialised_ = false;
  // Last: the window's destruction and the closing of SDL's connections may
  // still answer with an error about a lost window.
  watch_.reset();
}

// --- Events and keys -------------------------------------------------------

void SdlWindow::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden_) {
    clock_.Stop();
    return;
  }
  clock_.Start();
  Layout();
  Draw({});
}

void SdlWindow::KeyDown(const SDL_Event& event) {
  const SDL_Keysym& k = event.key.keysym;
  suppressText_ = true;
  if (hidden_) return;  // the child cannot see what the key would do
  const bool ctrl = (k.mod & KMOD_CTRL) != 0;
  const bool anyAlt = (k.mod & KMOD_ALT) != 0;
  if ((k.sym == SDLK_F11 && (k.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0) ||
      (anyAlt && !ctrl && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER))) {
    if (event.key.repeat == 0) ToggleFullScreen();
    return;
  }
  if (ctrl && (k.scancode == SDL_SCANCODE_PAUSE || k.sym == SDLK_PAUSE)) {
    // Ctrl+Break: code 3, and the sound stops.
    NoteBreak();
    Push(keys::kCtrlC);
    return;
  }
  const Key key = SdlKey(k);
  const bool gave = !key.Empty();
  if (gave) Push(key);
  // A character key on its own (or with Shift or AltGr) types through the
  // text that follows; with Ctrl or Alt it has given its string, if any.
  suppressText_ = gave || (k.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
}

void SdlWindow::TextInput(const char* utf8) {
  if (hidden_ || suppressText_) return;
  std::string_view text(utf8);
  while (!text.empty()) {
    const char32_t ch = NextUtf8(text);
    if (ch < 0x20 || ch == 0x7F) continue;
    if (ch < 0x7F) {
      Push(std::string(1, static_cast<char>(ch)));
    } else if (auto code = UnicodeToCp437(ch)) {
      Push(std::string(1, static_cast<char>(*code)));
    }
  }
}

void SdlWindow::CheckLost() {
  if (lost_ || watch_ == nullptr || !watch_->Lost()) return;
  lost_ = true;
  ++closes_;
  // The game's time runs again (the window was unmapped on its way), so
  // that the way out does not wait for a window that cannot come back.
  if (hidden_) {
    hidden_ = false;
    clock_.Start();
  }
  Push(keys::kCtrlC);
}

void SdlWindow::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_SYSWMEVENT:
      if (watch_ != nullptr) watch_->Note(event);
      CheckLost();
      break;
    case SDL_QUIT:
      // The window's close button (or the session asking the program to
      // end): Ctrl-C for the game, which leaves through its way out. A
      // hidden window comes back to show it.
      ++closes_;
      if (hidden_ && window_ != nullptr) {
        SDL_ShowWindow(window_);
        SDL_RestoreWindow(window_);
        SetHidden(false);
      }
      Push(keys::kCtrlC);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: {
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          Handle(quit);
          break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: SetHidden(true); break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: SetHidden(false); break;
        case SDL_WINDOWEVENT_EXPOSED:
          redrawAll_ = true;
          Draw({});
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          Layout();
          Draw({});
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN: KeyDown(event); break;
    case SDL_KEYUP: suppressText_ = false; break;
    case SDL_TEXTINPUT: TextInput(event.text.text); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redrawAll_ = true;
      Draw({});
      break;
    default: break;
  }
}

void SdlWindow::Pump() {
  if (restored_) return;
  if (lost_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) Handle(event);
  CheckLost();
}

void SdlWindow::BeforeUntimedWait() {
  // No key can come from a lost window: the wait ends as a close would.
  if (lost_) Push(keys::kCtrlC);
}

void SdlWindow::WaitForEvents(Time baseDeadline) {
  Clock& base = clock_.Base();
  if (restored_ || lost_) {
    WaitClosed(baseDeadline);
    return;
  }
  const bool hidden = clock_.Stopped();
  const std::size_t before = keys_.size();
  Pump();
  if (clock_.Stopped() != hidden || keys_.size() != before || restored_) return;
  const Time now = base.Now();
  Blink(now);
  if (baseDeadline != kForever && now >= baseDeadline) return;
  const bool blinkFirst = Blinking() && (baseDeadline == kForever || blink_.Next() < baseDeadline);
  SDL_Event event;
  int got = 0;
  if (blinkFirst) {
    // Up to the blink, in whole milliseconds rounded up.
    const Time left = blink_.Next() - now;
    got = SDL_WaitEventTimeout(&event, static_cast<int>((left + kNanosPerMilli - 1) / kNanosPerMilli));
  } else if (baseDeadline == kForever) {
    got = SDL_WaitEvent(&event);
    if (got == 0) {
      PauseAfterFailedWait();  // the event queue failed
      return;
    }
  } else {
    const Time left = baseDeadline - now;
    if (left < kNanosPerMilli) {
      // The rest of the wait, less than a millisecond, on the clock.
      base.WaitUntil(baseDeadline);
    } else {
      got = SDL_WaitEventTimeout(&event, static_cast<int>(left / kNanosPerMilli));
    }
  }
  if (got == 1) {
    Handle(event);
    Pump();
  }
  // A blink that fell due during the wait.
  Blink(base.Now());
}

#else  // without SDL2

bool ShowErrorBox(const std::string&) { return false; }
SdlWindow::SdlWindow(GameClock& clock, SdlWindowOptions) : EventKeyboard(clock) {
  throw std::runtime_error("cannot open a window: built without SDL2");
}
SdlWindow::~SdlWindow() = default;
void SdlWindow::Present(const TextScreen&) {}
void SdlWindow::Restore() {}
void SdlWindow::Pump() {}
void SdlWindow::BeforeUntimedWait() {}
void SdlWindow::WaitForEvents(Time) {}
std::vector<Pixel> SdlWindow::ReadBack(int& width, int& height) {
  width = height = 0;
  return {};
}
std::string SdlWindow::Driver() const { return ""; }

#endif

}  // namespace rs
