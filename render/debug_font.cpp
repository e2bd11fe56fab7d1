// The debug text font and UTF-8 decoding.
#include "render/debug_font.h"

#include "view/interface_scale.h"

namespace rnd {

namespace {

#include "debug_font_data.inc"

// Screens up to this height take the small face.
constexpr uint32_t kSmallFaceMaxHeight = 900;

// The order is the numbering DebugFontIndex gives out.
const FontFace* const kFaces[kDebugFontCount] = {&kFace13, &kFace16, &kFace32};

// Sees only bytes of 0x80 and above, since NextCodePoint returns ASCII earlier.
uint32_t FromWindows1254(uint8_t byte) {
  switch (byte) {
    case 0xD0: return 0x11E;  // Ğ
    case 0xDD: return 0x130;  // İ
    case 0xDE: return 0x15E;  // Ş
    case 0xF0: return 0x11F;  // ğ
    case 0xFD: return 0x131;  // ı
    case 0xFE: return 0x15F;  // ş
    // 0xE7 stays 0xE7, as in Latin-1; 0x80 to 0x9F become '?'.
    default: return byte >= 0x80 && byte < 0xA0 ? '?' : byte;
  }
}

}  // namespace

// The face of scale 2 (16 pixels doubled) serves every larger scale too.
const FontFace& DebugFontFor(uint32_t targetHeight) {
  if (InterfaceScale(targetHeight) >= 2) return kFace32;
  return targetHeight <= kSmallFaceMaxHeight ? kFace13 : kFace16;
}

// Compares addresses, so a copy of a face is not recognised and gives 0.
int DebugFontIndex(const FontFace& face) {
  for (int i = 0; i < kDebugFontCount; ++i)
    if (kFaces[i] == &face) return i;
  return 0;
}

const FontGlyph& FindGlyph(const FontFace& face, uint32_t code) {
  uint32_t low = 0, high = face.glyphCount;
  // Codes before low are smaller than the one sought, those from high on are not.
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (face.glyphs[middle].code < code) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < face.glyphCount && face.glyphs[low].code == code) return face.glyphs[low];
  // Looking for '?' itself ends at the first glyph, so the recursion stops after one step; the
  // face needs at least one glyph.
  return code == '?' ? face.glyphs[0] : FindGlyph(face, '?');
}

void LayOutText(const FontFace& face, int left, int top, const char* text, GlyphDrawer draw,
                void* target) {
  int penX = left, baseline = top + face.ascent;
  while (*text) {
    const uint32_t code = NextCodePoint(&text);
    if (code == '\n') {
      penX = left;
      baseline += face.lineHeight;
    } else if (code != '\r') {
      const FontGlyph& glyph = FindGlyph(face, code);
      // A glyph without a bitmap still moves the pen below.
      if (glyph.width > 0 && glyph.height > 0)
        draw(face, glyph, penX + glyph.left, baseline - glyph.top, target);
      penX += glyph.advance;
    }
  }
}

// Moves at least one byte, even over a terminating zero, so the caller must test for the end
// first, as LayOutText does. E2 82 AC builds 0x2, 0x82, then 0x20AC.
uint32_t NextCodePoint(const char** text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(*text);
  const uint8_t lead = bytes[0];
  int length = 0;
  uint32_t code = 0, minimum = 0;
  if (lead < 0x80) {
    *text += 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  }
  bool valid = length > 0;
  for (int i = 1; valid && i < length; ++i) {
    valid = (bytes[i] & 0xC0) == 0x80;  // also stops at the terminating zero
    code = (code << 6) | (bytes[i] & 0x3F);
  }
  // Refuses overlong forms, such as C0 80 for 0, and surrogates.
  valid = valid && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  if (!valid) {
    *text += 1;
    // Only the lead is used up: DE 61 gives 0x15E, and 61 is then read as 'a'.
    return FromWindows1254(lead);
  }
  *text += length;
  return code;
}

}  // namespace rnd
