// Single JPEG images (interface images, thumbnails) into textures, and the
// buffer operations shared with the panorama tiles.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/view360.h"
#include "content/payload.h"
#include "imaging/image.h"
#include "imaging/jpeg.h"
#include "imaging/texture_policy.h"

DecodedImage::~DecodedImage() { ReleaseImage(this); }

void ReleaseImage(DecodedImage* image) {
  plat::FreeBlock(image->pixels, image->bytes);
  image->pixels = nullptr;
  image->bytes = 0;
}

int32_t RowPadding(int32_t width) { return ((3 * width + 3) & ~3) - 3 * width; }

bool AllocateImage(DecodedImage* image, int32_t edge) {
  ReleaseImage(image);
  image->width = image->height = image->rowPadding = 0;
  if (edge < 1 || edge > kMaxImageEdge) return false;
  const int32_t padding = RowPadding(edge);
  const size_t bytes = static_cast<size_t>(3 * edge + padding) * static_cast<size_t>(edge);
  image->pixels = static_cast<uint8_t*>(plat::AllocateBlock(bytes));
  if (image->pixels == nullptr) return false;
  image->bytes = bytes;
  image->width = image->height = edge;
  image->rowPadding = padding;
  return true;
}

int DecodeInto(JpegDecoder* decoder, const uint8_t* data, size_t size, DecodedImage* image) {
  if (JpegReadHeader(decoder, data, size) != 0) return -1;
  image->dithered = false;
  image->packed565 = false;
  if (JpegDecode(decoder, data, size, image->pixels, image->width, image->height,
                 image->rowPadding) != 0)
    return -1;
  image->imageWidth = decoder->imageWidth;
  image->imageHeight = decoder->imageHeight;
  return 0;
}

namespace {

// One channel's step: the value becomes the top of its quantisation step and
// the (never positive) difference carries on; a negative sum gives 0.
inline uint8_t DitherStep(int value, int mask, int& error) {
  const int a = error + value;
  int q = a | mask;
  q &= ~(q >> 31);
  error = a - q;
  return static_cast<uint8_t>(q);
}

}  // namespace

void DitherImage(DecodedImage* image, int redBits, int greenBits, int blueBits) {
  const int blueMask = 255 >> blueBits, greenMask = 255 >> greenBits, redMask = 255 >> redBits;
  int blueError = 0, greenError = 0, redError = 0;  // carried across row ends, never reset
  const int32_t width = image->width, height = image->height;
  const size_t stride = static_cast<size_t>(image->Stride());
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = image->pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x, p += 3) {
      p[0] = DitherStep(p[0], blueMask, blueError);
      p[1] = DitherStep(p[1], greenMask, greenError);
      p[2] = DitherStep(p[2], redMask, redError);
    }
  }
  image->dithered = true;
}

namespace {

// Built for wider vector units too where the processor has them: the
// decoding threads pack every tile.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
__attribute__((target_clones("avx2", "ssse3", "default"), optimize("O3")))
#endif
void PackRow565(const uint8_t* bgr, int32_t width, uint16_t* out) {
  for (int32_t x = 0; x < width; ++x, bgr += 3)
    out[x] = static_cast<uint16_t>(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3));
}

uint8_t Widen(uint32_t value, int bits) {
  return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

}  // namespace

void PackImage565(DecodedImage* image) {
  const int32_t width = image->width, height = image->height;
  const size_t stride = static_cast<size_t>(image->Stride());
  // A packed row starts no later than its source row, so rows go forward
  // one by one through a row of their own (which also keeps the vector loop
  // free of overlap).
  uint16_t row[kMaxImageEdge];
  for (int32_t y = 0; y < height; ++y) {
    PackRow565(image->pixels + static_cast<size_t>(y) * stride, width, row);
    std::memcpy(image->pixels + static_cast<size_t>(y) * 2 * width, row, sizeof(uint16_t) * width);
  }
  image->rowPadding = 0;
  image->packed565 = true;
}

void UnpackImage565(DecodedImage* image) {
  const int32_t width = image->width, height = image->height;
  const int32_t padding = RowPadding(width);
  const size_t stride = static_cast<size_t>(3 * width + padding);
  // Every pixel lands no earlier than it was read from: backwards in place.
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* packed = image->pixels + static_cast<size_t>(y) * 2 * width;
    uint8_t* out = image->pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = width - 1; x >= 0; --x) {
      uint16_t value;
      std::memcpy(&value, packed + 2 * x, 2);
      out[3 * x + 2] = Widen(value >> 11, 5);
      out[3 * x + 1] = Widen((value >> 5) & 0x3F, 6);
      out[3 * x] = Widen(value & 0x1F, 5);
    }
    std::memset(out + 3 * width, 0, static_cast<size_t>(padding));
  }
  image->rowPadding = padding;
  image->packed565 = false;
}

void HalveImage(DecodedImage* image) {
  const int32_t oldStride = image->Stride();
  const int32_t width = image->width / 2, height = image->height / 2;
  const int32_t padding = RowPadding(width);
  const int32_t stride = 3 * width + padding;
  // Every new byte lies before the old bytes it and its successors read, so
  // one forward pass over the same block is safe.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* top = image->pixels + static_cast<size_t>(2 * y) * oldStride;
    const uint8_t* bottom = top + oldStride;
    uint8_t* out = image->pixels + static_cast<size_t>(y) * stride;
    for (int32_t i = 0; i < 3 * width; ++i) {
      const int32_t left = (i / 3) * 6 + i % 3;
      out[i] = static_cast<uint8_t>((top[left] + top[left + 3] + bottom[left] + bottom[left + 3]) / 4);
    }
  }
  image->width = width;
  image->height = height;
  image->rowPadding = padding;
  image->dithered = false;
}

