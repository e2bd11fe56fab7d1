#include "imaging/equirect.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "imaging/picture_limits.h"
#include "imaging/tile_geometry.h"
#include "platform/system.h"

namespace {

using Corner = rnd::TexturedVertex;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = 180 / kPi;

// Runs job(0 ... count - 1) on all cores.
template <typename Job>
void ParallelFor(int count, Job job) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  const int workers = std::min(plat::UsableCores(), count);
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < count;) job(i);
    });
  for (std::thread& t : threads) t.join();
}

// Sizes the picture's pixels and zeroes them on all cores: the first touch
// of a fresh page costs more than the decoder's writing into it, and on
// one core touching a 100 MB picture takes nearly as long as decoding it.
void ClearPixels(Picture* picture, int32_t width, int32_t height) {
  const size_t bytes = size_t(width) * size_t(height) * 3;
  picture->pixels.resize(bytes);
  constexpr size_t kChunk = size_t(1) << 22;
  ParallelFor(int((bytes + kChunk - 1) / kChunk), [&](int i) {
    const size_t at = size_t(i) * kChunk;
    std::memset(picture->pixels.data() + at, 0, std::min(kChunk, bytes - at));
  });
}

bool LoadJpeg(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error) {
  int32_t width = 0, height = 0;
  if (!JpegHeaderFits(bytes.data(), bytes.size(), &width, &height, error)) return false;
  tjhandle decoder = tjInitDecompress();
  if (!decoder) return *error = "cannot start the JPEG decoder", false;
  picture->width = width;
  picture->height = height;
  ClearPixels(picture, width, height);
  // A warning (such as a premature end of the data) counts as damage: the
  // rest of the picture would be grey.
  const bool ok = tjDecompress2(decoder, bytes.data(), bytes.size(), picture->pixels.data(), width,
                                0, height, TJPF_BGR,
                                TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) == 0;
  if (!ok) *error = std::string("damaged JPEG data (") + tjGetErrorStr2(decoder) + ")";
  tjDestroy(decoder);
  return ok;
}

uint32_t BigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether the PNG's image data can hold the picture its header promises.
// Deflate packs at most 1032 bytes into one (a 258-byte match in two
// bits), so the picture's filtered rows, at least height x (1 + the row's
// bytes), need more than 1/1032 of their size in IDAT chunks.
bool PngDataFits(const std::vector<uint8_t>& bytes, std::string* error) {
  if (bytes.size() < 33 || std::memcmp(&bytes[12], "IHDR", 4) != 0)
    return *error = "damaged PNG data (no IHDR chunk)", false;
  const int64_t width = BigEndian(&bytes[16]), height = BigEndian(&bytes[20]);
  if (!PictureSizeFits(width, height, error)) return false;
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const int depth = bytes[24], type = bytes[25];
  const int channels = type <= 6 ? kChannels[type] : 0;
  if (channels == 0 || depth < 1 || depth > 16) return *error = "damaged PNG data (IHDR)", false;
  const int64_t filtered = height * (1 + (width * channels * depth + 7) / 8);
  // Only the bytes the file holds count: a chunk may declare 4 GiB in a
  // file of 49 bytes.
  int64_t data = 0;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = BigEndian(&bytes[at]);
    if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0)
      data += std::min<int64_t>(length, int64_t(bytes.size() - at - 8));
    at += 12 + size_t(length);
  }
  if (data * 1032 >= filtered) return true;
  *error = "damaged PNG data: " + std::to_string(data) + " bytes of image data cannot hold " +
           std::to_string(width) + " x " + std::to_string(height) + " pixels";
  return false;
}

