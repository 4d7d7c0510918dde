/*
 * Works out how large the 640x400 picture is shown, from the area's size alone; the scale
 * functions keep no state, and the caller passes in the whole-scale choice.
 */
#include "window/PictureScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace rs {

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 400;
}  // namespace

PictureFit FitPicture(int width, int height, bool wholeOnly) {
  PictureFit fit;
  const int whole = std::max(1, std::min(width / kWidth, height / kHeight));
  // The exact fit, as the ratio of whole pixels: the width decides when
  // the area is wider than 16:10, the height otherwise.
  const bool byWidth = static_cast<long long>(width) * kHeight <= static_cast<long long>(height) * kWidth;
  const float exact = byWidth ? static_cast<float>(width) / kWidth : static_cast<float>(height) / kHeight;
  // Also taken when the area is smaller than the picture, where `exact` is below 1 but `whole` is
  // held at 1.
  if (wholeOnly || exact <= static_cast<float>(whole)) {
    fit.scale = static_cast<float>(whole);
    fit.width = kWidth * whole;
    fit.height = kHeight * whole;
    fit.drawScale = whole;
    return fit;
  }
  // For example, 1000x700 gives scale 1.5625: 1000x625, drawn at 2 and reduced.
  fit.scale = exact;
  if (byWidth) {
    fit.width = width;
    fit.height = static_cast<int>(std::lround(static_cast<float>(width) * kHeight / kWidth));
  } else {
    fit.height = height;
    fit.width = static_cast<int>(std::lround(static_cast<float>(height) * kWidth / kHeight));
  }
  fit.drawScale = whole + 1;
  return fit;
}

int OpeningScale(int width, int height) {
  // On 1920x1080, 1728 / 640 and 972 / 400 both round down to 2.
  return std::max(1, std::min(width * 9 / 10 / kWidth, height * 9 / 10 / kHeight));
}

bool WholeScaleAsked() {
  const char* value = std::getenv("READSPRINT_WHOLE_SCALE");
  // The null test comes first because a string_view cannot be made from null.
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

}  // namespace rs
