// vorit-uibake: draws the interface pictures at build time (the sprite sheet
// and the keyboard picture, each with its mask) and writes them as JPEG files
// inside a C++ include that content/interface_images.cpp compiles in.
//
//   vorit-uibake REGULAR.ttf BOLD.ttf OUT.inc
//
// Every picture is drawn at each interface scale the viewer carries (1 and
// 2): the layout is given in the pixels of scale 1 and every position, size,
// stroke and font size is multiplied by the scale, so that text is set
// afresh at its larger size, never magnified.
//
// Everything is drawn with coverage and premultiplied colour, so the mask
// is the coverage (white where opaque) and the picture is black wherever the
// mask is black, which the viewer's two-pass drawing needs. Text is
// anti-aliased by FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Colour {
  float r, g, b;
};

constexpr Colour kWhite = {1, 1, 1};
constexpr Colour kPanel = {0.08f, 0.10f, 0.13f};
constexpr Colour kHalo = {0.02f, 0.03f, 0.04f};
constexpr Colour kAccent = {0.36f, 0.68f, 1.0f};
constexpr Colour kSoft = {0.72f, 0.76f, 0.82f};
constexpr Colour kKeycap = {0.90f, 0.92f, 0.95f};
constexpr Colour kKeyInk = {0.10f, 0.12f, 0.16f};
constexpr Colour kGreen = {0.22f, 0.72f, 0.42f};
constexpr float kPanelAlpha = 0.80f;

// Premultiplied colour and coverage, composed with "over". The drawing
// functions take positions and sizes at scale 1; width and height are the
// pixels of the canvas at its scale.
struct Canvas {
  int width, height, scale;
  std::vector<float> r, g, b, a;

  Canvas(int w, int h, int s)
      : width(w * s), height(h * s), scale(s), r(size_t(width) * height),
        g(size_t(width) * height), b(size_t(width) * height), a(size_t(width) * height) {}

  void Over(int x, int y, float coverage, Colour c, float alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    const float s = std::min(coverage, 1.0f) * alpha;
    const size_t i = size_t(y) * width + x;
    r[i] = c.r * s + r[i] * (1 - s);
    g[i] = c.g * s + g[i] * (1 - s);
    b[i] = c.b * s + b[i] * (1 - s);
    a[i] = s + a[i] * (1 - s);
  }
};

// Coverage of one pixel from a signed distance to a shape's edge.
float EdgeCoverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

float RoundedBoxDistance(float px, float py, float x, float y, float w, float h, float radius) {
  const float qx = std::fabs(px - (x + w / 2)) - (w / 2 - radius);
  const float qy = std::fabs(py - (y + h / 2)) - (h / 2 - radius);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

void RoundedBox(Canvas& c, float x, float y, float w, float h, float radius, Colour colour,
                float alpha) {
  const float s = float(c.scale);
  x *= s, y *= s, w *= s, h *= s, radius *= s;
  for (int py = int(y) - 1; py <= int(y + h) + 1; ++py)
    for (int px = int(x) - 1; px <= int(x + w) + 1; ++px)
      c.Over(px, py, EdgeCoverage(RoundedBoxDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius)),
             colour, alpha);
}

// A ring when thickness > 0, a disc otherwise.
void Circle(Canvas& c, float cx, float cy, float radius, float thickness, Colour colour,
            float alpha) {
  const float s = float(c.scale);
  cx *= s, cy *= s, radius *= s, thickness *= s;
  for (int py = int(cy - radius) - 2; py <= int(cy + radius) + 2; ++py)
    for (int px = int(cx - radius) - 2; px <= int(cx + radius) + 2; ++px) {
      const float d = std::hypot(px + 0.5f - cx, py + 0.5f - cy) - radius;
      c.Over(px, py, EdgeCoverage(thickness > 0 ? std::fabs(d) - thickness / 2 : d), colour,
             alpha);
    }
}