bool LoadPng(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error) {
  if (!PngDataFits(bytes, error)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) != 0;
  if (ok) {
    image.format = PNG_FORMAT_BGR;
    picture->width = int32_t(image.width);
    picture->height = int32_t(image.height);
    ClearPixels(picture, int32_t(image.width), int32_t(image.height));
    ok = png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr) != 0;
  }
  if (!ok) *error = std::string("damaged PNG data (") + image.message + ")";
  png_image_free(&image);
  return ok;
}

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Catmull-Rom weights for the four samples around a fraction t.
void CubicWeights(double t, double w[4]) {
  const double t2 = t * t, t3 = t2 * t;
  w[0] = 0.5 * (-t3 + 2 * t2 - t);
  w[1] = 0.5 * (3 * t3 - 5 * t2 + 2);
  w[2] = 0.5 * (-3 * t3 + 4 * t2 + t);
  w[3] = 0.5 * (t3 - t2);
}

// Bicubic sample at pixel coordinates (x, y), pixel centres on integers.
// wrap: columns continue around the picture and rows over the poles (a row
// above the top is the row below it, half way round).
void SampleBicubic(const Picture& p, double x, double y, bool wrap, float bgr[3]) {
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double wx[4], wy[4];
  CubicWeights(x - x0, wx);
  CubicWeights(y - y0, wy);
  // The sums as plain values, not arrays, so that they stay in registers;
  // the sums and their order are those of a loop over the channels.
  double blue = 0, green = 0, red = 0;
  for (int j = 0; j < 4; ++j) {
    int row = y0 - 1 + j, shift = 0;
    if (wrap && row < 0) {
      row = -1 - row;
      shift = p.width / 2;
    } else if (wrap && row >= p.height) {
      row = 2 * p.height - 1 - row;
      shift = p.width / 2;
    }
    row = std::clamp(row, 0, p.height - 1);
    const uint8_t* line = &p.pixels[size_t(row) * p.width * 3];
    double rowBlue = 0, rowGreen = 0, rowRed = 0;
    for (int i = 0; i < 4; ++i) {
      int column = x0 - 1 + i + shift;
      // Nearly every tap lies inside the picture: the divisions of the
      // wrap, a good part of the whole rendering, only where it does not.
      if (column < 0 || column >= p.width)
        column = wrap ? ((column % p.width) + p.width) % p.width : std::clamp(column, 0, p.width - 1);
      const uint8_t* pixel = line + size_t(column) * 3;
      rowBlue += wx[i] * pixel[0];
      rowGreen += wx[i] * pixel[1];
      rowRed += wx[i] * pixel[2];
    }
    blue += wy[j] * rowBlue;
    green += wy[j] * rowGreen;
    red += wy[j] * rowRed;
  }
  bgr[0] = float(std::clamp(blue, 0.0, 255.0));
  bgr[1] = float(std::clamp(green, 0.0, 255.0));
  bgr[2] = float(std::clamp(red, 0.0, 255.0));
}

// A texel column's last direction across (x and z, bit for bit) and the
// yaw worked out from it: the rows of an upright tile keep both, so that
// its texels below the first take the yaw as it was.
struct YawMemo {
  uint64_t x = ~uint64_t{0}, z = ~uint64_t{0};  // no direction: a NaN
  double yaw = 0;
};

// The yaw from the picture's middle, within -180 ... 180.
double YawOf(const Coverage& coverage, double x, double z, YawMemo* memo) {
  const uint64_t xBits = std::bit_cast<uint64_t>(x), zBits = std::bit_cast<uint64_t>(z);
  if (memo && memo->x == xBits && memo->z == zBits) return memo->yaw;
  double yaw = std::atan2(x, -z) * kDegrees - coverage.yaw;
  yaw -= 360 * std::floor((yaw + 180) / 360);
  if (memo) *memo = {xBits, zBits, yaw};
  return yaw;
}

// The most source pixels across a texel that one bicubic sample serves, and
// the least cosine of the pitch a texel's width is divided by near the poles.
constexpr double kOneSample = 1.5;
constexpr double kPoleFloor = 1e-3;