namespace {

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<uint8_t, FreeBytes>;

// The remaining bytes of the stream up to end, read whole; empty on failure.
Bytes ReadRest(FILE* stream, long end, bool scrambled, size_t* size) {
  const long position = std::ftell(stream);
  if (position < 0 || end <= position) return nullptr;
  *size = static_cast<size_t>(end - position);
  Bytes bytes(static_cast<uint8_t*>(std::malloc(*size)));
  if (!bytes) return nullptr;
  const size_t read = scrambled ? ReadScrambled(bytes.get(), 1, *size, stream)
                                : std::fread(bytes.get(), 1, *size, stream);
  if (read != *size) return nullptr;
  return bytes;
}

// The smallest power of two, at least 2, that holds both edges.
int32_t BitmapEdge(int32_t width, int32_t height) {
  int32_t edge = 2;
  while (edge < width || edge < height) edge *= 2;
  return edge;
}

// A device limit of 0 means the device has not told one.
bool WithinLimit(int32_t edge, uint32_t limit) {
  return limit == 0 || static_cast<uint32_t>(edge) <= limit;
}

}  // namespace

int DecodeBitmap(FILE* stream, long end, bool scrambled, const rnd::DeviceCaps& caps,
                 DecodedImage* image, PictureBound bound) {
  size_t size = 0;
  Bytes jpeg = ReadRest(stream, end, scrambled, &size);
  return jpeg ? DecodeBitmapBytes(jpeg.get(), size, caps, image, bound) : -1;
}

int DecodeBitmapBytes(const uint8_t* jpeg, size_t size, const rnd::DeviceCaps& caps,
                      DecodedImage* image, PictureBound bound) {
  JpegDecoder decoder = {};
  if (JpegStart(&decoder) != 0) return -1;
  bool decoded = JpegReadHeader(&decoder, jpeg, size) == 0 &&
                 decoder.imageWidth <= kMaxImageEdge && decoder.imageHeight <= kMaxImageEdge &&
                 decoder.imageWidth <= bound.width && decoder.imageHeight <= bound.height;
  if (decoded) {
    const int32_t edge = BitmapEdge(decoder.imageWidth, decoder.imageHeight);
    decoded = WithinLimit(edge, caps.maxTextureWidth) &&
              WithinLimit(edge, caps.maxTextureHeight) && AllocateImage(image, edge) &&
              DecodeInto(&decoder, jpeg, size, image) == 0;
  }
  const bool stopped = JpegStop(&decoder) == 0;
  return decoded && stopped ? 0 : -1;
}

int View360::LoadBitmap(FILE* stream, long end, bool scrambled, rnd::Texture** texture,
                        uint32_t* textureWidth, uint32_t* textureHeight, uint32_t* imageWidth,
                        uint32_t* imageHeight, PictureBound bound) {
  DecodedImage image;
  if (DecodeBitmap(stream, end, scrambled, deviceCaps, &image, bound) != 0) return -1;
  if (MakeBitmapTexture(&image, texture) != 0) return -1;
  *textureWidth = *textureHeight = static_cast<uint32_t>(image.width);
  if (imageWidth != nullptr) *imageWidth = static_cast<uint32_t>(image.imageWidth);
  if (imageHeight != nullptr) *imageHeight = static_cast<uint32_t>(image.imageHeight);
  return 0;
}

bool View360::DithersBitmaps() const {
  return textureFormat != static_cast<int32_t>(rnd::kFormatR8G8B8) && surfaceDithering;
}

int View360::MakeBitmapTexture(DecodedImage* image, rnd::Texture** texture) {
  rnd::SurfaceDesc desc = {};
  desc.size = 124;
  desc.flags = rnd::kSdCaps | rnd::kSdHeight | rnd::kSdWidth | rnd::kSdPixelFormat | rnd::kSdCkSrcBlt;
  desc.height = desc.width = static_cast<uint32_t>(image->width);
  desc.pixelFormat = SurfacePixelFormat(textureFormat);
  desc.caps = rnd::kCapsTexture;
  rnd::Texture* created = nullptr;
  rnd::HRESULT result = rnd::CreateSurface(directDraw, desc, &created);
  if (result < 0) {
    FatalRenderError(result, "View360::LoadBitmap - D3DXCreateTexture");
    return -1;
  }
  if (DithersBitmaps() && !image->dithered) DitherImage(image, 5, 6, 5);
  result = rnd::D3DXLoadTextureFromMemory(device, created, 0, image->pixels, rnd::kFormatR8G8B8,
                                          image->width, image->height, rnd::kFilterPoint);
  if (result < 0) {
    // Not yet anyone's: released here, before the fatal path tears the device down.
    rnd::Release(created);
    FatalRenderError(result, "View360::LoadBitmap - D3DXLoadTextureFromMemory");
    return -1;
  }
  *texture = created;
  return 0;
}
