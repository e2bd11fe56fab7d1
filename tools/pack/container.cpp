/*
 * Writes and reads the payload that a viewer executable carries behind its own image. Both
 * directions start from the marker: AppendContainer stores the payload's offset in the marker's
 * digits, and ReadContainer follows those digits to the directory. Body offsets are not stored but
 * follow from summing the sizes, so bodies must lie back to back in directory order and end
 * exactly at the end of the file. Names are scrambled for all items, bodies only where
 * ItemIsScrambled says so, and whoever takes a body out must ask the same function.
 */
#include "tools/pack/container.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "content/scramble.h"

namespace {

// The array has a ninth byte, the terminating zero, which kLetters leaves out of every comparison.
constexpr char kMarkerLetters[] = "GEBATAD_";
constexpr size_t kLetters = 8;
// The viewer keeps body offsets in 32 bits and the marker has eight digits.
constexpr uint64_t kMaxFileLength = INT32_MAX;
constexpr uint64_t kMaxPayloadOffset = 99999999;

// Shifting byte by byte makes the stored order independent of the machine: 260 (0x104) becomes 04
// 01 00 00.
void PutLittleEndian(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

uint32_t GetLittleEndian(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

// The eight digits after the letters as a number; -1 when any is not a digit.
int64_t MarkerDigits(const uint8_t* marker) {
  int64_t value = 0;
  for (size_t i = kLetters; i < kMarkerLength; ++i) {
    if (marker[i] < '0' || marker[i] > '9') return -1;
    value = value * 10 + (marker[i] - '0');
  }
  return value;
}

}  // namespace

bool ItemIsScrambled(const std::string& name) {
  return name.find(".360") != std::string::npos || name == "ui.jpg" || name == "ui_mask.jpg" ||
         name == "ui_keyboard.jpg" || name == "ui_keyboard_mask.jpg";
}

int64_t FindMarker(const std::vector<uint8_t>& file) {
  // This makes sure the file can hold the letters at all. The loop adds kLetters to i instead of
  // subtracting it from the size, so nothing can wrap below zero.
  if (file.size() < kLetters) return -1;
  for (size_t i = 0; i + kLetters <= file.size(); ++i)
    if (std::memcmp(&file[i], kMarkerLetters, kLetters) == 0) return int64_t(i);
  return -1;
}

bool AppendContainer(std::vector<uint8_t>* image, size_t markerPos,
                     const std::vector<PackItem>& items, std::string* error) {
  uint64_t payloadOffset = image->size();
  if (payloadOffset > kMaxPayloadOffset) {
    *error = "the viewer is too long for the marker's eight digits";
    return false;
  }
  // Four bytes of count, then a size and a name field for each item: with two items the first body
  // starts 4 + 2 * 264 = 532 bytes into the payload.
  uint64_t length = payloadOffset + 4 + items.size() * (4 + kNameField);
  for (const PackItem& item : items) length += item.body.size();
  if (length > kMaxFileLength) {
    *error = "the payload makes the file longer than 2 GiB";
    return false;
  }

  // Eight digits and the zero that snprintf adds; the copy below leaves that zero out. An offset
  // of 1234567 is written as "01234567".
  char digits[kMarkerLength - kLetters + 1];
  std::snprintf(digits, sizeof digits, "%08u", unsigned(payloadOffset));
  // Both limits are checked before this first change, so a failed call leaves the image as it was.
  std::memcpy(image->data() + markerPos + kLetters, digits, kMarkerLength - kLetters);

  image->reserve(length);
  PutLittleEndian(image, uint32_t(items.size()));
  for (const PackItem& item : items) PutLittleEndian(image, uint32_t(item.body.size()));
  for (const PackItem& item : items) {
    // The zero fill supplies the terminator that ReadContainer looks for. The name must be at most
    // kMaxNameLength bytes, which the caller has to ensure.
    uint8_t field[kNameField] = {};
    std::memcpy(field, item.name.data(), item.name.size());
    scramble::NameField(field);
    image->insert(image->end(), field, field + kNameField);
  }
  for (const PackItem& item : items) {
    size_t start = image->size();
    image->insert(image->end(), item.body.begin(), item.body.end());
    // Scrambling works on the copy inside the image, so the caller's items stay plain.
    if (ItemIsScrambled(item.name)) scramble::ScrambleBody(image->data() + start, item.body.size());
  }
  return true;
}

bool ReadContainer(const std::vector<uint8_t>& file, std::vector<ContainerEntry>* entries,
                   std::string* error) {
  int64_t markerPos = FindMarker(file);
  // FindMarker vouches only for the eight letters; the file may still end within the digits.
  if (markerPos < 0 || uint64_t(markerPos) + kMarkerLength > file.size()) {
    *error = "no payload marker";
    return false;
  }
  int64_t payloadOffset = MarkerDigits(&file[markerPos]);
  if (payloadOffset < 0) {
    *error = "the payload marker's digits are damaged";
    return false;
  }
  if (payloadOffset == 0) {
    *error = "no payload (the marker holds eight zeros)";
    return false;
  }
  uint64_t pos = uint64_t(payloadOffset);
  if (pos + 4 > file.size()) {
    *error = "the payload offset lies beyond the end of the file";
    return false;
  }
  uint32_t count = GetLittleEndian(&file[pos]);
  // Bounding the count first keeps the directory small, at most 264000 bytes behind the count.
  if (count < 1 || count > kMaxItems) {
    *error = "item count " + std::to_string(count) + " is not within 1 ... 1000";
    return false;
  }
  uint64_t sizesPos = pos + 4;
  uint64_t namesPos = sizesPos + 4 * uint64_t(count);
  uint64_t bodyPos = namesPos + kNameField * uint64_t(count);
  if (bodyPos > file.size()) {
    *error = "the file ends inside the directory";
    return false;
  }
  entries->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t field[kNameField];
    std::memcpy(field, &file[namesPos + kNameField * i], kNameField);
    scramble::NameField(field);
    if (!std::memchr(field, 0, kNameField)) {
      *error = "name field " + std::to_string(i) + " has no terminator";
      return false;
    }
    uint32_t size = GetLittleEndian(&file[sizesPos + 4 * i]);
    entries->push_back({reinterpret_cast<const char*>(field), size, bodyPos});
    bodyPos += size;
  }
  // Sizes are not checked one by one in the loop; this comparison catches a body that runs past
  // the end as well as bytes left over. Entries are already filled by then, so they count only
  // when the result is true.
  if (bodyPos != file.size()) {
    *error = "the file is " + std::to_string(file.size()) + " bytes long, the directory says " +
             std::to_string(bodyPos);
    return false;
  }
  return true;
}
