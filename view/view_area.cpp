// The allowed view area: holding the centre of the view inside a grid of
// allowed cells.
#include "view/view_area.h"

#include <cmath>

namespace {

int32_t ClampInt(int32_t x, int32_t low, int32_t high) {
  if (x < low) return low;
  if (x > high) return high;
  return x;
}

// Truncation toward zero that stays defined for any double: the values are
// only compared with cell indices, so far-off directions may saturate.
int32_t TruncateCell(double v) {
  if (std::isnan(v)) return 0;
  if (v < -1e9) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int32_t>(v);
}

int32_t ColumnOf(double yaw, int32_t lastCol) {
  return TruncateCell(lastCol * (yaw + 180) * 0.002777777777777778);
}

int32_t RowOf(double pitch, int32_t lastRow) {
  return TruncateCell(lastRow * (90 - pitch) * 0.005555555555555556);
}

// Where the yaws of column c begin, and the pitches of row r (from above).
double FirstYawOfColumn(int32_t c, int32_t lastCol) { return c * 360.0 / lastCol - 180; }

double FirstPitchOfRow(int32_t r, int32_t lastRow) { return 90 - r * 180.0 / lastRow; }

// A direction pulled back from beyond the area's right or bottom edge goes
// to the far side of the cell it is held in, the last angle that still maps
// to that cell: set to the cell's near side, a view pushed against the edge
// would jump back a whole cell each time it crossed it, and shake. The
// angle moves in from the next cell's side by a growing share of the cell
// until it maps to the cell (a step of one unit in the last place would
// take forever near zero).
double LastYawOfColumn(int32_t c, int32_t lastCol) {
  const double width = 360.0 / lastCol, nextSide = FirstYawOfColumn(c + 1, lastCol);
  for (double inward = width * 1e-12; inward < width; inward *= 2)
    if (ColumnOf(nextSide - inward, lastCol) == c) return nextSide - inward;
  return FirstYawOfColumn(c, lastCol);
}

double LastPitchOfRow(int32_t r, int32_t lastRow) {
  const double height = 180.0 / lastRow, nextSide = FirstPitchOfRow(r + 1, lastRow);
  for (double inward = height * 1e-12; inward < height; inward *= 2)
    if (RowOf(nextSide + inward, lastRow) == r) return nextSide + inward;
  return FirstPitchOfRow(r, lastRow);
}

}  // namespace

void ViewArea::Release() {
  delete[] rowSpans;
  delete[] columnSpans;
  rowSpans = nullptr;
  columnSpans = nullptr;
  unrestricted = true;
  columns = rows = 0;
  firstColumn = lastColumn = firstRow = lastRow = 0;
  autoLeft = autoRight = autoTop = autoBottom = 0;
}

bool ViewArea::Constrain(double& yaw, double& pitch) const {
  if (unrestricted) return true;
  // A grid of fewer than two cells a side cannot be mapped to angles (the
  // mapping divides by columns - 1 and rows - 1): it restricts nothing.
  if (columns < 2 || rows < 2 || !rowSpans || !columnSpans) return true;

  // Every index read below is first held inside the grid, so a damaged
  // record (bounds or spans outside the grid) still reads only its tables.
  const int32_t lastCol = columns - 1, lastRowIndex = rows - 1;
  auto inColumns = [&](int32_t c) { return ClampInt(c, 0, lastCol); };
  auto inRows = [&](int32_t r) { return ClampInt(r, 0, lastRowIndex); };
  auto toRowSpan = [&](int32_t c, int32_t r) {
    const CellSpan& span = rowSpans[r];
    return inColumns(ClampInt(c, span.first, span.last));
  };
  auto toColumnSpan = [&](int32_t r, int32_t c) {
    const CellSpan& span = columnSpans[c];
    return inRows(ClampInt(r, span.first, span.last));
  };

  const int32_t col = ColumnOf(yaw, lastCol);
  const int32_t row = RowOf(pitch, lastRowIndex);
  int32_t c = inColumns(ClampInt(col, firstColumn, lastColumn));
  int32_t r = inRows(ClampInt(row, firstRow, lastRow));

  const int32_t edgeColumn = inColumns(yaw < 0 ? firstColumn : lastColumn);
  if (row > columnSpans[edgeColumn].first) {
    r = toColumnSpan(r, c);
    c = toRowSpan(c, r);
  } else {
    c = toRowSpan(c, r);
    r = toColumnSpan(r, c);
  }

  if (c != col)
    yaw = c < col && c < lastCol ? LastYawOfColumn(c, lastCol) : FirstYawOfColumn(c, lastCol);
  if (r != row)
    pitch = r < row && r < lastRowIndex ? LastPitchOfRow(r, lastRowIndex)
                                        : FirstPitchOfRow(r, lastRowIndex);
  return c == col && r == row;
}