void Line(Canvas& c, float x0, float y0, float x1, float y1, float thickness, Colour colour,
          float alpha) {
  const float s = float(c.scale);
  x0 *= s, y0 *= s, x1 *= s, y1 *= s, thickness *= s;
  const float dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  for (int py = int(std::min(y0, y1) - thickness) - 1; py <= int(std::max(y0, y1) + thickness) + 1;
       ++py)
    for (int px = int(std::min(x0, x1) - thickness) - 1;
         px <= int(std::max(x0, x1) + thickness) + 1; ++px) {
      const float qx = px + 0.5f - x0, qy = py + 0.5f - y0;
      const float t = std::clamp((qx * dx + qy * dy) / length2, 0.0f, 1.0f);
      c.Over(px, py, EdgeCoverage(std::hypot(qx - t * dx, qy - t * dy) - thickness / 2), colour,
             alpha);
    }
}

// --- text

struct Font {
  FT_Face face;
  int size;       // at scale 1
  float squeeze;  // horizontal scale, 1 for the face's own widths
  int scale;      // the canvas's: the face is set at size x scale pixels
};

std::vector<unsigned> DecodeUtf8(const char* text) {
  std::vector<unsigned> codes;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    unsigned code = *p++;
    int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    if (more) code &= 0x3F >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) code = (code << 6) | (*p++ & 0x3F);
    codes.push_back(code);
  }
  return codes;
}

bool LoadGlyph(const Font& font, unsigned code) {
  FT_Matrix matrix = {FT_Fixed(font.squeeze * 65536), 0, 0, 0x10000};
  FT_Set_Transform(font.face, &matrix, nullptr);
  return FT_Set_Pixel_Sizes(font.face, 0, FT_UInt(font.size * font.scale)) == 0 &&
         FT_Load_Char(font.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0;
}

// In the pixels of scale 1, as the layout measures.
int TextWidth(const Font& font, const char* text) {
  int width = 0;
  for (unsigned code : DecodeUtf8(text))
    if (LoadGlyph(font, code)) width += int((font.face->glyph->advance.x + 32) >> 6);
  return width / font.scale;
}

// Coverage of a text line in a buffer of the canvas's size; the pen starts
// at (x, baseline), given at scale 1.
struct Coverage {
  int width, height;
  std::vector<float> v;
  Coverage(int w, int h) : width(w), height(h), v(size_t(w) * h) {}
  float At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : v[size_t(y) * width + x];
  }
};

void AddGlyph(Coverage& out, const FT_GlyphSlot slot, int x, int y) {
  const FT_Bitmap& bitmap = slot->bitmap;
  for (unsigned row = 0; row < bitmap.rows; ++row)
    for (unsigned col = 0; col < bitmap.width; ++col) {
      const int px = x + int(col), py = y + int(row);
      if (px < 0 || py < 0 || px >= out.width || py >= out.height) continue;
      float& v = out.v[size_t(py) * out.width + px];
      v = std::min(1.0f, v + bitmap.buffer[row * bitmap.pitch + col] / 255.0f);
    }
}

void TextCoverage(Coverage& out, const Font& font, const char* text, int x, int baseline) {
  x *= font.scale, baseline *= font.scale;
  for (unsigned code : DecodeUtf8(text)) {
    if (!LoadGlyph(font, code)) continue;
    const FT_GlyphSlot slot = font.face->glyph;
    AddGlyph(out, slot, x + slot->bitmap_left, baseline - slot->bitmap_top);
    x += int((slot->advance.x + 32) >> 6);
  }
}

void Paint(Canvas& c, const Coverage& coverage, Colour colour, float alpha) {
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) c.Over(x, y, coverage.At(x, y), colour, alpha);
}

// A soft dark rim around shapes drawn straight over the panorama, so that
// white stays legible on a bright sky.
Coverage Halo(const Coverage& shape, float radius) {
  Coverage out(shape.width, shape.height);
  const int reach = int(std::ceil(radius)) + 1;
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x) {
      float best = 0;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const float weight = EdgeCoverage(std::hypot(float(dx), float(dy)) - radius);
          best = std::max(best, shape.At(x + dx, y + dy) * weight);
        }
      out.v[size_t(y) * out.width + x] = best;
    }
  return out;
}

void Text(Canvas& c, const Font& font, const char* text, int x, int baseline, Colour colour,
          float alpha = 1) {
  Coverage coverage(c.width, c.height);
  TextCoverage(coverage, font, text, x, baseline);
  Paint(c, coverage, colour, alpha);
}

void TextWithHalo(Canvas& c, const Font& font, const char* text, int x, int baseline,
                  Colour colour) {
  Coverage coverage(c.width, c.height);
  TextCoverage(coverage, font, text, x, baseline);
  Paint(c, Halo(coverage, 1.6f * float(c.scale)), kHalo, 0.75f);
  Paint(c, coverage, colour, 1);
}

