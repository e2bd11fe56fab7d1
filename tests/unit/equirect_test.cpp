// vorit-pack panorama --equirect: the tiles it writes, decoded again and
// read through the viewer's own tile corners, show the picture's colour of
// the direction the viewer gives every texel (round trip), and the border
// texels of every tile continue the picture of the tile next to them
// (seams), for the cube and for the 26 tiles.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/scramble.h"
#include "imaging/equirect.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
constexpr double kPi = 3.14159265358979323846;

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
Vec Position(const Corner& c) { return {c.x, c.y, c.z}; }

struct Image {
  int width = 0, height = 0;
  Bytes bgr;
  const uint8_t* At(int x, int y) const { return &bgr[(size_t(y) * width + x) * 3]; }
};

// Colour of a direction, blue-green-red: smooth everywhere on the sphere
// but changing by several levels from texel to texel, and different in
// mirrored or turned directions, so a wrong axis, a flipped face, a
// mirrored triangle, a texel off by half its width or a border that merely
// repeats the tile's edge all show.
void PictureColour(Vec d, double out[3]) {
  const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const double x = d.x / n, y = d.y / n, z = d.z / n;
  out[0] = 128 + 100 * std::sin(9 * x + 2 * z);
  out[1] = 128 + 100 * std::sin(8 * y - 3 * x);
  out[2] = 128 + 100 * std::sin(10 * z + 4 * y);
}

// An equirectangular picture of a colour function: column c looks at yaw
// (c + 0.5) / W * 360 - 180, row r at pitch 90 - (r + 0.5) / H * 180.
Image Equirect(int width, void (*colour)(Vec, double[3])) {
  Image image{width, width / 2, Bytes(size_t(width) * (width / 2) * 3)};
  for (int r = 0; r < image.height; ++r)
    for (int c = 0; c < width; ++c) {
      const double yaw = ((c + 0.5) / width * 360 - 180) * kPi / 180;
      const double pitch = (90 - (r + 0.5) / image.height * 180) * kPi / 180;
      double bgr[3];
      colour({std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)},
             bgr);
      for (int k = 0; k < 3; ++k)
        image.bgr[(size_t(r) * width + c) * 3 + k] = uint8_t(std::lround(bgr[k]));
    }
  return image;
}

Bytes EncodeJpeg(const Image& image) {
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(encoder, image.bgr.data(), image.width, 0, image.height, TJPF_BGR, &out, &size,
              TJSAMP_444, 100, TJFLAG_ACCURATEDCT);
  Bytes bytes(out, out + size);
  tjFree(out);
  tjDestroy(encoder);
  return bytes;
}

Image DecodeJpeg(const uint8_t* data, size_t size) {
  tjhandle decoder = tjInitDecompress();
  Image image;
  int subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(decoder, data, size, &image.width, &image.height, &subsampling,
                          &colourspace) == 0) {
    image.bgr.resize(size_t(image.width) * image.height * 3);
    tjDecompress2(decoder, data, size, image.bgr.data(), image.width, 0, image.height, TJPF_BGR,
                  TJFLAG_ACCURATEDCT);
  }
  tjDestroy(decoder);
  return image;
}