// footprint: the angle (radians) one texel of the target covers. Where it
// spans more than kOneSample source pixels (always near the poles,
// where the picture's rows crowd together) the samples over it are averaged,
// so that the tiles do not alias.
void SampleEquirect(const Picture& p, const Coverage& coverage, double x, double y, double z,
                    double footprint, float bgr[3], YawMemo* memo) {
  const double yaw = YawOf(coverage, x, z, memo);
  const double level = std::sqrt(x * x + z * z);
  const double pitch = std::atan2(y, level) * kDegrees;
  const double halfH = coverage.horizontal / 2, halfV = coverage.vertical / 2;
  const bool whole = coverage.horizontal >= 360 && coverage.vertical >= 180;
  if (!whole && (std::fabs(yaw) > halfH || std::fabs(pitch - coverage.pitch) > halfV)) {
    bgr[0] = bgr[1] = bgr[2] = kNeutralGrey;
    return;
  }
  const double sx = (yaw + halfH) / coverage.horizontal * p.width - 0.5;
  const double sy = (coverage.pitch + halfV - pitch) / coverage.vertical * p.height - 0.5;
  // The texel's width in source pixels grows as the rows shorten toward the
  // poles: width / cos(pitch). The share of the direction that lies level,
  // made a little smaller, is never above that cosine, so where it already
  // keeps the width within one sample the cosine would too, and the cosine
  // is only worked out elsewhere. Both use the same floor at the poles.
  const double width = footprint * kDegrees * p.width / coverage.horizontal;
  const double levelShare = level / std::sqrt(level * level + y * y) * (1 - 1e-9);
  const bool narrow = width / std::max(levelShare, kPoleFloor) <= kOneSample;
  const double across = narrow ? 0 : width / std::max(std::cos(pitch / kDegrees), kPoleFloor);
  const double down = footprint * kDegrees * p.height / coverage.vertical;
  const int nx = across > kOneSample ? std::min(int(std::ceil(across)), 64) : 1;
  const int ny = down > kOneSample ? std::min(int(std::ceil(down)), 8) : 1;
  if (nx == 1 && ny == 1) return SampleBicubic(p, sx, sy, whole, bgr);
  double sum[3] = {};
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      float one[3];
      SampleBicubic(p, sx + ((i + 0.5) / nx - 0.5) * (nx > 1 ? across : 0),
                    sy + ((j + 0.5) / ny - 0.5) * (ny > 1 ? down : 0), whole, one);
      for (int c = 0; c < 3; ++c) sum[c] += one[c];
    }
  for (int c = 0; c < 3; ++c) bgr[c] = float(sum[c] / (nx * ny));
}

// Cube faces as seen from the centre: forward, right and down of each.
struct FaceFrame {
  double forward[3], right[3], down[3];
};
constexpr FaceFrame kFaceFrames[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},   // front
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},    // right
    {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},   // back
    {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // left
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},     // top, the front below it
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},   // bottom, the front above it
};

double Dot(const double a[3], double x, double y, double z) { return a[0] * x + a[1] * y + a[2] * z; }

void SampleFaces(const Picture* const faces[6], double x, double y, double z, float bgr[3]) {
  int best = 0;
  double bestForward = -1e300;
  for (int f = 0; f < 6; ++f) {
    const double forward = Dot(kFaceFrames[f].forward, x, y, z);
    if (forward > bestForward) {
      bestForward = forward;
      best = f;
    }
  }
  const FaceFrame& frame = kFaceFrames[best];
  const Picture& face = *faces[best];
  const double s = Dot(frame.right, x, y, z) / bestForward;
  const double t = Dot(frame.down, x, y, z) / bestForward;
  SampleBicubic(face, (s + 1) / 2 * face.width - 0.5, (t + 1) / 2 * face.height - 0.5, false, bgr);
}

