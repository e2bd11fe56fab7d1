// vorit-bench load: a 26-tile panorama of 2048-texel tiles in a packed
// viewer, loaded through the viewer's own loader into a real OpenGL context,
// against the time the JPEG decoder alone needs for the same tiles.
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/places.h"
#include "tools/bench/bench.h"

namespace {

constexpr int kEdge = 2048;
constexpr int kTextures = 22;

using Bytes = std::vector<uint8_t>;

// A tile with detail everywhere, so that it costs what a photograph costs
// to decode: soft gradients under a fine pattern.
Bytes MakeTile(int index) {
  std::vector<uint8_t> bgr(static_cast<size_t>(kEdge) * kEdge * 3);
  uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
  for (int y = 0; y < kEdge; ++y) {
    for (int x = 0; x < kEdge; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      uint8_t* p = &bgr[(static_cast<size_t>(y) * kEdge + x) * 3];
      int grain = static_cast<int>(noise & 31) - 16;
      p[0] = static_cast<uint8_t>(std::clamp(x / 8 + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y / 8 + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp((x ^ y) / 16 + index * 9 + grain, 0, 255));
    }
  }
  tjhandle compressor = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(compressor, bgr.data(), kEdge, 0, kEdge, TJPF_BGR, &jpeg, &size, TJSAMP_420, 90, 0);
  Bytes bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(compressor);
  return bytes;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

double DecodeAll(const std::vector<Bytes>& tiles) {
  auto start = std::chrono::steady_clock::now();
  for (const Bytes& tile : tiles)
    if (!DecodeJpeg(tile, kEdge)) std::fprintf(stderr, "vorit-bench: a tile did not decode\n");
  return Milliseconds(start);
}

bool OpenLoadViewer(View360* view) {
  if (!OpenViewer(view)) return false;
  view->showThumbnails = false;
  return true;
}

double TimedLoad(View360* view, const std::string& path, int32_t offset, bool firstTilesOnly) {
  view->ReleaseSurfaces();
  view->rotateMode = 0;
  view->firstTilesOnly = firstTilesOnly;
  auto start = std::chrono::steady_clock::now();
  int result = view->LoadSurfaces_360(path.c_str(), offset);
  double elapsed = Milliseconds(start);
  if (result != 0) std::fprintf(stderr, "vorit-bench: the load returned %d\n", result);
  view->firstTilesOnly = false;
  return elapsed;
}

}  // namespace

int RunLoadBench(int argc, char** argv) {
  int runs = 3;
  for (int i = 0; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  char folderPattern[] = "/tmp/vorit-bench-XXXXXX";
  if (!mkdtemp(folderPattern)) return 1;
  const std::string folder = folderPattern;
  std::printf("making %d tiles of %d x %d ...\n", kTextures, kEdge, kEdge);
  std::fflush(stdout);
  std::vector<Bytes> tiles;
  std::string tileList;
  size_t totalBytes = 0;
  for (int i = 0; i < kTextures; ++i) {
    tiles.push_back(MakeTile(i));
    totalBytes += tiles.back().size();
    std::string path = folder + "/" + std::to_string(i) + ".jpg";
    if (!WriteFile(path, tiles.back())) return 1;
    tileList += " " + path;
  }
  const std::string tools = ToolsDirectory();
  const std::string item = folder + "/Bench.360", viewer = folder + "/360_Bench.exe";
  std::string pack = tools + "/vorit-pack panorama --layout 26 --out " + item + " --tiles" + tileList +
                     " && " + tools + "/vorit-pack build --viewer " + tools + "/../vorit --out " +
                     viewer + " " + item + " > /dev/null";
  if (std::system(pack.c_str()) != 0) {
    std::fprintf(stderr, "vorit-bench: packing failed\n");
    return 1;
  }
  const int32_t offset = PlaceOffset(viewer.c_str());

  View360* view = new View360();
  app = view;
  if (offset <= 0 || !OpenLoadViewer(view)) {
    std::fprintf(stderr, "vorit-bench: no viewer context (is DISPLAY set?)\n");
    return 1;
  }

  std::vector<double> decode, first, all;
  for (int run = 0; run < runs; ++run) {
    decode.push_back(DecodeAll(tiles));
    first.push_back(TimedLoad(view, viewer, offset, true));
    all.push_back(TimedLoad(view, viewer, offset, false));
  }
  delete view;
  app = nullptr;
  std::system(("rm -rf " + folder).c_str());

  const double decodeMs = Median(decode), firstMs = Median(first), allMs = Median(all);
  std::printf("tiles: %d textures of %d x %d (%.1f MB of JPEG), 26 tiles, median of %d runs\n",
              kTextures, kEdge, kEdge, totalBytes / 1048576.0, runs);
  std::printf("decode only:        %8.1f ms\n", decodeMs);
  std::printf("first tiles shown:  %8.1f ms\n", firstMs);
  std::printf("all tiles shown:    %8.1f ms\n", allMs);
  std::printf("ratio load/decode: %.2f\n", allMs / decodeMs);
  return 0;
}