uint32_t Word(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The panorama item of a ".360" file: layout and decoded textures.
struct Panorama {
  int32_t tileCount = 0, border = 0;
  std::vector<int32_t> slotTable;
  std::vector<Image> textures;
};

bool ReadPanorama(const fs::path& path, Panorama* p) {
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  scramble::DescrambleBody(b.data(), b.size());
  if (b.size() < 32 || Word(b, 0) != 0xB0303633u) return false;
  size_t at = 4;
  std::vector<uint32_t> offsets;
  if (Word(b, at) == 0) {
    p->tileCount = 6;
    p->border = 2;
    p->slotTable = {3, 1, 5, 4, 0, 2};
    offsets.push_back(0);
    for (int i = 1; i <= 6; ++i) offsets.push_back(Word(b, at + 4 * i));
    at += 28;
  } else {
    p->tileCount = int32_t(Word(b, at));
    at += 4;
    uint32_t textures = Word(b, at);
    at += 4;
    if (textures == 0) {
      const bool unrestricted = b[at] != 0;
      at += 4;
      if (!unrestricted) {
        const uint32_t columns = Word(b, at), rows = Word(b, at + 4);
        at += 8 + 8 * size_t(rows + columns);
      }
      textures = Word(b, at);
      at += 4;
    }
    at += 4;  // first tiles
    for (int i = 0; i < p->tileCount; ++i, at += 4) p->slotTable.push_back(int32_t(Word(b, at)));
    p->border = int32_t(Word(b, at));
    at += 4;
    for (uint32_t i = 0; i <= textures; ++i, at += 4) offsets.push_back(Word(b, at));
  }
  for (size_t i = 0; i + 1 < offsets.size(); ++i)
    p->textures.push_back(DecodeJpeg(&b[at + offsets[i]], offsets[i + 1] - offsets[i]));
  return true;
}

int TextureOf(const Panorama& p, int tile) {
  return p.slotTable[p.tileCount == 26 && tile >= 16 && tile <= 19 ? tile - 16 : tile];
}

// The triangles the viewer draws for a tile: a square's strip 0 1 2, 2 1 3;
// a triangle's 0 1 2 (its fourth corner is the centre).
std::vector<std::array<int, 3>> DrawnTriangles(const Panorama& p, int tile) {
  if (p.tileCount == 26 && (tile < 4 || (tile >= 16 && tile <= 19))) return {{0, 1, 2}};
  return {{0, 1, 2}, {2, 1, 3}};
}

// Barycentric weights of (u, v) in the triangle's texture coordinates.
void Barycentric(const Corner* t, const std::array<int, 3>& k, double u, double v, double w[3]) {
  const Corner &a = t[k[0]], &b = t[k[1]], &c = t[k[2]];
  const double det = (b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v);
  w[1] = ((u - a.u) * (c.v - a.v) - (c.u - a.u) * (v - a.v)) / det;
  w[2] = ((b.u - a.u) * (v - a.v) - (u - a.u) * (b.v - a.v)) / det;
  w[0] = 1 - w[1] - w[2];
}

Vec Interpolate(const Corner* t, const std::array<int, 3>& k, const double w[3]) {
  return w[0] * Position(t[k[0]]) + w[1] * Position(t[k[1]]) + w[2] * Position(t[k[2]]);
}

// How far (u, v) lies outside a drawn triangle, in barycentric units (0
// inside); the inverted triangles run past u = 1 and go on at u = 0.
struct Hit {
  double outside = 1e9, u = 0;
  std::array<int, 3> triangle{};
};
Hit Locate(const Panorama& p, const Corner* t, int tile, double u, double v) {
  Hit best;
  const bool wraps = p.tileCount == 26 && tile >= 16 && tile <= 19;
  for (const auto& k : DrawnTriangles(p, tile))
    for (double shift : {0.0, 1.0}) {
      if (shift != 0 && !wraps) continue;
      double w[3];
      Barycentric(t, k, u + shift, v, w);
      const double outside = -std::min({w[0], w[1], w[2], 0.0});
      if (outside < best.outside) best = {outside, u + shift, k};
    }
  return best;
}

class PackEquirect : public testing::Test {
 public:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vorit-equirect-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs vorit-pack on the picture and reads back what it wrote.
  Panorama Pack(const Image& picture, const std::string& layout, int tile) {
    const fs::path source = dir / "source.jpg", out = dir / "out.360";
    const Bytes jpeg = EncodeJpeg(picture);
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    const std::string command = "'" VORIT_PACK "' panorama --equirect '" + source.string() +
                                "' --layout " + layout + " --tile " + std::to_string(tile) +
                                " --quality 100 --subsampling 444 --out '" + out.string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Panorama panorama;
    EXPECT_TRUE(ReadPanorama(out, &panorama));
    return panorama;
  }

  // The viewer's corners for this panorama's tile images.
  void BuildCorners(const Panorama& p) {
    view.tileCount = p.tileCount;
    const int size = p.textures[0].width;
    view.BuildTileCorners(float(p.border) / float(size), 1.0f);
  }
  const Corner* Corners(int tile) const {
    return view.tileCount == 6 ? view.tileCorners[tile] : view.preparedCorners[tile];
  }

  fs::path dir;
  View360 view;
};

// Every texel inside a drawn tile shows the colour of its direction.
void ExpectRoundTrip(PackEquirect* test, const Panorama& p) {
  ASSERT_EQ(p.textures.size(), p.tileCount == 6 ? 6u : 22u);
  test->BuildCorners(p);
  for (int tile = 0; tile < p.tileCount; ++tile) {
    const Image& texture = p.textures[TextureOf(p, tile)];
    const Corner* corners = test->Corners(tile);
    double sum = 0, worst = 0;
    int count = 0;
    for (int y = 0; y < texture.height; ++y)
      for (int x = 0; x < texture.width; ++x) {
        const double u = (x + 0.5) / texture.width, v = (y + 0.5) / texture.height;
        const Hit hit = Locate(p, corners, tile, u, v);
        if (hit.outside > 0) continue;
        double w[3], expected[3];
        Barycentric(corners, hit.triangle, hit.u, v, w);
        PictureColour(Interpolate(corners, hit.triangle, w), expected);
        for (int k = 0; k < 3; ++k) {
          const double error = std::fabs(texture.At(x, y)[k] - expected[k]);
          sum += error;
          worst = std::max(worst, error);
          ++count;
        }
      }
    ASSERT_GT(count, 0) << "tile " << tile;
    // JPEG twice (the test's picture and the tiles) leaves about 0.8 on
    // average; half a texel off gives 2.4.
    EXPECT_LT(sum / count, 1.3) << "tile " << tile;
    EXPECT_LT(worst, 10) << "tile " << tile;
  }
}

TEST_F(PackEquirect, CubeTexelsShowTheirDirection) {
  ExpectRoundTrip(this, Pack(Equirect(1024, PictureColour), "cube", 64));
}

TEST_F(PackEquirect, TwentySixTexelsShowTheirDirection) {
  ExpectRoundTrip(this, Pack(Equirect(1024, PictureColour), "26", 64));
}

// Texels just outside a tile (those linear filtering reaches into) show
// what the neighbouring tile shows in their direction.
void ExpectSeamless(PackEquirect* test, const Panorama& p) {
  test->BuildCorners(p);
  const int size = p.textures[0].width;
  int checked = 0;
  double worst = 0, sum = 0;
  for (int tile = 0; tile < p.tileCount; ++tile) {
    const Image& texture = p.textures[TextureOf(p, tile)];
    const Corner* corners = test->Corners(tile);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double u = (x + 0.5) / size, v = (y + 0.5) / size;
        const Hit hit = Locate(p, corners, tile, u, v);
        // Outside by up to about one texel; not a texel of the other
        // triangle sharing this texture.
        if (hit.outside <= 0 || hit.outside > 1.5 / size) continue;
        bool other = false;
        for (int t = 0; t < p.tileCount; ++t)
          if (t != tile && TextureOf(p, t) == TextureOf(p, tile) &&
              Locate(p, test->Corners(t), t, u, v).outside < hit.outside)
            other = true;
        if (other) continue;
        double w[3];
        Barycentric(corners, hit.triangle, hit.u, v, w);
        const Vec d = Interpolate(corners, hit.triangle, w);
        // The neighbour whose drawn area the direction falls in.
        for (int n = 0; n < p.tileCount; ++n) {
          if (n == tile) continue;
          const Corner* nc = test->Corners(n);
          for (const auto& k : DrawnTriangles(p, n)) {
            // Intersect the ray with the neighbour's plane, then read its
            // texture coordinates there.
            const Vec a = Position(nc[k[0]]), b = Position(nc[k[1]]), c = Position(nc[k[2]]);
            const Vec e1 = b + -1 * a, e2 = c + -1 * a;
            const Vec normal = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                                e1.x * e2.y - e1.y * e2.x};
            const double dn = normal.x * d.x + normal.y * d.y + normal.z * d.z;
            const double an = normal.x * a.x + normal.y * a.y + normal.z * a.z;
            if (std::fabs(dn) < 1e-9 || an / dn <= 0) continue;
            const Vec q = (an / dn) * d, r = q + -1 * a;
            // Solve r = s e1 + t e2 in the plane.
            const double e11 = e1.x * e1.x + e1.y * e1.y + e1.z * e1.z;
            const double e12 = e1.x * e2.x + e1.y * e2.y + e1.z * e2.z;
            const double e22 = e2.x * e2.x + e2.y * e2.y + e2.z * e2.z;
            const double r1 = r.x * e1.x + r.y * e1.y + r.z * e1.z;
            const double r2 = r.x * e2.x + r.y * e2.y + r.z * e2.z;
            const double det = e11 * e22 - e12 * e12;
            const double s = (r1 * e22 - r2 * e12) / det, t = (r2 * e11 - r1 * e12) / det;
            if (s < 0 || t < 0 || s + t > 1) continue;
            double nu = nc[k[0]].u + s * (nc[k[1]].u - nc[k[0]].u) + t * (nc[k[2]].u - nc[k[0]].u);
            const double nv = nc[k[0]].v + s * (nc[k[1]].v - nc[k[0]].v) + t * (nc[k[2]].v - nc[k[0]].v);
            nu -= std::floor(nu);
            // Bilinear, as the viewer samples, with wrapping.
            const Image& other = p.textures[TextureOf(p, n)];
            const double fx = nu * size - 0.5, fy = std::clamp(nv * size - 0.5, 0.0, size - 1.0);
            const int x0 = int(std::floor(fx)), y0 = std::min(int(fy), size - 2);
            const double ax = fx - x0, ay = fy - y0;
            for (int ch = 0; ch < 3; ++ch) {
              auto at = [&](int xx, int yy) { return double(other.At((xx + size) % size, yy)[ch]); };
              const double neighbour = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                                       ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
              const double error = std::fabs(texture.At(x, y)[ch] - neighbour);
              worst = std::max(worst, error);
              sum += error;
            }
            ++checked;
            n = p.tileCount;  // found
            break;
          }
        }
      }
  }
  ASSERT_GT(checked, 100);
  // About 1 on average; a border repeating the tile's edge gives 3 to 5.
  EXPECT_LT(sum / (3 * checked), 2.0);
  EXPECT_LT(worst, 12);
}

