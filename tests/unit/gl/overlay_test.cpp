// The keyboard picture through the real OpenGL layer: the help page and the
// exit picture land centred, through their masks, over what is drawn.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/view360.h"
#include "content/interface_images.h"
#include "render/render_gl_readback.h"

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;
constexpr const char* kClassName = "VoritOverlayTest";
using Rgb = std::array<uint8_t, 3>;

intptr_t TestWindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return plat::DefWindowProc(window, message, wParam, lParam);
}

class OverlayGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::RegisterWindowClass(kClassName, TestWindowProc, 0); }

  void SetUp() override {
    ASSERT_GE(rnd::D3DXInitialize(), 0) << "needs an X display (DISPLAY)";
    window = plat::CreatePopupWindow(kClassName, "overlay test", {0, 0, 64, 64}, nullptr, false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(rnd::D3DXCreateContextEx(rnd::kDefault, 0, window, rnd::kDefault, 1, kWidth,
                                       kHeight, &context),
              rnd::kOk);
    view = std::make_unique<View360>();
    view->context = context;
    view->device = rnd::GetD3DDevice(context);
    view->directDraw = rnd::GetDD(context);
    view->textureFormat = 1;  // exact colours to compare
    rnd::SetRenderState(view->device, rnd::kRsCullMode, rnd::kCullCW);
    rnd::SetTextureStageState(view->device, 0, rnd::kTssColorOp, rnd::kTopSelectArg1);
    rnd::SetTextureStageState(view->device, 0, rnd::kTssColorArg1, rnd::kTaTexture);
    ASSERT_EQ(rnd::GetViewport(view->device, &view->viewport), rnd::kOk);
    view->aspect = static_cast<double>(kHeight) / kWidth;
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
    view->device = nullptr;
    view->directDraw = nullptr;
    view->context = nullptr;
    rnd::Release(context);
    plat::DestroyWindow(window);
    rnd::D3DXUninitialize();
  }

  Rgb Pixel(uint32_t x, uint32_t y) {
    Rgb rgb;
    EXPECT_TRUE(rnd::ReadBackPixels(context, x, y, 1, 1, rgb.data()));
    return rgb;
  }

  void DrawOver(uint32_t clear, int part) {
    rnd::SetClearColor(context, clear);
    rnd::Clear(context, rnd::kClearTarget);
    rnd::BeginScene(view->device);
    view->DrawKeyboardPicture(part);
    rnd::EndScene(view->device);
  }

  plat::Window window = nullptr;
  rnd::Context* context = nullptr;
  std::unique_ptr<View360> view;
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
