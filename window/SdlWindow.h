#pragma once
// The game's text screen and keyboard in a window of its own, through
// SDL2's video subsystem.
//
// The 640x400 picture of the text screen (PixelScreen) stands centred on
// black at the largest whole-number scale the window allows; the window
// opens at the largest scale that fits comfortably on the desktop. F11 and
// Alt+Enter switch full screen on and off. Keys become the game's key
// strings (characters through the code page 437 table, keys without a
// character as code 0 and their PC scan code); closing the window types
// Ctrl-C, so the game leaves through its way out. While the window is
// minimised or hidden the game's clock stands still and keys are dropped.
// The cursor blinks with one wake-up per change and nothing else runs
// while the game waits.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/CursorBlink.h"
#include "console/GameClock.h"
#include "console/Keys.h"
#include "console/PixelScreen.h"
#include "console/Platform.h"
#include "console/TextScreen.h"
#include "window/PictureScale.h"

struct SDL_Keysym;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace rs {

class X11WindowWatch;

// The window's keyboard table: the key an SDL key press gives by itself;
// no key when its character (if any) comes as SDL's text input, or when
// the key gives nothing. (Built with SDL2 only.)
Key SdlKey(const SDL_Keysym& keysym);

// SDL's own message box with `message` (an error that stopped the program
// before any window of the game could open); true when it was shown and
// closed by the player.
bool ShowErrorBox(const std::string& message);

struct SdlWindowOptions {
  // Accept SDL's offscreen and dummy video drivers (tests and benchmarks);
  // the program refuses them, as nobody could see the window.
  bool allowTestDrivers = false;
  // Whole-number scale to open at; 0: from the desktop's size.
  int scale = 0;
  // Whole-number scales only, also when the window or the screen is larger.
  bool wholeScaleOnly = WholeScaleAsked();
};

class SdlWindow : public ScreenPresenter, public EventKeyboard {
 public:
  // Half a blink of the cursor: the common desktop caret's 530 ms. (A PC's
  // text display changes it every 16 frames, 228 ms; each change wakes the
  // program, and at that pace a waiting game would use more of the
  // processor than it may.)
  static constexpr Time kBlinkHalf = CursorBlink::kHalf;

  // Opens the window. Throws std::runtime_error with a one-line reason when
  // no window can be opened.
  SdlWindow(GameClock& clock, SdlWindowOptions options = {});
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void Present(const TextScreen& screen) override;
  // Closes the window.
  void Restore() override;

  void WaitForEvents(Time baseDeadline) override;

  // The picture the window shows, at scale 1.
  const PixelScreen& Picture() const { return picture_; }
  // The window's pixels as drawn (R, G, B, A bytes), read back from the
  // renderer; width and height set to its size in pixels.
  std::vector<Pixel> ReadBack(int& width, int& height);
  // The whole scale the picture is drawn at (before any reduction), and
  // the picture's size over 640x400 in the window.
  int Scale() const { return scale_; }
  float PictureScale() const { return fit_.scale; }
  bool FullScreen() const { return fullScreen_; }
  bool CursorOn() const { return blink_.On(); }
  // The video driver SDL chose ("x11", "wayland", ...).
  std::string Driver() const;
  // Times the window was closed so far.
  int Closes() const { return closes_; }
  // The window was destroyed from outside the program (by another X
  // client): a close for the game, after which every wait for a key ends in
  // Ctrl-C, as no key can come any more.
  bool Lost() const { return lost_; }
  // The SDL window itself (tests resize it).
  SDL_Window* NativeWindow() const { return window_; }

 private:
  // Gives the screen back; safe to call again. Not virtual: the
  // constructor and destructor call it.
  void ReleaseScreen();
  void Pump() override;
  void BeforeUntimedWait() override;
  bool Closed() const override { return restored_; }
  void Handle(const SDL_Event& event);
  void KeyDown(const SDL_Event& event);
  void TextInput(const char* utf8);
  void SetHidden(bool hidden);
  void ToggleFullScreen();
  void Layout();
  void Draw(const PixelRect& changed);
  void Blink(Time now);
  bool Blinking() const;
  // Looks whether the window has been lost; the first time, a close.
  void CheckLost();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // The picture drawn at the next whole scale up, when it is reduced.
  SDL_Texture* large_ = nullptr;
  bool wholeScaleOnly_ = false;
  PictureFit fit_;
  bool videoInitialised_ = false;
  bool restored_ = false;

  PixelScreen picture_;
  bool presented_ = false;
  int scale_ = 1;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  bool fullScreen_ = false;
  bool hidden_ = false;
  bool redrawAll_ = true;
  bool partialCopy_ = false;  // the renderer keeps what it drew before

  // The cursor's blink, on the platform clock.
  CursorBlink blink_;

  bool suppressText_ = false;  // the key just pressed has given its string
  int closes_ = 0;
  std::unique_ptr<X11WindowWatch> watch_;
  bool lost_ = false;
};

}  // namespace rs
