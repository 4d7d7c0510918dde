// Writes the pixel renderer's picture of the main menu as the program
// shows it at start-up (640x400 RGBA bytes), with the cursor drawn
// (FILE.on) and in the blink's dark phase (FILE.off), for the web page's
// test to compare the canvas with.
#include <cstdio>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "console/PixelScreen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_menu_picture FILE\n");
    return 2;
  }
  rs::test::VirtualGame v;
  v.RunProgram();  // up to the main menu, where it waits for a key
  for (bool on : {true, false}) {
    rs::PixelScreen picture;
    picture.Update(v.vc.Screen(), on);
    std::ofstream out(std::string(argv[1]) + (on ? ".on" : ".off"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture.Picture().data()),
              static_cast<std::streamsize>(picture.Picture().size() * sizeof(rs::Pixel)));
    if (!out) return 1;
  }
  return 0;
}
