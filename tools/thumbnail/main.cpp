// vorit-thumbnail INPUT OUTPUT SIZE: the thumbnailer of file managers (the
// freedesktop convention). Writes the thumbnail a ".360" file or a viewer
// carries as a PNG whose longer side is SIZE pixels, without the drop
// shadow the thumbnail browser draws with.
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/place_thumbnail.h"
#include "imaging/picture_limits.h"

namespace {

// The right and bottom strips of every place thumbnail are its shadow.
constexpr int kShadow = 8;

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // red, green, blue
};

int Fail(const char* path, const std::string& reason) {
  std::fprintf(stderr, "vorit-thumbnail: %s: %s\n", path, reason.c_str());
  return 1;
}

// The header is checked before anything is decoded: the size must be a
// thumbnail's, and the bytes able to hold it (a kilobyte claiming 4096 x
// 4096 pixels would have the decoder fill 48 MiB).
bool Decode(const std::vector<uint8_t>& jpeg, Rgb* picture, std::string* error) {
  if (!JpegHeaderFits(jpeg.data(), jpeg.size(), &picture->width, &picture->height, error))
    return false;
  if (picture->width <= kShadow || picture->height <= kShadow || picture->width > 4096 ||
      picture->height > 4096) {
    *error = "a thumbnail of " + std::to_string(picture->width) + " x " +
             std::to_string(picture->height) + " pixels";
    return false;
  }
  tjhandle decoder = tjInitDecompress();
  bool ok = decoder != nullptr;
  if (ok) {
    picture->pixels.resize(size_t(picture->width) * picture->height * 3);
    ok = tjDecompress2(decoder, jpeg.data(), jpeg.size(), picture->pixels.data(), picture->width, 0,
                       picture->height, TJPF_RGB, TJFLAG_ACCURATEDCT) == 0;
  }
  if (decoder) tjDestroy(decoder);
  if (!ok) *error = "a damaged thumbnail";
  return ok;
}

// The top-left width x height of source scaled to the output size,
// bilinear (the output may be larger than the thumbnail).
Rgb Scale(const Rgb& source, int width, int height, int outWidth, int outHeight) {
  Rgb out;
  out.width = outWidth;
  out.height = outHeight;
  out.pixels.resize(size_t(outWidth) * outHeight * 3);
  for (int y = 0; y < outHeight; ++y) {
    const double sy = std::clamp((y + 0.5) * height / outHeight - 0.5, 0.0, height - 1.0);
    const int y0 = int(sy), y1 = std::min(y0 + 1, height - 1);
    const double fy = sy - y0;
    for (int x = 0; x < outWidth; ++x) {
      const double sx = std::clamp((x + 0.5) * width / outWidth - 0.5, 0.0, width - 1.0);
      const int x0 = int(sx), x1 = std::min(x0 + 1, width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int px, int py) { return source.pixels[(size_t(py) * source.width + px) * 3 + c]; };
        const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        out.pixels[(size_t(y) * outWidth + x) * 3 + c] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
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
  std::vector<uint8_t> jpeg;
  std::string error;
  if (!ReadPlaceThumbnail(argv[1], &jpeg, &error)) return Fail(argv[1], error);
  Rgb thumbnail;
  if (!Decode(jpeg, &thumbnail, &error)) return Fail(argv[1], "its thumbnail: " + error);
  const int width = thumbnail.width - kShadow, height = thumbnail.height - kShadow;
  const int outWidth = width >= height ? int(size) : std::max(1, int(size * width / height));
  const int outHeight = width >= height ? std::max(1, int(size * height / width)) : int(size);
  if (!WritePng(argv[2], Scale(thumbnail, width, height, outWidth, outHeight)))
    return Fail(argv[2], std::string("cannot write: ") + std::strerror(errno));
  return 0;
}
