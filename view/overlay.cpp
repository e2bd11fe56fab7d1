// The overlay's pictures: rectangles of the interface images placed on exact
// viewport pixels and drawn through their masks.
#include "app/view360.h"

namespace {

// A fixed vertical angle of a quarter turn puts the plane z = -1 across the
// whole viewport: -1/aspect to 1/aspect across, 1 to -1 down.
constexpr float kOverlayVerticalAngle = 1.5707963705062866f;

enum Slot { kSheetMask = 0, kSheet = 1, kKeyboardMask = 2, kKeyboard = 3 };

}  // namespace

void View360::SetOverlayTransforms() {
  for (int i = 0; i < 16; ++i) worldMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  rnd::SetTransform(device, rnd::kTransformWorld, worldMatrix);
  BuildVerticalProjection(kOverlayVerticalAngle, aspect, projectionMatrix);
  rnd::SetTransform(device, rnd::kTransformProjection, projectionMatrix);
}

// Where the mask is white the picture replaces what is drawn; where mask and
// picture are black it stays: c * (1 - mask), then picture + c * (1 - picture).
void View360::DrawMasked(int maskSlot, int pictureSlot, float x, float y, float width,
                         float height, float u0, float v0, float u1, float v1) {
  // A picture that did not load is left out rather than drawn untextured.
  if (!uiTextures[maskSlot] || !uiTextures[pictureSlot] || viewport.width == 0 ||
      viewport.height == 0 || aspect <= 0)
    return;
  SetOverlayTransforms();
  const float fx = 2.0f / static_cast<float>(viewport.width) / static_cast<float>(aspect);
  const float fy = 2.0f / static_cast<float>(viewport.height);
  const float left = x * fx - 1.0f / static_cast<float>(aspect) + fx / 2;
  const float top = -(y * fy - 1.0f + fy / 2);
  const float right = left + width * fx, bottom = top - height * fy;
  const Corner quad[4] = {
      {left, top, -1, u0, v0},
      {left, bottom, -1, u0, v1},
      {right, top, -1, u1, v0},
      {right, bottom, -1, u1, v1},
  };
  rnd::SetRenderState(device, rnd::kRsTexturePerspective, 0);
  rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 1);
  rnd::SetRenderState(device, rnd::kRsColorKeyEnable, 1);
  rnd::SetTexture(device, 0, uiTextures[maskSlot]);
  rnd::SetRenderState(device, rnd::kRsSrcBlend, rnd::kBlendZero);
  rnd::SetRenderState(device, rnd::kRsDestBlend, rnd::kBlendInvSrcColor);
  rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfTexturedVertex, quad, 4);
  rnd::SetTexture(device, 0, uiTextures[pictureSlot]);
  rnd::SetRenderState(device, rnd::kRsSrcBlend, rnd::kBlendOne);
  rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfTexturedVertex, quad, 4);
  rnd::SetRenderState(device, rnd::kRsColorKeyEnable, 0);
  rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 0);
  rnd::SetRenderState(device, rnd::kRsTexturePerspective, 1);
}

// The upper 380/512 of the picture is the help page, the rest the exit
// picture; either is only ever made smaller to fit, and centred.
void View360::DrawKeyboardPicture(int part) {
  const int32_t pictureWidth = uiWidth[kKeyboardMask], pictureHeight = uiHeight[kKeyboardMask];
  if (pictureWidth <= 0 || pictureHeight <= 0) return;
  const int32_t split = pictureHeight * 380 / 512;
  const int32_t top = part ? split : 0;
  const int32_t rows = part ? pictureHeight - split : split;
  const float v0 = static_cast<float>(top) / static_cast<float>(pictureHeight);
  const float v1 = static_cast<float>(top + rows) / static_cast<float>(pictureHeight);
  const float screenWidth = static_cast<float>(viewport.width);
  const float screenHeight = static_cast<float>(viewport.height);
  float width = static_cast<float>(pictureWidth), height = static_cast<float>(rows);
  if (screenWidth < width) {
    height = height * screenWidth / width;
    width = screenWidth;
  }
  if (height > screenHeight) {
    width = width * screenHeight / height;
    height = screenHeight;
  }
  DrawMasked(kKeyboardMask, kKeyboard, (screenWidth - width) / 2, (screenHeight - height) / 2,
             width, height, 0, v0, 1, v1);
}
