#include "content/interface_images.h"

#include <cstring>

namespace {

struct Colour {
  uint8_t r, g, b;
};

constexpr Colour kWhite = {255, 255, 255};
constexpr Colour kInk = {40, 48, 60};
constexpr Colour kAccent = {60, 130, 210};
constexpr Colour kGreen = {70, 170, 90};
constexpr Colour kPanel = {238, 238, 232};

struct Canvas {
  uint8_t* pixels;
  int32_t edge;
  int32_t stride;
  bool mask;  // white wherever a picture is opaque

  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, Colour c) {
    for (int32_t row = y < 0 ? 0 : y; row < y + h && row < edge; ++row) {
      for (int32_t col = x < 0 ? 0 : x; col < x + w && col < edge; ++col) {
        uint8_t* p = pixels + row * stride + col * 3;
        Colour out = mask ? kWhite : c;
        p[0] = out.b;
        p[1] = out.g;
        p[2] = out.r;
      }
    }
  }

  void Frame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t t, Colour c) {
    Fill(x, y, w, t, c);
    Fill(x, y + h - t, w, t, c);
    Fill(x, y, t, h, c);
    Fill(x + w - t, y, t, h, c);
  }

  void Disc(int32_t cx, int32_t cy, int32_t r, Colour c) {
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx)
        if (dx * dx + dy * dy <= r * r) Fill(cx + dx, cy + dy, 1, 1, c);
  }
};

// Seven-segment digits, 16 x 26 cells: segments a b c d e f g.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr int32_t kGlyphX[10] = {2, 19, 34, 50, 65, 81, 97, 114, 129, 145};

void Digit(Canvas& canvas, int32_t x, int32_t y, int digit) {
  const uint8_t s = kSegments[digit];
  const int32_t w = 8, h = 9, t = 2;
  if (s & 0x01) canvas.Fill(x + 2, y + 3, w, t, kInk);
  if (s & 0x02) canvas.Fill(x + 2 + w - t, y + 3, t, h + 1, kInk);
  if (s & 0x04) canvas.Fill(x + 2 + w - t, y + 3 + h, t, h + 1, kInk);
  if (s & 0x08) canvas.Fill(x + 2, y + 3 + 2 * h - t + 1, w, t, kInk);
  if (s & 0x10) canvas.Fill(x + 2, y + 3 + h, t, h + 1, kInk);
  if (s & 0x20) canvas.Fill(x + 2, y + 3, t, h + 1, kInk);
  if (s & 0x40) canvas.Fill(x + 2, y + 3 + h - 1, w, t, kInk);
}

void SpriteSheet(Canvas& c) {
  for (int d = 0; d < 10; ++d) Digit(c, kGlyphX[d], 0, d);
  // Millimetre and frame-rate labels: small bars standing for "mm" and "fps".
  c.Fill(3, 40, 14, 10, kInk);
  c.Fill(19, 40, 14, 10, kInk);
  c.Fill(40, 36, 9, 14, kAccent);
  c.Fill(51, 36, 9, 14, kAccent);
  c.Fill(62, 36, 9, 14, kAccent);
  // Progress frame, bar and bar end.
  c.Fill(0, 87, 112, 40, kPanel);
  c.Frame(0, 87, 112, 40, 2, kInk);
  c.Fill(0, 127, 104, 19, kAccent);
  c.Fill(104, 127, 8, 19, kInk);
  // Corner plate.
  c.Fill(0, 146, 143, 26, kPanel);
  c.Frame(0, 146, 143, 26, 1, kInk);
  c.Disc(13, 159, 8, kAccent);
  c.Fill(28, 156, 100, 6, kInk);
  // Loading-done icon.
  c.Disc(73, 230, 25, kGreen);
  for (int32_t i = 0; i < 10; ++i) c.Fill(60 + i, 228 + i, 4, 4, kWhite);
  for (int32_t i = 0; i < 18; ++i) c.Fill(70 + i, 238 - i, 4, 4, kWhite);
  // Zoom step pictures (a lens that grows with the step) and the zoom box.
  const int32_t stepY[7] = {18, 45, 73, 102, 132, 162, 193};
  const int32_t stepH[7] = {27, 28, 29, 30, 30, 31, 33};
  for (int s = 0; s < 7; ++s) {
    c.Fill(185 + 8, stepY[s] + stepH[s] - 8, 55, 6, kInk);
    c.Fill(185 + 8, stepY[s] + stepH[s] - 8 - 3 * s - 4, 8 + 7 * s, 3 * s + 4, kAccent);
  }
  c.Fill(185, 226, 71, 30, kPanel);
  c.Frame(185, 226, 71, 30, 2, kInk);
}

// Upper 380/512 of the picture: the keyboard help; the rest: the exit picture.
void KeyboardPicture(Canvas& c) {
  const int32_t split = c.edge * 380 / 512;
  c.Fill(16, 16, c.edge - 32, split - 32, kPanel);
  c.Frame(16, 16, c.edge - 32, split - 32, 2, kInk);
  const int32_t key = (c.edge - 64) / 15;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 14; ++col)
      c.Frame(32 + col * key + (row % 2) * key / 2, 40 + row * (key + 4), key - 4, key - 4, 2,
              kInk);
  c.Fill(32, split - 80, c.edge - 64, 12, kAccent);
  c.Fill(16, split + 16, c.edge - 32, c.edge - split - 32, kPanel);
  c.Frame(16, split + 16, c.edge - 32, c.edge - split - 32, 2, kInk);
  c.Disc(64, split + (c.edge - split) / 2, 24, kAccent);
  c.Fill(112, split + (c.edge - split) / 2 - 6, c.edge - 160, 12, kInk);
}

}  // namespace

int32_t InterfaceBitmapEdge(int id) {
  switch (id) {
    case kSpriteSheet:
    case kSpriteSheetMask:
      return 256;
    case kKeyboardPicture:
    case kKeyboardPictureMask:
      return 512;
    default:
      return 0;
  }
}

bool DrawInterfaceBitmap(int id, uint8_t* pixels, int32_t rowPadding) {
  const int32_t edge = InterfaceBitmapEdge(id);
  if (!edge) return false;
  Canvas canvas{pixels, edge, 3 * edge + rowPadding, id == kSpriteSheetMask || id == kKeyboardPictureMask};
  std::memset(pixels, 0, static_cast<size_t>(canvas.stride) * edge);  // black: see-through
  if (id == kSpriteSheet || id == kSpriteSheetMask)
    SpriteSheet(canvas);
  else
    KeyboardPicture(canvas);
  return true;
}
