// The overlay's pictures: rectangles of the interface images placed on exact
// viewport pixels and drawn through their masks, and the layout drawn over
// the panorama every frame. Every position and size of the layout is given
// at interface scale 1 and multiplied by uiScale; the timings, corners and
// their order are the same at every scale.
#include <algorithm>
#include <cstdio>

#include "app/view360.h"

namespace {

// A fixed vertical angle of a quarter turn puts the plane z = -1 across the
// whole viewport: -1/aspect to 1/aspect across, 1 to -1 down.
constexpr float kOverlayVerticalAngle = 1.5707963705062866f;

enum Slot { kSheetMask = 0, kSheet = 1, kKeyboardMask = 2, kKeyboard = 3 };

// Digits of the sprite sheet: 16 x 26 glyphs on row 0 at their x; numbers
// are set glyph by glyph at the advances.
constexpr int32_t kGlyphX[10] = {2, 19, 34, 50, 65, 81, 97, 114, 129, 145};
constexpr int32_t kGlyphAdvance[10] = {11, 9, 11, 10, 11, 10, 11, 9, 10, 11};
constexpr int32_t kGlyphWidth = 16, kGlyphHeight = 26;

// Zoom step pictures for steps 0 to 5 and 6 or more, growing upward.
constexpr int32_t kZoomStepY[7] = {18, 45, 73, 102, 132, 162, 193};
constexpr int32_t kZoomStepHeight[7] = {27, 28, 29, 30, 30, 31, 33};

constexpr int32_t kPlateWidth = 143, kPlateHeight = 26;
constexpr uint32_t kProgressHold = 500;  // the done icon waits this long after the bar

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
// picture; either is drawn at the interface scale (a content's own picture
// of scale 1 magnified), only ever made smaller to fit, and centred.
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
  const float magnified =
      static_cast<float>(uiScale) / static_cast<float>(std::min(uiScale, uiPictureScale[kKeyboard]));
  float width = static_cast<float>(pictureWidth) * magnified;
  float height = static_cast<float>(rows) * magnified;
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

// The rectangle is given in the sheet's pixels of scale 1 and drawn at the
// interface scale from the sheet drawn at that scale (or magnified from a
// smaller one); dstX and dstY are viewport pixels.
void View360::DrawSprite(int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                         int32_t height) {
  if (uiWidth[kSheetMask] <= 0 || uiHeight[kSheetMask] <= 0) return;
  const float sheetWidth = static_cast<float>(uiWidth[kSheetMask]);
  const float sheetHeight = static_cast<float>(uiHeight[kSheetMask]);
  const float drawn = static_cast<float>(std::min(uiScale, uiPictureScale[kSheet]));
  const float x0 = srcX * drawn, y0 = srcY * drawn;
  const float x1 = (srcX + width) * drawn, y1 = (srcY + height) * drawn;
  DrawMasked(kSheetMask, kSheet, static_cast<float>(dstX), static_cast<float>(dstY),
             static_cast<float>(width * uiScale), static_cast<float>(height * uiScale),
             x0 / sheetWidth, y0 / sheetHeight, x1 / sheetWidth, y1 / sheetHeight);
}

// Draws n in the sheet's digits from pen x on row y; returns the pen after
// the last digit.
int32_t View360::DrawNumber(int32_t n, int32_t x, int32_t y) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  for (const char* d = digits; *d; ++d) {
    if (*d < '0' || *d > '9') continue;
    DrawSprite(kGlyphX[*d - '0'], 0, x, y, kGlyphWidth, kGlyphHeight);
    x += kGlyphAdvance[*d - '0'] * uiScale;
  }
  return x;
}

// Width in viewport pixels of n set in the sheet's digits.
int32_t View360::NumberWidth(int32_t n) const {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  int32_t width = 0;
  for (const char* d = digits; *d; ++d)
    if (*d >= '0' && *d <= '9') width += kGlyphAdvance[*d - '0'];
  return width * uiScale;
}

