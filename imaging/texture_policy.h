// How decoded tile images become textures: edge, format, mip-map levels,
// dithering, the sampler states, and the texture-memory figures of the
// debug page.
#pragma once

#include <cstdint>

#include "render/render.h"

// The texture edge of a tile image: the smallest power of two at least as
// large as the image's edge (1 for an edge of 1 or less).
int32_t TileTextureEdge(int32_t imageEdge);

// Whether tiles of this texture edge get mip-map levels: fine panoramas,
// with many texels around the horizon, against shimmering.
bool WantsMipmaps(int32_t textureEdge, int32_t surfaceCount);

// The texture surface's pixel format: 24 bits for format 1, 16 bits (5-6-5)
// otherwise.
rnd::PixelFormat SurfacePixelFormat(int32_t textureFormat);

// What the debug page shows about texture memory; sizes in megabytes are
// the byte counts shifted right by 20.
struct TextureMemory {
  uint32_t expectedBytes;  // textures as created, levels not counted
  uint32_t totalBytes, freeBytes;  // as the device reports them
  uint32_t usedMegabytes, totalMegabytes, expectedUsedMegabytes;
  uint32_t freeMegabytes, expectedFreeMegabytes;
  int32_t surfacesTotal, surfacesAllocated, surfacesLost;
};
