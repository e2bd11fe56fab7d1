#include "content/payload.h"

#include <cstring>
#include <memory>
#include <vector>

#include "app/view360.h"
#include "content/scramble.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace {

// The builder rewrites the digits in the linked file, so the array lives in
// initialised data and every read is volatile: the compiler may neither
// fold the digits nor keep a second copy of the text elsewhere.
volatile char payloadMarker[17] = "GEBATAD_00000000";
constexpr int kLetters = 8;
constexpr int kDigits = 8;

constexpr uint32_t kMaxItems = 1000;
constexpr int64_t kNameField = 260;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

uint32_t ReadLittleEndian(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

// The count and the sizes of the directory at payloadOffset; false when
// the file cannot be read there or the count is outside 1 ... 1000.
bool ReadDirectory(FILE* file, int64_t payloadOffset, std::vector<uint32_t>* sizes) {
  if (std::fseek(file, long(payloadOffset), SEEK_SET) != 0) return false;
  uint8_t countBytes[4];
  if (std::fread(countBytes, 1, 4, file) != 4) return false;
  uint32_t count = ReadLittleEndian(countBytes);
  if (count < 1 || count > kMaxItems) return false;
  std::vector<uint8_t> sizeBytes(size_t(count) * 4);
  if (std::fread(sizeBytes.data(), 1, sizeBytes.size(), file) != sizeBytes.size()) return false;
  sizes->resize(count);
  for (uint32_t i = 0; i < count; ++i) (*sizes)[i] = ReadLittleEndian(&sizeBytes[i * 4]);
  return true;
}

// Reads and descrambles the next name field; the name is cut at 259
// characters so that a field without terminator still ends.
bool ReadName(FILE* file, char name[260]) {
  uint8_t field[260];
  if (std::fread(field, 1, sizeof field, file) != sizeof field) return false;
  scramble::NameField(field);
  field[259] = 0;
  std::memcpy(name, field, sizeof field);
  return true;
}

int64_t FirstBodyOffset(int64_t payloadOffset, size_t count) {
  return payloadOffset + 4 + int64_t(count) * (4 + kNameField);
}

[[noreturn]] void RejectFileSize(const char* text) {
  if (app) {
    app->ReleaseD3DX();
    if (app->window) plat::HideWindow(app->window);
  }
  plat::MessageBox(text, WindowClassName());
  plat::ExitProcess(1);
}

}  // namespace

bool HasPayload() {
  for (int i = 0; i < kDigits; ++i)
    if (payloadMarker[kLetters + i] != '0') return true;
  return false;
}

int64_t PayloadOffset() {
  int64_t offset = 0;
  for (int i = 0; i < kDigits; ++i) {
    char digit = payloadMarker[kLetters + i];
    if (digit < '0' || digit > '9') return 0;
    offset = offset * 10 + (digit - '0');
  }
  return offset;
}

const char* PayloadMarkerPattern() {
  static char pattern[kLetters + 1];
  for (int i = 0; i < kLetters; ++i) pattern[i] = payloadMarker[i];
  return pattern;
}

void SetPayloadOffsetForTest(uint32_t offset) {
  for (int i = kDigits - 1; i >= 0; --i) {
    payloadMarker[kLetters + i] = char('0' + offset % 10);
    offset /= 10;
  }
}