bool View360::ZoomIndicatorShown(uint32_t tick) const {
  return loadPercent == 100 && tick - zoomShownTick < zoomShowTime;
}

// The progress bar while loading; afterwards, once the bar has been gone
// half a second, the loading-done icon for a while.
void View360::DrawProgress(uint32_t tick) {
  const int32_t s = uiScale;
  if (loadPercent < 100) {
    const int32_t filled = loadPercent * 97 / 100;
    DrawSprite(0, 87, 10 * s, 10 * s, 112, 40);
    DrawSprite(0, 127, 10 * s, 36 * s, filled + 7, 19);
    DrawSprite(104, 127, (filled + 17) * s, 36 * s, 8, 19);
    progressTick = tick + kProgressHold;
  } else if (!screenSaver && tick - progressTick < doneIconTime) {
    DrawSprite(47, 204, 10 * s, 10 * s, 52, 52);
  }
}

// The zoom step picture standing on its box, and the 35-mm-equivalent focal
// length under them, bottom right.
void View360::DrawZoomIndicator(uint32_t tick) {
  const int32_t width = viewport.width, height = viewport.height, s = uiScale;
  if (width < 256 * s || !ZoomIndicatorShown(tick)) return;
  DrawSprite(185, 226, width - 76 * s, height - 63 * s, 71, 30);
  const int32_t step = std::clamp(zoomStep, 0, 6);
  DrawSprite(185, kZoomStepY[step], width - 76 * s, height - (63 + kZoomStepHeight[step]) * s, 71,
             kZoomStepHeight[step]);
  const int32_t focalLength = static_cast<int32_t>(FocalLength(fov, 36) + 0.5);
  const int32_t pen =
      DrawNumber(focalLength, width - 48 * s - NumberWidth(focalLength), height - 30 * s);
  DrawSprite(1, 29, pen + 3 * s, height - 30 * s, 36, 26);
}

void View360::DrawFrameRate() {
  if (loadPercent != 100 || !showFrameRate) return;
  const int32_t rate = static_cast<int32_t>(frameRate + 0.5), s = uiScale;
  const int32_t pen = DrawNumber(rate, viewport.width - NumberWidth(rate) - 46 * s, 10 * s);
  DrawSprite(38, 29, pen + 3 * s, 10 * s, 36, 26);
}

// The plate with the product name takes the corners in turn, clockwise from
// the top left every plateMoveInterval, and steps past a corner that the
// progress bar, the frame rate or the zoom indicator occupies.
void View360::DrawCornerPlate(uint32_t tick) {
  const int32_t width = viewport.width, height = viewport.height;
  int32_t corner = plateCorner % 4;
  if (loadPercent < 100 && corner == 0) corner = 1;
  if (showFrameRate && corner == 1) corner = 2;
  if (ZoomIndicatorShown(tick) && corner == 2) corner = 3;
  plateCorner = corner;

  const int32_t s = uiScale, plateWidth = kPlateWidth * s, plateHeight = kPlateHeight * s;
  int32_t x, y;
  if (width < 256 * s) {
    x = (width - plateWidth) / 2;
    y = height - 36 * s;
  } else {
    x = corner == 0 || corner == 3 ? 10 * s : width - 153 * s;
    y = corner <= 1 ? 10 * s : height - 36 * s;
    if (x < 0)
      x = 0;
    else if (x + plateWidth > width)
      x = width - plateWidth;
    if (y < 0)
      y = 0;
    else if (y + plateHeight > height)
      y = height - plateHeight;
  }
  if (width >= plateWidth && tileTextures[0]) DrawSprite(0, 146, x, y, kPlateWidth, kPlateHeight);

  if (tick - plateMoveTick > plateMoveInterval) {
    plateMoveTick = tick;
    ++plateCorner;
  }
}

void View360::DrawOverlay(uint32_t tick) {
  DrawProgress(tick);
  DrawZoomIndicator(tick);
  DrawFrameRate();
  DrawCornerPlate(tick);
}
