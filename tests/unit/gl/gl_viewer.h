// Tests of a View360 drawing through the real OpenGL layer into a window
// of its own: the context's device, viewport and aspect set as the renderer
// initialisation sets them, the pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/view360.h"
#include "render/render_gl_readback.h"

using Rgb = std::array<uint8_t, 3>;

class GlViewerTest : public ::testing::Test {
 protected:
  void SetUpViewer(uint32_t width, uint32_t height) {
    static const bool registered =
        plat::RegisterWindowClass(kClassName, &GlViewerTest::Procedure, 0);
    (void)registered;
    ASSERT_GE(rnd::D3DXInitialize(), 0) << "needs an X display (DISPLAY)";
    window = plat::CreatePopupWindow(kClassName, "gl test", {0, 0, 64, 64}, nullptr, false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(rnd::D3DXCreateContextEx(rnd::kDefault, 0, window, rnd::kDefault, 1, width, height,
                                       &context),
              rnd::kOk);
    view = std::make_unique<View360>();
    view->context = context;
    view->device = rnd::GetD3DDevice(context);
    view->directDraw = rnd::GetDD(context);
    rnd::Device* device = view->device;
    rnd::SetRenderState(device, rnd::kRsZEnable, 0);
    rnd::SetRenderState(device, rnd::kRsCullMode, rnd::kCullCW);
    rnd::SetRenderState(device, rnd::kRsLighting, 0);
    rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 0);
    rnd::SetTextureStageState(device, 0, rnd::kTssColorOp, rnd::kTopSelectArg1);
    rnd::SetTextureStageState(device, 0, rnd::kTssColorArg1, rnd::kTaTexture);
    ASSERT_EQ(rnd::GetViewport(device, &view->viewport), rnd::kOk);
    view->aspect = static_cast<double>(height) / width;
    for (int i = 0; i < 16; ++i) view->worldMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }

  // Textures the test made are the test's to release before this runs.
  void TearDown() override {
    if (view) {
      view->device = nullptr;  // borrowed from the context released below
      view->directDraw = nullptr;
      view->context = nullptr;
    }
    if (context) rnd::Release(context);
    if (window) plat::DestroyWindow(window);
    rnd::D3DXUninitialize();
  }

  Rgb Pixel(uint32_t x, uint32_t y) {
    Rgb rgb{};
    EXPECT_TRUE(rnd::ReadBackPixels(context, x, y, 1, 1, rgb.data()));
    return rgb;
  }

  plat::Window window = nullptr;
  rnd::Context* context = nullptr;
  std::unique_ptr<View360> view;

 private:
  static constexpr const char* kClassName = "VoritGlTest";
  static intptr_t Procedure(plat::Window w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return plat::DefWindowProc(w, message, wParam, lParam);
  }
};
