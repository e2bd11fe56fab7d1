// vorit-bench frame: the viewer turning a six-face cube of 2048-texel tiles
// by itself at 1920 x 1080 in an Xvfb of its own: processor time per frame
// (every thread of the viewer, the software renderer's included), frames per
// second and the time spent copying the picture to the window. Each run is
// a fresh process, once with every frame drawn offscreen and copied (the
// setting VORIT_OFFSCREEN_FRAMES=1, as frames were drawn before) and once
// as the viewer draws by default.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/view360.h"
#include "render/render_gl_readback.h"
#include "tools/bench/bench.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// Drawn before the first readings, so the cost of the first frames stays out of the figures.
constexpr int kWarmUpFrames = 30;

// Packs the inputs into the single pointer that InChild passes on. The packed viewer is borrowed
// and must outlive the run.
struct FrameRun {
  const bench::PackedViewer* packed;
  bool offscreen;
  int frames;
};

// Indexes into the results array. kFigures is their count and sizes the arrays, so it has to stay
// last.
enum Figure { kCpuMs, kFramesPerSecond, kCopyMs, kCopyShare, kFigures };

// User plus system time of the whole process: 2 s and 500000 microseconds give 2.5.
double ProcessorSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Ends early once d3dXReady turns false, so fewer frames than count may be drawn.
void Frames(View360* view, int count) {
  for (int i = 0; i < count && view->d3dXReady; ++i) {
    view->PumpMessages();
    view->RenderFrame();
  }
}

// Meant for a process of its own: it changes the environment, sets the global app and leaves the
// viewer to the process's exit. A non-zero return makes InChild report failure.
int MeasureFrames(void* argument, double* results) {
  const FrameRun& run = *static_cast<const FrameRun*>(argument);
  // Set before the viewer is created, so the setting holds from its first frame.
  setenv("VORIT_OFFSCREEN_FRAMES", run.offscreen ? "1" : "0", 1);
  View360* view = new View360();
  app = view;
  if (!OpenViewer(view, kWidth, kHeight)) return 1;
  view->showThumbnails = false;
  view->rotateMode = 0;
  if (view->LoadSurfaces_360(run.packed->viewer.c_str(), run.packed->offset) != 0) return 1;
  view->rotateMode = 6;  // automatic rotation, as an idle viewer turns
  view->newAutoTargets = true;
  Frames(view, kWarmUpFrames);

  // The counters keep running from the start, so the figures are differences between two readings,
  // which leaves out the warm-up.
  const rnd::PresentFigures before = rnd::ReadPresentFigures(view->context);
  const double cpu = ProcessorSeconds(), wall = WallSeconds();
  Frames(view, run.frames);
  const double cpuSeconds = ProcessorSeconds() - cpu, wallSeconds = WallSeconds() - wall;
  const rnd::PresentFigures after = rnd::ReadPresentFigures(view->context);
  const double frames = double(after.frames - before.frames);
  const double copySeconds = after.copySeconds - before.copySeconds;
  // Divides by the frames the presenter counted, not by those requested, and gives up if there
  // were none.
  if (frames < 1) return 1;
  // For example, 2 s of processor time over 200 frames is 10 ms per frame. With several busy
  // threads this can exceed the wall time per frame.
  results[kCpuMs] = cpuSeconds * 1000 / frames;
  results[kFramesPerSecond] = frames / wallSeconds;
  results[kCopyMs] = copySeconds * 1000 / frames;
  results[kCopyShare] = copySeconds / wallSeconds;
  return 0;
}

struct Medians {
  double figures[kFigures];
};

// Takes the median of each figure separately, so the four values may come from different runs.
Medians Summarise(const std::vector<std::vector<double>>& runs) {
  Medians m = {};
  for (int f = 0; f < kFigures; ++f) {
    std::vector<double> values;
    for (const std::vector<double>& run : runs) values.push_back(run[size_t(f)]);
    m.figures[f] = Median(values);
  }
  return m;
}

void Print(const char* name, const Medians& m) {
  std::printf("%-28s cpu %6.1f ms per frame, %5.1f frames per second, copy %5.2f ms per frame\n",
              name, m.figures[kCpuMs], m.figures[kFramesPerSecond], m.figures[kCopyMs]);
}

}  // namespace

int RunFrameBench(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--baseline") == 0) return RunFrameBaselineBench(argc, argv);
  int runs = 3, frames = 200;
  for (int i = 0; i + 1 < argc; ++i) {
    // Text that is not a number reads as 0 and is raised to the minimum, 1 run here and 10 frames
    // below.
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(10, std::atoi(argv[i + 1]));
  }
  bench::PackedViewer packed;
  const bool ready = bench::PackViewer("cube", 6, &packed);
  // Each stage depends on the one before: without a packed viewer no server starts, and without a
  // server nothing is measured. The cleanup after the loop runs in all these cases.
  const pid_t server = ready ? bench::StartXvfb(kWidth, kHeight) : -1;
  std::vector<std::vector<double>> offscreen, direct;
  bool measured = server > 0;
  for (int r = 0; measured && r < runs; ++r) {
    // Both variants alternate within a run, so a slow change in the machine's load falls on both.
    for (bool viaOffscreen : {true, false}) {
      FrameRun run = {&packed, viaOffscreen, frames};
      std::vector<double> results(kFigures);
      // After a failure the && skips further children. The zeros pushed then are not printed, as
      // the function returns before the summary.
      measured = measured && bench::InChild(MeasureFrames, &run, results.data(), kFigures);
      (viaOffscreen ? offscreen : direct).push_back(results);
    }
  }
  bench::StopXvfb(server);
  bench::RemoveFolder(packed.folder);
  if (!measured) {
    std::fprintf(stderr, "vorit-bench: the frames could not be measured\n");
    return 1;
  }
  const Medians before = Summarise(offscreen), now = Summarise(direct);
  std::printf("six faces of %d x %d at %d x %d, %d frames, median of %d runs\n", bench::kTileEdge,
              bench::kTileEdge, kWidth, kHeight, frames, runs);
  Print("every frame offscreen:", before);
  Print("as drawn by default:", now);
  // Below 1, the default way costs less: 15 ms against 20 ms prints 0.75.
  std::printf("cpu per frame against offscreen: %.2f\n",
              now.figures[kCpuMs] / before.figures[kCpuMs]);
  std::printf("cpu ms per frame: %.1f, copy share: %.2f\n", now.figures[kCpuMs],
              now.figures[kCopyShare]);
  return 0;
}
