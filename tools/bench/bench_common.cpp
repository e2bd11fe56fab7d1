// What the benchmarks share: time, medians, the tools' folder, JPEG
// decoding as the viewer decodes, a viewer in a real OpenGL window; for the
// panorama benchmarks noisy tiles, packed viewers, a private X server and
// measurements in child processes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/places.h"
#include "imaging/image.h"
#include "imaging/jpeg.h"
#include "tools/bench/bench.h"

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Takes its own copy, so the caller's order survives the sort. It needs at least one value, and
// for an even count it picks the upper of the two middle ones: {1, 2, 3, 4} gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string ToolsDirectory() {
  char self[4096];
  // readlink does not terminate what it writes, so one byte of the buffer is held back for the
  // zero stored below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  std::string path(self);
  return path.substr(0, path.rfind('/'));
}

// The && chain stops at the first step that fails, while JpegStop runs on both outcomes. The
// picture goes into a fresh image allocated for the given edge.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int32_t edge) {
  JpegDecoder decoder = {};
  DecodedImage image;
  const bool decoded =
      JpegStart(&decoder) == 0 && JpegReadHeader(&decoder, jpeg.data(), jpeg.size()) == 0 &&
      AllocateImage(&image, edge) &&
      JpegDecode(&decoder, jpeg.data(), jpeg.size(), image.pixels, image.width, image.height,
                 image.rowPadding) == 0;
  JpegStop(&decoder);
  return decoded;
}

// The order matters: the window takes its size from windowRect, and InitD3DX runs last, once the
// window exists and is shown.
bool OpenViewer(View360* view, int width, int height) {
  view->fullScreen = false;
  view->windowRect = {0, 0, width, height};
  if (!plat::RegisterWindowClass(WindowClassName(), WindowProc, 101)) return false;
  view->window = plat::CreatePopupWindow(WindowClassName(), WindowClassName(), view->windowRect,
                                         nullptr, true);
  if (!view->window) return false;
  plat::ShowWindow(view->window);
  return view->InitD3DX() >= 0;
}

namespace bench {

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, because buffered bytes may not reach the disk until then.
  return std::fclose(file) == 0 && ok;
}

