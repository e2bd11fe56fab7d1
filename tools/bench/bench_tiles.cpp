// The benchmark panorama, shared by the benchmarks that load it.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/bench/bench.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A tile with detail everywhere, so that it costs what a photograph costs
// to decode: soft gradients under a fine pattern.
Bytes MakeTile(int index) {
  // The buffer holds three bytes per pixel with no padding between rows, which is what the pitch
  // of 0 tells tjCompress2 further down.
  std::vector<uint8_t> bgr(static_cast<size_t>(kEdge) * kEdge * 3);
  // The generator must not start at zero, since shifts and exclusive-ors would keep it there.
  // Counting from index + 1 gives tile 0 a nonzero seed, and the odd multiplier gives each tile a
  // different one.
  uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
  for (int y = 0; y < kEdge; ++y) {
    for (int x = 0; x < kEdge; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      uint8_t* p = &bgr[(static_cast<size_t>(y) * kEdge + x) * 3];
      // The low five bits are 0 to 31, so the grain runs from -16 to 15. It can push a dark pixel
      // below zero, which is why each channel is clamped before the cast to a byte.
      int grain = static_cast<int>(noise & 31) - 16;
      p[0] = static_cast<uint8_t>(std::clamp(x / 8 + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y / 8 + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp((x ^ y) / 16 + index * 9 + grain, 0, 255));
    }
  }
  tjhandle compressor = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With jpeg null and size 0 TurboJPEG allocates the output itself, so the bytes are copied into
  // the vector first and the buffer then goes back through tjFree.
  tjCompress2(compressor, bgr.data(), kEdge, 0, kEdge, TJPF_BGR, &jpeg, &size, TJSAMP_420, 90, 0);
  Bytes bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(compressor);
  return bytes;
}

}  // namespace

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may only reach the disk here.
  return std::fclose(file) == 0 && ok;
}

std::string WriteBenchTiles(const std::string& folder, std::vector<std::vector<uint8_t>>* tiles,
                            size_t* totalBytes) {
  std::printf("making %d tiles of %d x %d ...\n", kTextures, kEdge, kEdge);
  std::fflush(stdout);
  std::string tileList;
  if (totalBytes) *totalBytes = 0;
  for (int i = 0; i < kTextures; ++i) {
    const Bytes tile = MakeTile(i);
    if (totalBytes) *totalBytes += tile.size();
    const std::string path = folder + "/" + std::to_string(i) + ".jpg";
    if (!WriteFile(path, tile)) return "";
    // Every path brings its own leading space, so PackBenchViewer can put the list directly behind
    // "--tiles".
    tileList += " " + path;
    if (tiles) tiles->push_back(tile);
  }
  return tileList;
}

bool PackBenchViewer(const std::string& tileList, const std::string& item,
                     const std::string& options, const std::string& viewer,
                     const std::string& out) {
  const std::string tools = ToolsDirectory();
  // The && keeps build from running on an item that the panorama step failed to write.
  const std::string pack = tools + "/vorit-pack panorama --layout 26 " + options + " --out " +
                           item + " --tiles" + tileList + " && " + tools +
                           "/vorit-pack build --viewer " + viewer + " --out " + out + " " + item +
                           " > /dev/null";
  if (std::system(pack.c_str()) == 0) return true;
  std::fprintf(stderr, "vorit-bench: packing failed\n");
  return false;
}
