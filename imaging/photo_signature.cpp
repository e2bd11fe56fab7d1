// Photos are told by their first bytes, not by their names: cameras and
// downloads name them in every case and with every ending.
#include <cstdio>
#include <cstring>

#include "imaging/photo.h"
#include "platform/system.h"

bool IsPhotoFile(const char* path) {
  uint8_t head[8] = {};
  FILE* file = plat::OpenFile(path, "rb");
  if (!file) return false;
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) ||
         (got == 8 && std::memcmp(head, kPng, 8) == 0);
}
