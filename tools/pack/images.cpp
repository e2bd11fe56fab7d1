#include "tools/pack/images.h"

#include <turbojpeg.h>

#include <algorithm>

#include "imaging/jpeg.h"

namespace {

// Whether the frame header before the first scan is one of arithmetic
// coding (SOF9 ... SOF15, DAC 0xCC aside). Walks the marker segments only.
bool ArithmeticCoded(const uint8_t* data, size_t size) {
  size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker >= 0xC9 && marker <= 0xCF && marker != 0xCC) return true;
    if (marker == 0xDA || marker == 0xD9) return false;
    at += 2 + (size_t(data[at + 2]) << 8 | data[at + 3]);
  }
  return false;
}

}  // namespace

bool PictureSizeFits(int64_t width, int64_t height, std::string* error) {
  if (width >= 1 && height >= 1 && width <= kMaxPicturePixels / height) return true;
  *error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels (at most " + std::to_string(kMaxPicturePixels) + " pixels are read)";
  return false;
}

bool JpegHeaderFits(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                    std::string* error) {
  tjhandle decoder = tjInitDecompress();
  int w = 0, h = 0, subsampling = -1, colourspace = 0;
  const bool read = decoder && size > 0 &&
                    tjDecompressHeader3(decoder, data, static_cast<unsigned long>(size), &w, &h,
                                        &subsampling, &colourspace) == 0;
  if (decoder) tjDestroy(decoder);
  if (!read || subsampling < 0 || subsampling >= TJ_NUMSAMP) {
    *error = "not a JPEG image the viewer can read";
    return false;
  }
  if (!PictureSizeFits(w, h, error)) return false;
  if (ArithmeticCoded(data, size)) {
    *error = "an arithmetic-coded JPEG picture (save it with Huffman coding)";
    return false;
  }
  // The smallest component has one block per MCU (grey: per 8 x 8 pixels).
  const int64_t blocks = (int64_t(w) + tjMCUWidth[subsampling] - 1) / tjMCUWidth[subsampling] *
                         ((int64_t(h) + tjMCUHeight[subsampling] - 1) / tjMCUHeight[subsampling]);
  if (int64_t(size) < blocks / 8) {
    *error = "damaged JPEG data: " + std::to_string(size) + " bytes cannot hold " +
             std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool DecodeJpeg(const std::vector<uint8_t>& jpeg, Picture* picture, std::string* error) {
  int32_t width = 0, height = 0;
  if (!JpegHeaderFits(jpeg.data(), jpeg.size(), &width, &height, error)) return false;
  JpegDecoder decoder{};
  bool ok = JpegStart(&decoder) == 0;
  if (ok && JpegReadHeader(&decoder, jpeg.data(), jpeg.size()) != 0) {
    *error = "not a JPEG image the viewer can read";
    ok = false;
  } else if (ok) {
    picture->width = decoder.imageWidth;
    picture->height = decoder.imageHeight;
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
  bool ok = tjCompress2(encoder, picture.pixels.data(), picture.width, 0, picture.height, TJPF_BGR,
                        &out, &size, TJSAMP_444, quality, TJFLAG_ACCURATEDCT) == 0;
  if (ok) jpeg->assign(out, out + size);
  tjFree(out);
  tjDestroy(encoder);
  return ok;
}

Picture ScaleBox(const Picture& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t width,
                 int32_t height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(size_t(width) * height * 3);
  for (int32_t row = 0; row < height; ++row) {
    const int32_t top = y + int32_t(int64_t(row) * h / height);
    const int32_t bottom = std::max(top + 1, y + int32_t(int64_t(row + 1) * h / height));
    for (int32_t col = 0; col < width; ++col) {
      const int32_t left = x + int32_t(int64_t(col) * w / width);
      const int32_t right = std::max(left + 1, x + int32_t(int64_t(col + 1) * w / width));
      uint64_t sum[3] = {};
      for (int32_t sy = top; sy < bottom; ++sy)
        for (int32_t sx = left; sx < right; ++sx)
          for (int c = 0; c < 3; ++c) sum[c] += source.pixels[(size_t(sy) * source.width + sx) * 3 + c];
      const uint64_t count = uint64_t(bottom - top) * uint64_t(right - left);
      for (int c = 0; c < 3; ++c)
        out.pixels[(size_t(row) * width + col) * 3 + c] = uint8_t((sum[c] + count / 2) / count);
    }
  }
  return out;
}
