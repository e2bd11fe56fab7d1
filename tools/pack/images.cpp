/*
 * Turns JPEG bytes into pictures and back, and scales pictures by averaging. Pixels take 3 bytes
 * in rows without padding, so pixel (x, y) starts at (y * width + x) * 3. Decoding checks the
 * header before it sizes a buffer, and both JPEG functions release their codec on success and on
 * failure.
 */
#include "tools/pack/images.h"

#include <turbojpeg.h>

#include <algorithm>

#include "imaging/jpeg.h"

bool DecodeJpeg(const std::vector<uint8_t>& jpeg, Picture* picture, std::string* error) {
  int32_t width = 0, height = 0;
  // Nothing is started or allocated for a header that does not fit. The size found here is not
  // used further: the buffer below follows the decoder's own figures.
  if (!JpegHeaderFits(jpeg.data(), jpeg.size(), &width, &height, error)) return false;
  JpegDecoder decoder{};
  bool ok = JpegStart(&decoder) == 0;
  if (ok && JpegReadHeader(&decoder, jpeg.data(), jpeg.size()) != 0) {
    *error = "not a JPEG image the viewer can read";
    ok = false;
  } else if (ok) {
    picture->width = decoder.imageWidth;
    picture->height = decoder.imageHeight;
    // The cast comes first so that the whole product is computed in size_t, not in 32 bits.
    picture->pixels.assign(size_t(picture->width) * picture->height * 3, 0);
    if (JpegDecode(&decoder, jpeg.data(), jpeg.size(), picture->pixels.data(), picture->width,
                   picture->height, 0) != 0) {
      *error = "damaged JPEG data";
      ok = false;
    }
  } else {
    *error = "cannot start the JPEG decoder";
  }
  JpegStop(&decoder);
  return ok;
}

bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>* jpeg) {
  tjhandle encoder = tjInitCompress();
  if (!encoder) return false;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The pitch of 0 means rows without padding. With out null and size 0 TurboJPEG allocates the
  // buffer itself, so it must be released with tjFree, after the copy below.
  bool ok = tjCompress2(encoder, picture.pixels.data(), picture.width, 0, picture.height, TJPF_BGR,
                        &out, &size, TJSAMP_444, quality, TJFLAG_ACCURATEDCT) == 0;
  if (ok) jpeg->assign(out, out + size);
  tjFree(out);
  tjDestroy(encoder);
  return ok;
}

// The rectangle must lie inside source, and width and height must be above 0, since neither is
// checked here.
Picture ScaleBox(const Picture& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t width,
                 int32_t height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(size_t(width) * height * 3);
  for (int32_t row = 0; row < height; ++row) {
    // Scaling 5 source rows to 2 gives rows 0-1 and 2-4: one box starts where the last ended. The
    // product is taken in 64 bits.
    const int32_t top = y + int32_t(int64_t(row) * h / height);
    // When enlarging, both edges can fall on the same row: 2 rows to 4 gives 0, 0, 1, 1 as tops.
    // At least one row is kept, or count would be 0 and the division below would fail.
    const int32_t bottom = std::max(top + 1, y + int32_t(int64_t(row + 1) * h / height));
    for (int32_t col = 0; col < width; ++col) {
      const int32_t left = x + int32_t(int64_t(col) * w / width);
      const int32_t right = std::max(left + 1, x + int32_t(int64_t(col + 1) * w / width));
      uint64_t sum[3] = {};
      for (int32_t sy = top; sy < bottom; ++sy)
        for (int32_t sx = left; sx < right; ++sx)
          for (int c = 0; c < 3; ++c) sum[c] += source.pixels[(size_t(sy) * source.width + sx) * 3 + c];
      const uint64_t count = uint64_t(bottom - top) * uint64_t(right - left);
      // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels gives 12 / 4
      // = 3, not 2.
      for (int c = 0; c < 3; ++c)
        out.pixels[(size_t(row) * width + col) * 3 + c] = uint8_t((sum[c] + count / 2) / count);
    }
  }
  return out;
}