TileMap MakeTileMap(const Corner tile[4], bool triangle, bool inverted) {
  TileMap map{};
  map.corners = triangle ? 3 : 4;
  map.wraps = inverted;
  // Around the outline: a square's strip order 0, 1, 3, 2.
  const int order[4] = {0, 1, 3, 2};
  for (int k = 0; k < map.corners; ++k) {
    const Corner& c = tile[triangle ? k : order[k]];
    map.outline[k][0] = c.u;
    map.outline[k][1] = c.v;
  }
  // Solve (u, v) = uv0 + a (uv1 - uv0) + b (uv2 - uv0) for a and b.
  const double u1 = tile[1].u - tile[0].u, v1 = tile[1].v - tile[0].v;
  const double u2 = tile[2].u - tile[0].u, v2 = tile[2].v - tile[0].v;
  const double det = u1 * v2 - u2 * v1;
  const double p0[3] = {tile[0].x, tile[0].y, tile[0].z};
  const double e1[3] = {tile[1].x - p0[0], tile[1].y - p0[1], tile[1].z - p0[2]};
  const double e2[3] = {tile[2].x - p0[0], tile[2].y - p0[1], tile[2].z - p0[2]};
  // a = (v2 du - u2 dv) / det, b = (u1 dv - v1 du) / det with du = u - u0.
  for (int i = 0; i < 3; ++i) {
    map.du[i] = (v2 * e1[i] - v1 * e2[i]) / det;
    map.dv[i] = (u1 * e2[i] - u2 * e1[i]) / det;
    map.origin[i] = p0[i] - tile[0].u * map.du[i] - tile[0].v * map.dv[i];
  }
  return map;
}

// Distance of (u, v) from a convex outline; 0 inside.
double OutsideDistance(const TileMap& map, double u, double v) {
  double area = 0;
  for (int k = 0; k < map.corners; ++k) {
    const double* a = map.outline[k];
    const double* b = map.outline[(k + 1) % map.corners];
    area += a[0] * b[1] - b[0] * a[1];
  }
  const double sign = area > 0 ? 1 : -1;
  double distance = 0;
  for (int k = 0; k < map.corners; ++k) {
    const double* a = map.outline[k];
    const double* b = map.outline[(k + 1) % map.corners];
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    const double length = std::sqrt(ex * ex + ey * ey);
    // Positive on the outer side of the edge.
    const double side = -sign * (ex * (v - a[1]) - ey * (u - a[0])) / length;
    distance = std::max(distance, side);
  }
  return distance;
}

bool IsInverted(const TextureLayout& layout, int tile) {
  return layout.tileCount == 26 && tile >= 16 && tile <= 19;
}

// A tile's map for a texture of size pixels.
TileMap MapOfTile(const TextureLayout& layout, int tile, int32_t size) {
  Corner corners[26][4];
  BuildLayoutCorners(layout.tileCount, float(layout.border) / float(size), 1.0f, corners);
  const bool triangle = layout.tileCount == 26 && (tile < 4 || IsInverted(layout, tile));
  return MakeTileMap(corners[tile], triangle, IsInverted(layout, tile));
}

// The maps of the tiles drawn with one texture: one square, or a
// triangle pair.
std::vector<TileMap> TextureMaps(const TextureLayout& layout, int32_t texture, int32_t size) {
  std::vector<TileMap> maps;
  for (int tile = 0; tile < layout.tileCount; ++tile)
    if (TextureOfTile(layout, tile) == texture) maps.push_back(MapOfTile(layout, tile, size));
  return maps;
}

// The point on the plane of the tile nearest to (u, v) in the texture;
// returns that tile's map.
const TileMap* TexelPoint(const std::vector<TileMap>& maps, double u, double v, double point[3]) {
  const TileMap* best = &maps[0];
  double bestU = u, bestDistance = 1e300;
  // A square's texture has one plane and nothing to choose.
  const bool choice = maps.size() > 1 || maps[0].wraps;
  for (size_t m = 0; choice && m < maps.size(); ++m) {
    const TileMap& map = maps[m];
    for (double shift : {0.0, 1.0}) {
      if (shift != 0 && !map.wraps) continue;
      const double distance = OutsideDistance(map, u + shift, v);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = &map;
        bestU = u + shift;
      }
    }
  }
  for (int i = 0; i < 3; ++i) point[i] = best->origin[i] + bestU * best->du[i] + v * best->dv[i];
  return best;
}

