// Panorama items read back: a ".360" file or the panorama item of a viewer,
// taken apart and checked field by field as the viewer's loader checks it,
// with the thumbnail and place trailer behind it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/pack/container.h"

struct PanoramaItem {
  bool basic = false;
  int32_t tileCount = 0, textureCount = 0, firstTiles = 0, border = 0;
  std::vector<int32_t> slotTable;
  bool unrestricted = true;
  int32_t columns = 0, rows = 0;
  std::vector<int32_t> rowSpans, columnSpans;  // first, last pairs
  std::vector<std::pair<size_t, size_t>> tiles;  // start and end of each image in the item
  size_t bodyEnd = 0;
  bool hasTrailer = false;
  uint32_t thumbnailLength = 0, panoramaLength = 0;
};

// The header, view area and tile offsets; false with the reason when the
// viewer would refuse the item.
bool ParseItem(const std::vector<uint8_t>& item, PanoramaItem* p, std::string* error);

// The place trailer at the end of the item: sets hasTrailer and the two
// lengths; problem receives what does not fit.
void ReadTrailer(const std::vector<uint8_t>& item, PanoramaItem* p, std::string* problem);

// The panorama item of a file: a ".360" (the whole file) or the first item
// whose name holds ".360" in a viewer's payload (entries: its directory).
// item is descrambled up to the end of the file, thumbnail and trailer
// included; offset is 0 and item empty for a viewer without a panorama.
// False with error empty when the file cannot be read (the read has said
// why on standard error), else with error saying what is wrong.
bool FindPanorama(const std::string& path, std::vector<uint8_t>* file, std::vector<uint8_t>* item,
                  size_t* offset, std::vector<ContainerEntry>* entries, std::string* error);
