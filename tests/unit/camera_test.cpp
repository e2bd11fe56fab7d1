// Camera: angle wrap and clamp, focal lengths, projection spans, and the
// allowed view area's hold on the view direction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/view360.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Degrees(double radians) { return radians * 180 / kPi; }

TEST(WrapView, YawWrapsAndPitchClamps) {
  struct Case { double yaw, pitch, wrappedYaw, clampedPitch; };
  const Case cases[] = {
      {190, 95, -170, 90},
      {-190, -120, 170, -90},
      // The remainder is exactly +-180: neither correction applies.
      {540, 0, 180, 0},
      {-540, 0, -180, 0},
      {180, 90, 180, 90},
      {-180, -90, -180, -90},
      {725, 370, 5, 10},   // pitch is reduced modulo 360 before the clamp
      {-0.25, 45, -0.25, 45},
  };
  for (const Case& c : cases) {
    double yaw = c.yaw, pitch = c.pitch;
    View360::WrapView(yaw, pitch);
    EXPECT_EQ(yaw, c.wrappedYaw) << "yaw " << c.yaw;
    EXPECT_EQ(pitch, c.clampedPitch) << "pitch " << c.pitch;
  }
}

TEST(ZoomSteps, FocalLengthsAndFieldsOfView) {
  EXPECT_NEAR(FocalLength(83.974, 36), 20.0, 1e-3);
  EXPECT_NEAR(FocalLength(100.389, 36), 15.0, 1e-3);
  EXPECT_NEAR(FieldOfView(35, 36), 54.432, 1e-3);
  const double expected[9] = {100.38885502189521, 93.27315148767153, 83.97442265483211,
                              73.73979323969135,  65.47045072233391, 54.43222159990038,
                              39.59775160714203,  26.99146581048566, 18.5866166815745};
  for (int step = 0; step < 9; ++step) {
    EXPECT_DOUBLE_EQ(View360::ZoomStepFov(step), expected[step]) << "step " << step;
    EXPECT_NEAR(FocalLength(expected[step], 36), kFocalLengths[step + 1], 1e-9);
  }
  // Steps outside the table are held at its ends rather than read past them.
  EXPECT_DOUBLE_EQ(View360::ZoomStepFov(-1), expected[0]);
  EXPECT_DOUBLE_EQ(View360::ZoomStepFov(9), expected[8]);
}

TEST(Projection, SpansAtFourThirdsAndSixteenNinths) {
  struct Case { double aspect, vertical, horizontal; };
  const Case cases[] = {{0.75, 62.98, 78.48}, {0.5625, 47.24, 75.72}};
  for (const Case& c : cases) {
    float m[16];
    View360::BuildProjection(83.974, c.aspect, m);
    EXPECT_NEAR(Degrees(2 * std::atan(1 / m[5])), c.vertical, 0.01) << c.aspect;
    EXPECT_NEAR(Degrees(2 * std::atan(1 / m[0])), c.horizontal, 0.01) << c.aspect;
    // Right-handed, near 0.1 and far 2000: depth 0 at the near plane, 1 at the far.
    EXPECT_FLOAT_EQ(m[11], -1);
    EXPECT_FLOAT_EQ(m[15], 0);
    for (double z : {0.1, 2000.0}) {
      const double clipZ = -z * m[10] + m[14], clipW = z;
      EXPECT_NEAR(clipZ / clipW, z < 1 ? 0 : 1, 1e-5);
    }
    const int zeros[] = {1, 2, 3, 4, 6, 7, 8, 9, 12, 13};
    for (int i : zeros) EXPECT_EQ(m[i], 0) << i;
  }
}

// An area of columns x rows cells; rows firstRow..lastRow allow columns
// left..right, columns left..right allow rows firstRow..lastRow, the rest is empty.
struct AreaFixture {
  ViewArea area;
  AreaFixture(int32_t columns, int32_t rows, int32_t left, int32_t right, int32_t top,
              int32_t bottom) {
    area.unrestricted = false;
    area.columns = columns;
    area.rows = rows;
    area.rowSpans = new CellSpan[rows];
    area.columnSpans = new CellSpan[columns];
    for (int32_t r = 0; r < rows; ++r)
      area.rowSpans[r] = r >= top && r <= bottom ? CellSpan{left, right} : CellSpan{1, 0};
    for (int32_t c = 0; c < columns; ++c)
      area.columnSpans[c] = c >= left && c <= right ? CellSpan{top, bottom} : CellSpan{1, 0};
    area.firstColumn = left;
    area.lastColumn = right;
    area.firstRow = top;
    area.lastRow = bottom;
  }
};

TEST(Constrain, UnrestrictedChangesNothing) {
  ViewArea area;
  double yaw = 123.456, pitch = -89.9;
  EXPECT_TRUE(area.Constrain(yaw, pitch));
  EXPECT_EQ(yaw, 123.456);
  EXPECT_EQ(pitch, -89.9);
}

