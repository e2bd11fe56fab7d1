// The interface's scale: every picture, text and offset of the overlay, the
// help and exit pictures, the debug page and the thumbnail browser is drawn
// at a whole number of pixels per pixel of its design, chosen from the
// height of the screen (or of the window in windowed mode): 1 below 1800
// pixels, 2 from 1800 (3840 x 2160 screens), 3 from 3000, and so on.
#pragma once

#include <cstdint>

constexpr int32_t InterfaceScale(uint32_t height) {
  const int32_t scale = static_cast<int32_t>((height + 600) / 1200);
  return scale < 1 ? 1 : scale;
}
