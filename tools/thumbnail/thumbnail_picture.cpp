#include "tools/thumbnail/thumbnail_picture.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

#include "content/place_thumbnail.h"
#include "imaging/picture_limits.h"

namespace {

// The right and bottom strips of every place thumbnail are its shadow.
constexpr int kShadow = 8;

// The header is checked before anything is decoded: the size must be a
// thumbnail's, and the bytes able to hold it (a kilobyte claiming 4096 x
// 4096 pixels would have the decoder fill 48 MiB).
bool Decode(const std::vector<uint8_t>& jpeg, Rgb* picture, std::string* error) {
  if (!JpegHeaderFits(jpeg.data(), jpeg.size(), &picture->width, &picture->height, error))
    return false;
  if (picture->width <= kShadow || picture->height <= kShadow || picture->width > 4096 ||
      picture->height > 4096) {
    *error = "a picture of " + std::to_string(picture->width) + " x " +
             std::to_string(picture->height) + " pixels is no thumbnail";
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

}  // namespace

bool ThumbnailPicture(const char* path, int size, Rgb* picture, std::string* error) {
  std::vector<uint8_t> jpeg;
  Rgb thumbnail;
  if (!ReadPlaceThumbnail(path, &jpeg, error)) return false;
  if (!Decode(jpeg, &thumbnail, error)) return *error = "its thumbnail: " + *error, false;
  const int width = thumbnail.width - kShadow, height = thumbnail.height - kShadow;
  const int outWidth = width >= height ? size : std::max(1, size * width / height);
  const int outHeight = width >= height ? std::max(1, size * height / width) : size;
  *picture = Scale(thumbnail, width, height, outWidth, outHeight);
  return true;
}