// A panorama packed again into the other layout still shows every texel's
// direction: the 26 tiles are read back through their own corners.
TEST_F(PackEquirect, RepackedPanoramaKeepsItsDirections) {
  Pack(Equirect(1024, PictureColour), "26", 128);
  const fs::path in = dir / "out.360", out = dir / "repacked.360";
  const std::string command = "'" VORIT_PACK "' panorama --repack '" + in.string() +
                              "' --layout cube --tile 64 --quality 100 --subsampling 444 --out '" +
                              out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Panorama p;
  ASSERT_TRUE(ReadPanorama(out, &p));
  ExpectRoundTrip(this, p);
}

// Six faces of edge pixels named by their direction, each seen upright
// from the centre, the top with the front face below it and the bottom with
// the front above; the arguments of --cube-faces that name them, not in the
// faces' order. names: the file names of front, right, back, left, top and
// bottom.
std::string WriteCubeFaces(const fs::path& dir, int edge,
                           const std::vector<std::string>& names = {"face-front", "face-right",
                                                                    "face-back", "face-left",
                                                                    "face-top", "face-bottom"}) {
  const struct {
    Vec forward, right, down;
  } faces[] = {{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
               {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
               {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},      {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  std::string arguments;
  for (int f : {3, 5, 0, 2, 4, 1}) {
    const auto& face = faces[f];
    Image image{edge, edge, Bytes(size_t(edge) * edge * 3)};
    for (int y = 0; y < edge; ++y)
      for (int x = 0; x < edge; ++x) {
        const double s = (x + 0.5) / edge * 2 - 1, t = (y + 0.5) / edge * 2 - 1;
        double bgr[3];
        PictureColour(face.forward + s * face.right + t * face.down, bgr);
        for (int k = 0; k < 3; ++k) image.bgr[(size_t(y) * edge + x) * 3 + k] = uint8_t(std::lround(bgr[k]));
      }
    const fs::path path = dir / (names[f] + ".jpg");
    const Bytes jpeg = EncodeJpeg(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    arguments += " '" + path.string() + "'";
  }
  return arguments;
}

// Every face carries the colours of its own directions, so a face that
// lands on the wrong side fails the round trip. Skyboxes' and cube maps'
// short names (+z forward) are words of the file name, in any case.
TEST_F(PackEquirect, CubeFacesNamedByDirectionLandWhereTheyLook) {
  const std::vector<std::string> namings[] = {
      {"face-front", "face-right", "face-back", "face-left", "face-top", "face-bottom"},
      {"sky_ft", "sky_rt", "sky_bk", "sky_lf", "sky_up", "sky_dn"},
      {"pz", "px", "nz", "nx", "py", "ny"},
      {"Bridge.PosZ", "Bridge.PosX", "Bridge.NegZ", "Bridge.NegX", "Bridge.PosY", "Bridge.NegY"},
  };
  for (const auto& names : namings) {
    SCOPED_TRACE(names[0]);
    const std::string arguments = WriteCubeFaces(dir, 256, names);
    const fs::path out = dir / "faces.360";
    const std::string command = "'" VORIT_PACK "' panorama --cube-faces" + arguments +
                                " --layout 26 --tile 64 --quality 100 --subsampling 444 --out '" +
                                out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Panorama p;
    ASSERT_TRUE(ReadPanorama(out, &p));
    ExpectRoundTrip(this, p);
  }
}

std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pipe) EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// A conversion takes seconds: on a terminal the tiles are counted as they
// are done, on a line that the closing line overwrites; on a terminal or
// not, the closing line names the file written and its size.
TEST_F(PackEquirect, TheTilesAreCountedOnATerminalAndTheLastLineSaysWhatWasWritten) {
  const fs::path source = dir / "source.jpg", out = dir / "out.360";
  const Bytes jpeg = EncodeJpeg(Equirect(512, PictureColour));
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string command = "'" VORIT_PACK "' panorama --equirect '" + source.string() +
                              "' --layout 26 --tile 64 --out '" + out.string() + "'";
  const std::string piped = Output(command + " 2>&1");
  const uintmax_t bytes = fs::file_size(out);
  ASSERT_TRUE(bytes >= 10000 && bytes < 1000000) << bytes;
  char size[64];
  std::snprintf(size, sizeof size, "%.1f kB (%ju bytes)", double(bytes) / 1e3, bytes);
  const std::string written = "vorit-pack: wrote " + out.string() + ", " + size;
  EXPECT_EQ(piped, written + "\n");

  // script(1) runs the command on a terminal of its own.
  const std::string shown = Output("script -qec \"" + command + "\" /dev/null");
  for (const char* step : {"\r\033[Kvorit-pack: reading ", "\r\033[Kvorit-pack: tiles 0 of 22",
                           "\r\033[Kvorit-pack: tiles 1 of 22", "\r\033[Kvorit-pack: tiles 22 of 22"})
    EXPECT_NE(shown.find(step), std::string::npos) << step << " in " << shown;
  const size_t last = shown.rfind("\r\033[K");
  ASSERT_NE(last, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(last + 4), written + "\r\n");
}

uint64_t Fnv1a(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t hash = 0xCBF29CE484222325u;
  for (std::istreambuf_iterator<char> at(in), end; at != end; ++at)
    hash = (hash ^ uint8_t(*at)) * 0x100000001B3u;
  return hash;
}

// The files vorit-pack writes do not change with the number of cores it
// runs on, nor with the way it spreads its work over them: each is the one
// the builder has always written for these pictures (their hashes), with
// all cores and with one.
TEST_F(PackEquirect, OutputBytesStayTheSameOnAnyNumberOfCores) {
  const Bytes picture = EncodeJpeg(Equirect(512, PictureColour));
  const fs::path source = dir / "source.jpg";
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), picture.size());
  const std::string faces = WriteCubeFaces(dir, 128);
  const struct {
    std::string input;
    const char* layout;
    uint64_t hash;
  } cases[] = {{"--equirect '" + source.string() + "'", "cube", 0xC634A07C248D3550U},
               {"--equirect '" + source.string() + "'", "26", 0x41B27BAE3086D718U},
               {"--cube-faces" + faces, "cube", 0xAC6C155E486A40A7U},
               {"--cube-faces" + faces, "26", 0xEA46233A4217A07DU}};
  for (const auto& c : cases)
    for (const char* cores : {"", "taskset -c 0 "}) {
      const fs::path out = dir / "out.360";
      const std::string command = std::string(cores) + "'" VORIT_PACK "' panorama " + c.input +
                                  " --layout " + c.layout + " --tile 128 --out '" + out.string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      EXPECT_EQ(Fnv1a(out), c.hash) << command;
    }
}

// The part of a partial picture's view area that is allowed, and the grey
// where the picture has nothing.
TEST_F(PackEquirect, PartialPictureKeepsTheViewInsideAndFillsTheRestNeutrally) {
  Image picture = Equirect(512, PictureColour);  // 2:1 pixels, said to cover 180 x 90 degrees
  const fs::path source = dir / "part.jpg", out = dir / "part.360";
  const Bytes jpeg = EncodeJpeg(picture);
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string command = "'" VORIT_PACK "' panorama --equirect '" + source.string() +
                              "' --hfov 180 --layout cube --tile 64 --out '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  scramble::DescrambleBody(b.data(), b.size());
  // Extended form: tile count, texture count 0, then the restricted record.
  ASSERT_EQ(Word(b, 4), 6u);
  ASSERT_EQ(Word(b, 8), 0u);
  EXPECT_EQ(b[12], 0);
  const uint32_t columns = Word(b, 16), rows = Word(b, 20);
  ASSERT_EQ(columns, 361u);
  ASSERT_EQ(rows, 181u);
  auto rowSpan = [&](int r) { return std::make_pair(int32_t(Word(b, 24 + 8 * r)), int32_t(Word(b, 28 + 8 * r))); };
  auto columnSpan = [&](int c) {
    const size_t at = 24 + 8 * size_t(rows) + 8 * c;
    return std::make_pair(int32_t(Word(b, at)), int32_t(Word(b, at + 4)));
  };
  // Yaw -90 ... 90, pitch -45 ... 45, less the half view at the start
  // field of view (at most 33.6 degrees up and down, 40 to 46 across).
  EXPECT_LE(rowSpan(90).first, 180 - 90 + 46);
  EXPECT_GE(rowSpan(90).first, 180 - 90 + 40);
  EXPECT_EQ(rowSpan(90).second, 360 - rowSpan(90).first - 1);
  EXPECT_EQ(columnSpan(180), std::make_pair(80, 99));  // pitch -10 ... 10
  EXPECT_LT(rowSpan(79).second, rowSpan(79).first);  // above it nothing
  EXPECT_LT(columnSpan(0).second, columnSpan(0).first);  // straight behind

  Panorama p;
  ASSERT_TRUE(ReadPanorama(out, &p));
  const Image& back = p.textures[p.slotTable[5]];  // the z = +1 face, wholly uncovered
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.At(32, 32)[k], 128, 2);
}

// Damaged or unfit input: one line on standard error, exit code 1, and no
// output file, not even a part of one.
TEST_F(PackEquirect, DamagedInputsGiveOneClearLineAndNoOutput) {
  const Bytes good = EncodeJpeg(Equirect(256, PictureColour));
  auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return "'" + (dir / name).string() + "'";
  };
  Image small{32, 32, Bytes(32 * 32 * 3, 90)}, large{64, 64, Bytes(64 * 64 * 3, 90)};
  std::string faces;
  for (const char* face : {"front", "right", "back", "left", "top"})
    faces += " " + write(std::string(face) + ".jpg", EncodeJpeg(large));
  faces += " " + write("bottom.jpg", EncodeJpeg(small));
  Image wide{300, 100, Bytes(300 * 100 * 3, 90)};
  const struct {
    std::string arguments, expected;
  } cases[] = {
      {"--equirect " + write("cut.jpg", Bytes(good.begin(), good.begin() + good.size() / 2)), "damaged JPEG"},
      {"--equirect " + write("empty.jpg", {}), "empty file"},
      {"--equirect " + write("noise.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3}), "PNG"},
      {"--equirect " + write("wide.jpg", EncodeJpeg(wide)), "not 2:1"},
      {"--cube-faces" + faces, "all faces must have one size"},
  };
  for (const auto& c : cases) {
    const fs::path out = dir / "out.360";
    const std::string command = "'" VORIT_PACK "' panorama " + c.arguments + " --layout 26 --out '" +
                                out.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    EXPECT_NE(status, 0) << c.expected;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("vorit-pack: "), std::string::npos) << output;
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().string().find("out.360"), std::string::npos) << entry.path();
  }
}