// The angle a step along the texture's u or v (whichever is longer)
// covers seen from the centre at point: the part of the step across the
// line of sight, over the distance.
double TexelAngle(const TileMap& map, const double point[3], int32_t size) {
  const double length = std::sqrt(Dot3(point, point));
  double widest = 0;
  for (const double* step : {map.du, map.dv}) {
    const double along = Dot3(step, point) / length;
    const double across = std::sqrt(std::max(Dot3(step, step) - along * along, 0.0));
    widest = std::max(widest, across / length / size);
  }
  return widest;
}

// Where the ray of a direction meets a tile's plane, in the tile's texture
// coordinates; false when the plane lies behind.
bool PlaneHit(const TileMap& map, const double d[3], double* distance, double* u, double* v) {
  const double n[3] = {map.du[1] * map.dv[2] - map.du[2] * map.dv[1],
                       map.du[2] * map.dv[0] - map.du[0] * map.dv[2],
                       map.du[0] * map.dv[1] - map.du[1] * map.dv[0]};
  const double along = Dot3(n, d);
  if (along == 0) return false;
  *distance = Dot3(n, map.origin) / along;
  if (*distance <= 0) return false;
  // point - origin = u du + v dv, solved in the plane.
  const double r[3] = {d[0] * *distance - map.origin[0], d[1] * *distance - map.origin[1],
                       d[2] * *distance - map.origin[2]};
  const double uu = Dot3(map.du, map.du), uv = Dot3(map.du, map.dv), vv = Dot3(map.dv, map.dv);
  const double ru = Dot3(r, map.du), rv = Dot3(r, map.dv), det = uu * vv - uv * uv;
  *u = (ru * vv - rv * uv) / det;
  *v = (rv * uu - ru * uv) / det;
  return true;
}

// The tile a direction passes through: the one whose drawn area holds the
// point where the ray meets its plane (the nearest plane where two do, and
// the nearest area where none does, as at the seams). Outside that area a
// triangle's texture holds the other triangle, so the plane alone is not
// enough.
void SampleTiled(const TiledPanorama& t, double x, double y, double z, float bgr[3]) {
  const double d[3] = {x, y, z};
  int best = -1;
  double bestOutside = 1e300, bestDistance = 1e300, bestU = 0, bestV = 0;
  for (size_t tile = 0; tile < t.maps.size(); ++tile) {
    const TileMap& map = t.maps[tile];
    double distance, u, v;
    if (!PlaneHit(map, d, &distance, &u, &v)) continue;
    if (map.wraps && u < 0.5) u += 1;
    const double outside = OutsideDistance(map, u, v);
    if (outside < bestOutside - 1e-9 || (outside < bestOutside + 1e-9 && distance < bestDistance)) {
      best = int(tile);
      bestOutside = outside;
      bestDistance = distance;
      bestU = map.wraps ? u - std::floor(u) : u;
      bestV = v;
    }
  }
  if (best < 0) {
    bgr[0] = bgr[1] = bgr[2] = kNeutralGrey;
    return;
  }
  const Picture& p = t.textures[size_t(TextureOfTile(t.layout, best))];
  SampleBicubic(p, bestU * p.width - 0.5, bestV * p.height - 0.5, false, bgr);
}

void SampleSphereAt(const SphereSource& source, double x, double y, double z, double footprint,
                    float bgr[3], YawMemo* memo) {
  if (source.equirect)
    SampleEquirect(*source.equirect, source.coverage, x, y, z, footprint, bgr, memo);
  else if (source.tiled)
    SampleTiled(*source.tiled, x, y, z, bgr);
  else
    SampleFaces(source.faces, x, y, z, bgr);
}

// One row of a texture; memos: one per column, kept from the row the same
// thread rendered before.
void RenderRow(const SphereSource& source, const std::vector<TileMap>& maps, int32_t size,
               int32_t row, uint8_t* out, YawMemo* memos) {
  const double v = (row + 0.5) / size;
  for (int32_t column = 0; column < size; ++column) {
    double p[3];
    const TileMap* map = TexelPoint(maps, (column + 0.5) / size, v, p);
    float bgr[3];
    SampleSphereAt(source, p[0], p[1], p[2], TexelAngle(*map, p, size), bgr, &memos[column]);
    // Rounded half away from zero, as std::lround does for these values of
    // 0 ... 255: a float plus one half is exact in double.
    for (int c = 0; c < 3; ++c) out[column * 3 + c] = uint8_t(int(double(bgr[c]) + 0.5));
  }
}

