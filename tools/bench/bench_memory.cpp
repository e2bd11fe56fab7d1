// vorit-bench memory: the peak resident memory of a viewer at 1920 x 1080
// (in an Xvfb of its own) loading the 26-tile panorama (22 textures) and the
// six-face one, all of 2048-texel tiles, above the same viewer's empty scene;
// against what the panorama needs at least: its textures, its body and one
// decode buffer. Each panorama loads in a fresh process.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/view360.h"
#include "tools/bench/bench.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kMiB = 1048576.0;

enum Figure { kExtraPeak, kTextures, kFigures };

// A line of /proc/self/status in bytes, such as VmRSS or VmHWM.
double StatusBytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(name);
  while (std::getline(status, line))
    if (line.compare(0, length, name) == 0 && line[length] == ':')
      return std::stod(line.substr(length + 1)) * 1024;
  return 0;
}

bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return bool(clear);
}

double TextureBytes(View360* view) {
  uint32_t total = 0, available = 0;
  rnd::GetAvailableVidMem(view->directDraw, rnd::kCapsTexture, &total, &available);
  return double(total - available);
}

void Frames(View360* view, int count) {
  for (int i = 0; i < count && view->d3dXReady; ++i) {
    view->PumpMessages();
    view->RenderFrame();
  }
}

int MeasurePeak(void* argument, double* results) {
  const bench::PackedViewer& packed = *static_cast<const bench::PackedViewer*>(argument);
  View360* view = new View360();
  app = view;
  if (!OpenViewer(view, kWidth, kHeight)) return 1;
  view->showThumbnails = false;
  Frames(view, 10);
  const double empty = StatusBytes("VmRSS"), emptyTextures = TextureBytes(view);
  if (!ResetPeak()) return 1;
  view->rotateMode = 0;
  if (view->LoadSurfaces_360(packed.viewer.c_str(), packed.offset) != 0) return 1;
  Frames(view, 10);
  results[kExtraPeak] = StatusBytes("VmHWM") - empty;
  results[kTextures] = TextureBytes(view) - emptyTextures;
  return 0;
}

}  // namespace

int RunMemoryBench(int, char**) {
  const struct {
    const char* name;
    const char* layout;
    int textures;
  } panoramas[] = {{"26 tiles, 22 textures", "26", 22}, {"six faces", "cube", 6}};
  const double decodeBuffer = double(bench::kTileEdge) * bench::kTileEdge * 3;
  double worst = 0;
  for (const auto& p : panoramas) {
    bench::PackedViewer packed;
    const bool ready = bench::PackViewer(p.layout, p.textures, &packed);
    const pid_t server = ready ? bench::StartXvfb(kWidth, kHeight) : -1;
    double results[kFigures] = {};
    const bool measured = server > 0 && bench::InChild(MeasurePeak, &packed, results, kFigures);
    bench::StopXvfb(server);
    bench::RemoveFolder(packed.folder);
    if (!measured) {
      std::fprintf(stderr, "vorit-bench: %s could not be measured\n", p.name);
      return 1;
    }
    const double needed = results[kTextures] + double(packed.tileBytes) + decodeBuffer;
    const double ratio = results[kExtraPeak] / needed;
    std::printf("%-22s extra peak %6.1f MiB; textures %6.1f + body %5.2f + decode buffer %5.1f "
                "= %6.1f MiB; ratio %.2f\n",
                p.name, results[kExtraPeak] / kMiB, results[kTextures] / kMiB,
                packed.tileBytes / kMiB, decodeBuffer / kMiB, needed / kMiB, ratio);
    worst = std::max(worst, ratio);
  }
  std::printf("ratio extra peak / (textures + body + one decode buffer): %.2f\n", worst);
  return 0;
}
