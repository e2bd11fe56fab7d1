// Decoded pixels between the JPEG decoder and a texture: three bytes per
// pixel (blue, green, red), rows from the top, each row padded to a multiple
// of 4 bytes. The picture sits at the top-left of a square power-of-two
// buffer; the rest of the buffer is black.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest buffer edge accepted. A hostile header may claim 60000 x 60000
// in a file of a few bytes; such an image is refused before any allocation.
constexpr int32_t kMaxImageEdge = 16384;

struct DecodedImage {
  uint8_t* pixels = nullptr;  // owned (plat::AllocateBlock)
  size_t bytes = 0;           // the block's size
  int32_t width = 0, height = 0;
  int32_t rowPadding = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  bool dithered = false;  // already reduced for 16-bit textures
  bool packed565 = false;  // holds 5-6-5 texels of two bytes instead, rows unpadded

  DecodedImage() = default;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;
  ~DecodedImage();

  int32_t Stride() const { return 3 * width + rowPadding; }
};

// Bytes after a row of width pixels that make it a multiple of 4 bytes.
int32_t RowPadding(int32_t width);

// Gives the image a zeroed edge x edge buffer (any earlier one is freed).
// False when the edge is below 1 or above kMaxImageEdge or memory is short.
bool AllocateImage(DecodedImage* image, int32_t edge);
// Frees the image's buffer.
void ReleaseImage(DecodedImage* image);

// Decodes JPEG bytes into the top-left of the image's buffer and records the
// picture's size; -1 when the data is damaged or does not fit the buffer.
struct JpegDecoder;
int DecodeInto(JpegDecoder* decoder, const uint8_t* data, size_t size, DecodedImage* image);

// The largest picture a caller takes, in pixels.
struct PictureBound {
  int64_t width = kMaxImageEdge, height = kMaxImageEdge;
};

// Decodes a single JPEG image into a zeroed square buffer of the smallest
// power-of-two edge, at least 2, that holds it. The header is checked
// before the buffer exists: an absurd size, a picture beyond the bound or
// one larger than the device's textures is refused quietly (-1).
namespace rnd {
struct DeviceCaps;
}
int DecodeBitmapBytes(const uint8_t* jpeg, size_t size, const rnd::DeviceCaps& caps,
                      DecodedImage* image, PictureBound bound = {});
// The same for the JPEG image that fills the stream up to the file offset
// end, read through the payload's descrambling when scrambled is set.
int DecodeBitmap(FILE* stream, long end, bool scrambled, const rnd::DeviceCaps& caps,
                 DecodedImage* image, PictureBound bound = {});

// Reduces every channel to its top bits with error diffusion in reading
// order, over the whole buffer; used with 5, 6, 5 before 16-bit textures.
// Marks the image dithered.
void DitherImage(DecodedImage* image, int redBits, int greenBits, int blueBits);

// Turns the picture into 5-6-5 texels (red in the top bits) of two bytes,
// rows without padding, in place: the form a 16-bit texture of the
// buffer's edge takes as it is, so that no conversion is left for the
// window's thread.
void PackImage565(DecodedImage* image);
// Back to three bytes a pixel, in place, each channel widened from its top
// bits; for a packed tile that meets a texture it does not fit after all.
void UnpackImage565(DecodedImage* image);

// Replaces the buffer's content by its 2 x 2 box-filtered half, in place.
// imageWidth and imageHeight keep the picture's original size; the half is
// no longer dithered.
void HalveImage(DecodedImage* image);
