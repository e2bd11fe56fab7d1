// vorit-bench pack: an 8192 x 4096 equirectangular picture to 26 tiles of
// 2048 and to a cube of 2048 with vorit-pack, against libpano13's PTmender
// making the same six cube faces (one run per face: PTmender writes one
// picture per script). Wall-clock times of the whole commands, decoding of
// the picture and writing of the results included.
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/bench/bench.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// A detailed, colourful sphere: smooth bands and a fine grid, so that the
// JPEG picture has the size of a real photograph's.
std::vector<uint8_t> MakePicture(int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::max(1u, std::thread::hardware_concurrency()); ++w)
    workers.emplace_back([&] {
      for (int r; (r = next.fetch_add(1)) < height;)
        for (int c = 0; c < width; ++c) {
          const double yaw = (c + 0.5) / width * 2 * kPi, pitch = (0.5 - (r + 0.5) / height) * kPi;
          const bool line = c % 64 < 2 || r % 64 < 2;
          uint8_t* p = &rgb[(size_t(r) * width + c) * 3];
          p[0] = uint8_t(line ? 250 : 128 + 100 * std::sin(7 * yaw) * std::cos(pitch));
          p[1] = uint8_t(line ? 250 : 128 + 100 * std::sin(5 * pitch + 3 * yaw));
          p[2] = uint8_t(line ? 250 : 128 + 90 * std::cos(11 * yaw + 9 * pitch));
        }
    });
  for (std::thread& t : workers) t.join();
  return rgb;
}

bool WriteJpeg(const std::vector<uint8_t>& rgb, int width, int height, const fs::path& path) {
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &out, &size,
                              TJSAMP_420, 90, 0) == 0;
  FILE* file = ok ? std::fopen(path.c_str(), "wb") : nullptr;
  const bool written = file && std::fwrite(out, 1, size, file) == size;
  if (file) std::fclose(file);
  tjFree(out);
  tjDestroy(encoder);
  return written;
}

// Runs a shell command, quietly; its wall-clock time in seconds, or -1
// when it fails.
double Timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

namespace {

// The six faces as PTmender renders them: rectilinear, 90 degrees, the
// picture turned so that the face's direction is in the middle.
double PtmenderFaces(const fs::path& dir, const fs::path& picture, int width, int height, int edge) {
  const struct {
    const char* name;
    int yaw, pitch;
  } faces[] = {{"front", 0, 0}, {"right", 90, 0}, {"back", 180, 0},
               {"left", -90, 0}, {"top", 0, 90},  {"bottom", 0, -90}};
  double total = 0;
  for (const auto& face : faces) {
    const fs::path script = dir / (std::string(face.name) + ".txt");
    FILE* file = std::fopen(script.c_str(), "w");
    if (!file) return -1;
    std::fprintf(file, "p f0 w%d h%d v90 n\"TIFF_m\"\no f4 w%d h%d v360 y%d r0 p%d n\"%s\"\n", edge,
                 edge, width, height, -face.yaw, -face.pitch, picture.c_str());
    std::fclose(file);
    const double seconds =
        Timed("PTmender -q -o " + Quoted(dir / face.name) + " " + Quoted(script));
    if (seconds < 0) return -1;
    total += seconds;
  }
  return total;
}

}  // namespace

std::string PackPath() { return ToolsDirectory() + "/vorit-pack"; }

int RunPackBench(int argc, char** argv) {
  int width = 8192, edge = 2048;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) width = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--tile") == 0 && i + 1 < argc) edge = std::atoi(argv[++i]);
    else return std::fprintf(stderr, "vorit-bench: pack [--width W] [--tile N]\n"), 2;
  }
  const int height = width / 2;
  if (width < 64 || edge < 16 || (edge & (edge - 1)))
    return std::fprintf(stderr, "vorit-bench: pack wants a width of 64 or more and a power of two tile\n"), 2;
  if (std::system("command -v PTmender >/dev/null 2>&1") != 0)
    return std::fprintf(stderr, "vorit-bench: PTmender not found (Debian package libpano13-bin)\n"), 1;

  const fs::path dir = fs::temp_directory_path() / ("vorit-bench-pack-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path picture = dir / "picture.jpg";
  if (!WriteJpeg(MakePicture(width, height), width, height, picture))
    return std::fprintf(stderr, "vorit-bench: cannot write %s\n", picture.c_str()), 1;
  std::printf("picture: %d x %d JPEG, %.1f MB; %u cores\n", width, height,
              fs::file_size(picture) / 1e6, std::thread::hardware_concurrency());

  const std::string pack = Quoted(PackPath()) + " panorama --equirect " + Quoted(picture) +
                           " --tile " + std::to_string(edge);
  const double twentySix = Timed(pack + " --layout 26 --out " + Quoted(dir / "t26.360"));
  const double cube = Timed(pack + " --layout cube --out " + Quoted(dir / "cube.360"));
  const double ptmender = PtmenderFaces(dir, picture, width, height, edge);
  fs::remove_all(dir);
  if (twentySix < 0 || cube < 0) return std::fprintf(stderr, "vorit-bench: vorit-pack failed\n"), 1;
  if (ptmender < 0) return std::fprintf(stderr, "vorit-bench: PTmender failed\n"), 1;
  std::printf("vorit-pack, 26 tiles of %d (22 textures): %.3f s\n", edge, twentySix);
  std::printf("vorit-pack, cube of %d: %.3f s\n", edge, cube);
  std::printf("PTmender, six cube faces of %d: %.3f s\n", edge, ptmender);
  std::printf("ratio PTmender/vorit-pack: %.2f\n", ptmender / cube);
  return 0;
}
