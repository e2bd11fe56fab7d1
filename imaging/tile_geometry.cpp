// Tile corners from the layout, the tile image size and its border, and the
// publication of tiles to the drawing as their textures arrive.
#include "imaging/tile_geometry.h"

#include <cmath>

#include "app/view360.h"

namespace {

constexpr float kDegreesToRadians = 0.01745329238474369f;

// Unit cube, one row per tile: corners top-left, bottom-left, top-right,
// bottom-right as seen from the centre.
constexpr float kCube[6][4][3] = {
    {{-1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {-1, -1, -1}},  // x = -1
    {{1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {1, -1, 1}},      // x = +1
    {{-1, -1, -1}, {-1, -1, 1}, {1, -1, -1}, {1, -1, 1}},  // y = -1
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, 1}, {1, 1, -1}},      // y = +1
    {{-1, 1, -1}, {-1, -1, -1}, {1, 1, -1}, {1, -1, -1}},  // z = -1
    {{1, 1, 1}, {1, -1, 1}, {-1, 1, 1}, {-1, -1, 1}},      // z = +1
};

// Templates of the 26-tile layout, in the plane z = -d facing the centre;
// d * tan 22.5 degrees = c, so the square spans +-22.5 degrees.
constexpr float c = 0.35355338f;  // sqrt 2 / 4: half the square's edge
constexpr float d = 0.85355335f;  // (2 + sqrt 2) / 4: distance of the plane
constexpr float h = 0.30618620f;  // sqrt 6 / 8: a triangle's apex above the middle
enum TileKind { kSquare, kUpright, kInverted };
constexpr rnd::TexturedVertex kTemplates[3][4] = {
    {{-c, c, -d, 0, 0}, {-c, -c, -d, 0, 0}, {c, c, -d, 0, 0}, {c, -c, -d, 0, 0}},
    {{0, h, -d, 0, 0}, {-c, -c, -d, 0, 0}, {c, -c, -d, 0, 0}, {0, 0, 0, 0, 0}},
    {{-c, c, -d, 0, 0}, {0, -h, -d, 0, 0}, {c, c, -d, 0, 0}, {0, 0, 0, 0, 0}},
};

struct TilePlace {
  TileKind kind;
  float elevation, azimuth;
};
// Upper triangles and squares, the horizon ring, lower triangles and
// squares, nadir, zenith. The triangles of one texture sit above each other:
// upright tile i (0-3) and inverted tile i + 16.
constexpr TilePlace kPlaces[26] = {
    {kUpright, 45, 22.5f},   {kUpright, 45, 112.5f},  {kUpright, 45, 202.5f},
    {kUpright, 45, 292.5f},  {kSquare, 45, 67.5f},    {kSquare, 45, 157.5f},
    {kSquare, 45, 247.5f},   {kSquare, 45, 337.5f},   {kSquare, 0, 22.5f},
    {kSquare, 0, 112.5f},    {kSquare, 0, 202.5f},    {kSquare, 0, 292.5f},
    {kSquare, 0, 67.5f},     {kSquare, 0, 157.5f},    {kSquare, 0, 247.5f},
    {kSquare, 0, 337.5f},    {kInverted, -45, 22.5f}, {kInverted, -45, 112.5f},
    {kInverted, -45, 202.5f}, {kInverted, -45, 292.5f}, {kSquare, -45, 67.5f},
    {kSquare, -45, 157.5f},  {kSquare, -45, 247.5f},  {kSquare, -45, 337.5f},
    {kSquare, -90, 337.5f},  {kSquare, 90, 337.5f},
};

void SetUv(Corner* corner, float u, float v) {
  corner->u = u;
  corner->v = v;
}

// a is the border as a fraction of the tile image, b the image as a fraction
// of the texture. A triangle's centre corner keeps its u and v.
void SetTextureCoordinates(Corner corners[4], TileKind kind, float a, float b) {
  switch (kind) {
    case kSquare:
      SetUv(&corners[0], a * b, a * b);
      SetUv(&corners[1], a * b, (1 - a) * b);
      SetUv(&corners[2], (1 - a) * b, a * b);
      SetUv(&corners[3], (1 - a) * b, (1 - a) * b);
      break;
    case kUpright:
      SetUv(&corners[0], 0.5f * b, (a + 0.0669873f) * b);
      SetUv(&corners[1], a * b, (1 - a) * b);
      SetUv(&corners[2], (1 - a) * b, (1 - a) * b);
      break;
    case kInverted:
      // Runs over the texture's right edge and on at its left (wrap
      // addressing): the space the upright triangle leaves beside itself.
      SetUv(&corners[0], (a + 0.5f) * b, a * b);
      SetUv(&corners[1], b, (0.9330127f - a) * b);
      SetUv(&corners[2], (1.5f - a) * b, a * b);
      break;
  }
}

bool ValidIndex(int32_t index, int32_t count) { return index >= 0 && index < count && index < 50; }

}  // namespace

