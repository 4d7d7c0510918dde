/*
 * Makes one shared window object serve as presenter, key source and event waiter, and exports a
 * constant table of functions through which the program opens it.
 */
#include "window/WindowParts.h"

#include "window/SdlPlayer.h"
#include "window/SdlWindow.h"

namespace {

rs::OpenedWindow OpenWindow(rs::GameClock& clock) {
  auto window = std::make_shared<rs::SdlWindow>(clock);
  rs::OpenedWindow opened;
  opened.presenter = window.get();
  opened.keys = window.get();
  opened.waiter = window.get();
  opened.lost = [w = window.get()] { return w->Lost(); };
  // Moved last, since the pointers above are read from `window`; the void owner still runs
  // SdlWindow's destructor.
  opened.owner = std::move(window);
  return opened;
}

const rs::WindowParts kParts{&OpenWindow, &rs::OpenSdlPlayer, &rs::ShowErrorBox};

}  // namespace

extern "C" __attribute__((visibility("default"))) const rs::WindowParts* readsprint_window_parts() {
  return &kParts;
}
