// The places catalogue: places (viewers or ".360" files carrying a place
// trailer) of one folder, with the thumbnail grid's state.
#pragma once

#include <cstdint>

#include "render/render.h"

// The offset of a place's panorama, from the trailer at the file's end; -1
// when the file cannot be opened or carries no valid trailer.
int32_t PlaceOffset(const char* path);

struct PlaceRecord {
  char path[260] = {};
  rnd::Texture* thumbnail = nullptr;
  uint32_t textureWidth = 0, textureHeight = 0;
  uint32_t imageWidth = 0, imageHeight = 0;
  int32_t panoramaOffset = 0;
};

struct PlaceCatalogue {
  bool scanned = false;
  int32_t shadowWidth = 8;
  int32_t shadowHeight = 8;
  uint32_t thumbMaxWidth = 0;
  uint32_t thumbMaxHeight = 0;
  int32_t thumbGap = 4;
  int32_t thumbCount = 0;
  int32_t placeCount = 0;
  int32_t thumbNextToLoad = 0;
  int32_t thumbSelected = -1;
  int32_t thumbColumns = 0;
  int32_t thumbRows = 0;
  int32_t thumbFirstIndex = 0;
  float thumbScrollPos = 0;
  PlaceRecord* placeRecords = nullptr;

  PlaceCatalogue() = default;
  PlaceCatalogue(const PlaceCatalogue&) = delete;
  PlaceCatalogue& operator=(const PlaceCatalogue&) = delete;
  ~PlaceCatalogue() { Release(); }

  // Releases the thumbnails from the last listed record to the first, then
  // the records; the catalogue is built again when next needed.
  void Release();

  void MoveSelectionLeft();
  void MoveSelectionRight();
  void MoveSelectionUp();
  void MoveSelectionDown();
};
