// vorit-bench soak MINUTES: the screen saver showing a places folder of 20
// places, joined by tour links in a ring, as a slide show with a short
// interval and automatic rotation, in this process through the viewer's own
// start-up on the real OpenGL layer. Every minute it prints resident memory,
// texture memory and open file descriptors; last, resident memory at the
// end against after the first cycle through all places: nothing may grow
// per place change.
#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "imaging/texture_policy.h"
#include "tools/bench/bench.h"

namespace {

constexpr int kPlaces = 20;
constexpr double kSlideSeconds = 3;
constexpr int kPictureWidth = 4096;

// An equirectangular picture of its own colour with bands that show the
// turning, as a JPEG.
std::vector<uint8_t> PlacePicture(int place) {
  const int width = kPictureWidth, height = kPictureWidth / 2;
  std::vector<uint8_t> bgr(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bgr[(size_t(y) * width + x) * 3];
      const double band = 0.5 + 0.5 * std::sin(x * 0.05 + y * 0.02 * (place % 5 + 1));
      p[0] = uint8_t(60 + 150 * band * ((place * 37) % 100) / 100);
      p[1] = uint8_t(60 + 150 * band * ((place * 71) % 100) / 100);
      p[2] = uint8_t(60 + 150 * (1 - band) * ((place * 13) % 100) / 100);
    }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(encoder, bgr.data(), width, 0, height, TJPF_BGR, &jpeg, &size, TJSAMP_420, 85, 0);
  std::vector<uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(encoder);
  return bytes;
}

std::string PlaceName(int place) {
  char name[16];
  std::snprintf(name, sizeof name, "Place%02d", place + 1);
  return name;
}

bool Run(const std::string& command) {
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "vorit-bench: failed: %s\n", command.c_str());
  return false;
}

// The places folder of a system directory of its own: 20 viewers made by
// vorit-pack tour, each place linking to the next, and the screen saver
// (the viewer with its interface images and the tour, no panorama).
bool MakePlaces(const std::string& folder, const std::string& system, const std::string& saver) {
  const std::string tools = ToolsDirectory(), places = system + "/voritler";
  if (mkdir(system.c_str(), 0777) != 0 || mkdir(places.c_str(), 0777) != 0) return false;
  std::string tour, panoramas;
  for (int i = 0; i < kPlaces; ++i) {
    const std::string name = PlaceName(i), picture = folder + "/" + name + ".jpg";
    if (!bench::WriteFile(picture, PlacePicture(i))) return false;
    if (!Run(tools + "/vorit-pack panorama --equirect " + picture + " --layout 26 --out " + folder +
             "/" + name + ".360"))
      return false;
    panoramas += " " + folder + "/" + name + ".360";
    tour += "\"" + name + "\" " + std::to_string(30 * (i % 6) - 60) + " 0 40 \"" +
            PlaceName((i + 1) % kPlaces) + "\" 0 0 75\n";
  }
  const std::string tourPath = folder + "/soak.pan";
  if (!bench::WriteFile(tourPath, bench::Bytes(tour.begin(), tour.end()))) return false;
  return Run(tools + "/vorit-pack tour --viewer " + tools + "/../vorit --out " + places + " " +
             tourPath + panoramas + " > /dev/null") &&
         Run(tools + "/vorit-pack build --viewer " + tools + "/../vorit --out '" + saver +
             "' 360.pan=" + tourPath + " > /dev/null");
}

// The payload offset the builder wrote into the marker digits of a viewer.
uint32_t MarkerOffset(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::vector<char> bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(char(c));
  std::fclose(file);
  const std::string text(bytes.begin(), bytes.end()), letters = PayloadMarkerPattern();
  const size_t at = text.find(letters);
  if (at == std::string::npos || at + letters.size() + 8 > text.size()) return 0;
  return uint32_t(std::strtoul(text.substr(at + letters.size(), 8).c_str(), nullptr, 10));
}

long ResidentKilobytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
  std::fclose(status);
  return kilobytes;
}

// What the program holds of the heap (the main arena; the worker threads'
// arenas are not counted), as against what the process has resident: a
// leak grows both, freed memory the allocator keeps only the latter.
double HeapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / 1048576.0;
}

int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;  // the listing's own
}

double TextureMegabytes(View360* view) {
  TextureMemory memory = {};
  if (view->TextureMemoryFigures(&memory) < 0) return -1;
  return memory.expectedBytes / 1048576.0;
}

}  // namespace

int RunSoakBench(int argc, char** argv) {
  const double minutes = argc >= 1 ? std::atof(argv[0]) : 0;
  if (!(minutes > 0)) {
    std::fprintf(stderr, "usage: vorit-bench soak MINUTES\n");
    return 2;
  }
  char folderPattern[] = "/tmp/vorit-soak-XXXXXX";
  if (!mkdtemp(folderPattern)) return 1;
  const std::string folder = folderPattern, system = folder + "/vorit";
  const std::string saver = system + "/360x180\xC2\xB0 Vorit.scr";
  std::printf("making %d places of %d x %d ...\n", kPlaces, kPictureWidth, kPictureWidth / 2);
  std::fflush(stdout);
  if (!MakePlaces(folder, system, saver)) {
    Run("rm -rf " + folder);
    return 1;
  }

  // The screen saver's start-up, as WinMain makes it for "/s", with the
  // system directory in the soak's folder and a short slide interval.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  std::snprintf(modulePath, sizeof modulePath, "%s", saver.c_str());
  SetPayloadOffsetForTest(MarkerOffset(saver));
  app = new View360();
  app->screenSaver = true;
  static int instance;
  if (app->Init(&instance, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "vorit-bench: the screen saver did not start (is DISPLAY set?)\n");
    Run("rm -rf " + folder);
    return 1;
  }
  app->slideInterval = kSlideSeconds;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::string shown = app->currentFile;
  int changes = 0, samples = 0;
  long afterFirstCycle = -1;
  std::printf("minute  resident MB  heap MB  texture MB  descriptors  place changes\n");
  while (seconds() < minutes * 60) {
    if (!app->PumpMessages()) break;
    if (app->d3dXReady && app->RenderFrame() < 0) app->d3dXReady = false;
    if (!app->d3dXReady) break;
    if (shown != app->currentFile) {
      shown = app->currentFile;
      if (++changes == kPlaces) {
        afterFirstCycle = ResidentKilobytes();
        std::printf("after the first cycle (%.0f s): %.1f MB resident, %.1f MB heap\n", seconds(),
                    afterFirstCycle / 1024.0, HeapMegabytes());
      }
    }
    if (seconds() >= 60.0 * (samples + 1)) {
      ++samples;
      std::printf("%6d  %11.1f  %7.1f  %10.1f  %11d  %13d\n", samples,
                  ResidentKilobytes() / 1024.0, HeapMegabytes(), TextureMegabytes(app),
                  OpenDescriptors(), changes);
      std::fflush(stdout);
    }
  }
  const bool stopped = app->quitReceived || !app->d3dXReady;
  const long end = ResidentKilobytes();
  delete app;
  app = nullptr;
  Run("rm -rf " + folder);
  if (stopped) std::printf("the screen saver stopped after %.0f s\n", seconds());
  if (afterFirstCycle <= 0) {
    std::printf("no full cycle through the %d places (%d place changes)\n", kPlaces, changes);
    return 1;
  }
  std::printf("%d place changes in %.1f minutes\n", changes, seconds() / 60);
  std::printf("ratio resident memory end / after first cycle: %.2f\n", double(end) / afterFirstCycle);
  return stopped ? 1 : 0;
}
