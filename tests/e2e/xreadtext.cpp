// Reads one line of the viewer's debug text from the root window of
// $DISPLAY: "vorit-xreadtext X Y COUNT [LINE]" prints the COUNT characters
// drawn at the text position (X, Y), or on line LINE (from 0) of a text of
// several lines drawn there. Each character cell is matched against the
// glyphs of the viewer's own baked font, dark text on a lighter background.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/debug_font.h"

namespace {

struct Grey {
  int width = 0, height = 0;
  std::vector<float> luminance;
  float At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return luminance[static_cast<size_t>(y) * width + x];
  }
};

bool Grab(Grey* grey) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image =
      XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  grey->width = attributes.width;
  grey->height = attributes.height;
  grey->luminance.resize(static_cast<size_t>(grey->width) * grey->height);
  for (int y = 0; y < grey->height; ++y) {
    for (int x = 0; x < grey->width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      float r = static_cast<float>((p >> 16) & 0xFF), g = static_cast<float>((p >> 8) & 0xFF),
            b = static_cast<float>(p & 0xFF);
      grey->luminance[static_cast<size_t>(y) * grey->width + x] = 0.299f * r + 0.587f * g + 0.114f * b;
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return true;
}

float Alpha(const rnd::FontFace& face, const rnd::FontGlyph& g, int u, int v) {
  if (u < 0 || v < 0 || u >= g.width || v >= g.height) return 0;
  return face.atlas[static_cast<size_t>(g.y + v) * face.atlasWidth + g.x + u] / 255.0f;
}

// The printable ASCII glyph whose coverage best explains the cell's darkness.
const rnd::FontGlyph& Match(const Grey& grey, const rnd::FontFace& face, int penX, int baseline) {
  const int top = baseline - face.ascent;
  const int advance = rnd::FindGlyph(face, '0').advance;
  float background = 1;
  for (int y = top; y < top + face.lineHeight; ++y)
    for (int x = penX; x < penX + advance; ++x)
      if (grey.At(x, y) > background) background = grey.At(x, y);
  const rnd::FontGlyph* best = nullptr;
  float bestError = 0;
  for (uint32_t code = 0x20; code < 0x7F; ++code) {
    const rnd::FontGlyph& g = rnd::FindGlyph(face, code);
    float error = 0;
    for (int y = top; y < top + face.lineHeight; ++y) {
      for (int x = penX; x < penX + advance; ++x) {
        const float dark = 1 - grey.At(x, y) / background;
        const float d = dark - Alpha(face, g, x - (penX + g.left), y - (baseline - g.top));
        error += d * d;
      }
    }
    if (!best || error < bestError) best = &g, bestError = error;
  }
  return *best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: vorit-xreadtext X Y COUNT [LINE]\n");
    return 2;
  }
  Grey grey;
  if (!Grab(&grey)) return 1;
  const rnd::FontFace& face = rnd::DebugFontFor(static_cast<uint32_t>(grey.height));
  // The viewer draws its info text two pixels in from the position it is given.
  int penX = std::atoi(argv[1]) + 2;
  const int line = argc == 5 ? std::atoi(argv[4]) : 0;
  const int baseline = std::atoi(argv[2]) + 2 + face.ascent + line * face.lineHeight;
  std::string text;
  for (int i = std::atoi(argv[3]); i > 0; --i) {
    const rnd::FontGlyph& g = Match(grey, face, penX, baseline);
    text += static_cast<char>(g.code);
    penX += g.advance;
  }
  std::printf("%s\n", text.c_str());
  return 0;
}
