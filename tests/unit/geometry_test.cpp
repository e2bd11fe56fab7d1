// Tile corners: texture coordinates from border and image fractions, the
// cube and 26-tile layouts as closed polyhedra facing the centre, the
// rotation, and publication of tiles as their textures arrive.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "app/view360.h"
#include "imaging/tile_geometry.h"

namespace {

constexpr float kUvTolerance = 1e-4f;

rnd::Texture* FakeTexture(int index) { return reinterpret_cast<rnd::Texture*>(0x1000 + index); }

struct Vector {
  double x, y, z;
};
Vector Position(const Corner& c) { return {c.x, c.y, c.z}; }
Vector Minus(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(Vector a, Vector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The number of corners a tile draws: a triangle's fourth is the centre.
int DrawnCorners(int tileCount, int tile) {
  return tileCount == 26 && (tile < 4 || (tile >= 16 && tile <= 19)) ? 3 : 4;
}

// Positions rounded so that corners shared by neighbours compare equal.
std::tuple<long, long, long> Key(const Corner& c) {
  return {std::lround(c.x * 1e4), std::lround(c.y * 1e4), std::lround(c.z * 1e4)};
}

// Every tile winds the same way seen from the centre (the strip's first
// triangle 0, 1, 2), so that culling treats them alike.
void ExpectSameWinding(const Corner (*corners)[4], int tileCount) {
  for (int tile = 0; tile < tileCount; ++tile) {
    const Corner* t = corners[tile];
    const Vector normal = Cross(Minus(Position(t[1]), Position(t[0])),
                                Minus(Position(t[2]), Position(t[0])));
    EXPECT_LT(Dot(normal, Position(t[0])), 0) << "tile " << tile << " winds the other way";
  }
}

// How many edges are shared by two tiles and how many belong to one only,
// over the squares' outlines and the triangles' bases. A wrong corner in a
// table shows as an edge that no neighbour shares.
std::pair<int, int> SharedAndLoneEdges(const Corner (*corners)[4], int tileCount) {
  std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
  auto add = [&](const Corner& a, const Corner& b) {
    auto ka = Key(a), kb = Key(b);
    ++edges[ka < kb ? std::make_pair(ka, kb) : std::make_pair(kb, ka)];
  };
  for (int tile = 0; tile < tileCount; ++tile) {
    const Corner* t = corners[tile];
    if (DrawnCorners(tileCount, tile) == 3) {
      add(t[tile < 4 ? 1 : 0], t[2]);  // the base: 1-2 upright, 0-2 inverted
      continue;
    }
    add(t[0], t[1]), add(t[1], t[3]), add(t[3], t[2]), add(t[2], t[0]);
  }
  int shared = 0, lone = 0;
  for (const auto& [edge, count] : edges) {
    EXPECT_LE(count, 2);
    (count == 2 ? shared : lone) += 1;
  }
  return {shared, lone};
}

TEST(RotateCorners, TurnsAndLiftsAndLeavesTextureCoordinates) {
  const Corner front = {0, 0, -1, 0.25f, 0.75f};
  const struct {
    float azimuth, elevation;
    Vector expected;
  } cases[] = {
      {90, 0, {1, 0, 0}},        // to the right
      {0, 90, {0, 1, 0}},        // to the zenith
      {0, -90, {0, -1, 0}},      // to the nadir
      {180, 0, {0, 0, 1}},       // behind
      {360 * 5 + 90, 0, {1, 0, 0}},  // unreduced sums
      {0, 0, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    Corner out = {9, 9, 9, 0.5f, 0.5f};
    RotateCorners(&front, &out, 1, c.azimuth, c.elevation);
    EXPECT_NEAR(out.x, c.expected.x, 1e-5) << c.azimuth << "/" << c.elevation;
    EXPECT_NEAR(out.y, c.expected.y, 1e-5) << c.azimuth << "/" << c.elevation;
    EXPECT_NEAR(out.z, c.expected.z, 1e-5) << c.azimuth << "/" << c.elevation;
    EXPECT_EQ(out.u, 0.5f);
    EXPECT_EQ(out.v, 0.5f);
  }
  // Elevation first, then azimuth: up and then right of the front.
  const Corner up = {0, 0.5f, -1, 0, 0};
  Corner out = {};
  RotateCorners(&up, &out, 1, 90, 0);
  EXPECT_NEAR(out.x, 1, 1e-6);
  EXPECT_NEAR(out.y, 0.5, 1e-6);
}

class TileCornersTest : public testing::Test {
 protected:
  View360 view;
};

TEST_F(TileCornersTest, CubeTable) {
  view.tileCount = 6;
  view.BuildTileCorners(0, 1);
  // Front (z = -1) seen from the centre: top-left, bottom-left, top-right, bottom-right.
  const float front[4][3] = {{-1, 1, -1}, {-1, -1, -1}, {1, 1, -1}, {1, -1, -1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(view.tileCorners[4][k].x, front[k][0]);
    EXPECT_EQ(view.tileCorners[4][k].y, front[k][1]);
    EXPECT_EQ(view.tileCorners[4][k].z, front[k][2]);
  }
  const float faceAxis[6][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 1}, {2, -1}, {2, 1}};
  for (int tile = 0; tile < 6; ++tile)
    for (int k = 0; k < 4; ++k) {
      const Corner& c = view.tileCorners[tile][k];
      const float coordinate[3] = {c.x, c.y, c.z};
      EXPECT_EQ(coordinate[static_cast<int>(faceAxis[tile][0])], faceAxis[tile][1]) << tile;
    }
  ExpectSameWinding(view.tileCorners, 6);
  EXPECT_EQ(SharedAndLoneEdges(view.tileCorners, 6), std::make_pair(12, 0));
}

TEST_F(TileCornersTest, TwentySixTilesMeetAroundTheCentre) {
  view.tileCount = 26;
  view.BuildTileCorners(2.0f / 512, 1);
  ExpectSameWinding(view.preparedCorners, 26);
  // The squares meet each other and the triangles' bases; the triangles'
  // slanted sides (8 x 2) reach past the squares' edges instead of meeting them.
  EXPECT_EQ(SharedAndLoneEdges(view.preparedCorners, 26), std::make_pair(32, 16));
  // The horizon ring's squares reach 22.5 degrees up at the middle of their top edge.
  for (int tile = 8; tile < 16; ++tile) {
    const Corner& left = view.preparedCorners[tile][0];
    const Corner& right = view.preparedCorners[tile][2];
    const double x = (left.x + right.x) / 2, z = (left.z + right.z) / 2;
    EXPECT_NEAR(std::atan2(left.y, std::hypot(x, z)) * 180 / M_PI, 22.5, 1e-3) << tile;
  }
  EXPECT_LT(view.preparedCorners[24][0].y, -0.8);  // nadir
  EXPECT_GT(view.preparedCorners[25][0].y, 0.8);   // zenith
  // The front square of the horizon (tile 15, azimuth 337.5) reaches yaw 0.
  EXPECT_NEAR(view.preparedCorners[15][2].x, 0, 1e-5);
  // Nothing is drawn from prepared corners until published.
  EXPECT_EQ(view.tileCorners[8][0].z, 0);
}

TEST_F(TileCornersTest, TextureCoordinatesWithABorder) {
  view.tileCount = 26;
  view.BuildTileCorners(2.0f / 512, 512.0f / 512);
  const float low = 2.0f / 512, high = 510.0f / 512;
  for (int tile : {4, 8, 15, 20, 24, 25}) {
    const Corner* t = view.preparedCorners[tile];
    EXPECT_NEAR(t[0].u, low, kUvTolerance);
    EXPECT_NEAR(t[0].v, low, kUvTolerance);
    EXPECT_NEAR(t[1].v, high, kUvTolerance);
    EXPECT_NEAR(t[3].u, high, kUvTolerance);
    EXPECT_NEAR(t[3].v, high, kUvTolerance);
  }
  const Corner* upright = view.preparedCorners[0];
  EXPECT_NEAR(upright[0].u, 0.5, kUvTolerance);
  EXPECT_NEAR(upright[0].v, 0.0709, kUvTolerance);
  EXPECT_NEAR(upright[1].v, 0.9961, kUvTolerance);
  EXPECT_NEAR(upright[2].v, 0.9961, kUvTolerance);
  EXPECT_EQ(upright[3].u, 0);  // the centre corner keeps its u and v
  const Corner* inverted = view.preparedCorners[16];
  EXPECT_NEAR(inverted[1].u, 1.0, kUvTolerance);
  EXPECT_NEAR(inverted[1].v, 0.9291, kUvTolerance);
  EXPECT_NEAR(inverted[0].u, 0.5 + low, kUvTolerance);
  EXPECT_NEAR(inverted[2].u, 1.5 - low, kUvTolerance);
}

TEST_F(TileCornersTest, ImageSmallerThanItsTextureStopsAtItsFraction) {
  for (int tiles : {6, 26}) {
    view.tileCount = tiles;
    view.BuildTileCorners(0, 256.0f / 512);
    const Corner (*corners)[4] = tiles == 6 ? view.tileCorners : view.preparedCorners;
    float highest = 0;
    for (int tile = 0; tile < tiles; ++tile)
      for (int k = 0; k < DrawnCorners(tiles, tile); ++k) {
        const bool inverted = tiles == 26 && tile >= 16 && tile <= 19;
        if (!inverted) highest = std::max({highest, corners[tile][k].u, corners[tile][k].v});
      }
    EXPECT_FLOAT_EQ(highest, 0.5f) << tiles;
    EXPECT_EQ(corners[tiles == 6 ? 0 : 4][0].u, 0);
  }
}

TEST_F(TileCornersTest, CubePublishesByTheSlotTable) {
  view.tileCount = 6;
  view.surfaceCount = 6;
  const int32_t slots[6] = {3, 1, 5, 4, 0, 2};
  std::copy(slots, slots + 6, view.slotTable);
  view.surfaces[0] = FakeTexture(0);
  view.surfaces[1] = FakeTexture(1);
  view.PublishTiles(1);
  EXPECT_EQ(view.tileTextures[4], FakeTexture(0));  // the file's first image is the front
  EXPECT_EQ(view.tileTextures[1], FakeTexture(1));  // its second the right side
  EXPECT_EQ(view.tileTextures[0], nullptr);         // not loaded yet
  // A damaged slot table points nowhere: the tile stays undrawn.
  view.slotTable[2] = 40;
  view.slotTable[3] = -1;
  view.PublishTiles(5);
  EXPECT_EQ(view.tileTextures[2], nullptr);
  EXPECT_EQ(view.tileTextures[3], nullptr);
}

TEST_F(TileCornersTest, TwentySixTilesBuildUpAsTexturesArrive) {
  view.tileCount = 26;
  view.surfaceCount = 22;
  view.BuildTileCorners(0, 1);
  // Textures 0-15 for tiles 0-15, 16-21 for tiles 20-25; entries 16-19 are
  // not used (the inverted triangles share textures 0-3).
  for (int tile = 0; tile < 26; ++tile) view.slotTable[tile] = tile < 16 ? tile : tile - 4;
  const int32_t unused[4] = {99, -7, 21, 5};
  std::copy(unused, unused + 4, view.slotTable + 16);
  for (int last = 0; last < 22; ++last) {
    view.surfaces[last] = FakeTexture(last);
    view.PublishTiles(last);
    for (int tile = 0; tile < 26; ++tile) {
      const int index = tile >= 16 && tile <= 19 ? tile - 16 : view.slotTable[tile];
      if (index <= last) {
        ASSERT_EQ(view.tileTextures[tile], FakeTexture(index)) << tile << " after " << last;
        ASSERT_EQ(view.tileCorners[tile][0].x, view.preparedCorners[tile][0].x);
      } else {
        ASSERT_EQ(view.tileTextures[tile], nullptr) << tile << " after " << last;
      }
    }
  }
  // Upright and inverted triangle of one texture appear together.
  EXPECT_EQ(view.tileTextures[2], view.tileTextures[18]);
}

}  // namespace
