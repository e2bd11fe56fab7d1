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
      ASSERT_EQ(view->LoadBitmapResource(slot == 2 ? kKeyboardPictureMask : kKeyboardPicture,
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

TEST_F(OverlayGl, HelpPageIsCentredOverThePicture) {
  // 512 x 380 of the 512 x 512 picture, unscaled in 800 x 600: at (144, 110).
  DrawOver(0x00336699, 0);
  const Rgb panel = Pixel(400, 150);  // inside the help panel
  EXPECT_GT(panel[0], 200);
  EXPECT_GT(panel[2], 200);
  EXPECT_EQ(Pixel(100, 300), (Rgb{0x33, 0x66, 0x99}));  // left of the picture
  EXPECT_EQ(Pixel(400, 100), (Rgb{0x33, 0x66, 0x99}));  // above it
  EXPECT_EQ(Pixel(150, 115), (Rgb{0x33, 0x66, 0x99}));  // its black, masked-out margin
}

TEST_F(OverlayGl, ExitPictureIsTheLowerPart) {
  // 512 x 132 rows from 380 on, at (144, 234).
  DrawOver(0x00336699, 1);
  EXPECT_GT(Pixel(400, 262)[0], 200);                   // the exit panel
  EXPECT_EQ(Pixel(400, 200), (Rgb{0x33, 0x66, 0x99}));  // the help page is not drawn
  EXPECT_EQ(Pixel(400, 380), (Rgb{0x33, 0x66, 0x99}));
}

}  // namespace
