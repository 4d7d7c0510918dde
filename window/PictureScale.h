#pragma once
// How large the window shows the 640x400 picture of the text screen.
//
// The picture fills the window (or the screen) as far as it fits, at any
// scale of 1 or more, and stays sharp: it is drawn at the next whole-number
// scale up and reduced from there with linear filtering, so each pixel of
// the font keeps hard edges and only the edge pixels blend. With whole
// numbers only (READSPRINT_WHOLE_SCALE=1, for those who want every pixel of
// the font the same size) the picture takes the largest whole scale that
// fits.
namespace rs {

struct PictureFit {
  float scale = 1.0f;  // the picture's size over 640x400
  int width = 640;     // its size in the window, in pixels
  int height = 400;
  int drawScale = 1;   // the whole scale it is drawn at before any reduction
  // Drawn larger and reduced to its size (not a whole scale).
  bool Reduced() const { return width != 640 * drawScale; }
};

// The picture's fit in an area of `width` x `height` pixels (never below
// scale 1: a smaller area shows its top left part).
PictureFit FitPicture(int width, int height, bool wholeOnly);

// The whole scale a window opens at on a desktop whose usable area is
// `width` x `height`: the largest that leaves a tenth of it free.
int OpeningScale(int width, int height);

// True when the environment asks for whole-number scales only
// (READSPRINT_WHOLE_SCALE set to anything but "" or "0").
bool WholeScaleAsked();

}  // namespace rs
