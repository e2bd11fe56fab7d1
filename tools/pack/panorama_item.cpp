/*
 * Turns a finished PanoramaLayout and the JPEG bytes of its tiles into a plain panorama item, and
 * makes the thumbnail and trailer that go behind it. PanoramaItemBytes must run first, since
 * AppendPlaceTrailer measures the item it is given. The layout is taken as already checked by the
 * caller. Field order and word size have to match ParseItem and ReadTrailer, which read the same
 * bytes back.
 */
#include "tools/pack/panorama_item.h"

#include <algorithm>

#include "tools/pack/thumbnail.h"

namespace {

constexpr uint8_t kMagic[4] = {0x33, 0x36, 0x30, 0xB0};  // "360°" in Windows-1254

// Little-endian whatever the host: 26 becomes 1A 00 00 00. The cast to unsigned keeps the shift
// well defined for negative words, such as the end of an empty span.
void PutWord(std::vector<uint8_t>* out, int32_t word) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(uint8_t(uint32_t(word) >> shift));
}

void PutSpans(std::vector<uint8_t>* out, const std::vector<AreaSpan>& spans) {
  for (const AreaSpan& span : spans) {
    PutWord(out, span.first);
    PutWord(out, span.last);
  }
}

}  // namespace

std::vector<int32_t> FrontTextures(const PanoramaLayout& layout) {
  const std::vector<int32_t> table = layout.basic ? CubeSlotTable() : layout.slotTable;
  // The cube's tile 4 faces -z; of the 26, tiles 15 and 8 of the middle ring
  // meet straight ahead (azimuths 337.5 and 22.5).
  if (layout.tileCount == kCubeTiles) return {table[4]};
  // Left to right, as MakeThumbnail joins them in this order.
  return {table[15], table[8]};
}

std::vector<uint8_t> PanoramaItemBytes(const PanoramaLayout& layout,
                                       const std::vector<std::vector<uint8_t>>& tiles) {
  std::vector<uint8_t> item(kMagic, kMagic + 4);
  if (layout.basic) {
    PutWord(&item, 0);
  } else {
    PutWord(&item, layout.tileCount);
    if (layout.hasArea) {
      PutWord(&item, 0);  // no texture count yet: a view-area record follows
      PutWord(&item, 0);  // restricted
      PutWord(&item, layout.area.columns);
      PutWord(&item, layout.area.rows);
      PutSpans(&item, layout.area.rowSpans);
      PutSpans(&item, layout.area.columnSpans);
    }
    PutWord(&item, int32_t(tiles.size()));
    PutWord(&item, layout.firstTiles);
    for (int32_t slot : layout.slotTable) PutWord(&item, slot);
    PutWord(&item, layout.border);
    // The start offset of the first image. The basic form leaves it out, as its reader assumes 0.
    PutWord(&item, 0);
  }
  int32_t offset = 0;
  // Each word is the end of a tile, counted from the first image byte: tiles of 100, 250 and 80
  // bytes give 100, 350 and 430.
  for (const std::vector<uint8_t>& tile : tiles) PutWord(&item, offset += int32_t(tile.size()));
  for (const std::vector<uint8_t>& tile : tiles) item.insert(item.end(), tile.begin(), tile.end());
  return item;
}

bool MakeThumbnail(const std::vector<const Picture*>& front, int32_t border,
                   std::vector<uint8_t>* jpeg) {
  // The first picture's size is used for the whole strip, so front must not be empty and its
  // pictures must share one size.
  const int32_t edge = front[0]->width - 2 * border;
  Picture strip;
  strip.width = edge * int32_t(front.size());
  strip.height = edge;
  strip.pixels.resize(size_t(strip.width) * strip.height * 3);
  for (size_t i = 0; i < front.size(); ++i)
    for (int32_t row = 0; row < edge; ++row)
      std::copy_n(&front[i]->pixels[(size_t(row + border) * front[i]->width + border) * 3],
                  size_t(edge) * 3, &strip.pixels[(size_t(row) * strip.width + i * edge) * 3]);
  int32_t w = strip.width, h = strip.height;
  // Two tiles of 300 pixels make a 600 x 300 strip, cut to 400 x 300 from x = 100. A single 508
  // pixel tile is cut to 508 x 381 instead. The lower limit of 1 keeps tiny tiles from giving an
  // empty crop.
  if (int64_t(w) * 3 > int64_t(h) * 4) w = std::max(1, h * 4 / 3);
  else h = std::max(1, w * 3 / 4);
  const Picture view = ScaleBox(strip, (strip.width - w) / 2, (strip.height - h) / 2, w, h,
                                kThumbnailWidth - kThumbnailShadow,
                                kThumbnailHeight - kThumbnailShadow);
  return EncodeJpeg(ThumbnailWithShadow(view), 85, jpeg);
}

void AppendPlaceTrailer(std::vector<uint8_t>* item, const std::vector<uint8_t>& thumbnail) {
  item->insert(item->end(), thumbnail.begin(), thumbnail.end());
  // Taken before the trailer is added, so it equals the trailer's own position, and stepping back
  // by it from there reaches the item's start.
  const int32_t panoramaLength = int32_t(item->size());
  item->insert(item->end(), kMagic, kMagic + 4);
  PutWord(item, int32_t(thumbnail.size()));
  PutWord(item, panoramaLength);
}
