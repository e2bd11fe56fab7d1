#include "content/places.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "content/payload.h"

void PlaceCatalogue::Release() {
  while (thumbCount > 0) {
    --thumbCount;
    if (placeRecords && placeRecords[thumbCount].thumbnail) {
      rnd::Release(placeRecords[thumbCount].thumbnail);
      placeRecords[thumbCount].thumbnail = nullptr;
    }
  }
  delete[] placeRecords;
  placeRecords = nullptr;
  scanned = false;
}

void PlaceCatalogue::MoveSelectionLeft() {
  if (thumbColumns == 0) return;
  if (thumbSelected % thumbColumns != 0) --thumbSelected;
}

void PlaceCatalogue::MoveSelectionRight() {
  if (thumbColumns == 0) return;
  if ((thumbSelected + 1) % thumbColumns != 0 && thumbSelected + 1 < thumbCount) ++thumbSelected;
}

void PlaceCatalogue::MoveSelectionUp() {
  if (thumbColumns == 0) return;
  if (thumbSelected - thumbColumns >= 0) thumbSelected -= thumbColumns;
  if (thumbSelected - thumbColumns < thumbFirstIndex) thumbFirstIndex -= thumbColumns;
}

void PlaceCatalogue::MoveSelectionDown() {
  if (thumbColumns == 0) return;
  if (thumbSelected + thumbColumns < thumbCount) thumbSelected += thumbColumns;
  if (thumbSelected - (thumbSelected % thumbColumns) + thumbColumns >=
      thumbFirstIndex + thumbColumns * thumbRows)
    thumbFirstIndex += thumbColumns;
}

// The offset of a place's panorama from the trailer at the file's end:
// "360°", the thumbnail length and the panorama length, scrambled. -1 when
// the file cannot be opened or carries no such trailer.
int32_t PlaceOffset(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return -1;
  int64_t result = -1;
  uint8_t trailer[12];
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    if (length >= 12 && std::fseek(file, length - 12, SEEK_SET) == 0 &&
        ReadScrambled(trailer, 12, 1, file) == 1 && std::memcmp(trailer, "360\xB0", 4) == 0) {
      const uint32_t panoramaLength = uint32_t(trailer[8]) | uint32_t(trailer[9]) << 8 |
                                      uint32_t(trailer[10]) << 16 | uint32_t(trailer[11]) << 24;
      result = int64_t(length) - 12 - panoramaLength;
      if (result < 0 || result > INT32_MAX) result = -1;
    }
  }
  std::fclose(file);
  return int32_t(result);
}
