// The interface pictures a viewer falls back on when its content brings
// none: the sprite sheet and the keyboard picture, each with its mask, drawn
// at build time by tools/uibake and compiled in as JPEG files. vorit-pack
// writes the same files as a viewer's interface images.
#pragma once

#include <cstddef>
#include <cstdint>

enum InterfaceBitmap : int {
  kSpriteSheet = 105,
  kSpriteSheetMask = 106,
  kKeyboardPicture = 107,
  kKeyboardPictureMask = 108,
};

struct InterfacePicture {
  const uint8_t* jpeg;  // nullptr for an unknown id
  size_t size;
};

InterfacePicture BuiltInInterfacePicture(int id);
