/*
 * Finds an image by name, inside the running executable or as a loose file, and compares or
 * decodes it. One helper opens the file at the image's first byte and reports its length and
 * whether it is scrambled. Its callers read from that position, close the file themselves, and
 * return -1 when nothing could be opened.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/view360.h"
#include "content/payload.h"
#include "platform/system.h"

namespace {

// Opens the payload's item, or in loose mode the file of that name, at its
// first byte; length receives its size in bytes.
FILE* OpenImage(const char* name, long* length, bool* scrambled) {
  int32_t itemEnd = 0;
  *scrambled = true;
  if (FILE* file = OpenItem(name, &itemEnd)) {
    *length = itemEnd - std::ftell(file);
    return file;
  }
  // With a payload present, a name it lacks is a failure; no loose file is tried in its place.
  if (HasPayload()) return nullptr;
  FILE* file = plat::OpenFile(name, "rb");
  if (!file) return nullptr;
  if (std::fseek(file, 0, SEEK_END) != 0 || (*length = std::ftell(file)) < 0 ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  *scrambled = LooseItemScrambled(name);
  return file;
}

}  // namespace

int ImageItemHolds(const char* name, const uint8_t* bytes, size_t size) {
  long length = 0;
  bool scrambled = true;
  FILE* file = OpenImage(name, &length, &scrambled);
  if (!file) return -1;
  // A different length settles the answer before any read.
  bool same = length >= 0 && static_cast<size_t>(length) == size;
  uint8_t block[4096];
  for (size_t done = 0; same && done < size;) {
    // 5000 bytes take two rounds, 4096 and then 904, so the read stops at the item's end and not
    // in the next body.
    const size_t want = std::min(sizeof block, size - done);
    const size_t got = scrambled ? ReadScrambled(block, 1, want, file)
                                 : std::fread(block, 1, want, file);
    same = got == want && std::memcmp(block, bytes + done, want) == 0;
    done += want;
  }
  std::fclose(file);
  return same ? 1 : 0;
}

int DecodeImageItem(const char* name, DecodedImage* image) {
  long length = 0;
  bool scrambled = true;
  FILE* file = OpenImage(name, &length, &scrambled);
  if (!file) return -1;
  // A file offset, not a length: a 300-byte item starting at 5000 ends at 5300.
  const long end = std::ftell(file) + length;
  const int result = DecodeBitmap(file, end, scrambled, rnd::DeviceCaps{}, image);
  std::fclose(file);
  return result;
}

// The payload's item, or in loose mode the file of that name. LoadBitmap
// makes single-level textures, so the mip-map count selects nothing.
int View360::LoadImageItem(const char* name, rnd::Texture** texture, uint32_t* textureWidth,
                           uint32_t* textureHeight, [[maybe_unused]] int mipmapCount,
                           uint32_t* imageWidth, uint32_t* imageHeight) {
  long length = 0;
  bool scrambled = true;
  FILE* file = OpenImage(name, &length, &scrambled);
  if (!file) return -1;
  const long end = std::ftell(file) + length;
  int result = LoadBitmap(file, end, scrambled, texture, textureWidth, textureHeight, imageWidth,
                          imageHeight);
  std::fclose(file);
  return result;
}