int32_t PowerOfTwoNear(double edge) {
  const double exponent = std::round(std::log2(std::max(edge, 1.0)));
  return int32_t(1) << int(std::clamp(exponent, 6.0, 12.0));  // 64 ... 4096
}

}  // namespace

bool DecodePicture(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.empty()) {
    *error = "empty file, no picture";
    return false;
  }
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return LoadPng(bytes, picture, error);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    return LoadJpeg(bytes, picture, error);
  *error = "neither a JPEG nor a PNG picture";
  return false;
}

bool LoadPicture(const std::string& path, Picture* picture, std::string* error) {
  std::vector<uint8_t> bytes;
  FILE* file = plat::OpenFile(path.c_str(), "rb");
  if (!file) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  uint8_t block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return DecodePicture(bytes, picture, error);
}

void SampleSphere(const SphereSource& source, double x, double y, double z, double footprint,
                  float bgr[3]) {
  SampleSphereAt(source, x, y, z, footprint, bgr, nullptr);
}

int32_t TextureOfTile(const TextureLayout& layout, int tile) {
  return layout.slotTable[IsInverted(layout, tile) ? tile - 16 : tile];
}

TiledPanorama MakeTiledPanorama(const TextureLayout& layout, std::vector<Picture> textures) {
  TiledPanorama t{layout, std::move(textures), {}};
  for (int tile = 0; tile < layout.tileCount; ++tile)
    t.maps.push_back(MapOfTile(layout, tile, t.textures[size_t(TextureOfTile(layout, tile))].width));
  return t;
}

bool IsPartial(const Coverage& coverage) {
  return coverage.horizontal < 360 || coverage.vertical < 180;
}

namespace {

// The squarest screen the view area keeps the picture's edges off: height
// over width, as on 5:4 screens; the view's vertical angle is this share
// of its horizontal field of view.
constexpr double kSquarestAspect = 0.8;
// Kept between the view's edge and the picture's, for the sampling at the
// picture's last texels.
constexpr double kEdgeMargin = 0.5;

// The allowed range of the view's middle along one axis, in degrees: low
// and high inside the picture's low ... high by the view's half extent;
// the picture's middle alone when the view is wider than the picture.
void Inset(double low, double high, double half, double* first, double* last) {
  *first = low + half + kEdgeMargin;
  *last = high - half - kEdgeMargin;
  if (*first > *last) *first = *last = (low + high) / 2;
}

}  // namespace

