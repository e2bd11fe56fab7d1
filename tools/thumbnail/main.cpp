// vorit-thumbnail INPUT OUTPUT SIZE: the thumbnailer of file managers (the
// freedesktop convention). Writes the thumbnail a ".360" file or a viewer
// carries as a PNG whose longer side is SIZE pixels, without the drop
// shadow the thumbnail browser draws with.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/thumbnail/thumbnail_picture.h"

namespace {

int Fail(const char* path, const std::string& reason) {
  std::fprintf(stderr, "vorit-thumbnail: %s: %s\n", path, reason.c_str());
  return 1;
}

// Written beside the output and renamed into place: a file manager never
// reads a half-written thumbnail.
bool WritePng(const char* path, const Rgb& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(picture.width);
  image.height = uint32_t(picture.height);
  image.format = PNG_FORMAT_RGB;
  const std::string temporary = std::string(path) + ".part";
  const bool ok = png_image_write_to_file(&image, temporary.c_str(), 0, picture.pixels.data(), 0,
                                          nullptr) != 0 &&
                  std::rename(temporary.c_str(), path) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vorit-thumbnail INPUT OUTPUT.png SIZE\n");
    return 1;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[3], &end, 10);
  if (end == argv[3] || *end || size < 1 || size > 4096)
    return Fail(argv[3], "the size must be a number of pixels from 1 to 4096");
  Rgb picture;
  std::string error;
  if (!ThumbnailPicture(argv[1], int(size), &picture, &error)) return Fail(argv[1], error);
  if (!WritePng(argv[2], picture))
    return Fail(argv[2], std::string("cannot write: ") + std::strerror(errno));
  return 0;
}
