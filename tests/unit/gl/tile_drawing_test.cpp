// The panorama drawn through the real OpenGL layer: a cube of six solid
// colours seen from its centre, the veil's blending, and a fixed view of
// detailed faces against the exact picture, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// --- the picture itself ------------------------------------------------------

// An 8-bit value that a 16-bit texel keeps exactly: bits of the channel
// widened again as the device widens them.
uint8_t Exact(double value, int bits) {
  const int top = (1 << bits) - 1;
  const int kept = std::clamp(int(std::lround(value / 255 * top)), 0, top);
  return uint8_t((kept << (8 - bits)) | (kept >> (2 * bits - 8)));
}

constexpr int kEdge = 128;  // texels of every face

// Waves of 14 to 23 texels, different on every face and channel: any
// change of the filter, a texel or a pixel off by half, shows as an error
// of tens of levels.
std::vector<uint8_t> WaveFace(int face) {
  std::vector<uint8_t> bgr(size_t{kEdge} * kEdge * 3);
  for (int y = 0; y < kEdge; ++y)
    for (int x = 0; x < kEdge; ++x) {
      const double s = 2 * M_PI * x / (14 + face), t = 2 * M_PI * y / (17 + face);
      uint8_t* p = &bgr[(size_t(y) * kEdge + x) * 3];
      p[0] = Exact(128 + 90 * std::sin(s + face) * std::cos(0.7 * t), 5);
      p[1] = Exact(128 + 90 * std::cos(0.8 * s - t), 6);
      p[2] = Exact(128 + 90 * std::sin(t + 2 * face), 5);
    }
  return bgr;
}

struct Vec3 {
  double x, y, z;
};
Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Bilinear at texture coordinates (u, v), wrapping as the device does.
double Bilinear(const std::vector<uint8_t>& bgr, double u, double v, int channel) {
  const double x = u * kEdge - 0.5, y = v * kEdge - 0.5;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int i, int j) {
    i = ((i % kEdge) + kEdge) % kEdge;
    j = ((j % kEdge) + kEdge) % kEdge;
    return double(bgr[(size_t(j) * kEdge + i) * 3 + size_t(channel)]);
  };
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// A frame of a fixed view, as the viewer draws it with its own sampler
// states, against the same view worked out exactly (each pixel's ray
// through the tile it meets, perspective-correct, sampled bilinearly):
// the picture stays what it is at 40 dB or more, whatever is changed to
// draw it faster. Pixels within two texels of a tile's edge, where either
// tile may take them, are left out.
TEST_F(TileDrawingGl, AFixedViewMatchesTheExactPictureAtFortyDecibels) {
  std::vector<std::vector<uint8_t>> faces;
  const Corner front[4] = {{-1, 1, -1, 0, 0}, {-1, -1, -1, 0, 1}, {1, 1, -1, 1, 0},
                           {1, -1, -1, 1, 1}};
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 4; ++k) view->tileCorners[i][k] = front[k];
    RotateCorners(front, view->tileCorners[i], 4, kFaces[i].azimuth, kFaces[i].elevation);
    faces.push_back(WaveFace(i));
    uint32_t width = kEdge, height = kEdge, format = rnd::kFormatR5G6B5, levels = 0;
    ASSERT_EQ(rnd::D3DXCreateTexture(view->device, rnd::kTextureNoMipmap, &width, &height, &format,
                                     &levels, &view->tileTextures[i]),
              rnd::kOk);
    ASSERT_EQ(rnd::D3DXLoadTextureFromMemory(view->device, view->tileTextures[i], 0,
                                             faces.back().data(), rnd::kFormatR8G8B8, kEdge,
                                             kEdge, rnd::kFilterPoint),
              rnd::kOk);
  }
  view->tileCount = 6;
  ASSERT_EQ(view->ApplyTextureStates(), rnd::kOk);
  view->fov = 90;
  const double yaw = 30, pitch = 20;
  Draw(yaw, pitch);
  std::vector<uint8_t> frame(size_t{kWidth} * kHeight * 3);
  ASSERT_TRUE(rnd::ReadBackPixels(context, 0, 0, kWidth, kHeight, frame.data()));

  // The corners in camera space, turned as the drawing turns them.
  const float a = float(yaw) * 0.01745329238474369f, b = float(pitch) * 0.01745329238474369f;
  const float cy = std::cos(a), sy = std::sin(a), cp = std::cos(b), sp = std::sin(b);
  Vec3 corners[6][4];
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 4; ++k) {
      const Corner& c = view->tileCorners[i][k];
      const float x1 = c.x * cy + c.z * sy, z1 = c.z * cy - c.x * sy;
      corners[i][k] = {x1, c.y * cp + z1 * sp, z1 * cp - c.y * sp};
    }
  const float* m = view->projectionMatrix;
  constexpr double kTieBreak = 1.0 / 64;  // the layer's settling of edge ties, in pixels
  double squares = 0;
  int compared = 0;
  for (uint32_t py = 0; py < kHeight; ++py)
    for (uint32_t px = 0; px < kWidth; ++px) {
      // Device pixel centres lie on whole screen coordinates.
      const double nx = 2 * (px + kTieBreak) / kWidth - 1, ny = 1 - 2 * (py + kTieBreak) / kHeight;
      const Vec3 ray = {nx / m[0], ny / m[5], -1};
      for (int i = 0; i < 6; ++i) {
        // ray * t = c0 + s (c2 - c0) + r (c1 - c0), solved by Cramer's rule.
        const Vec3 c0 = corners[i][0], across = Minus(corners[i][2], c0), down = Minus(corners[i][1], c0);
        const double det = Dot(ray, Cross(across, down));
        if (det == 0) continue;
        const double t = Dot(c0, Cross(across, down)) / det;
        if (t <= 0) continue;
        const Vec3 hit = {ray.x * t - c0.x, ray.y * t - c0.y, ray.z * t - c0.z};
        const double s = Dot(Cross(hit, down), Cross(across, down)) / Dot(Cross(across, down), Cross(across, down));
        const double r = Dot(Cross(across, hit), Cross(across, down)) / Dot(Cross(across, down), Cross(across, down));
        const double margin = 2.0 / kEdge;
        if (s < 0 || s > 1 || r < 0 || r > 1) continue;
        if (s < margin || s > 1 - margin || r < margin || r > 1 - margin) break;
        for (int channel = 0; channel < 3; ++channel) {
          const double expected = Bilinear(faces[size_t(i)], s, r, channel);
          const double d = frame[(size_t(py) * kWidth + px) * 3 + size_t(2 - channel)] - expected;
          squares += d * d;
        }
        ++compared;
        break;
      }
    }
  ASSERT_GT(compared, int(kWidth * kHeight) * 3 / 4);
  const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * compared)));
  EXPECT_GE(psnr, 40) << compared << " pixels compared";
}
