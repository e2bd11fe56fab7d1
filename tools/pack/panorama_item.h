// Panorama items as the viewer reads them: the basic form (six cube faces)
// or the extended form (slot table, border, first tiles, an optional view
// area), followed by the thumbnail and the place trailer that make a
// ".360" file or a viewer carrying it a place of its own. Everything here is
// plain; the caller scrambles the finished bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/equirect.h"
#include "tools/pack/images.h"

constexpr int32_t kMaxTextures = 26;

struct PanoramaLayout {
  bool basic = true;  // the basic form implies the cube's defaults below
  int32_t tileCount = kCubeTiles;
  std::vector<int32_t> slotTable;  // tileCount texture indices
  int32_t firstTiles = 1;
  int32_t border = 2;
  bool hasArea = false;
  ViewAreaRecord area;
};

// Texture indices of the tiles straight ahead, left to right.
std::vector<int32_t> FrontTextures(const PanoramaLayout& layout);

// Header, view area, offsets and the tile images back to back.
std::vector<uint8_t> PanoramaItemBytes(const PanoramaLayout& layout,
                                       const std::vector<std::vector<uint8_t>>& tiles);

// A 160 x 120 JPEG of the pictures placed side by side, borders cut off,
// cropped to 4:3 around their middle.
bool MakeThumbnail(const std::vector<const Picture*>& front, int32_t border,
                   std::vector<uint8_t>* jpeg);

// Appends the thumbnail and the trailer "360°", thumbnail length, panorama
// length (the item with its thumbnail).
void AppendPlaceTrailer(std::vector<uint8_t>* item, const std::vector<uint8_t>& thumbnail);
