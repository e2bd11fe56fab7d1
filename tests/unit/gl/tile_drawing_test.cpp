// The panorama drawn through the real OpenGL layer: a cube of six solid
// colours seen from its centre, and the veil's blending, read back as pixels.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "app/view360.h"
#include "imaging/tile_geometry.h"
#include "platform/platform.h"
#include "render/render.h"
#include "render/render_gl_readback.h"
#include "unit/gl/gl_viewer.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
// Faces by the turn that brings the front (-z) there: azimuth, elevation.
struct Face {
  float azimuth, elevation;
  Rgb colour;
};
constexpr Face kFaces[6] = {
    {0, 0, {255, 0, 0}},     // front
    {90, 0, {0, 255, 0}},    // right
    {180, 0, {0, 0, 255}},   // back
    {-90, 0, {255, 255, 0}}, // left
    {0, 90, {255, 0, 255}},  // up
    {0, -90, {0, 255, 255}}, // down
};

class TileDrawingGl : public GlViewerTest {
 protected:
  void SetUp() override { SetUpViewer(kWidth, kHeight); }

  void TearDown() override {
    if (view) {
      for (int i = 0; i < view->tileCount; ++i) rnd::Release(view->tileTextures[i]);
      view->tileCount = 0;
    }
    GlViewerTest::TearDown();
  }

  rnd::Texture* SolidTexture(const Rgb& c) {
    uint32_t width = 4, height = 4, format = rnd::kFormatR8G8B8, levels = 0;
    rnd::Texture* texture = nullptr;
    EXPECT_EQ(rnd::D3DXCreateTexture(view->device, rnd::kTextureNoMipmap, &width, &height,
                                     &format, &levels, &texture),
              rnd::kOk);
    std::vector<uint8_t> pixels(4 * 12);
    for (size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = c[2];
      pixels[i + 1] = c[1];
      pixels[i + 2] = c[0];
    }
    EXPECT_EQ(rnd::D3DXLoadTextureFromMemory(view->device, texture, 0, pixels.data(), 1, 4, 4,
                                             rnd::kFilterPoint),
              rnd::kOk);
    return texture;
  }

  // Six squares of edge 2 around the centre, corners top-left, bottom-left,
  // top-right, bottom-right as seen from inside.
  void BuildCube() {
    const Corner front[4] = {{-1, 1, -1, 0, 0}, {-1, -1, -1, 0, 1}, {1, 1, -1, 1, 0},
                             {1, -1, -1, 1, 1}};
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < 4; ++k) view->tileCorners[i][k] = front[k];
      RotateCorners(front, view->tileCorners[i], 4, kFaces[i].azimuth, kFaces[i].elevation);
      view->tileTextures[i] = SolidTexture(kFaces[i].colour);
    }
    view->tileCount = 6;
  }

  void Draw(double yaw, double pitch) {
    rnd::SetClearColor(context, 0x00E5E5E5);
    rnd::Clear(context, rnd::kClearTarget);
    view->yaw = yaw;
    view->pitch = pitch;
    rnd::BeginScene(view->device);
    view->SetupCamera();
    view->DrawTiles();
    rnd::EndScene(view->device);
  }

};

TEST_F(TileDrawingGl, CentreShowsTheFaceTheViewTurnsTo) {
  BuildCube();
  struct Case { double yaw, pitch; int face; };
  const Case cases[] = {{0, 0, 0}, {90, 0, 1}, {180, 0, 2}, {-180, 0, 2},
                        {-90, 0, 3}, {0, 90, 4}, {0, -90, 5}, {60, 30, 1}};
  for (const Case& c : cases) {
    Draw(c.yaw, c.pitch);
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), kFaces[c.face].colour)
        << "yaw " << c.yaw << " pitch " << c.pitch;
  }
}

TEST_F(TileDrawingGl, TilesCoverEveryDirection) {
  BuildCube();
  const double views[][2] = {{0, 0}, {45, 35}, {-135, -50}, {10, 89}, {170, -89}};
  std::vector<uint8_t> all(size_t{kWidth} * kHeight * 3);
  for (const auto& v : views) {
    Draw(v[0], v[1]);
    ASSERT_TRUE(rnd::ReadBackPixels(context, 0, 0, kWidth, kHeight, all.data()));
    int grey = 0;
    for (size_t i = 0; i < all.size(); i += 3) grey += all[i] == 229 && all[i + 1] == 229;
    EXPECT_EQ(grey, 0) << "yaw " << v[0] << " pitch " << v[1];
  }
}

TEST_F(TileDrawingGl, LeftOfTheFrontLiesTheLeftFace) {
  // Looking at the front-right edge, the front is on the left of the picture.
  BuildCube();
  Draw(45, 0);
  EXPECT_EQ(Pixel(10, kHeight / 2), kFaces[0].colour);
  EXPECT_EQ(Pixel(kWidth - 10, kHeight / 2), kFaces[1].colour);
  Draw(0, 45);  // looking at the front-top edge: the top is above
  EXPECT_EQ(Pixel(kWidth / 2, 10), kFaces[4].colour);
  EXPECT_EQ(Pixel(kWidth / 2, kHeight - 10), kFaces[0].colour);
}

TEST_F(TileDrawingGl, VeilWashesAndFlashAdds) {
  struct Case { uint32_t clear; float level; bool additive; int expected; };
  const Case cases[] = {
      {0x000000, 0.5f, false, 127}, {0xFFFFFF, 0.5f, false, 255},
      {0x404040, 0.0f, false, 0x40}, {0x404040, 0.0f, true, 0x40},
      {0x000000, 1.0f, true, 255},  {0x404040, 0.5f, true, 0x40 + 127},
  };
  for (const Case& c : cases) {
    rnd::SetClearColor(context, c.clear);
    rnd::Clear(context, rnd::kClearTarget);
    rnd::BeginScene(view->device);
    view->DrawVeil(c.level, c.additive);
    rnd::EndScene(view->device);
    const uint32_t points[][2] = {{0, 0}, {kWidth - 1, 0}, {kWidth / 2, kHeight / 2}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}};
    for (const auto& p : points) {
      const Rgb rgb = Pixel(p[0], p[1]);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(rgb[ch], c.expected, 1) << "level " << c.level << " additive " << c.additive;
    }
  }
}

}  // namespace
