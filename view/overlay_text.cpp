// The overlay's text line, and the corner plate's counter.
#include "app/view360.h"

int32_t plateCorner = 1;

// The text routine places text by fractions of the render target, whose
// size the viewport gives; it sets the text in the face of the target's
// interface scale (render/debug_font.h).
void View360::DrawInfoText(int32_t x, int32_t y, uint32_t colour, const char* text) {
  const float width = viewport.width ? static_cast<float>(viewport.width) : 1.0f;
  const float height = viewport.height ? static_cast<float>(viewport.height) : 1.0f;
  const int32_t offset = 2 * uiScale;
  rnd::DrawDebugText(context, static_cast<float>(x + offset) / width,
                     static_cast<float>(y + offset) / height, colour, text);
}
