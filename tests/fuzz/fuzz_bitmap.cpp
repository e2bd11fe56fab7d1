// Single JPEG images into textures (LoadBitmap), with 16-bit dithering when
// the first byte asks for it, and the buffer operations of the tile loader
// on buffers of any size, odd ones included: decoding into the top-left,
// halving until one pixel is left, dithering.
#include <cstdint>
#include <cstdio>

#include "fake_view.h"
#include "fuzz_input.h"
#include "imaging/image.h"
#include "imaging/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  View360& view = fuzz::FakeView();
  const uint8_t choice = data[0];
  view.textureFormat = choice & 1 ? 1 : 4;
  view.surfaceDithering = (choice & 2) != 0;
  fake::Get().maxTextureSize = choice & 4 ? 64 : 4096;
  const uint8_t* jpeg = data + 1;
  const size_t jpegSize = size - 1;

  FILE* stream = std::fopen(fuzz::AsFile(jpeg, jpegSize), "rb");
  if (stream) {
    rnd::Texture* texture = nullptr;
    uint32_t w = 0, h = 0, iw = 0, ih = 0;
    if (view.LoadBitmap(stream, long(jpegSize), false, &texture, &w, &h, &iw, &ih) == 0)
      rnd::Release(texture);
    std::fclose(stream);
  }
  fuzz::ForgetCalls();

  JpegDecoder decoder = {};
  if (JpegStart(&decoder) != 0) return 0;
  DecodedImage image;
  if (JpegReadHeader(&decoder, jpeg, jpegSize) == 0 && decoder.imageWidth <= 1024 &&
      decoder.imageHeight <= 1024) {
    const int32_t edge = decoder.imageWidth > decoder.imageHeight ? decoder.imageWidth
                                                                  : decoder.imageHeight;
    if (AllocateImage(&image, edge) && DecodeInto(&decoder, jpeg, jpegSize, &image) == 0) {
      while (image.width > 1) HalveImage(&image);
      DitherImage(&image, 5, 6, 5);
    }
  }
  JpegStop(&decoder);
  return 0;
}
