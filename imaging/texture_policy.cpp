// Tile textures: edge and zoom policy, creation, fitting and level loads.
#include "imaging/texture_policy.h"

#include <algorithm>

#include "app/view360.h"
#include "imaging/image.h"
#include "view/focal_length.h"

namespace {

// Counts the full-size level too: 2048, 1024 and 512 for a 2048 texture.
constexpr uint32_t kMipmapLevels = 3;
constexpr uint32_t kEmptyTileEdge = 64;

// A device limit of 0 means the device has not told one.
uint32_t Limited(int32_t requested, uint32_t limit) {
  const uint32_t edge = static_cast<uint32_t>(requested);
  return limit == 0 ? edge : std::min(edge, limit);
}

// Six surfaces are a cube, with four faces around the horizon; every other count is reckoned as
// eight tiles around. A cube of 2048 textures gives 8192.
uint64_t CircumferenceTexels(int32_t textureEdge, int32_t surfaceCount) {
  return static_cast<uint64_t>(textureEdge) * (surfaceCount == 6 ? 4 : 8);
}

// Whether a tile packed on its decoding thread fits the texture made for it.
bool TakesPacked(const DecodedImage& image, uint32_t format, uint32_t levels, uint32_t width,
                 uint32_t height) {
  // Packed texels go into level 0 in a single load and are not resized, so the format, both edges
  // and the level count must all match.
  return format == rnd::kFormatR5G6B5 && levels <= 1 &&
         width == static_cast<uint32_t>(image.width) && height == static_cast<uint32_t>(image.height);
}

}  // namespace

// Doubles from 1 until the image fits: 1500 gives 2048, and 2048 stays 2048.
int32_t TileTextureEdge(int32_t imageEdge) {
  uint32_t edge = 1;
  if (imageEdge > 1)
    while (edge < static_cast<uint32_t>(imageEdge)) edge *= 2;
  return static_cast<int32_t>(edge);
}

// PrepareTile asks this too before it packs a tile. Should the two decisions differ,
// MakeTileTexture unpacks the tile again. The bound is exclusive: a cube of 4096 textures has
// exactly 16384 texels and gets no levels.
bool WantsMipmaps(int32_t textureEdge, int32_t surfaceCount) {
  return CircumferenceTexels(textureEdge, surfaceCount) > 16384;
}

