/*
 * Turns X errors and DestroyNotify events about one watched window into a flag that Lost()
 * reports, so these errors do not reach the earlier handler. The state is kept in file-level
 * variables because Xlib's error callback carries no user pointer. InstallX11ErrorHandler must run
 * before a watch is constructed, or the watch stays inactive. Built without SDL or X11, the same
 * functions do nothing and Lost() is false.
 */
#include "window/X11Watch.h"

#if RS_HAVE_SDL && RS_HAVE_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>
#endif

namespace rs {

#if RS_HAVE_SDL && RS_HAVE_X11

namespace {

::Window watchedWindow = 0;
bool lost = false;
// Windows lost before: SDL's connections may still answer about them.
std::vector<::Window>* lostWindows = nullptr;
XErrorHandler previousHandler = nullptr;

// Any connection of the program counts: SDL makes requests about the window
// on a second one of its own (the wake-up of a waiting event loop), and
// reads their answers as late as when it closes it.
int OnXError(Display* display, XErrorEvent* error) {
  // For these two codes resourceid holds the offending id; a window is also a drawable, so either
  // code can name it.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    if (watchedWindow != 0 && error->resourceid == watchedWindow) {
      lost = true;
      return 0;
    }
    if (lostWindows != nullptr &&
        std::find(lostWindows->begin(), lostWindows->end(), error->resourceid) != lostWindows->end())
      return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void InstallX11ErrorHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  lostWindows = new std::vector<::Window>();  // for the whole run
  previousHandler = XSetErrorHandler(OnXError);
}

X11WindowWatch::X11WindowWatch(SDL_Window* window) {
  // A watch refused here stays inactive, so its destructor leaves the state of a watch already
  // standing untouched.
  if (window == nullptr || watchedWindow != 0 || lostWindows == nullptr) return;
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the struct, so it must be set first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  watchedWindow = info.info.x11.window;
  display_ = info.info.x11.display;
  lost = false;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  active_ = true;
}

X11WindowWatch::~X11WindowWatch() {
  if (!active_) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  // Stores the id before it is cleared below, so that late errors about it still match in
  // OnXError.
  if (lost) lostWindows->push_back(watchedWindow);
  watchedWindow = 0;
  lost = false;
}

void X11WindowWatch::Note(const SDL_Event& event) {
  if (!active_ || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == watchedWindow) lost = true;
}

bool X11WindowWatch::Lost() const { return active_ && lost; }

void X11WindowWatch::Cover(int x, int y, int width, int height) {
  if (!active_ || lost) return;
  Display* display = static_cast<Display*>(display_);
  XSync(display, False);
  XWindowAttributes a{};
  // Returns zero when the window is gone; the error has then passed through OnXError, which marks
  // the loss.
  if (!XGetWindowAttributes(display, watchedWindow, &a)) return;
  if (a.width == width && a.height == height) return;
  XMoveResizeWindow(display, watchedWindow, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XRaiseWindow(display, watchedWindow);
  XSync(display, False);
}

#else  // not X11

void InstallX11ErrorHandler() {}
X11WindowWatch::X11WindowWatch(SDL_Window*) {}
X11WindowWatch::~X11WindowWatch() = default;
void X11WindowWatch::Note(const SDL_Event&) {}
bool X11WindowWatch::Lost() const { return false; }
void X11WindowWatch::Cover(int, int, int, int) {}

#endif

}  // namespace rs