TEST(Constrain, OneCellPerDegreeExample) {
  AreaFixture f(361, 181, 90, 270, 0, 180);
  double yaw = -100, pitch = 0;
  EXPECT_FALSE(f.area.Constrain(yaw, pitch));
  EXPECT_EQ(yaw, -90);
  EXPECT_EQ(pitch, 0);

  yaw = 0;
  EXPECT_TRUE(f.area.Constrain(yaw, pitch));
  EXPECT_EQ(yaw, 0);
  EXPECT_EQ(pitch, 0);
}

TEST(Constrain, InsideTheAreaKeepsEveryBit) {
  AreaFixture f(361, 181, 90, 270, 30, 150);
  const double directions[][2] = {{0.1234567891, 12.3456789}, {89.999, -59.5}, {-89.5, 59.9}};
  for (const auto& d : directions) {
    double yaw = d[0], pitch = d[1];
    EXPECT_TRUE(f.area.Constrain(yaw, pitch));
    EXPECT_EQ(std::memcmp(&yaw, &d[0], sizeof yaw), 0);
    EXPECT_EQ(std::memcmp(&pitch, &d[1], sizeof pitch), 0);
  }
}

// Held against an edge, the view comes to the same place every frame, on
// the edge's own cell: from the top and left at the cell's near side, from
// the bottom and right at its far side (at its near side the view would
// jump back a cell each time it crossed the edge, and shake).
TEST(Constrain, AViewPushedAgainstAnEdgeStaysStill) {
  AreaFixture f(361, 181, 90, 270, 30, 150);
  struct Case {
    double yaw, pitch, heldYaw, heldPitch;
  } cases[] = {
      {10, 80, 10, 60},        // row 10, above the first allowed row 30
      {10, -85, 10, -61},      // row 175, below the last allowed row 150
      {-100, 0, -90, 0},       // column 80, left of the first allowed column 90
      {100, 0, 91, 0},         // column 280, right of the last allowed column 270
      {120, -70, 91, -61},     // beyond the bottom right corner
  };
  for (const Case& c : cases) {
    double yaw = c.yaw, pitch = c.pitch;
    EXPECT_FALSE(f.area.Constrain(yaw, pitch)) << c.yaw << ", " << c.pitch;
    EXPECT_NEAR(yaw, c.heldYaw, 1e-9) << c.yaw << ", " << c.pitch;
    EXPECT_NEAR(pitch, c.heldPitch, 1e-9) << c.yaw << ", " << c.pitch;
    // Held there, the direction is inside; pushed on a little, it comes back
    // to exactly the same angles.
    const double heldYaw = yaw, heldPitch = pitch;
    EXPECT_TRUE(f.area.Constrain(yaw, pitch));
    for (double push : {0.01, 0.4, 0.99}) {
      yaw = heldYaw + (c.yaw > heldYaw ? push : c.yaw < heldYaw ? -push : 0);
      pitch = heldPitch + (c.pitch > heldPitch ? push : c.pitch < heldPitch ? -push : 0);
      f.area.Constrain(yaw, pitch);
      EXPECT_EQ(yaw, heldYaw) << c.yaw << ", " << c.pitch << " pushed " << push;
      EXPECT_EQ(pitch, heldPitch) << c.yaw << ", " << c.pitch << " pushed " << push;
    }
  }
}

TEST(Constrain, DamagedAreasReadOnlyTheirTables) {
  // One row: the mapping would divide by zero; nothing is restricted.
  AreaFixture thin(361, 1, 90, 270, 0, 0);
  double yaw = -100, pitch = 10;
  EXPECT_TRUE(thin.area.Constrain(yaw, pitch));
  EXPECT_EQ(yaw, -100);
  EXPECT_EQ(pitch, 10);

  // Bounds and spans far outside a 5 x 3 grid: the view stays on the grid.
  AreaFixture wild(5, 3, 0, 4, 0, 2);
  wild.area.firstColumn = -1000;
  wild.area.lastColumn = 1000;
  wild.area.firstRow = -7;
  wild.area.lastRow = 99;
  for (int i = 0; i < 3; ++i) wild.area.rowSpans[i] = {-50, 5000};
  for (int i = 0; i < 5; ++i) wild.area.columnSpans[i] = {40, -40};
  const double directions[][2] = {{-180, 90}, {180, -90}, {0, 0}, {1e300, -1e300}};
  for (const auto& d : directions) {
    yaw = d[0];
    pitch = d[1];
    wild.area.Constrain(yaw, pitch);
    EXPECT_GE(yaw, -180);
    EXPECT_LE(yaw, 180);
    EXPECT_GE(pitch, -90);
    EXPECT_LE(pitch, 90);
  }
}

}  // namespace