ViewAreaRecord CoveredArea(const Coverage& coverage, double fov) {
  ViewAreaRecord area;
  area.columns = 361;
  area.rows = 181;
  // The view's half angles: vertically the aspect's share of the field of
  // view (the top and bottom edges reach farthest up and down in their
  // middle); horizontally what the projection gives, wider at the corners
  // nearer a pole when the view is pitched.
  const double t = std::tan(kSquarestAspect * fov / 2 / kDegrees);
  const double x = t / kSquarestAspect;
  double lowPitch = -90, highPitch = 90;
  if (coverage.vertical < 180)
    Inset(std::max(-90.0, coverage.pitch - coverage.vertical / 2),
          std::min(90.0, coverage.pitch + coverage.vertical / 2), kSquarestAspect * fov / 2, &lowPitch,
          &highPitch);
  // Cell r holds the pitches (89 - r, 90 - r]; cell c the yaws [c - 180, c - 179).
  const int32_t top = std::max(0, int32_t(std::ceil(90 - highPitch)));
  const int32_t bottom = std::max(top, std::min(180, int32_t(std::floor(89 - lowPitch))));
  // Each row's columns: those whose view, at the row's steepest pitch,
  // keeps inside the picture's left and right edges.
  auto columnsOf = [&](int32_t r, AreaSpan* span) {
    if (coverage.horizontal >= 360) {
      *span = {0, 360};
      return true;
    }
    const double steepest = std::max(std::fabs(90.0 - r), std::fabs(89.0 - r)) / kDegrees;
    const double across = std::cos(steepest) - t * std::sin(steepest);
    if (across <= 0) return false;  // the view holds the pole: every yaw
    double lowYaw, highYaw;
    const double low = coverage.yaw - coverage.horizontal / 2, high = coverage.yaw + coverage.horizontal / 2;
    Inset(low, high, std::atan2(x, across) * kDegrees, &lowYaw, &highYaw);
    if (lowYaw == highYaw && high - low < 2 * (std::atan2(x, across) * kDegrees + kEdgeMargin))
      return false;  // the picture is narrower than the view here
    span->first = std::max(0, int32_t(std::ceil(180 + lowYaw)));
    span->last = std::min(360, int32_t(std::floor(179 + highYaw)));
    return span->first <= span->last;
  };
  std::vector<AreaSpan> rows(size_t(area.rows), AreaSpan{1, 0});
  bool any = false;
  for (int32_t r = top; r <= bottom; ++r) any |= columnsOf(r, &rows[size_t(r)]);
  if (!any) {
    // No direction keeps the picture's edges off the view: its middle.
    const int32_t r = (top + bottom) / 2;
    const int32_t c = std::clamp(int32_t(std::lround(180 + coverage.yaw)), 0, 360);
    rows[size_t(r)] = {c, c};
  }
  area.rowSpans = rows;
  // Rows narrow toward the poles, so each column's rows lie together.
  for (int32_t c = 0; c < area.columns; ++c) {
    AreaSpan span{1, 0};
    for (int32_t r = 0; r < area.rows; ++r) {
      if (rows[size_t(r)].first > c || rows[size_t(r)].last < c) continue;
      if (span.first > span.last) span.first = r;
      span.last = r;
    }
    area.columnSpans.push_back(span);
  }
  return area;
}

std::vector<int32_t> CubeSlotTable() { return {3, 1, 5, 4, 0, 2}; }

std::vector<int32_t> TwentySixSlotTable() {
  std::vector<int32_t> table;
  for (int32_t tile = 0; tile < kTwentySixTiles; ++tile) {
    if (tile < 16) table.push_back(tile);
    else if (tile < 20) table.push_back(tile - 16);  // the inverted triangle below tile - 16
    else table.push_back(tile - 4);
  }
  return table;
}

TextureLayout CubeTextures() {
  TextureLayout layout;
  layout.slotTable = CubeSlotTable();
  return layout;
}

TextureLayout TwentySixTextures() {
  TextureLayout layout;
  layout.tileCount = kTwentySixTiles;
  layout.textureCount = kTwentySixTextures;
  layout.slotTable = TwentySixSlotTable();
  return layout;
}

std::vector<Picture> RenderTextures(const SphereSource& source, const TextureLayout& layout,
                                    int32_t size) {
  TextureRendering rendering(source, layout, size);
  return rendering.TakeAll();
}

// Bands of rows, so that every core has work until the end.
constexpr int32_t kBand = 16;

TextureRendering::TextureRendering(const SphereSource& source, const TextureLayout& layout,
                                   int32_t size)
    : source_(source), textures_(size_t(layout.textureCount)), size_(size),
      bands_((size + kBand - 1) / kBand), jobs_(layout.textureCount * bands_),
      bandsLeft_(size_t(layout.textureCount), bands_) {
  for (int32_t t = 0; t < layout.textureCount; ++t) {
    textures_[t].width = textures_[t].height = size;
    textures_[t].pixels.resize(size_t(size) * size * 3);
    maps_.push_back(TextureMaps(layout, t, size));
  }
  const int workers = std::min(plat::UsableCores(), jobs_);
  for (int w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
}

TextureRendering::~TextureRendering() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (std::thread& t : workers_) t.join();
}