TEST_F(PackEquirect, CubeBordersContinueTheNeighbours) {
  ExpectSeamless(this, Pack(Equirect(1024, PictureColour), "cube", 64));
}

TEST_F(PackEquirect, TwentySixBordersContinueTheNeighbours) {
  ExpectSeamless(this, Pack(Equirect(1024, PictureColour), "26", 64));
}

// Against an outside tool: libpano13's PTmender renders the six faces of
// the same picture as rectilinear views of the directions of our cube
// textures (front, right, back, left, top, bottom, its yaw and pitch the
// negated view direction), widened so that its 128 pixels span our tile
// area plus the border (124 + 2 x 2 texels).
TEST_F(PackEquirect, CubeFacesAgreeWithPtmender) {
  if (std::system("command -v PTmender >/dev/null 2>&1") != 0 ||
      std::system("command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "PTmender (Debian package libpano13-bin) or ImageMagick's convert is missing";
  const Image picture = Equirect(2048, PictureColour);
  const Panorama p = Pack(picture, "cube", 128);
  ASSERT_EQ(p.textures.size(), 6u);
  const double fov = 2 * std::atan(128.0 / 124) * 180 / kPi;
  const struct {
    const char* name;
    int yaw, pitch;
  } faces[] = {{"front", 0, 0}, {"right", 90, 0}, {"back", 180, 0},
               {"left", -90, 0}, {"top", 0, 90},  {"bottom", 0, -90}};
  for (int f = 0; f < 6; ++f) {
    const fs::path script = dir / (std::string(faces[f].name) + ".txt");
    std::ofstream(script) << "p f0 w128 h128 v" << fov << " n\"TIFF_m\"\n"
                          << "o f4 w2048 h1024 v360 y" << -faces[f].yaw << " r0 p" << -faces[f].pitch
                          << " n\"" << (dir / "source.jpg").string() << "\"\n";
    const fs::path prefix = dir / faces[f].name, raw = dir / (std::string(faces[f].name) + ".rgb");
    const std::string command = "PTmender -q -o '" + prefix.string() + "' '" + script.string() +
                                "' >/dev/null 2>&1 && convert '" + prefix.string() +
                                "0000.tif' -alpha off -depth 8 'rgb:" + raw.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    const Bytes theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(theirs.size(), 128u * 128 * 3) << faces[f].name;
    const Image& ours = p.textures[f];
    double squares = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        for (int k = 0; k < 3; ++k) {
          const double d = ours.At(x, y)[2 - k] - theirs[(size_t(y) * 128 + x) * 3 + k];  // BGR, RGB
          squares += d * d;
        }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (128.0 * 128 * 3)));
    EXPECT_GT(psnr, 35) << faces[f].name;
  }
}

}  // namespace

