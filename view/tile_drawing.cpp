// Drawing the panorama: the tiles rotated into camera space on the CPU and
// the screen-covering veil or flash.
#include <cmath>

#include "app/view360.h"

namespace {

constexpr float kDegreesToRadians = 0.01745329238474369f;  // pi / 180 in single precision
constexpr int kMaxTiles = 50;

}  // namespace

void View360::DrawTiles() {
  const float a = static_cast<float>(yaw) * kDegreesToRadians;
  const float b = static_cast<float>(pitch) * kDegreesToRadians;
  const float cy = std::cos(a), sy = std::sin(a);
  const float cp = std::cos(b), sp = std::sin(b);
  const int count = tileCount < kMaxTiles ? tileCount : kMaxTiles;
  for (int i = 0; i < count; ++i) {
    Corner corners[4];
    bool inFront = false;
    for (int k = 0; k < 4; ++k) {
      const Corner& c = tileCorners[i][k];
      const float x1 = c.x * cy + c.z * sy;
      const float z1 = c.z * cy - c.x * sy;
      const float y2 = c.y * cp + z1 * sp;
      const float z2 = z1 * cp - c.y * sp;
      corners[k] = {x1, y2, z2, c.u, c.v};
      inFront = inFront || z2 < 0;
    }
    // A tile counts as visible once one corner lies in front; the device
    // clips the rest. A tile still loading has no texture yet.
    if (!inFront || !tileTextures[i]) continue;
    rnd::SetTexture(device, 0, tileTextures[i]);
    rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfTexturedVertex, corners, 4);
  }
}

void View360::DrawVeil(float level, bool additive) {
  int32_t g = static_cast<int32_t>(level * 255);
  if (g < 0) g = 0;
  if (g > 255) g = 255;
  const uint32_t colour = static_cast<uint32_t>(g) * 0x010101u;  // alpha 0
  const float w = static_cast<float>(viewport.width);
  const float h = static_cast<float>(viewport.height);
  const rnd::ScreenVertex quad[4] = {
      {w, h, 0.5f, 1.0f, colour},
      {w, 0, 0.5f, 1.0f, colour},
      {0, h, 0.5f, 1.0f, colour},
      {0, 0, 0.5f, 1.0f, colour},
  };
  // With the source factor at one: the veil washes toward white
  // (s + c(1 - s)), the additive flash adds (c + s) since alpha is 0.
  rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 1);
  rnd::SetRenderState(device, rnd::kRsDestBlend,
                      additive ? rnd::kBlendInvSrcAlpha : rnd::kBlendInvSrcColor);
  rnd::SetTexture(device, 0, nullptr);
  rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfScreenVertex, quad, 4);
  rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 0);
  rnd::SetRenderState(device, rnd::kRsDestBlend, rnd::kBlendZero);
}
