// The debug text font: anti-aliased alpha atlases baked at build time
// (tools/fontbake) and the UTF-8 decoding of the text drawn with them.
#pragma once

#include <cstdint>

namespace rnd {

struct FontGlyph {
  uint32_t code;
  int16_t x, y;              // top-left texel in the atlas
  int16_t width, height;     // bitmap size in texels
  int16_t left, top;         // bitmap offset from the pen: right of it, above the baseline
  int16_t advance;           // pen step in pixels
};

struct FontFace {
  int pixelSize;
  int lineHeight;            // baseline to baseline
  int ascent;                // top of a line to its baseline
  int atlasWidth, atlasHeight;
  const uint8_t* atlas;      // one alpha byte per texel, rows top first
  const FontGlyph* glyphs;   // ordered by code
  uint32_t glyphCount;
};

// The face for a render target of the given height: small enough that the
// lines of the debug page, 20 pixels apart at interface scale 1, never
// overlap; at the larger interface scales (view/interface_scale.h) a face
// baked at that size, the lines standing as much further apart.
const FontFace& DebugFontFor(uint32_t targetHeight);
// The faces, numbered 0 to kDebugFontCount - 1, for a renderer's textures.
constexpr int kDebugFontCount = 3;
int DebugFontIndex(const FontFace& face);

// The glyph of a code point; the glyph of '?' when the face has none.
const FontGlyph& FindGlyph(const FontFace& face, uint32_t code);

// Lays text out from the pixel at left, top (the top of its first line):
// calls draw with every glyph that has a bitmap and the target pixel of the
// bitmap's top-left texel. '\n' starts a new line.
using GlyphDrawer = void (*)(const FontFace& face, const FontGlyph& glyph, int x, int y,
                             void* target);
void LayOutText(const FontFace& face, int left, int top, const char* text, GlyphDrawer draw,
                void* target);

// Decodes the next character of text and moves text past it. Bytes that are
// not valid UTF-8 are read as Windows-1254 (Latin-1 with the Turkish letters),
// the narrow code page texts may come from.
uint32_t NextCodePoint(const char** text);

}  // namespace rnd