namespace {

// The tile edge follows the picture's texels per degree, but not the
// degrees alone: a photo whose metadata claims that its 64 x 2 pixels span
// one degree by one gets the smallest tiles, not 22 textures of 4096 texels.
TEST(DefaultTileSize, FollowsThePixelsThePictureHas) {
  Picture whole, strip, crop;
  whole.width = 4096, whole.height = 2048;
  strip.width = 64, strip.height = 2;
  crop.width = 4000, crop.height = 2700;
  const struct {
    const Picture* picture;
    Coverage coverage;
    int32_t tiles, edge;
  } cases[] = {
      {&whole, {}, 26, 512},
      {&whole, {}, 6, 1024},
      {&strip, {1, 1, 0, 0}, 26, 64},
      {&strip, {1, 1, 0, 0}, 6, 64},
      {&crop, {60, 40, 0, 0}, 26, 1024},  // 4096 by its degrees
      {&crop, {60, 40, 0, 0}, 6, 2048},
  };
  for (const auto& c : cases) {
    SphereSource source;
    source.equirect = c.picture;
    source.coverage = c.coverage;
    EXPECT_EQ(DefaultTileSize(source, c.tiles), c.edge)
        << c.picture->width << " x " << c.picture->height << ", " << c.tiles << " tiles";
  }
}

}  // namespace