struct Fonts {
  FT_Face regular, bold;
  int scale;
  Font Regular(int size) const { return {regular, size, 1, scale}; }
  Font Bold(int size) const { return {bold, size, 1, scale}; }
};

// --- the sprite sheet: every rectangle at the place the overlay cuts it from

constexpr int kGlyphX[10] = {2, 19, 34, 50, 65, 81, 97, 114, 129, 145};
constexpr int kAdvance[10] = {11, 9, 11, 10, 11, 10, 11, 9, 10, 11};
constexpr int kStepY[7] = {18, 45, 73, 102, 132, 162, 193};
constexpr int kStepHeight[7] = {27, 28, 29, 30, 30, 31, 33};
constexpr int kReadoutBaseline = 20;  // of the 26-pixel rows of digits and labels

// Each digit's ink is centred in its advance, so that numbers drawn glyph
// by glyph at the advances are evenly spaced.
void Digits(Canvas& c, const Fonts& fonts) {
  const int s = c.scale;
  const Font font = {fonts.bold, 19, 0.74f, s};
  Coverage coverage(c.width, c.height);
  for (int d = 0; d < 10; ++d) {
    if (!LoadGlyph(font, '0' + d)) continue;
    const FT_GlyphSlot slot = font.face->glyph;
    const int ink = int(slot->bitmap.width);
    AddGlyph(coverage, slot, kGlyphX[d] * s + (kAdvance[d] * s - ink) / 2,
             kReadoutBaseline * s - slot->bitmap_top);
  }
  Paint(c, Halo(coverage, 1.6f * float(s)), kHalo, 0.75f);
  Paint(c, coverage, kWhite, 1);
}

void Labels(Canvas& c, const Fonts& fonts) {
  const Font font = fonts.Regular(15);
  TextWithHalo(c, font, "mm", 1 + 2, 29 + kReadoutBaseline, kSoft);
  TextWithHalo(c, font, "fps", 38 + 2, 29 + kReadoutBaseline, kSoft);
}

// Frame (0, 87, 112 x 40) with a track; the bar (0, 127) is cut at a
// growing width and closed by its end piece (104, 127, 8 x 19), which
// continues the same rounded fill.
void Progress(Canvas& c, const Fonts& fonts) {
  RoundedBox(c, 0, 87, 112, 40, 8, kPanel, kPanelAlpha);
  Text(c, fonts.Regular(13), "Loading\xE2\x80\xA6", 9, 87 + 19, kWhite);
  RoundedBox(c, 8, 87 + 26 + 4, 96, 6, 3, kWhite, 0.22f);
  RoundedBox(c, 8, 127 + 4, 99, 6, 3, kAccent, 1);
}

void DoneIcon(Canvas& c) {
  const float cx = 47 + 26, cy = 204 + 26;
  Circle(c, cx, cy, 22, 0, kHalo, 0.55f);
  Circle(c, cx, cy, 19, 0, kGreen, 1);
  Line(c, cx - 9, cy + 1, cx - 3, cy + 7, 4.5f, kWhite, 1);
  Line(c, cx - 3, cy + 7, cx + 9, cy - 6, 4.5f, kWhite, 1);
}

// Seven bars rising to the right; those up to the step are lit.
void ZoomSteps(Canvas& c) {
  for (int step = 0; step < 7; ++step) {
    const float bottom = float(kStepY[step] + kStepHeight[step] - 3);
    const float tallest = float(kStepHeight[step] - 5);
    for (int bar = 0; bar < 7; ++bar) {
      const float height = 5 + (tallest - 5) * bar / 6;
      const float x = 185 + 4 + bar * 9.5f;
      RoundedBox(c, x - 1.5f, bottom - height - 1.5f, 9, height + 3, 2.5f, kHalo, 0.6f);
      RoundedBox(c, x, bottom - height, 6, height, 1.5f, bar <= step ? kAccent : kWhite,
                 bar <= step ? 1.0f : 0.35f);
    }
  }
}

