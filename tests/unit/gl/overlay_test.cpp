// The keyboard picture through the real OpenGL layer: the help page and the
// exit picture land centred, through their masks, over what is drawn.
#include <gtest/gtest.h>

#include "content/interface_images.h"
#include "unit/gl/gl_viewer.h"

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;
class OverlayGl : public GlViewerTest {
 protected:
  void SetUp() override {
    SetUpViewer(kWidth, kHeight);
    view->textureFormat = 1;  // exact colours to compare
    for (int slot = 2; slot < 4; ++slot) {
      uint32_t w = 0, h = 0;
      ASSERT_EQ(view->LoadBitmapResource(slot == 2 ? kKeyboardPictureMask : kKeyboardPicture, 1,
                                         &view->uiTextures[slot], &w, &h),
                0);
      view->uiWidth[slot] = static_cast<int32_t>(w);
      view->uiHeight[slot] = static_cast<int32_t>(h);
    }
  }

  void TearDown() override {
    for (rnd::Texture*& t : view->uiTextures)
      if (t) rnd::Release(t), t = nullptr;
    GlViewerTest::TearDown();
  }

  void DrawOver(uint32_t clear, int part) {
    rnd::SetClearColor(context, clear);
    rnd::Clear(context, rnd::kClearTarget);
    rnd::BeginScene(view->device);
    view->DrawKeyboardPicture(part);
    rnd::EndScene(view->device);
  }

};

constexpr Rgb kClear = {0x33, 0x66, 0x99};

// The built-in 1024 x 1024 picture in 800 x 600: the help page is scaled
// to 800 x 593.75 at (0, 3.125), the exit picture to 800 x 206.25 below
// the middle; their panels are dark with white text, the rest see-through.
TEST_F(OverlayGl, HelpPageIsScaledToFitOverThePicture) {
  DrawOver(0x00336699, 0);
  const Rgb panel = Pixel(400, 100);
  EXPECT_LT(panel[2], 80);
  int whiteText = 0;
  for (uint32_t x = 60; x < 740; ++x) whiteText += Pixel(x, 113)[0] > 200;  // the title's row
  EXPECT_GT(whiteText, 20);
  EXPECT_EQ(Pixel(10, 300), kClear);   // left of the panel
  EXPECT_EQ(Pixel(400, 40), kClear);   // above it
  EXPECT_EQ(Pixel(400, 590), kClear);  // under it
}

TEST_F(OverlayGl, ExitPictureIsTheLowerPart) {
  DrawOver(0x00336699, 1);
  EXPECT_LT(Pixel(400, 240)[2], 80);     // the exit panel
  EXPECT_EQ(Pixel(400, 150), kClear);    // the help page is not drawn
  EXPECT_EQ(Pixel(100, 300), kClear);    // beside the panel
  EXPECT_EQ(Pixel(400, 420), kClear);
}

}  // namespace
