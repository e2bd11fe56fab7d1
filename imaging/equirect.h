// Panorama textures rendered from a picture of the sphere: an
// equirectangular picture (whole or partial) or six cube faces. Every
// texel is followed through the viewer's own tile corners to its direction
// and the source is sampled there, so the texture holds exactly what the
// viewer will show at that texel, the border and the texels outside the
// tile included (they carry the picture's continuation, which keeps linear
// filtering and mip-maps free of seams between tiles).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/picture.h"

// Reads a JPEG or PNG file (told apart by their signatures) into 8-bit
// blue-green-red pixels. False with a one-line reason otherwise: a damaged
// or truncated file is refused, not shown half decoded.
bool LoadPicture(const std::string& path, Picture* picture, std::string* error);
// The same for the bytes of such a file.
bool DecodePicture(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error);

// What an equirectangular picture covers, in degrees: its width and
// height on the sphere and the direction of its middle (yaw grows to the
// right, pitch upward; 0, 0 straight ahead).
struct Coverage {
  double horizontal = 360, vertical = 180;
  double yaw = 0, pitch = 0;
};

struct AreaSpan {
  int32_t first, last;
};

// The allowed view area: a grid laid out like an equirectangular picture.
struct ViewAreaRecord {
  int32_t columns = 0, rows = 0;
  std::vector<AreaSpan> rowSpans;     // rows entries: first and last allowed column
  std::vector<AreaSpan> columnSpans;  // columns entries: first and last allowed row
};

// True when the coverage is less than the whole sphere.
bool IsPartial(const Coverage& coverage);
// The field of view at which a panorama opens: the 20 mm zoom step.
constexpr double kStartFieldOfView = 83.97442499;

// The view area of a partial picture: one cell per degree, the allowed
// cells the directions at which the view, at the field of view fov or
// closer, shows nothing beyond the picture's edges; on screens up to 5:4
// (the view's height follows its width), the picture's corners included.
// A picture smaller than such a view allows its middle row or column only.
// A picture lying across the +-180 degree seam keeps the side that holds
// its middle: a span of the grid cannot wrap.
ViewAreaRecord CoveredArea(const Coverage& coverage, double fov = kStartFieldOfView);

constexpr int32_t kCubeTiles = 6;
constexpr int32_t kTwentySixTiles = 26;
constexpr int32_t kTwentySixTextures = 22;  // the triangle pairs share a texture

// Textures front, right, back, left, top, bottom.
std::vector<int32_t> CubeSlotTable();
// Textures 0-3 the triangle pairs (the upright triangles of tiles 0-3 and the
// inverted ones of tiles 16-19 below them), 4-15 the squares of tiles 4-15,
// 16-21 the squares of tiles 20-25; slot entries 16-19 repeat 0-3.
std::vector<int32_t> TwentySixSlotTable();

// Which textures a layout has and which tiles each carries.
struct TextureLayout {
  int32_t tileCount = 6;     // 6 or 26
  int32_t textureCount = 6;  // 6 or 22
  std::vector<int32_t> slotTable;
  int32_t border = 2;  // pixels of every tile image
};

// One tile's share of its texture: its outline in texture coordinates and
// the affine map from texture coordinates to points on the tile's plane.
struct TileMap {
  double outline[4][2];
  int corners;  // 3 or 4
  bool wraps;   // the inverted triangle, continued past u = 1
  double origin[3], du[3], dv[3];  // point = origin + u * du + v * dv
};

// The tiles of an existing panorama as a source to render again: each
// texture a square picture whatever its size.
struct TiledPanorama {
  TextureLayout layout;
  std::vector<Picture> textures;
  std::vector<TileMap> maps;  // per tile, from MakeTiledPanorama
};
TiledPanorama MakeTiledPanorama(const TextureLayout& layout, std::vector<Picture> textures);

// The sphere as the builder samples it. Directions follow the viewer: x to
// the right, y up, yaw 0 looking along -z.
struct SphereSource {
  const Picture* equirect = nullptr;  // or
  const Picture* faces[6] = {};       // front, right, back, left, top, bottom; or
  const TiledPanorama* tiled = nullptr;
  Coverage coverage;
};

// Colour (blue, green, red, 0 ... 255) seen in direction (x, y, z), not
// necessarily of unit length. Bicubic, wrapping around the +-180 degree
// seam and over the poles; outside a partial picture's coverage the
// neutral grey. footprint: the angle in radians that the sample stands for
// (0: a point); a picture finer than that is averaged over it.
void SampleSphere(const SphereSource& source, double x, double y, double z, double footprint,
                  float bgr[3]);

constexpr uint8_t kNeutralGrey = 128;

// The texture index a tile is drawn with, as the viewer publishes it: the
// inverted triangles (tiles 16-19 of 26) share the upright ones' textures.
int32_t TextureOfTile(const TextureLayout& layout, int tile);

TextureLayout CubeTextures();
TextureLayout TwentySixTextures();

// Every texture of the layout, size x size pixels, rendered with all cores.
// A texel shows what the viewer draws at its centre with corners built for
// a tile image of size pixels filling its texture; texels outside every
// tile continue the plane of the nearest tile.
std::vector<Picture> RenderTextures(const SphereSource& source, const TextureLayout& layout,
                                    int32_t size);

// The same rendering under way: all cores work on the textures in index
// order, so each is complete long before the last, and Take hands it out
// as soon as it is. The source must outlive the rendering; destroying it
// waits for the work in progress.
class TextureRendering {
 public:
  TextureRendering(const SphereSource& source, const TextureLayout& layout, int32_t size);
  ~TextureRendering();
  TextureRendering(const TextureRendering&) = delete;
  TextureRendering& operator=(const TextureRendering&) = delete;

  // Blocks until texture t is complete and hands it over.
  Picture Take(int32_t t);
  // Every texture, once all are complete.
  std::vector<Picture> TakeAll();

 private:
  void Work();

  const SphereSource& source_;
  std::vector<Picture> textures_;
  std::vector<std::vector<TileMap>> maps_;
  int32_t size_, bands_, jobs_;
  std::vector<int32_t> bandsLeft_;  // per texture, under mutex_
  int32_t next_ = 0;                // the next job, under mutex_
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
};

// Power-of-two tile edge at which the tiles carry about as many texels per
// degree as the source, at the middle of a tile; for an equirectangular
// picture no more texels in all than four for each of its pixels.
int32_t DefaultTileSize(const SphereSource& source, int32_t tileCount);

enum class Subsampling { k444, k422, k420 };

// Encodes every picture once, in parallel. False when an encoder fails.
bool EncodePictures(const std::vector<Picture>& pictures, int quality, Subsampling subsampling,
                    std::vector<std::vector<uint8_t>>* jpegs);
// The same for the count textures of a rendering, each encoded as soon as
// it is complete while the rendering goes on with the next ones, so that
// no core waits for the last texture before the encoding starts.
// done, when given, hears the count of textures encoded so far after each,
// one call at a time.
bool EncodeRendering(TextureRendering* rendering, int32_t count, int quality,
                     Subsampling subsampling, std::vector<std::vector<uint8_t>>* jpegs,
                     const std::function<void(int32_t done)>& done = {});
