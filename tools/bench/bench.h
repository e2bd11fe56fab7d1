// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class View360;
struct _XDisplay;
using Display = _XDisplay;

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
int RunPlacesBench(int argc, char** argv);
int RunFrameBench(int argc, char** argv);
int RunFrameBaselineBench(int argc, char** argv);
int RunLoadBaselineBench(int argc, char** argv);
int RunMemoryBench(int argc, char** argv);
int RunPlatformsBench(int argc, char** argv);
int RunPhotoBench(int argc, char** argv);
int RunSoakBench(int argc, char** argv);
int RunXScreenSaverBench(int argc, char** argv);

double Milliseconds(std::chrono::steady_clock::time_point since);
double Median(std::vector<double> values);
// The folder of vorit-bench, where vorit-pack stands too.
std::string ToolsDirectory();
// Decodes a JPEG into a square buffer of edge pixels, as the viewer does.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int32_t edge);
// A viewer drawing into a window of its own, 1024 x 768 unless told; false
// without a display.
bool OpenViewer(View360* view, int width = 1024, int height = 768);
// A detailed, colourful sphere of width x height pixels, red-green-blue.
std::vector<uint8_t> MakePicture(int width, int height);
bool WriteJpeg(const std::vector<uint8_t>& rgb, int width, int height,
               const std::filesystem::path& path);
// A shell command's wall-clock time in seconds, run quietly; -1 when it fails.
double Timed(const std::string& command);
std::string Quoted(const std::filesystem::path& path);
// vorit-pack beside the running benchmark.
std::string PackPath();

// What the panorama benchmarks share.
namespace bench {

using Bytes = std::vector<uint8_t>;

bool WriteFile(const std::string& path, const Bytes& bytes);

constexpr int kTileEdge = 2048;

// A JPEG tile of 2048 x 2048 with detail everywhere, so that it costs what
// a photograph costs to decode.
Bytes MakeTile(int index);
// Tiles made in a fresh temporary folder and packed into a viewer there.
struct PackedViewer {
  std::string folder, viewer;
  int32_t offset = 0;  // where the panorama item starts in the viewer
  std::vector<Bytes> tiles;
  size_t tileBytes = 0;
};
// layout is "26" (22 textures) or "cube" (6); false after a message.
bool PackViewer(const char* layout, int textures, PackedViewer* packed);
// Noisy tiles in a fresh temporary folder, packed into no viewer yet.
bool MakeTiles(int textures, PackedViewer* packed);
// The tiles of packed with vorit-pack panorama's layout and options
// (such as "cube --first 6"), carried by a copy of viewer written to out.
bool PackTiles(const PackedViewer& packed, const std::string& layoutAndOptions,
               const std::string& viewer, const std::string& out);
// The tiles of packed once more, in the 26-tile layout with more vorit-pack
// panorama options, carried by a copy of viewer written to out.
bool Repack(const PackedViewer& packed, const std::string& options, const std::string& viewer,
            const std::string& out);
void RemoveFolder(const std::string& folder);
// Starts an Xvfb of its own at width x height and points DISPLAY at it; the
// server's process, or -1 after a message.
pid_t StartXvfb(int width, int height);
void StopXvfb(pid_t server);
// Panorama pixels on a screen of width x height: neither the black of a
// screen without the viewer (or of a context before its first frame) nor
// the empty scene's light grey. Only the middle of the screen is read: the
// overlay draws its icons and plates along the edges from the first frame.
constexpr int kMargin = 128;
bool PanoramaShown(Display* display, int width, int height);
// Runs work in a child process that writes count doubles back; false when
// the child failed.
bool InChild(int (*work)(void* argument, double* results), void* argument, double* results,
             int count);

}  // namespace bench
