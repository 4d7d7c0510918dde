#pragma once
// The window's loss under X11: another client (or the X server itself)
// destroying the game's window. Without this, the next request about the
// window would end the program through Xlib's default error handler.
//
// While a watch stands, errors about the watched window are swallowed and
// mark it lost, as does the DestroyNotify event SDL passes on as a system
// event (the watch switches SDL_SYSWMEVENT on). Errors about a window lost
// before are swallowed for the rest of the run; other errors go to the
// handler that was there before. One watch at a time.
union SDL_Event;
struct SDL_Window;

namespace rs {

// Puts the program's X error handler in place, once for the whole run.
// Called before SDL's video starts, so that SDL's own handler hands errors
// on to it, also after SDL has put back the handler it found.
void InstallX11ErrorHandler();

class X11WindowWatch {
 public:
  // Watches `window` when it is an X11 window; does nothing otherwise.
  explicit X11WindowWatch(SDL_Window* window);
  // Ends the watch (after SDL's video: errors about a lost window may come
  // until SDL has closed its connections, and later).
  ~X11WindowWatch();
  X11WindowWatch(const X11WindowWatch&) = delete;
  X11WindowWatch& operator=(const X11WindowWatch&) = delete;

  // Takes note of a system event: the window's DestroyNotify.
  void Note(const SDL_Event& event);
  bool Lost() const;
  // Full screen where no window manager sees to it (a kiosk's bare X
  // server): the window is put over the whole area (x, y, width, height)
  // itself when it is not there already.
  void Cover(int x, int y, int width, int height);

 private:
  bool active_ = false;
  void* display_ = nullptr;
};

}  // namespace rs
