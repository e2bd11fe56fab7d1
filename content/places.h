// The places catalogue: places (viewers or ".360" files carrying a place
// trailer) of one folder, with the thumbnail grid's state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/render.h"

// The index of the place NextPlace took last, for the whole run; -1 before
// the first choice.
extern int32_t lastPlaceIndex;

// True when name ends with ending, A-Z matched case-insensitively.
bool EndsWithIgnoringCase(const char* name, const char* ending);

// The files of folder ("" = the working directory) that the wildcard search
// for folder + namePattern + ending finds, each as folder followed by its
// name, in the order of the search. Unless the ending is empty or ends with
// '*', only names that really end with it are kept (the search also
// returns looser matches, such as short names on Windows).
std::vector<std::string> ListFiles(const std::string& folder, const char* namePattern,
                                   const char* ending);
// ListFiles' choice among the names the search found.
std::vector<std::string> NamesWithEnding(const std::vector<std::string>& found,
                                         const std::string& folder, const char* ending);

// The place trailer: the last 12 bytes of a place file, scrambled: "360°",
// the thumbnail's length and the panorama's length (the panorama item
// from its start up to the trailer, the thumbnail included).
struct PlaceTrailer {
  long fileLength;
  uint32_t thumbnailLength;
  uint32_t panoramaLength;
};
// Reads the trailer of an open file; false when it is missing, or when its
// panorama would begin before the file does.
bool ReadPlaceTrailer(FILE* file, PlaceTrailer* trailer);
// Where the panorama begins: the file length less the trailer and the
// panorama length.
inline int32_t TrailerPanoramaOffset(const PlaceTrailer& t) {
  return int32_t(t.fileLength - 12 - long(t.panoramaLength));
}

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
  // The interface scale: pictures, gaps, shadows and frame of the grid are
  // drawn this many pixels to one of theirs.
  int32_t scale = 1;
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

  // Moves thumbFirstIndex by whole rows so that the selected thumbnail's
  // row is visible with a row of margin above and below it.
  void ScrollToSelection();

  // The grid for a viewport of width x height pixels: columns and rows of
  // cells of the largest thumbnail plus the gap; 0 of either when the
  // viewport cannot hold one cell.
  void LayOutGrid(uint32_t width, uint32_t height);
  // The pixel position of thumbnail i's cell (thumbColumns > 0): the grid
  // centred across the viewport, rows scrolled by thumbScrollPos.
  int32_t CellLeft(int32_t i, uint32_t width) const;
  double CellTop(int32_t i) const;

  void MoveSelectionLeft();
  void MoveSelectionRight();
  void MoveSelectionUp();
  void MoveSelectionDown();
};