rnd::PixelFormat SurfacePixelFormat(int32_t textureFormat) {
  if (textureFormat == static_cast<int32_t>(rnd::kFormatR8G8B8))
    return {32, rnd::kPfRgb, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
  return {32, rnd::kPfRgb, 16, 0xF800, 0x07E0, 0x001F, 0};
}

// Fine panoramas (many texels around the horizon) get mip-maps against
// shimmering and one more zoom step; coarse ones lose a step.
void View360::ChooseMipmapsAndZoom() {
  if (rotateMode != 0) return;  // reloads after a setting change keep the user's choice
  const uint64_t circumference = CircumferenceTexels(tileTextureSize, surfaceCount);
  useMipmaps = WantsMipmaps(tileTextureSize, surfaceCount);
  // For a cube, 8192 textures give 9 steps, 4096 and 2048 give 8, and 1024 gives 7. The number is
  // also the index into kFocalLengths below, so the table must reach as far as the largest.
  maxZoomSteps = circumference > 16384 ? 9 : circumference >= 8192 ? 8 : 7;
  minFov = FieldOfView(kFocalLengths[maxZoomSteps], 36);
}

// Creates the texture, then brings the image to its size and format and loads it. The image is
// worked on in place: it may come back unpacked, dithered or halved, so the caller can't count on
// the full picture afterwards.
rnd::HRESULT View360::MakeTileTexture(DecodedImage* image, rnd::Texture** texture) {
  *texture = nullptr;
  // -1 means that no smaller edge has been forced or found yet, so the panorama's own tile edge is
  // asked for.
  const int32_t requested = textureSize == -1 ? tileTextureSize : textureSize;
  uint32_t width = Limited(requested, deviceCaps.maxTextureWidth);
  uint32_t height = Limited(requested, deviceCaps.maxTextureHeight);
  uint32_t format = static_cast<uint32_t>(textureFormat);
  uint32_t levels = kMipmapLevels;
  rnd::HRESULT result;
  if (useMipmaps) {
    rnd::SurfaceDesc desc = {};
    desc.size = 124;
    desc.flags = rnd::kSdCaps | rnd::kSdHeight | rnd::kSdWidth | rnd::kSdPixelFormat |
                 rnd::kSdMipmapCount;
    desc.height = height;
    desc.width = width;
    desc.mipMapCount = kMipmapLevels;
    desc.pixelFormat = SurfacePixelFormat(textureFormat);
    desc.caps = rnd::kCapsTexture | rnd::kCapsMipmap | rnd::kCapsComplex;
    result = rnd::CreateSurface(directDraw, desc, texture);
  } else {
    // Size, format and level count go in by address, so the steps below work with what the call
    // leaves in them, not with what was asked for.
    result = rnd::D3DXCreateTexture(device, rnd::kTextureNoMipmap, &width, &height, &format,
                                    &levels, texture);
  }
  if (result < 0) {
    *texture = nullptr;
    return result;
  }
  // Halving and dithering below need three bytes per pixel, so a packed tile that can't be loaded
  // as it stands is unpacked first.
  if (image->packed565 && !TakesPacked(*image, format, levels, width, height))
    UnpackImage565(image);
  if (image->packed565)
    return rnd::D3DXLoadTextureFromMemory(device, *texture, 0, image->pixels, rnd::kFormatR5G6B5,
                                          image->width, image->height, rnd::kFilterPoint);
  // A forced or device-limited smaller texture gets a box-filtered picture,
  // and the size is remembered so later tiles are created at it directly.
  while (width < static_cast<uint32_t>(image->width)) {
    // A 2048 picture for a 512 texture is halved twice and leaves textureSize at 512, which the
    // next call then requests.
    HalveImage(image);
    textureSize = image->width;
  }
  if (format == rnd::kFormatR5G6B5 && surfaceDithering && !image->dithered)
    DitherImage(image, 5, 6, 5);
  // Only the last level's load decides: the smaller levels are cosmetic.
  for (uint32_t level = 0; level < std::max(levels, 1u); ++level) {
    // Each level is made from the one before, so level 0 must be loaded before the first halving.
    // The loop runs at least once, even for a level count of 0.
    if (level > 0) HalveImage(image);
    result = rnd::D3DXLoadTextureFromMemory(device, *texture, level, image->pixels,
                                            rnd::kFormatR8G8B8, image->width, image->height,
                                            rnd::kFilterPoint);
  }
  return result;
}

// Makes a small texture for a tile without a picture; no pixels are loaded into it here.
rnd::HRESULT View360::MakeEmptyTileTexture(rnd::Texture** texture) {
  *texture = nullptr;
  uint32_t width = kEmptyTileEdge, height = kEmptyTileEdge;
  uint32_t format = static_cast<uint32_t>(textureFormat);
  uint32_t levels = 0;
  const rnd::HRESULT result = rnd::D3DXCreateTexture(device, rnd::kTextureNoMipmap, &width,
                                                     &height, &format, &levels, texture);
  if (result < 0) *texture = nullptr;
  return result;
}

// All four states are set before any result is looked at, so one failure doesn't keep the later
// ones from being tried. The first failure in this order is returned.
rnd::HRESULT View360::ApplyTextureStates() {
  const rnd::HRESULT results[4] = {
      rnd::SetTextureStageState(device, 0, rnd::kTssColorOp, rnd::kTopSelectArg1),
      rnd::SetTextureStageState(device, 0, rnd::kTssMinFilter, samplerFilter),
      rnd::SetTextureStageState(device, 0, rnd::kTssMagFilter, samplerFilter),
      rnd::SetTextureStageState(device, 0, rnd::kTssMipFilter, samplerFilter),
  };
  for (rnd::HRESULT result : results)
    if (result < 0) return result;
  return rnd::kOk;
}

rnd::HRESULT View360::ApplyDitherState() {
  return rnd::SetRenderState(device, rnd::kRsDitherEnable, screenDithering ? 1 : 0);
}

// The expected size and the surface counts are filled in before the device is asked, so they hold
// even when that query fails; the megabyte figures then stay 0.
rnd::HRESULT View360::TextureMemoryFigures(TextureMemory* figures) {
  *figures = {};
  const uint32_t bytesPerTexel = textureFormat == static_cast<int32_t>(rnd::kFormatR8G8B8) ? 3 : 2;
  const uint32_t edge = static_cast<uint32_t>(textureSize == -1 ? tileTextureSize : textureSize);
  // Six 2048 textures at 2 bytes per texel come to 50331648 bytes, shown as 48 megabytes.
  figures->expectedBytes = edge * edge * bytesPerTexel * static_cast<uint32_t>(surfaceCount);
  figures->surfacesTotal = surfaceCount;
  for (int32_t i = 0; i < surfaceCount && i < 50; ++i) {
    if (surfaces[i] == nullptr) continue;
    ++figures->surfacesAllocated;
    // Lost surfaces are counted among the allocated ones as well.
    if (rnd::IsLost(surfaces[i]) < 0) ++figures->surfacesLost;
  }
  const rnd::HRESULT result =
      rnd::GetAvailableVidMem(directDraw, rnd::kCapsTexture, &figures->totalBytes, &figures->freeBytes);
  if (result < 0) return result;
  const uint32_t total = figures->totalBytes, available = figures->freeBytes;
  const uint32_t expected = figures->expectedBytes;
  // Bytes are subtracted before the shift, and each figure is rounded down by itself: with 10 MB
  // in total and 3.5 MB free, the page shows 6 used and 3 free.
  figures->usedMegabytes = (total - available) >> 20;
  figures->totalMegabytes = total >> 20;
  figures->expectedUsedMegabytes = expected >> 20;
  figures->freeMegabytes = available >> 20;
  figures->expectedFreeMegabytes = (total - expected) >> 20;
  return rnd::kOk;
}