PayloadLength ScanPayloadFile(const char* path, int64_t payloadOffset, char panoramaItem[260],
                              int64_t* panoramaOffset) {
  panoramaItem[0] = 0;
  *panoramaOffset = 0;
  File file(plat::OpenFile(path, "rb"));
  std::vector<uint32_t> sizes;
  if (!file || !ReadDirectory(file.get(), payloadOffset, &sizes)) return PayloadLength::kUnreadable;

  // 64-bit sums: a thousand sizes of up to 4 GiB cannot wrap around to a
  // length that happens to match.
  int64_t pos = FirstBodyOffset(payloadOffset, sizes.size());
  char name[260];
  bool complete = true;
  for (uint32_t size : sizes) {
    if (!ReadName(file.get(), name)) {
      complete = false;
      break;
    }
    if (*panoramaOffset == 0 && std::strstr(name, ".360")) {
      std::memcpy(panoramaItem, name, sizeof name);
      *panoramaOffset = pos;
    }
    pos += size;
  }
  long length = -1;
  if (complete && std::fseek(file.get(), 0, SEEK_END) == 0) length = std::ftell(file.get());
  if (length < 0) {
    panoramaItem[0] = 0;
    *panoramaOffset = 0;
    return PayloadLength::kUnreadable;
  }
  if (length < pos) return PayloadLength::kShort;
  if (length > pos) return PayloadLength::kLong;
  return PayloadLength::kExact;
}

int32_t ScanPayload(char panoramaItem[260]) {
  panoramaItem[0] = 0;
  int64_t payloadOffset = PayloadOffset();
  if (payloadOffset == 0) return -1;
  int64_t panoramaOffset = 0;
  switch (ScanPayloadFile(modulePath, payloadOffset, panoramaItem, &panoramaOffset)) {
    case PayloadLength::kUnreadable:
      return -1;
    case PayloadLength::kShort:
      RejectFileSize(
          "HATALI DOSYA BOYUTU!\nDosyanın tamamı inmemiş.\n\nERROR IN FILE SIZE!\n"
          "Incomplete download.");
    case PayloadLength::kLong:
      RejectFileSize(
          "HATALI DOSYA BOYUTU!\nDosya olması gerektiğinden büyük.\n\nERROR IN FILE SIZE!\n"
          "Bigger file than expected.");
    case PayloadLength::kExact:
      break;
  }
  // Offsets are 32-bit for the rest of the viewer; a body beyond that
  // cannot be read, so such a file has no usable panorama item.
  if (panoramaOffset > INT32_MAX) {
    panoramaItem[0] = 0;
    return -1;
  }
  return int32_t(panoramaOffset);
}

FILE* OpenItem(const char* name, int32_t* end) {
  int64_t payloadOffset = PayloadOffset();
  if (payloadOffset == 0) return nullptr;
  File file(plat::OpenFile(modulePath, "rb"));
  std::vector<uint32_t> sizes;
  if (!file || !ReadDirectory(file.get(), payloadOffset, &sizes)) return nullptr;

  int64_t pos = FirstBodyOffset(payloadOffset, sizes.size());
  char itemName[260];
  for (uint32_t size : sizes) {
    if (!ReadName(file.get(), itemName)) return nullptr;
    if (std::strcmp(itemName, name) == 0) {
      int64_t itemEnd = pos + size;
      if (itemEnd > INT32_MAX || std::fseek(file.get(), long(pos), SEEK_SET) != 0) return nullptr;
      *end = int32_t(itemEnd);
      return file.release();
    }
    pos += size;
  }
  return nullptr;
}

size_t ReadScrambled(void* buffer, size_t elementSize, size_t elementCount, FILE* file) {
  size_t elements = std::fread(buffer, elementSize, elementCount, file);
  scramble::DescrambleBody(static_cast<uint8_t*>(buffer), elementSize * elements);
  return elements;
}

bool LooseItemScrambled(const char* name) {
  size_t length = std::strlen(name);
  if (length <= 4) return true;
  const char* ending = name + length - 4;
  static const char kJpg[] = ".jpg";
  for (int i = 0; i < 4; ++i) {
    char c = ending[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kJpg[i]) return true;
  }
  return false;
}

std::string ModuleDirectory() {
  size_t length = std::strlen(modulePath);
  if (length < 2) return std::string();
  // The last character is never taken as the separator.
  for (size_t i = length - 1; i-- > 0;) {
    char c = modulePath[i];
    if (c == '/' || c == '\\' || c == ':') return std::string(modulePath, i + 1);
  }
  return std::string();
}
