// vorit-bench load: a 26-tile panorama of 2048-texel tiles in a packed
// viewer, loaded through the viewer's own loader into a real OpenGL context,
// against the time the JPEG decoder alone needs for the same tiles.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/view360.h"
#include "imaging/image.h"
#include "imaging/jpeg.h"
#include "tools/bench/bench.h"

namespace {

using bench::Bytes;
using bench::kTileEdge;
constexpr int kTextures = 22;

// One core decoding every tile in turn into one buffer: the decoder's own
// time, no allocation counted.
double DecodeAll(const std::vector<Bytes>& tiles) {
  DecodedImage image;
  // The buffer is allocated before the clock starts and reused for all tiles. Without it the
  // result is 0.
  if (!AllocateImage(&image, kTileEdge)) return 0;
  auto start = std::chrono::steady_clock::now();
  for (const Bytes& tile : tiles) {
    JpegDecoder decoder = {};
    // A tile that fails is reported, but the timing carries on, so the figure then covers
    // incomplete work.
    if (JpegStart(&decoder) != 0 || DecodeInto(&decoder, tile.data(), tile.size(), &image) != 0)
      std::fprintf(stderr, "vorit-bench: a tile did not decode\n");
    JpegStop(&decoder);
  }
  return Milliseconds(start);
}

bool OpenLoadViewer(View360* view) {
  if (!OpenViewer(view)) return false;
  view->showThumbnails = false;
  return true;
}

// Times one load from an empty scene: the old surfaces are released before the clock starts, so
// freeing them is not counted. A failed load prints its code and still returns the elapsed time.
double TimedLoad(View360* view, const std::string& path, int32_t offset, bool firstTilesOnly) {
  view->ReleaseSurfaces();
  view->rotateMode = 0;
  view->firstTilesOnly = firstTilesOnly;
  auto start = std::chrono::steady_clock::now();
  int result = view->LoadSurfaces_360(path.c_str(), offset);
  double elapsed = Milliseconds(start);
  if (result != 0) std::fprintf(stderr, "vorit-bench: the load returned %d\n", result);
  // Reset so that the flag covers this load alone.
  view->firstTilesOnly = false;
  return elapsed;
}

}  // namespace

int RunLoadBench(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--baseline") == 0) return RunLoadBaselineBench(argc, argv);
  int runs = 3;
  for (int i = 0; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  bench::PackedViewer packed;
  const bool ready = bench::PackViewer("26", kTextures, &packed);
  View360* view = new View360();
  app = view;
  // This benchmark starts no X server of its own and needs a display in the environment. A failed
  // packing ends here too.
  if (!ready || !OpenLoadViewer(view)) {
    std::fprintf(stderr, "vorit-bench: no viewer context (is DISPLAY set?)\n");
    bench::RemoveFolder(packed.folder);
    return 1;
  }
  const std::vector<Bytes>& tiles = packed.tiles;
  const std::string& viewer = packed.viewer;
  const int32_t offset = packed.offset;

  std::vector<double> decode, first, all;
  // The three timings take turns within a run, so a drift in the machine's speed touches them all.
  // At least one run is guaranteed above, as Median needs a value.
  for (int run = 0; run < runs; ++run) {
    decode.push_back(DecodeAll(tiles));
    first.push_back(TimedLoad(view, viewer, offset, true));
    all.push_back(TimedLoad(view, viewer, offset, false));
  }
  // The viewer goes before the folder that holds the file it loaded from, and app is cleared so
  // that it does not point at a deleted object.
  delete view;
  app = nullptr;
  bench::RemoveFolder(packed.folder);

  const double decodeMs = Median(decode), firstMs = Median(first), allMs = Median(all);
  std::printf("tiles: %d textures of %d x %d (%.1f MB of JPEG), 26 tiles, median of %d runs\n",
              kTextures, kTileEdge, kTileEdge, packed.tileBytes / 1048576.0, runs);
  std::printf("decode only:        %8.1f ms\n", decodeMs);
  std::printf("first tiles shown:  %8.1f ms\n", firstMs);
  std::printf("all tiles shown:    %8.1f ms\n", allMs);
  // Loading also covers the work beyond decoding: 600 ms against 400 ms prints 1.50. The decode
  // figure comes from one thread, so a loader that decodes in parallel could fall below 1.
  std::printf("ratio load/decode: %.2f\n", allMs / decodeMs);
  return 0;
}