void ZoomBox(Canvas& c, const Fonts& fonts) {
  RoundedBox(c, 185, 226, 71, 30, 7, kPanel, kPanelAlpha);
  Circle(c, 185 + 14, 226 + 13, 5.5f, 2, kWhite, 1);
  Line(c, 185 + 18, 226 + 17, 185 + 22, 226 + 21, 2.5f, kWhite, 1);
  const Font font = fonts.Bold(12);
  Text(c, font, "ZOOM", 185 + 26 + (71 - 26 - 4 - TextWidth(font, "ZOOM")) / 2, 226 + 20, kWhite);
}

void CornerPlate(Canvas& c, const Fonts& fonts) {
  RoundedBox(c, 0, 146, 143, 26, 13, kPanel, kPanelAlpha);
  const float cx = 15, cy = 146 + 13;
  Circle(c, cx, cy, 7, 1.6f, kAccent, 1);
  const int s = c.scale;
  for (float x = -6.5f; x <= 6.5f; x += 0.25f / float(s)) {  // the meridian, an ellipse
    const float y = 7 * std::sqrt(std::max(0.0f, 1 - x * x / 42.25f));
    for (int dy = 0; dy < s; ++dy)
      for (int dx = 0; dx < s; ++dx) {
        c.Over(int((cx + x * 0.45f) * float(s)) + dx, int((cy + y) * float(s)) + dy, 0.35f,
               kAccent, 1);
        c.Over(int((cx + x * 0.45f) * float(s)) + dx, int((cy - y) * float(s)) + dy, 0.35f,
               kAccent, 1);
      }
  }
  Line(c, cx - 7, cy, cx + 7, cy, 1.4f, kAccent, 1);
  const char* name = "360x180\xC2\xB0 Vorit";
  Font font = fonts.Bold(13);
  while (TextWidth(font, name) > 143 - 34 && font.size > 9) --font.size;
  Text(c, font, name, 28 + (143 - 34 - TextWidth(font, name)) / 2, 146 + 18, kWhite);
}

Canvas SpriteSheet(const Fonts& fonts) {
  Canvas c(256, 256, fonts.scale);
  Digits(c, fonts);
  Labels(c, fonts);
  Progress(c, fonts);
  DoneIcon(c);
  ZoomSteps(c);
  ZoomBox(c, fonts);
  CornerPlate(c, fonts);
  return c;
}

// --- the keyboard picture: the help page above, the exit picture below

constexpr int kKeyboardEdge = 1024;
constexpr int kSplit = kKeyboardEdge * 380 / 512;

// A key cap with its name; returns the x after it.
int Keycap(Canvas& c, const Fonts& fonts, const char* name, int x, int baseline) {
  // Arrows are small glyphs: they get a larger size to read as well as letters.
  const bool arrow = static_cast<unsigned char>(name[0]) >= 0x80;
  const Font font = fonts.Bold(arrow ? 19 : 14);
  const int width = std::max(30, TextWidth(font, name) + 18);
  RoundedBox(c, x, baseline - 18, width, 27, 5, kHalo, 0.5f);
  RoundedBox(c, x + 0.5f, baseline - 18.5f, width - 1, 25, 5, kKeycap, 1);
  Text(c, font, name, x + (width - TextWidth(font, name)) / 2, baseline, kKeyInk);
  return x + width;
}

// One line of the help page: key caps ("+" joins, "/" separates
// alternatives) and what they do.
struct HelpLine {
  const char* keys[5];
  const char* joins[4];
  const char* action;
};

struct HelpGroup {
  const char* title;
  HelpLine lines[7];
};

constexpr int kLineHeight = 36;
constexpr int kActionColumn = 196;

int DrawGroup(Canvas& c, const Fonts& fonts, const HelpGroup& group, int x, int y) {
  Text(c, fonts.Bold(17), group.title, x, y, kAccent);
  RoundedBox(c, x, y + 9, 420, 1, 0.5f, kWhite, 0.18f);
  y += 44;
  const Font joinFont = fonts.Regular(15);
  for (const HelpLine& line : group.lines) {
    if (!line.action) break;
    int pen = x;
    for (int k = 0; k < 5 && line.keys[k]; ++k) {
      if (k > 0) {
        const char* join = line.joins[k - 1];
        Text(c, joinFont, join, pen + 5, y, kSoft);
        pen += TextWidth(joinFont, join) + 10;
      }
      pen = Keycap(c, fonts, line.keys[k], pen, y);
    }
    Text(c, fonts.Regular(17), line.action, x + kActionColumn, y, kWhite);
    y += kLineHeight;
  }
  return y + 16;
}

