// Test and benchmark support of the OpenGL layer: the pixels drawn so far
// and the cost of presenting.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace rnd {

// Copies a rectangle of the context's render target as red-green-blue bytes,
// top row first, coordinates from the top-left corner. False when the
// rectangle leaves the target or GL reports an error.
bool ReadBackPixels(Context* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    uint8_t* rgb);

// What presenting has cost so far: frames presented, those copied from the
// offscreen target to the window, and the time those copies took.
struct PresentFigures {
  uint64_t frames;
  uint64_t copiedFrames;
  double copySeconds;
};
PresentFigures ReadPresentFigures(Context* context);

}  // namespace rnd
