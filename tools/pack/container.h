// The payload container a viewer carries after its executable image:
// item count N, N body sizes, N scrambled 260-byte name fields, then the
// bodies, all integers 32-bit little-endian, starting at the offset P that
// the marker "GEBATAD_" + eight digits names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kMaxItems = 1000;
constexpr size_t kNameField = 260;
constexpr size_t kMaxNameLength = kNameField - 1;
constexpr size_t kMarkerLength = 16;  // eight letters, eight digits

struct PackItem {
  std::string name;
  std::vector<uint8_t> body;  // plain
};

struct ContainerEntry {
  std::string name;
  uint32_t size;
  uint64_t offset;  // of the body in the file
};

// Panorama items (names containing ".360") and the interface images are
// stored scrambled; the tour and everything else plain.
bool ItemIsScrambled(const std::string& name);

// Offset of the first "GEBATAD_" in the file, -1 when there is none. The
// viewer's own copy routine finds its marker the same way.
int64_t FindMarker(const std::vector<uint8_t>& file);

// Appends the container of items to a viewer image whose marker at
// markerPos holds eight zeros, and writes the payload offset into it.
// On failure error receives a one-line reason.
bool AppendContainer(std::vector<uint8_t>* image, size_t markerPos,
                     const std::vector<PackItem>& items, std::string* error);

// Reads the directory of a viewer carrying a payload; checks the count,
// the name fields and the file length.
bool ReadContainer(const std::vector<uint8_t>& file, std::vector<ContainerEntry>* entries,
                   std::string* error);
