// vorit-bench frame / load --baseline DIR: this build's viewer against the
// viewer of another build folder (a baseline, such as the main branch built
// beside this one), both real viewer processes on the same screen and the
// same cube of six noisy 2048-texel faces, alternating run by run. A frame
// counter loaded into each viewer (libvorit-bench-frames.so) tells the
// frames it presents, the clears it makes and the fragments it shades, so
// that any build can be measured without its help.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/bench/bench.h"
#include "tools/bench/preload/frame_counts.h"

namespace {

struct Viewer {
  const char* name;
  std::string program;  // the build's viewer
  std::string packed;   // carrying the cube
};

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// This build's viewer and the baseline's, each carrying the cube packed
// with options; false after a message.
bool PackBoth(const std::string& baselineDirectory, const std::string& options,
              bench::PackedViewer* tiles, std::vector<Viewer>* viewers) {
  const std::string baseline = RealPath(baselineDirectory) + "/vorit";
  if (access(baseline.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "vorit-bench: no viewer at %s\n", baseline.c_str());
    return false;
  }
  *viewers = {{"this build", RealPath(ToolsDirectory() + "/../vorit"), ""},
              {"baseline", baseline, ""}};
  if (!bench::MakeTiles(6, tiles)) return false;
  for (size_t i = 0; i < viewers->size(); ++i) {
    Viewer& v = (*viewers)[i];
    v.packed = tiles->folder + "/360_Viewer" + std::to_string(i) + ".exe";
    if (!bench::PackTiles(*tiles, "cube " + options, v.program, v.packed)) return false;
  }
  return true;
}

// The shared counts of one viewer run.
struct Counter {
  std::string path;
  FrameCounts* counts = nullptr;
};

bool OpenCounter(const std::string& folder, Counter* counter) {
  counter->path = folder + "/counts";
  const int fd = open(counter->path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, sizeof(FrameCounts)) != 0) return false;
  void* shared = mmap(nullptr, sizeof(FrameCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (shared == MAP_FAILED) return false;
  counter->counts = static_cast<FrameCounts*>(shared);
  return true;
}

void ResetCounter(Counter* counter) {
  counter->counts->frames = 0;
  counter->counts->clears = 0;
  counter->counts->samples = 0;
  counter->counts->sampledFrames = 0;
  counter->counts->sampling = 0;
}

pid_t StartCountedViewer(const std::string& program, const Counter& counter) {
  const std::string preload = ToolsDirectory() + "/libvorit-bench-frames.so";
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // SDL's OpenGL library under X11 and EGL: its swaps (see frame_counter.cpp).
    setenv("SDL_OPENGL_LIBRARY", preload.c_str(), 1);
    setenv("SDL_VIDEO_GL_DRIVER", preload.c_str(), 1);
    setenv("VORIT_BENCH_COUNTS", counter.path.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void StopViewer(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Processor seconds of every thread of the process so far.
double ProcessSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  char line[4096];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  const char* after = read ? std::strrchr(line, ')') : nullptr;
  unsigned long user = 0, system = 0;
  // Fields 3 ... 13 come before utime and stime.
  if (!after || std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                            &user, &system) != 2)
    return -1;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Waits until the viewer has presented frames more than it had, or until
// seconds have passed; false when it ended.
bool WaitForFrames(pid_t pid, const FrameCounts& counts, uint64_t frames, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (counts.frames.load() < frames) {
    if (!Running(pid) || Milliseconds(start) > seconds * 1000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// --- frame --------------------------------------------------------------------

// The idle viewer starts turning by itself five seconds after its start.
constexpr double kIdleTurnSeconds = 6;
constexpr int kSampledFrames = 20;

struct FrameFigures {
  double cpuMs, framesPerSecond, clearsPerFrame, fragmentsPerPixel;
};

bool MeasureViewerFrames(const Viewer& viewer, Counter* counter, int frames, int width,
                         int height, FrameFigures* figures) {
  ResetCounter(counter);
  FrameCounts& counts = *counter->counts;
  const pid_t pid = StartCountedViewer(viewer.packed, *counter);
  bool ok = pid > 0 && WaitForFrames(pid, counts, 1, 60);
  if (ok) std::this_thread::sleep_for(std::chrono::duration<double>(kIdleTurnSeconds));
  const uint64_t frames0 = counts.frames, clears0 = counts.clears;
  const double cpu0 = ProcessSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  ok = ok && WaitForFrames(pid, counts, frames0 + uint64_t(frames), 120);
  const double cpu1 = ProcessSeconds(pid), wall = Milliseconds(start) / 1000;
  const uint64_t frames1 = counts.frames, clears1 = counts.clears;
  // Then the fragments of a few frames, counted apart: the query waits for
  // each frame, which the timing above must not.
  counts.sampling = 1;
  ok = ok && WaitForFrames(pid, counts, frames1 + kSampledFrames + 2, 60);
  if (pid > 0) StopViewer(pid);
  if (!ok || cpu0 < 0 || cpu1 < 0 || frames1 <= frames0 || counts.sampledFrames == 0) return false;
  const double presented = double(frames1 - frames0);
  figures->cpuMs = (cpu1 - cpu0) * 1000 / presented;
  figures->framesPerSecond = presented / wall;
  figures->clearsPerFrame = double(clears1 - clears0) / presented;
  figures->fragmentsPerPixel =
      double(counts.samples) / double(counts.sampledFrames) / (double(width) * height);
  return true;
}

struct SizeResult {
  int width, height;
  std::vector<std::vector<FrameFigures>> runs;  // per viewer
};

FrameFigures MedianFigures(const std::vector<FrameFigures>& runs) {
  auto median = [&](double FrameFigures::*field) {
    std::vector<double> values;
    for (const FrameFigures& f : runs) values.push_back(f.*field);
    return Median(values);
  };
  return {median(&FrameFigures::cpuMs), median(&FrameFigures::framesPerSecond),
          median(&FrameFigures::clearsPerFrame), median(&FrameFigures::fragmentsPerPixel)};
}

bool MeasureSize(const std::vector<Viewer>& viewers, Counter* counter, int runs, int frames,
                 SizeResult* result) {
  const pid_t server = bench::StartXvfb(result->width, result->height);
  if (server <= 0) return false;
  result->runs.assign(viewers.size(), {});
  bool ok = true;
  for (int r = 0; ok && r < runs; ++r) {
    for (size_t k = 0; ok && k < viewers.size(); ++k) {
      // Alternating which viewer goes first, so neither always meets the
      // machine in the same state.
      const size_t v = r % 2 == 0 ? k : viewers.size() - 1 - k;
      FrameFigures figures;
      ok = MeasureViewerFrames(viewers[v], counter, frames, result->width, result->height,
                               &figures);
      if (!ok) std::fprintf(stderr, "vorit-bench: the %s viewer was not measured\n", viewers[v].name);
      result->runs[v].push_back(figures);
      if (ok) {
        std::printf("  %d x %d, run %d, %-10s cpu %6.2f ms per frame, %5.1f frames per second\n",
                    result->width, result->height, r + 1, viewers[v].name, figures.cpuMs,
                    figures.framesPerSecond);
        std::fflush(stdout);
      }
    }
  }
  bench::StopXvfb(server);
  return ok;
}

// --- load ---------------------------------------------------------------------

constexpr int kLoadWidth = 1920, kLoadHeight = 1080;
constexpr double kLoadLimitMs = 60000;

double TimeToWholePanorama(Display* display, const Viewer& viewer, Counter* counter) {
  ResetCounter(counter);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartCountedViewer(viewer.packed, *counter);
  double elapsed = -1;
  while (pid > 0 && Milliseconds(start) < kLoadLimitMs) {
    if (bench::PanoramaShown(display, kLoadWidth, kLoadHeight)) {
      elapsed = Milliseconds(start);
      break;
    }
    if (!Running(pid)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (pid > 0) StopViewer(pid);
  const auto stopped = std::chrono::steady_clock::now();
  while (bench::PanoramaShown(display, kLoadWidth, kLoadHeight) && Milliseconds(stopped) < 10000)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return elapsed;
}

bool ParseBaselineOptions(int argc, char** argv, std::string* baseline, int* runs, int* frames) {
  for (int i = 0; i < argc; ++i) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(argv[i], "--baseline") == 0 && value) *baseline = argv[++i];
    else if (std::strcmp(argv[i], "--runs") == 0 && value) *runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--frames") == 0 && value && frames)
      *frames = std::max(10, std::atoi(argv[++i]));
    else return false;
  }
  return !baseline->empty();
}

}  // namespace

int RunFrameBaselineBench(int argc, char** argv) {
  std::string baseline;
  int runs = 3, frames = 200;
  if (!ParseBaselineOptions(argc, argv, &baseline, &runs, &frames))
    return std::fprintf(stderr, "vorit-bench: frame --baseline DIR [--runs N] [--frames N]\n"), 2;
  bench::PackedViewer tiles;
  std::vector<Viewer> viewers;
  Counter counter;
  bool ok = PackBoth(baseline, "", &tiles, &viewers) && OpenCounter(tiles.folder, &counter);
  std::vector<SizeResult> sizes = {{1920, 1080, {}}, {1024, 768, {}}};
  for (SizeResult& size : sizes) ok = ok && MeasureSize(viewers, &counter, runs, frames, &size);
  bench::RemoveFolder(tiles.folder);
  if (!ok) return 1;
  std::printf("six faces of %d x %d turning by themselves, %d frames a run, median of %d runs\n",
              bench::kTileEdge, bench::kTileEdge, frames, runs);
  double worst = 0;
  for (const SizeResult& size : sizes) {
    for (size_t v = 0; v < viewers.size(); ++v) {
      const FrameFigures f = MedianFigures(size.runs[v]);
      std::printf("%4d x %-4d %-10s cpu %6.2f ms per frame, %5.1f frames per second, "
                  "%.2f fragments per pixel, %.2f clears per frame\n",
                  size.width, size.height, viewers[v].name, f.cpuMs, f.framesPerSecond,
                  f.fragmentsPerPixel, f.clearsPerFrame);
    }
    const double ratio = MedianFigures(size.runs[0]).cpuMs / MedianFigures(size.runs[1]).cpuMs;
    std::printf("ratio cpu per frame / baseline at %d x %d: %.2f\n", size.width, size.height, ratio);
    worst = std::max(worst, ratio);
  }
  std::printf("ratio cpu per frame / baseline: %.2f\n", worst);
  return 0;
}

int RunLoadBaselineBench(int argc, char** argv) {
  std::string baseline;
  int runs = 3;
  if (!ParseBaselineOptions(argc, argv, &baseline, &runs, nullptr))
    return std::fprintf(stderr, "vorit-bench: load --baseline DIR [--runs N]\n"), 2;
  bench::PackedViewer tiles;
  std::vector<Viewer> viewers;
  Counter counter;
  // Packed to show nothing before all six textures exist: the first
  // panorama pixels on screen are the whole panorama.
  bool ok = PackBoth(baseline, "--first 6", &tiles, &viewers) && OpenCounter(tiles.folder, &counter);
  const pid_t server = ok ? bench::StartXvfb(kLoadWidth, kLoadHeight) : -1;
  Display* display = server > 0 ? XOpenDisplay(nullptr) : nullptr;
  std::vector<std::vector<double>> times(viewers.size());
  // One run of each first that is not counted: the files in the page
  // cache, the shader cache filled.
  for (size_t v = 0; display && ok && v < viewers.size(); ++v)
    ok = TimeToWholePanorama(display, viewers[v], &counter) >= 0;
  for (int r = 0; display && ok && r < runs; ++r) {
    for (size_t k = 0; ok && k < viewers.size(); ++k) {
      const size_t v = r % 2 == 0 ? k : viewers.size() - 1 - k;
      const double ms = TimeToWholePanorama(display, viewers[v], &counter);
      ok = ms >= 0;
      times[v].push_back(ms);
      if (ok) std::printf("  run %d, %-10s whole panorama after %7.1f ms\n", r + 1, viewers[v].name, ms);
      std::fflush(stdout);
    }
  }
  if (display) XCloseDisplay(display);
  bench::StopXvfb(server);
  bench::RemoveFolder(tiles.folder);
  if (!display || !ok) return std::fprintf(stderr, "vorit-bench: the loads were not measured\n"), 1;
  std::printf("six faces of %d x %d at %d x %d, from exec to the whole panorama on screen, "
              "median of %d runs\n", bench::kTileEdge, bench::kTileEdge, kLoadWidth, kLoadHeight, runs);
  for (size_t v = 0; v < viewers.size(); ++v)
    std::printf("%-10s %8.1f ms\n", viewers[v].name, Median(times[v]));
  std::printf("ratio whole panorama / baseline: %.2f\n", Median(times[0]) / Median(times[1]));
  return 0;
}
