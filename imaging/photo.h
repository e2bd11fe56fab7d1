// Photos of the whole sphere (equirectangular JPEG or PNG pictures, from
// 360° cameras and phones) opened directly: converted into panorama
// textures, on all cores, while the first ones are already shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/picture.h"
#include "view/view_area.h"

// What a photo becomes: the arrangement of its textures, its allowed view
// area (when it covers less than the sphere) and its start view.
struct PhotoLayout {
  int32_t tileCount = 0, textureCount = 0, firstTiles = 1, border = 2;
  int32_t slotTable[26] = {};
  bool restricted = false;
  int32_t columns = 0, rows = 0;
  std::vector<CellSpan> rowSpans, columnSpans;
  bool hasStartPitch = false, hasStartFov = false;
  double startPitch = 0, startFov = 0;
};

// True when the file begins like a JPEG or a PNG picture.
bool IsPhotoFile(const char* path);

// Reads the photo and finds where it lies on the sphere; false with the
// reason, for people to read, for a file that is no panorama or cannot be
// read. The decoded picture is kept for the conversion that follows.
bool CheckPhoto(const char* path, char* reason, size_t size);

struct PhotoConversion;
// Starts converting the photo; nullptr when it cannot be read or placed.
PhotoConversion* StartPhotoConversion(const char* path, PhotoLayout* layout);
// Waits until texture i is complete and hands it over: a square picture
// of a power-of-two edge. Each texture is taken once.
Picture TakePhotoTexture(PhotoConversion* conversion, int32_t i);
// Stops the work still under way.
void EndPhotoConversion(PhotoConversion* conversion);
