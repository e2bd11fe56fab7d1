// vorit-bench platforms: the real viewers of both builds on the benchmark
// panorama, each in full screen on a private Xvfb: the Linux build, and the
// Windows build under Wine where Wine is installed. Each run is timed from
// the start of the process to the first panorama pixels on screen. Packed
// with one first texture, that is the first picture; packed so that the
// viewer shows nothing before all its textures exist, it is all tiles. A
// camera photo opened directly is timed until all its tiles are on screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/bench/bench.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr double kRunLimitMs = 60000;
constexpr int kTextures = 22;
constexpr int kPhotoWidth = 4096, kPhotoHeight = 2048;

struct Build {
  const char* name;
  std::string viewer;     // the viewer to pack the panorama into
  bool underWine;
  std::string first, all;  // the packed viewers
  std::vector<double> firstMs, allMs, photoMs;
};

std::string BuildDirectory() {
  char path[PATH_MAX];
  if (!realpath((ToolsDirectory() + "/..").c_str(), path)) return "..";
  return path;
}

std::string WindowsViewer() {
  const char* given = std::getenv("VORIT_WIN_EXE");
  return given && *given ? given : BuildDirectory() + "-win/vorit.exe";
}

bool HaveWine() { return std::system("command -v wine >/dev/null && command -v wineserver >/dev/null") == 0; }

