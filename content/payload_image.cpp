#include <cstdio>

#include "app/view360.h"
#include "content/payload.h"
#include "platform/system.h"

// The payload's item, or in loose mode the file of that name. LoadBitmap
// makes single-level textures, so the mip-map count selects nothing.
int View360::LoadImageItem(const char* name, rnd::Texture** texture, uint32_t* textureWidth,
                           uint32_t* textureHeight, [[maybe_unused]] int mipmapCount,
                           uint32_t* imageWidth, uint32_t* imageHeight) {
  int32_t itemEnd = 0;
  FILE* file = OpenItem(name, &itemEnd);
  long end = itemEnd;
  bool scrambled = true;
  if (!file) {
    if (HasPayload()) return -1;
    file = plat::OpenFile(name, "rb");
    if (!file) return -1;
    if (std::fseek(file, 0, SEEK_END) != 0 || (end = std::ftell(file)) < 0 ||
        std::fseek(file, 0, SEEK_SET) != 0) {
      std::fclose(file);
      return -1;
    }
    scrambled = LooseItemScrambled(name);
  }
  int result = LoadBitmap(file, end, scrambled, texture, textureWidth, textureHeight, imageWidth,
                          imageHeight);
  std::fclose(file);
  return result;
}