constexpr const char* kLeft = "\xE2\x86\x90";
constexpr const char* kUp = "\xE2\x86\x91";
constexpr const char* kRight = "\xE2\x86\x92";
constexpr const char* kDown = "\xE2\x86\x93";

// The page's panel is centred in its part of the picture, as the viewer
// centres the part on the screen.
void HelpPage(Canvas& c, const Fonts& fonts) {
  constexpr int kHeight = 580, kTop = (kSplit - kHeight) / 2;
  RoundedBox(c, 40, kTop, 944, kHeight, 18, kPanel, 0.84f);
  Text(c, fonts.Bold(28), "360x180\xC2\xB0 Vorit", 80, kTop + 56, kWhite);
  const char* subtitle = "Keys and mouse";
  Text(c, fonts.Regular(18), subtitle, 944 - TextWidth(fonts.Regular(18), subtitle), kTop + 54,
       kSoft);

  const HelpGroup look = {"Looking around",
                          {{{"Mouse"}, {}, "Move to look around"},
                           {{kLeft, kUp, kRight, kDown}, {"", "", ""}, "Turn the view"},
                           {{"Home", "Pause"}, {"/"}, "Stop turning"},
                           {{"C"}, {}, "Steer by speed or directly"},
                           {{"Ctrl", "A"}, {"+"}, "Automatic rotation on / off"},
                           {{"Ctrl", "X", "Z"}, {"+", "/"}, "More / less glide"}}};
  const HelpGroup zoom = {"Zoom",
                          {{{"Wheel"}, {}, "Zoom in and out"},
                           {{"PgUp", "PgDn"}, {"/"}, "Zoom in / out"},
                           {{"Right", "Middle"}, {"/"}, "Hold and move sideways"}}};
  const HelpGroup tour = {"Tours and places",
                          {{{"Left click"}, {}, "Go to the nearest area"},
                           {{"Enter"}, {}, "Next panorama or place"},
                           {{"F9"}, {}, "Thumbnails of your places"},
                           {{kLeft, kRight, "Enter"}, {"", "then"}, "Choose one, open it"},
                           {{"F5"}, {}, "Save as screen-saver"}}};
  const HelpGroup screen = {"On screen",
                            {{{"F1"}, {}, "Show or hide this help"},
                             {{"F11"}, {}, "Full screen or a window"},
                             {{"R"}, {}, "Frame rate"},
                             {{"Esc"}, {}, "Close, then exit"}}};
  int left = DrawGroup(c, fonts, look, 80, kTop + 116);
  DrawGroup(c, fonts, zoom, 80, left);
  int right = DrawGroup(c, fonts, tour, 530, kTop + 116);
  DrawGroup(c, fonts, screen, 530, right);

  const char* footer = "Press F1 or Esc to close this page";
  const Font small = fonts.Regular(15);
  Text(c, small, footer, (kKeyboardEdge - TextWidth(small, footer)) / 2, kTop + kHeight - 28,
       kSoft);
}

void ExitPicture(Canvas& c, const Fonts& fonts) {
  const int top = kSplit + 32, width = 640, height = 196, left = (kKeyboardEdge - width) / 2;
  RoundedBox(c, left, top, width, height, 18, kPanel, 0.86f);
  const auto centred = [&](const Font& font, const char* text, int baseline, Colour colour) {
    Text(c, font, text, (kKeyboardEdge - TextWidth(font, text)) / 2, baseline, colour);
  };
  centred(fonts.Bold(24), "Keep this panorama?", top + 50, kWhite);
  centred(fonts.Regular(16), "Save it as your screen saver; it also joins your places (F9).",
          top + 82, kSoft);
  const Font button = fonts.Bold(18);
  const char* save = "[F5] Save as screen-saver";
  const char* leave = "[Esc] Exit";
  const int saveWidth = TextWidth(button, save) + 40, leaveWidth = TextWidth(button, leave) + 40;
  const int gap = 24, x = (kKeyboardEdge - saveWidth - gap - leaveWidth) / 2, y = top + 114;
  RoundedBox(c, x, y, saveWidth, 46, 10, kAccent, 1);
  Text(c, button, save, x + 20, y + 30, kKeyInk);
  RoundedBox(c, x + saveWidth + gap, y, leaveWidth, 46, 10, kKeycap, 1);
  Text(c, button, leave, x + saveWidth + gap + 20, y + 30, kKeyInk);
}

