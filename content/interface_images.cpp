#include "content/interface_images.h"

#include "interface_pictures.inc"

InterfacePicture BuiltInInterfacePicture(int id) {
  switch (id) {
    case kSpriteSheet:
      return {kSpriteSheetJpeg, sizeof kSpriteSheetJpeg};
    case kSpriteSheetMask:
      return {kSpriteSheetMaskJpeg, sizeof kSpriteSheetMaskJpeg};
    case kKeyboardPicture:
      return {kKeyboardJpeg, sizeof kKeyboardJpeg};
    case kKeyboardPictureMask:
      return {kKeyboardMaskJpeg, sizeof kKeyboardMaskJpeg};
    default:
      return {nullptr, 0};
  }
}
