// The interface pictures a viewer falls back on when its content brings
// none: the sprite sheet and the keyboard picture, each with its mask, drawn
// at build time by tools/uibake and compiled in as JPEG files. vorit-pack
// writes the same files (those of scale 1) as a viewer's interface images.
// Each is drawn at every interface scale up to kLargestPictureScale, with
// every rectangle at its place of scale 1 times the scale.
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

constexpr int kLargestPictureScale = 2;

// The picture of an id drawn at scale (1 to kLargestPictureScale).
InterfacePicture BuiltInInterfacePicture(int id, int scale = 1);
