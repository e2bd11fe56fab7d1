/*
 * Looks up a built-in JPEG in a compiled-in table, by scale and then by id, and returns a pointer
 * into static data that the caller must not free.
 */
#include "content/interface_images.h"

#include "interface_pictures.inc"

namespace {

struct ScaledPictures {
  InterfacePicture sheet, sheetMask, keyboard, keyboardMask;
};

// Row 0 holds scale 1 and row 1 scale 2. Raising kLargestPictureScale without adding a row would
// leave null pictures of size 0 there.
const ScaledPictures kPictures[kLargestPictureScale] = {
    {{kSpriteSheet1Jpeg, sizeof kSpriteSheet1Jpeg},
     {kSpriteSheetMask1Jpeg, sizeof kSpriteSheetMask1Jpeg},
     {kKeyboard1Jpeg, sizeof kKeyboard1Jpeg},
     {kKeyboardMask1Jpeg, sizeof kKeyboardMask1Jpeg}},
    {{kSpriteSheet2Jpeg, sizeof kSpriteSheet2Jpeg},
     {kSpriteSheetMask2Jpeg, sizeof kSpriteSheetMask2Jpeg},
     {kKeyboard2Jpeg, sizeof kKeyboard2Jpeg},
     {kKeyboardMask2Jpeg, sizeof kKeyboardMask2Jpeg}},
};

}  // namespace

InterfacePicture BuiltInInterfacePicture(int id, int scale) {
  // Checked before indexing: scale 0 would select row -1.
  if (scale < 1 || scale > kLargestPictureScale) return {nullptr, 0};
  const ScaledPictures& pictures = kPictures[scale - 1];
  switch (id) {
    case kSpriteSheet:
      return pictures.sheet;
    case kSpriteSheetMask:
      return pictures.sheetMask;
    case kKeyboardPicture:
      return pictures.keyboard;
    case kKeyboardPictureMask:
      return pictures.keyboardMask;
    default:
      return {nullptr, 0};
  }
}