namespace {

// A pipe may hand over fewer bytes than asked for, hence the loop. End of file before size bytes
// have arrived counts as failure.
bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

// Soft gradients under a fine pattern.
Bytes MakeTile(int index) {
  std::vector<uint8_t> bgr(static_cast<size_t>(kTileEdge) * kTileEdge * 3);
  // The three shifts below would stay at zero forever from a zero state. The + 1 gives tile 0 a
  // non-zero seed as well, and the same index yields the same tile again.
  uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
  for (int y = 0; y < kTileEdge; ++y) {
    for (int x = 0; x < kTileEdge; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      uint8_t* p = &bgr[(static_cast<size_t>(y) * kTileEdge + x) * 3];
      // Gives -16 to 15. Added to a gradient near 0 or 255 it leaves the byte range, so the sums
      // are clamped: at x = 0 a grain of -16 becomes 0 instead of wrapping to 240.
      int grain = static_cast<int>(noise & 31) - 16;
      p[0] = static_cast<uint8_t>(std::clamp(x / 8 + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y / 8 + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp((x ^ y) / 16 + index * 9 + grain, 0, 255));
    }
  }
  tjhandle compressor = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A null buffer makes TurboJPEG allocate one itself, so the bytes are copied out before tjFree.
  // The pitch of 0 means rows without padding.
  tjCompress2(compressor, bgr.data(), kTileEdge, 0, kTileEdge, TJPF_BGR, &jpeg, &size,
              TJSAMP_420, 90, 0);
  Bytes bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(compressor);
  return bytes;
}

namespace {

// Runs two commands joined by &&: the first packs the numbered tiles into out.360, the second
// builds that item into a copy of the viewer at out. The layout goes in unquoted, so the shell
// splits "26 --x" into separate arguments.
bool Pack(const std::string& folder, size_t textures, const std::string& layoutAndOptions,
          const std::string& viewer, const std::string& out) {
  std::string tileList;
  for (size_t i = 0; i < textures; ++i) tileList += " " + folder + "/" + std::to_string(i) + ".jpg";
  const std::string tools = ToolsDirectory();
  const std::string item = out + ".360";
  std::string pack = tools + "/vorit-pack panorama --layout " + layoutAndOptions + " --out " + item +
                     " --tiles" + tileList + " && " + tools + "/vorit-pack build --viewer " +
                     viewer + " --out " + out + " " + item + " > /dev/null";
  if (std::system(pack.c_str()) == 0) return true;
  std::fprintf(stderr, "vorit-bench: packing failed\n");
  return false;
}

}  // namespace

bool MakeTiles(int textures, PackedViewer* packed) {
  char folderPattern[] = "/tmp/vorit-bench-XXXXXX";
  if (!mkdtemp(folderPattern)) return false;
  // Stored before any tile is written, so a caller can remove the folder even when a later step
  // returns false.
  packed->folder = folderPattern;
  std::printf("making %d tiles of %d x %d ...\n", textures, kTileEdge, kTileEdge);
  std::fflush(stdout);
  for (int i = 0; i < textures; ++i) {
    packed->tiles.push_back(MakeTile(i));
    packed->tileBytes += packed->tiles.back().size();
    std::string path = packed->folder + "/" + std::to_string(i) + ".jpg";
    if (!WriteFile(path, packed->tiles.back())) return false;
  }
  return true;
}

// Succeeds only with an offset above 0. On failure the folder may already exist, and removing it
// stays with the caller.
bool PackViewer(const char* layout, int textures, PackedViewer* packed) {
  if (!MakeTiles(textures, packed)) return false;
  packed->viewer = packed->folder + "/360_Bench.exe";
  if (!Pack(packed->folder, packed->tiles.size(), layout, ToolsDirectory() + "/../vorit",
            packed->viewer))
    return false;
  packed->offset = PlaceOffset(packed->viewer.c_str());
  return packed->offset > 0;
}

bool PackTiles(const PackedViewer& packed, const std::string& layoutAndOptions,
               const std::string& viewer, const std::string& out) {
  return Pack(packed.folder, packed.tiles.size(), layoutAndOptions, viewer, out);
}

bool Repack(const PackedViewer& packed, const std::string& options, const std::string& viewer,
            const std::string& out) {
  return PackTiles(packed, "26 " + options, viewer, out);
}

void RemoveFolder(const std::string& folder) {
  if (!folder.empty()) std::system(("rm -rf " + folder).c_str());
}

namespace {

// Returns the server's process id, 0 if the server ended without reporting a display, or -1 if the
// pipe or the fork failed. On success DISPLAY names the new server.
pid_t StartXvfbOnce(int width, int height, int number) {
  int report[2];
  if (pipe(report) != 0) return -1;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(report[1]);
  const pid_t server = fork();
  if (server == 0) {
    close(report[0]);
    freopen("/dev/null", "w", stderr);  // its notes on finding a free display
    const std::string name = ":" + std::to_string(number);
    // The write end of the pipe survives the exec, and -displayfd makes Xvfb write its display
    // number there once it is ready. If the exec fails, _exit closes the pipe and the parent reads
    // end of file.
    execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy left open, the read below would wait forever for a server that died.
  close(report[1]);
  char display[32] = {};
  size_t length = 0;
  while (length + 1 < sizeof display && read(report[0], display + length, 1) == 1 &&
         display[length] != '\n')
    ++length;
  close(report[0]);
  display[length] = 0;
  if (server < 0) return -1;
  if (length == 0) {
    waitpid(server, nullptr, 0);
    return 0;
  }
  // Changes this process's environment, which XOpenDisplay(nullptr) reads and children forked
  // later inherit.
  setenv("DISPLAY", (std::string(":") + display).c_str(), 1);
  return server;
}

}  // namespace

// On a display number of its own, far above those that scripts and tests
// pick from 1 up (some stop a server by its display's lock file, which
// could name ours), tried until a server starts and can be reached. The
// server does not reset when its last client leaves: a viewer started
// right then would find no display.
pid_t StartXvfb(int width, int height) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Stays within 400 to 899. Process 1234 starts at 400 + 8638 % 500 = 538 and goes on to 539,
    // 540 and so forth, wrapping from 899 to 400.
    const int number = 400 + (int(getpid()) * 7 + attempt) % 500;
    if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
    const pid_t server = StartXvfbOnce(width, height, number);
    // A failed pipe or fork has nothing to do with the display number, so another number is not
    // tried.
    if (server < 0) break;
    if (server == 0) continue;
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
      return server;
    }
    StopXvfb(server);
  }
  std::fprintf(stderr, "vorit-bench: Xvfb did not start\n");
  return -1;
}

void StopXvfb(pid_t server) {
  // Callers pass -1 when no server started, and kill(-1) would signal every process this user may
  // signal.
  if (server <= 0) return;
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

// Samples one pixel in every 32 across and down, inside the margin, and stops at the first that is
// neither near-black nor within 4 of the grey 229. A pixel of (229, 231, 226) still counts as
// grey.
bool PanoramaShown(Display* display, int width, int height) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), kMargin, kMargin,
                            width - 2 * kMargin, height - 2 * kMargin, AllPlanes, ZPixmap);
  if (!image) return false;
  bool shown = false;
  for (int y = 16; y < image->height && !shown; y += 32) {
    for (int x = 16; x < image->width && !shown; x += 32) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      const bool black = r < 24 && g < 24 && b < 24;  // a context's first frames may be near-black
      const bool grey = std::abs(r - 229) <= 4 && std::abs(g - 229) <= 4 && std::abs(b - 229) <= 4;
      shown = !black && !grey;
    }
  }
  XDestroyImage(image);
  return shown;
}

// Runs work in a forked child and brings its count doubles back through a pipe. What the child
// changes in memory or environment does not reach the parent. True means that all the values
// arrived and the child exited with 0.
bool InChild(int (*work)(void* argument, double* results), void* argument, double* results,
             int count) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::vector<double> values(size_t(count), 0);
    const int status = work(argument, values.data());
    // After a failure nothing is written, so the parent's ReadAll meets end of file.
    if (status == 0) (void)!write(channel[1], values.data(), values.size() * sizeof(double));
    // _exit does not flush stdio, so the child's own output has to be flushed here.
    std::fflush(stdout);
    _exit(status);
  }
  close(channel[1]);
  const bool read = child > 0 && ReadAll(channel[0], results, size_t(count) * sizeof(double));
  close(channel[0]);
  int status = 1;
  if (child > 0) waitpid(child, &status, 0);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
