#include "content/places.h"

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