void RotateCorners(const Corner* source, Corner* destination, int count, float azimuth,
                   float elevation) {
  // An angle of 0 leaves its turn out, exactly.
  const float up = elevation * kDegreesToRadians, right = azimuth * kDegreesToRadians;
  const float sinE = up != 0 ? std::sin(up) : 0, cosE = up != 0 ? std::cos(up) : 1;
  const float sinA = right != 0 ? std::sin(right) : 0, cosA = right != 0 ? std::cos(right) : 1;
  for (int i = 0; i < count; ++i) {
    const float x = source[i].x, y = source[i].y, z = source[i].z;
    const float y1 = y * cosE - z * sinE, z1 = y * sinE + z * cosE;
    destination[i].x = x * cosA - z1 * sinA;
    destination[i].y = y1;
    destination[i].z = x * sinA + z1 * cosA;
  }
}

void BuildLayoutCorners(int tileCount, float borderFraction, float imageFraction,
                        Corner (*corners)[4]) {
  if (tileCount == 6) {
    for (int tile = 0; tile < 6; ++tile) {
      for (int k = 0; k < 4; ++k) {
        corners[tile][k].x = kCube[tile][k][0];
        corners[tile][k].y = kCube[tile][k][1];
        corners[tile][k].z = kCube[tile][k][2];
      }
      SetTextureCoordinates(corners[tile], kSquare, borderFraction, imageFraction);
    }
  } else if (tileCount == 26) {
    for (int tile = 0; tile < 26; ++tile) {
      const TilePlace& place = kPlaces[tile];
      RotateCorners(kTemplates[place.kind], corners[tile], 4, place.azimuth, place.elevation);
      SetTextureCoordinates(corners[tile], place.kind, borderFraction, imageFraction);
    }
  }
}

// The cube is drawn as built; the 26 tiles wait in preparedCorners until
// their textures arrive.
void View360::BuildTileCorners(float borderFraction, float imageFraction) {
  BuildLayoutCorners(tileCount, borderFraction, imageFraction,
                     tileCount == 6 ? tileCorners : preparedCorners);
}

// Texture indices come from the panorama file: one outside the panorama's
// textures leaves its tile undrawn instead of reading past the table.
void View360::PublishTiles(int32_t last) {
  if (tileCount == 6) {
    for (int tile = 0; tile < 6; ++tile) {
      const int32_t index = slotTable[tile];
      tileTextures[tile] = ValidIndex(index, surfaceCount) ? surfaces[index] : nullptr;
    }
  } else if (tileCount == 26) {
    for (int tile = 0; tile < 26; ++tile) {
      // The inverted triangles share the textures of the upright ones above.
      const int32_t index = tile >= 16 && tile <= 19 ? slotTable[tile - 16] : slotTable[tile];
      if (!ValidIndex(index, surfaceCount) || index > last) continue;
      tileTextures[tile] = surfaces[index];
      for (int k = 0; k < 4; ++k) tileCorners[tile][k] = preparedCorners[tile][k];
    }
  }
}
