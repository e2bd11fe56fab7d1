// The interface pictures a viewer falls back on when its content brings
// none: the sprite sheet and the keyboard picture, each with its mask. The
// viewer draws them as its built-in bitmaps; vorit-pack writes the same
// pictures as the payload's interface images.
#pragma once

#include <cstdint>

enum InterfaceBitmap : int {
  kSpriteSheet = 105,
  kSpriteSheetMask = 106,
  kKeyboardPicture = 107,
  kKeyboardPictureMask = 108,
};

// Edge of the square picture of a bitmap, or 0 for an unknown id.
int32_t InterfaceBitmapEdge(int id);

// Draws the picture into pixels: edge x edge, blue-green-red, rows padded to
// 4 bytes (stride = 3 * edge + rowPadding). False for an unknown id.
bool DrawInterfaceBitmap(int id, uint8_t* pixels, int32_t rowPadding);
