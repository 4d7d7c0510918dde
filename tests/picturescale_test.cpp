// The picture's size in the window: the whole scale a window opens at on a
// desktop, and the fit that fills a screen or a large window (drawn at the
// next whole scale up and reduced), or whole numbers only when asked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "window/PictureScale.h"

namespace rs {
namespace {

TEST(PictureScale, CommonScreensWindowedAndFullScreen) {
  struct Case {
    int width, height;
    int opening;                   // the window's whole scale on that desktop
    float fill;                    // full screen
    int fillWidth, fillHeight, drawScale;
    int wholeFill;                 // full screen, whole numbers only
  };
  const Case cases[] = {
      {1024, 768, 1, 1.6f, 1024, 640, 2, 1},
      {1280, 1024, 1, 2.0f, 1280, 800, 2, 2},
      {1366, 768, 1, 1.92f, 1229, 768, 2, 1},
      {1920, 1080, 2, 2.7f, 1728, 1080, 3, 2},
      {3840, 2160, 4, 5.4f, 3456, 2160, 6, 5},
      {640, 400, 1, 1.0f, 640, 400, 1, 1},
      {500, 300, 1, 1.0f, 640, 400, 1, 1},  // too small: scale 1, cut off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(OpeningScale(c.width, c.height), c.opening);
    const PictureFit fit = FitPicture(c.width, c.height, false);
    EXPECT_FLOAT_EQ(fit.scale, c.fill);
    EXPECT_EQ(fit.width, c.fillWidth);
    EXPECT_EQ(fit.height, c.fillHeight);
    EXPECT_EQ(fit.drawScale, c.drawScale);
    EXPECT_LE(fit.width, std::max(c.width, 640));
    EXPECT_LE(fit.height, std::max(c.height, 400));
    const PictureFit whole = FitPicture(c.width, c.height, true);
    EXPECT_EQ(whole.scale, static_cast<float>(c.wholeFill));
    EXPECT_EQ(whole.width, 640 * c.wholeFill);
    EXPECT_EQ(whole.height, 400 * c.wholeFill);
    EXPECT_FALSE(whole.Reduced());
    // A window of the opening size shows the picture at that whole scale.
    const PictureFit opened = FitPicture(640 * c.opening, 400 * c.opening, false);
    EXPECT_EQ(opened.width, 640 * c.opening);
    EXPECT_FALSE(opened.Reduced());
  }
}

TEST(PictureScale, TheSettingForWholeNumbers) {
  const char* values[][2] = {{nullptr, "0"}, {"", "0"}, {"0", "0"}, {"1", "1"}, {"yes", "1"}};
  for (const auto& v : values) {
    if (v[0] == nullptr)
      unsetenv("READSPRINT_WHOLE_SCALE");
    else
      setenv("READSPRINT_WHOLE_SCALE", v[0], 1);
    EXPECT_EQ(WholeScaleAsked(), v[1][0] == '1') << (v[0] ? v[0] : "(unset)");
  }
  unsetenv("READSPRINT_WHOLE_SCALE");
}

}  // namespace
}  // namespace rs
