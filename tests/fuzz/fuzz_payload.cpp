// The payload directory of a viewer file: the marker found in the input
// gives the payload offset, as the running viewer reads it from its own
// image; then the directory walk, the length check and the items the
// viewer opens at start-up (the tour and an interface image).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content/payload.h"
#include "content/tour.h"
#include "fake_view.h"
#include "fuzz_input.h"

namespace {

// The eight digits after the marker's letters, or 0 when there are none.
uint32_t MarkerDigits(const uint8_t* data, size_t size) {
  const char* letters = PayloadMarkerPattern();
  const size_t length = std::strlen(letters);
  const void* found = memmem(data, size, letters, length);
  if (!found) return 0;
  const size_t at = static_cast<const uint8_t*>(found) - data + length;
  uint32_t offset = 0;
  for (size_t i = at; i < at + 8; ++i) {
    if (i >= size || data[i] < '0' || data[i] > '9') return 0;
    offset = offset * 10 + (data[i] - '0');
  }
  return offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  View360& view = fuzz::FakeView();
  const char* path = fuzz::AsFile(data, size);
  std::snprintf(modulePath, sizeof modulePath, "%s", path);
  SetPayloadOffsetForTest(MarkerDigits(data, size));
  char panoramaItem[260];
  int64_t panoramaOffset = 0;
  if (PayloadOffset() != 0 &&
      ScanPayloadFile(path, PayloadOffset(), panoramaItem, &panoramaOffset) == PayloadLength::kExact) {
    int32_t end = 0;
    if (FILE* file = OpenItem("360.pan", &end)) {
      TourLink* links = nullptr;
      int32_t count = 0;
      ReadTourLinks(file, end, &links, &count);
      std::fclose(file);
      std::free(links);
    }
    rnd::Texture* texture = nullptr;
    uint32_t w = 0, h = 0, iw = 0, ih = 0;
    if (view.LoadImageItem("ui.jpg", &texture, &w, &h, 1, &iw, &ih) == 0) rnd::Release(texture);
  }
  SetPayloadOffsetForTest(0);
  fuzz::ForgetCalls();
  return 0;
}