// The same isolated prefix as the end-to-end tests, made on first use.
void SetWineEnvironment() {
  const std::string wine = BuildDirectory() + "/wine";
  setenv("HOME", (wine + "/home").c_str(), 1);
  setenv("WINEPREFIX", (wine + "/prefix").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
  setenv("MESA_SHADER_CACHE_DIR", (wine + "/mesa").c_str(), 1);
  std::system(("mkdir -p '" + wine + "/home/Desktop'").c_str());
  if (access((wine + "/prefix/system.reg").c_str(), F_OK) != 0)
    std::system("wine wineboot -i >/dev/null 2>&1; wineserver -w");
}

// The viewer, with the photo to open when one is given.
pid_t StartViewer(const Build& build, const std::string& viewer, const std::string& photo) {
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    const char* argument = photo.empty() ? nullptr : photo.c_str();
    if (build.underWine)
      execlp("wine", "wine", viewer.c_str(), argument, static_cast<char*>(nullptr));
    else
      execl(viewer.c_str(), viewer.c_str(), argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Every sampled pixel of the middle of the screen is the panorama's: no
// black is left where a texture is still missing.
bool AllTilesShown(Display* display) {
  const int margin = bench::kMargin;
  XImage* image = XGetImage(display, DefaultRootWindow(display), margin, margin,
                            kScreenWidth - 2 * margin, kScreenHeight - 2 * margin, AllPlanes, ZPixmap);
  if (!image) return false;
  bool all = true;
  for (int y = 8; y < image->height && all; y += 16)
    for (int x = 8; x < image->width && all; x += 16) all = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return all && bench::PanoramaShown(display, kScreenWidth, kScreenHeight);
}

void StopViewer(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Milliseconds from the start of the viewer to its first panorama pixels
// (or, opening a photo, to all its tiles); a negative value when they
// never came.
double TimeToPanorama(Display* display, const Build& build, const std::string& viewer,
                      const std::string& photo = "") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartViewer(build, viewer, photo);
  double elapsed = -1;
  while (pid > 0 && Milliseconds(start) < kRunLimitMs) {
    if (photo.empty() ? bench::PanoramaShown(display, kScreenWidth, kScreenHeight)
                      : AllTilesShown(display)) {
      elapsed = Milliseconds(start);
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (pid > 0) StopViewer(pid);
  // The screen goes back to black before the next run starts.
  const auto stopped = std::chrono::steady_clock::now();
  while (bench::PanoramaShown(display, kScreenWidth, kScreenHeight) && Milliseconds(stopped) < 10000)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return elapsed;
}

bool Measure(Display* display, Build* build, int runs, const std::string& photo) {
  // One run first that is not counted: caches, and Wine's server start.
  if (TimeToPanorama(display, *build, build->first) < 0) return false;
  for (int run = 0; run < runs; ++run) {
    const double first = TimeToPanorama(display, *build, build->first);
    const double all = TimeToPanorama(display, *build, build->all);
    const double opened = TimeToPanorama(display, *build, build->viewer, photo);
    if (first < 0 || all < 0 || opened < 0) return false;
    build->firstMs.push_back(first);
    build->allMs.push_back(all);
    build->photoMs.push_back(opened);
  }
  return true;
}

}  // namespace

int RunPlatformsBench(int argc, char** argv) {
  int runs = 3;
  for (int i = 0; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  std::vector<Build> builds = {{"Linux", BuildDirectory() + "/vorit", false, "", "", {}, {}, {}}};
  const std::string windows = WindowsViewer();
  const bool wine = HaveWine() && access(windows.c_str(), R_OK) == 0;
  if (wine) builds.push_back({"Windows under Wine", windows, true, "", "", {}, {}, {}});

  bench::PackedViewer tiles;
  bool ok = bench::PackViewer("26", kTextures, &tiles);
  for (size_t i = 0; ok && i < builds.size(); ++i) {
    Build& b = builds[i];
    const std::string stem = tiles.folder + "/" + std::to_string(i);
    b.first = stem + "-first.exe";
    b.all = stem + "-all.exe";
    ok = bench::Repack(tiles, "--first 1", b.viewer, b.first) &&
         bench::Repack(tiles, "--first " + std::to_string(kTextures), b.viewer, b.all);
  }
  const std::string photo = tiles.folder + "/photo.jpg";
  ok = ok && WriteJpeg(MakePicture(kPhotoWidth, kPhotoHeight), kPhotoWidth, kPhotoHeight, photo);
  const pid_t xvfb = ok ? bench::StartXvfb(kScreenWidth, kScreenHeight) : -1;
  Display* display = xvfb > 0 ? XOpenDisplay(nullptr) : nullptr;
  if (!display) {
    bench::StopXvfb(xvfb);
    bench::RemoveFolder(tiles.folder);
    return 1;
  }
  if (wine) {
    SetWineEnvironment();
    std::system("wineserver -p");  // stays up between the runs
  }

  for (Build& b : builds) {
    std::printf("%s: %d runs ...\n", b.name, runs);
    std::fflush(stdout);
    if (!Measure(display, &b, runs, photo)) {
      std::fprintf(stderr, "vorit-bench: the %s viewer showed no panorama\n", b.name);
      ok = false;
      break;
    }
  }
  if (wine) std::system("wineserver -k");
  XCloseDisplay(display);
  bench::StopXvfb(xvfb);
  bench::RemoveFolder(tiles.folder);
  if (!ok) return 1;

  std::printf("panorama: %d textures of %d x %d, 26 tiles; screen %d x %d; median of %d runs\n",
              kTextures, bench::kTileEdge, bench::kTileEdge, kScreenWidth, kScreenHeight, runs);
  std::printf("photo: %d x %d JPEG opened directly, timed to all its tiles\n", kPhotoWidth,
              kPhotoHeight);
  for (Build& b : builds)
    std::printf("%-20s first picture %8.1f ms   all tiles %8.1f ms   photo %8.1f ms\n", b.name,
                Median(b.firstMs), Median(b.allMs), Median(b.photoMs));
  if (builds.size() < 2) {
    std::printf("ratio Windows-under-Wine / Linux, all tiles: not measured (no wine or vorit.exe)\n");
    return 0;
  }
  std::printf("ratio Windows-under-Wine / Linux, photo to all tiles: %.2f (target <= 2)\n",
              Median(builds[1].photoMs) / Median(builds[0].photoMs));
  std::printf("ratio Windows-under-Wine / Linux, first picture: %.2f\n",
              Median(builds[1].firstMs) / Median(builds[0].firstMs));
  std::printf("ratio Windows-under-Wine / Linux, all tiles: %.2f\n",
              Median(builds[1].allMs) / Median(builds[0].allMs));
  return 0;
}
