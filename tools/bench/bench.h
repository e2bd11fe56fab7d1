// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class View360;

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
int RunFrameBench(int argc, char** argv);
int RunMemoryBench(int argc, char** argv);

// What the panorama benchmarks share.
namespace bench {

using Bytes = std::vector<uint8_t>;

constexpr int kTileEdge = 2048;

double Median(std::vector<double> values);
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
void RemoveFolder(const std::string& folder);
// A viewer window of the given size with its rendering context, showing
// the empty scene; false after a message.
bool OpenViewer(View360* view, int width, int height);
// Starts an Xvfb of its own at width x height and points DISPLAY at it; the
// server's process, or -1 after a message.
pid_t StartXvfb(int width, int height);
void StopXvfb(pid_t server);
// Runs work in a child process that writes count doubles back; false when
// the child failed.
bool InChild(int (*work)(void* argument, double* results), void* argument, double* results,
             int count);

}  // namespace bench