Canvas KeyboardPicture(const Fonts& fonts) {
  Canvas c(kKeyboardEdge, kKeyboardEdge, fonts.scale);
  HelpPage(c, fonts);
  ExitPicture(c, fonts);
  return c;
}

// --- output

// The scales drawn: larger screens magnify the pictures of the largest.
constexpr int kLargestScale = 2;

uint8_t Byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// The picture (premultiplied colour) or its mask (coverage), blue-green-red.
std::vector<uint8_t> Pixels(const Canvas& c, bool mask) {
  std::vector<uint8_t> out(size_t(c.width) * c.height * 3);
  for (size_t i = 0; i < c.a.size(); ++i) {
    out[3 * i + 0] = Byte(mask ? c.a[i] : c.b[i]);
    out[3 * i + 1] = Byte(mask ? c.a[i] : c.g[i]);
    out[3 * i + 2] = Byte(mask ? c.a[i] : c.r[i]);
  }
  return out;
}

// quality 95 keeps every picture within its mask (no colour brighter than
// its coverage, or the picture would brighten the panorama at its edges).
// Larger scales are coded more tightly (they would add most to every
// viewer's size): masks in grey only, and the large keyboard picture, whose
// text stands on its own panel, at quality 90. Colour keeps its full
// resolution: at half it would bleed past the mask's edges.
bool WriteJpeg(FILE* out, const char* name, const Canvas& c, bool mask, int quality) {
  tjhandle encoder = tjInitCompress();
  if (!encoder) return false;
  const std::vector<uint8_t> pixels = Pixels(c, mask);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int sampling = c.scale > 1 && mask ? TJSAMP_GRAY : TJSAMP_444;
  const bool ok = tjCompress2(encoder, pixels.data(), c.width, 0, c.height, TJPF_BGR, &jpeg, &size,
                              sampling, quality, TJFLAG_ACCURATEDCT) == 0;
  if (ok) {
    std::fprintf(out, "static const uint8_t %s[] = {", name);
    for (unsigned long i = 0; i < size; ++i)
      std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", jpeg[i]);
    std::fprintf(out, "\n};\n\n");
  }
  tjFree(jpeg);
  tjDestroy(encoder);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vorit-uibake REGULAR.ttf BOLD.ttf OUT.inc\n");
    return 2;
  }
  FT_Library library;
  Fonts fonts;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &fonts.regular) ||
      FT_New_Face(library, argv[2], 0, &fonts.bold)) {
    std::fprintf(stderr, "vorit-uibake: cannot open the fonts %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  const std::string temporary = std::string(argv[3]) + ".part";
  FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "vorit-uibake: cannot write %s\n", temporary.c_str());
    return 1;
  }
  std::fprintf(out, "// Generated by vorit-uibake; do not edit.\n\n");
  bool written = true;
  for (int scale = 1; scale <= kLargestScale && written; ++scale) {
    fonts.scale = scale;
    const Canvas sheet = SpriteSheet(fonts);
    const Canvas keyboard = KeyboardPicture(fonts);
    const std::string n = std::to_string(scale);
    const int keyboardQuality = scale > 1 ? 90 : 95;
    written = WriteJpeg(out, ("kSpriteSheet" + n + "Jpeg").c_str(), sheet, false, 95) &&
              WriteJpeg(out, ("kSpriteSheetMask" + n + "Jpeg").c_str(), sheet, true, 95) &&
              WriteJpeg(out, ("kKeyboard" + n + "Jpeg").c_str(), keyboard, false,
                        keyboardQuality) &&
              WriteJpeg(out, ("kKeyboardMask" + n + "Jpeg").c_str(), keyboard, true, 95);
  }
  const bool closed = std::fclose(out) == 0;
  FT_Done_Face(fonts.regular);
  FT_Done_Face(fonts.bold);
  FT_Done_FreeType(library);
  if (!written || !closed || std::rename(temporary.c_str(), argv[3]) != 0) {
    std::fprintf(stderr, "vorit-uibake: cannot write %s\n", argv[3]);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
