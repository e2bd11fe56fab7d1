// The JPEG decoder on libjpeg-turbo's TurboJPEG interface. Panorama files come
// from downloads, so every size the header claims is checked against the
// caller's buffer before a single pixel is written, and any warning of the
// library (a truncated or damaged stream) counts as a failure.
#include <turbojpeg.h>

#include "imaging/jpeg.h"

namespace {

// Stops on the first warning (truncated or corrupt data) and refuses
// progressive files with an absurd number of scans, which could otherwise
// keep the decoder busy for minutes.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

// Reads width and height from the header; -1 for a damaged header, an empty
// image, or colours that cannot become blue-green-red (CMYK and YCCK).
int ReadSize(tjhandle handle, const uint8_t* data, size_t size, int* width, int* height) {
  if (handle == nullptr || data == nullptr || size == 0) return -1;
  int subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), width, height,
                          &subsampling, &colorspace) != 0)
    return -1;
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return -1;
  return *width > 0 && *height > 0 ? 0 : -1;
}

}  // namespace

int JpegStart(JpegDecoder* decoder) {
  decoder->handle = tjInitDecompress();
  decoder->imageWidth = decoder->imageHeight = 0;
  return decoder->handle != nullptr ? 0 : -1;
}

int JpegReadHeader(JpegDecoder* decoder, const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  if (ReadSize(decoder->handle, data, size, &width, &height) != 0) return -1;
  decoder->imageWidth = width;
  decoder->imageHeight = height;
  return 0;
}

int JpegDecode(JpegDecoder* decoder, const uint8_t* data, size_t size, uint8_t* pixels,
               int32_t width, int32_t height, int32_t rowPadding) {
  // The header is read again from these very bytes: the buffer must hold the
  // image this data describes, whatever an earlier call was told.
  int imageWidth = 0, imageHeight = 0;
  if (ReadSize(decoder->handle, data, size, &imageWidth, &imageHeight) != 0) return -1;
  if (pixels == nullptr || rowPadding < 0 || imageWidth > width || imageHeight > height)
    return -1;
  const int pitch = 3 * width + rowPadding;
  if (tjDecompress2(decoder->handle, data, static_cast<unsigned long>(size), pixels,
                    imageWidth, pitch, imageHeight, TJPF_BGR, kDecodeFlags) != 0)
    return -1;
  return 0;
}

int JpegStop(JpegDecoder* decoder) {
  if (decoder->handle == nullptr) return 0;
  const int result = tjDestroy(decoder->handle);
  decoder->handle = nullptr;
  return result == 0 ? 0 : -1;
}