void TextureRendering::Work() {
  std::vector<YawMemo> memos(static_cast<size_t>(size_));
  for (;;) {
    int32_t job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || next_ >= jobs_) return;
      job = next_++;
    }
    const int32_t t = job / bands_, first = job % bands_ * kBand;
    for (int32_t row = first; row < std::min(size_, first + kBand); ++row)
      RenderRow(source_, maps_[t], size_, row, &textures_[t].pixels[size_t(row) * size_ * 3],
                memos.data());
    std::lock_guard<std::mutex> lock(mutex_);
    if (--bandsLeft_[t] == 0) done_.notify_all();
  }
}

Picture TextureRendering::Take(int32_t t) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return bandsLeft_[t] == 0; });
  return std::move(textures_[t]);
}

std::vector<Picture> TextureRendering::TakeAll() {
  std::vector<Picture> all;
  for (int32_t t = 0; t < int32_t(textures_.size()); ++t) all.push_back(Take(t));
  return all;
}

int32_t DefaultTileSize(const SphereSource& source, int32_t tileCount) {
  // Texels per degree at the middle of a tile of edge 1: a cube face spans
  // tan 45 on each side of its middle, a square of the 26 tiles tan 22.5.
  auto tileDensity = [](int32_t count) {
    return 1 / (2 * std::tan((count == 26 ? 22.5 : 45) / kDegrees)) / kDegrees;
  };
  const double sourceDensity =
      source.equirect ? source.equirect->width / source.coverage.horizontal
      : source.tiled  ? source.tiled->textures[0].width * tileDensity(source.tiled->layout.tileCount)
                      : source.faces[0]->width * tileDensity(6);
  int32_t edge = PowerOfTwoNear(sourceDensity / tileDensity(tileCount));
  if (source.equirect) {
    // The degrees come from the photo's metadata, which may claim that 64
    // pixels span one degree: the textures hold at most four texels for
    // each of the photo's pixels (a whole sphere's take about one).
    const int64_t textures = tileCount == kTwentySixTiles ? kTwentySixTextures : kCubeTiles;
    const int64_t pixels = int64_t(source.equirect->width) * source.equirect->height;
    while (edge > 64 && textures * edge * edge > 4 * pixels) edge /= 2;
  }
  return edge;
}

namespace {

int SamplingOf(Subsampling subsampling) {
  return subsampling == Subsampling::k444   ? TJSAMP_444
         : subsampling == Subsampling::k422 ? TJSAMP_422
                                            : TJSAMP_420;
}

bool EncodeOne(const Picture& p, int quality, int sampling, std::vector<uint8_t>* jpeg) {
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long length = 0;
  const bool ok = encoder && tjCompress2(encoder, p.pixels.data(), p.width, 0, p.height, TJPF_BGR,
                                         &out, &length, sampling, quality, TJFLAG_ACCURATEDCT) == 0;
  if (ok) jpeg->assign(out, out + length);
  tjFree(out);
  if (encoder) tjDestroy(encoder);
  return ok;
}

}  // namespace

bool EncodePictures(const std::vector<Picture>& pictures, int quality, Subsampling subsampling,
                    std::vector<std::vector<uint8_t>>* jpegs) {
  jpegs->assign(pictures.size(), {});
  std::atomic<bool> ok{true};
  ParallelFor(int(pictures.size()), [&](int i) {
    if (!EncodeOne(pictures[i], quality, SamplingOf(subsampling), &(*jpegs)[i])) ok = false;
  });
  return ok;
}

bool EncodeRendering(TextureRendering* rendering, int32_t count, int quality,
                     Subsampling subsampling, std::vector<std::vector<uint8_t>>* jpegs,
                     const std::function<void(int32_t done)>& done) {
  jpegs->assign(size_t(count), {});
  std::atomic<bool> ok{true};
  std::mutex doneMutex;
  int32_t finished = 0;
  ParallelFor(count, [&](int i) {
    const Picture picture = rendering->Take(i);
    if (!EncodeOne(picture, quality, SamplingOf(subsampling), &(*jpegs)[i])) ok = false;
    if (done) {
      std::lock_guard<std::mutex> lock(doneMutex);
      done(++finished);
    }
  });
  return ok;
}
