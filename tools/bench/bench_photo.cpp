// vorit-bench photo: an 8192 x 4096 JPEG opened directly by the viewer
// (decoded, converted on all cores and shown tile by tile in a real OpenGL
// context), against vorit-pack panorama --equirect making the same 26
// tiles into a ".360" file. Both from the picture file, decoding included;
// the decoding alone is timed too, the part before any tile can be made.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/view360.h"
#include "imaging/photo.h"
#include "tools/bench/bench.h"

namespace {

namespace fs = std::filesystem;

// The photo under a name the viewer has not seen, so that no decoded
// picture is kept from the run before.
fs::path FreshName(const fs::path& picture, const std::string& run) {
  const fs::path name = picture.parent_path() / (run + ".jpg");
  std::error_code error;
  fs::create_hard_link(picture, name, error);
  return name;
}

// Reading and placing the photo alone, as the viewer does before its window opens.
double TimedCheck(const fs::path& picture, int run) {
  const fs::path name = FreshName(picture, "check" + std::to_string(run));
  char reason[512];
  const auto start = std::chrono::steady_clock::now();
  const bool ok = CheckPhoto(name.c_str(), reason, sizeof reason);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) std::fprintf(stderr, "vorit-bench: the photo was refused: %s\n", reason);
  return ok ? seconds : -1;
}

double TimedOpen(View360* view, const fs::path& picture, int run, bool firstTileOnly) {
  const fs::path name = FreshName(picture, "run" + std::to_string(run));
  view->firstTilesOnly = firstTileOnly;
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = view->LoadPanorama(name.c_str(), true, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  view->firstTilesOnly = false;
  if (result != 0 || view->tileCount != 26) {
    std::fprintf(stderr, "vorit-bench: the photo did not open (%d)\n", result);
    return -1;
  }
  return seconds;
}

}  // namespace

int RunPhotoBench(int argc, char** argv) {
  int runs = 3;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else return std::fprintf(stderr, "vorit-bench: photo [--runs N]\n"), 2;
  }
  const int width = 8192, height = 4096;
  const fs::path dir = fs::temp_directory_path() / ("vorit-bench-photo-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path picture = dir / "photo.jpg";
  if (!WriteJpeg(MakePicture(width, height), width, height, picture))
    return std::fprintf(stderr, "vorit-bench: cannot write %s\n", picture.c_str()), 1;
  std::printf("photo: %d x %d JPEG, %.1f MB; %u cores; median of %d runs\n", width, height,
              fs::file_size(picture) / 1e6, std::thread::hardware_concurrency(), runs);
  std::fflush(stdout);

  View360* view = new View360();
  app = view;
  if (!OpenViewer(view)) {
    std::fprintf(stderr, "vorit-bench: no viewer context (is DISPLAY set?)\n");
    return 1;
  }
  view->showThumbnails = false;  // a viewer started without a panorama shows the places
  const std::string pack = Quoted(PackPath()) + " panorama --equirect " + Quoted(picture) +
                           " --layout 26 --out " + Quoted(dir / "photo.360");
  std::vector<double> packed, read, first, all;
  for (int run = 0; run < runs; ++run) {
    packed.push_back(Timed(pack));
    read.push_back(TimedCheck(picture, run));
    first.push_back(TimedOpen(view, picture, 2 * run, true));
    all.push_back(TimedOpen(view, picture, 2 * run + 1, false));
  }
  const int32_t tile = view->tileImageSize;
  delete view;
  app = nullptr;
  fs::remove_all(dir);
  for (const std::vector<double>* times : {&packed, &read, &first, &all})
    for (double t : *times)
      if (t < 0) return std::fprintf(stderr, "vorit-bench: a run failed\n"), 1;

  const double packSeconds = Median(packed), firstSeconds = Median(first), allSeconds = Median(all);
  std::printf("tiles: 26 tiles of %d (22 textures)\n", tile);
  std::printf("vorit-pack panorama --equirect:  %8.3f s\n", packSeconds);
  std::printf("photo read and placed alone:     %8.3f s\n", Median(read));
  std::printf("direct open, first tile shown:   %8.3f s\n", firstSeconds);
  std::printf("direct open, all tiles shown:    %8.3f s\n", allSeconds);
  std::printf("ratio direct open / vorit-pack conversion: %.2f\n", allSeconds / packSeconds);
  return 0;
}
