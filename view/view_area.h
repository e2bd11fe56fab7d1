// The allowed view area of a panorama: a grid of allowed cells laid out
// like an equirectangular picture (column 0 is yaw -180, row 0 straight up).
#pragma once

#include <cstdint>

struct CellSpan {
  int32_t first;
  int32_t last;
};

struct ViewArea {
  bool unrestricted = true;
  int32_t columns = 0;
  int32_t rows = 0;
  // Both arrays are owned and allocated with new[]. A span whose last cell
  // is smaller than its first is empty.
  CellSpan* rowSpans = nullptr;     // rows entries: first and last allowed column
  CellSpan* columnSpans = nullptr;  // columns entries: first and last allowed row
  int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
  int32_t autoLeft = 0, autoRight = 0, autoTop = 0, autoBottom = 0;

  ViewArea() = default;
  ViewArea(const ViewArea&) = delete;
  ViewArea& operator=(const ViewArea&) = delete;
  ~ViewArea() { Release(); }

  // Frees both span arrays; the area becomes unrestricted.
  void Release();
  // Pulls the direction into the allowed area; true when nothing changed.
  // A direction held against an edge comes to the same angle every time,
  // just inside the edge cell. Only the centre of the view is held, not the
  // edges of the picture. A grid of fewer than two rows or columns restricts
  // nothing.
  bool Constrain(double& yaw, double& pitch) const;
};
