/*
 * Extracts the JPEG stored near the end of a place file without loading the rest. The trailer is
 * read and descrambled first, because its lengths tell where the picture starts; once they pass
 * the range checks, the picture is read and descrambled in place. A failing step sets the error
 * text and returns false, and the owning pointer closes the file.
 */
#include "content/place_thumbnail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "content/scramble.h"
#include "platform/system.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

uint32_t Word(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

}  // namespace

bool ReadPlaceThumbnail(const char* path, std::vector<uint8_t>* jpeg, std::string* error) {
  std::unique_ptr<FILE, FileCloser> file(plat::OpenFile(path, "rb"));
  if (!file) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  uint8_t trailer[12];
  long length = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) length = std::ftell(file.get());
  if (length < 12 || std::fseek(file.get(), length - 12, SEEK_SET) != 0 ||
      std::fread(trailer, 1, 12, file.get()) != 12) {
    *error = "too short to carry a place trailer";
    return false;
  }
  scramble::DescrambleBody(trailer, sizeof trailer);
  const uint32_t thumbnailLength = Word(trailer + 4), panoramaLength = Word(trailer + 8);
  if (std::memcmp(trailer, "360\xB0", 4) != 0) {
    *error = "no place trailer at its end: not a panorama or a viewer carrying one";
    return false;
  }
  // These bounds keep the seek below from going before the file's start. In a file of 1000 bytes
  // the panorama may take at most 988, and a thumbnail of 300 starts at 688.
  if (thumbnailLength == 0 || thumbnailLength > kMaxThumbnailBytes ||
      thumbnailLength > panoramaLength || panoramaLength > uint64_t(length) - 12) {
    *error = "a damaged place trailer";
    return false;
  }
  jpeg->resize(thumbnailLength);
  if (std::fseek(file.get(), length - 12 - long(thumbnailLength), SEEK_SET) != 0 ||
      std::fread(jpeg->data(), 1, thumbnailLength, file.get()) != thumbnailLength) {
    *error = "cannot read its thumbnail";
    return false;
  }
  scramble::DescrambleBody(jpeg->data(), jpeg->size());
  return true;
}
