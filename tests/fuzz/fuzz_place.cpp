// A place file: the place trailer at its end gives the panorama's offset
// and the thumbnail's length, and the thumbnail before the trailer becomes
// a texture as the thumbnail browser loads it. The input is the file before
// scrambling.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "content/places.h"
#include "content/scramble.h"
#include "fake_view.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  View360& view = fuzz::FakeView();
  std::vector<uint8_t> file(data, data + size);
  scramble::ScrambleBody(file.data(), file.size());
  const char* path = fuzz::AsFile(file.data(), file.size());
  if (PlaceOffset(path) < 0 || size < 12) return 0;
  const uint8_t* trailer = data + size - 12;
  const uint32_t thumbnailLength = uint32_t(trailer[4]) | uint32_t(trailer[5]) << 8 |
                                   uint32_t(trailer[6]) << 16 | uint32_t(trailer[7]) << 24;
  const long end = long(size) - 12;
  if (thumbnailLength > uint32_t(end)) return 0;
  FILE* stream = std::fopen(path, "rb");
  if (!stream) return 0;
  rnd::Texture* texture = nullptr;
  uint32_t w = 0, h = 0, iw = 0, ih = 0;
  if (std::fseek(stream, end - long(thumbnailLength), SEEK_SET) == 0 &&
      view.LoadBitmap(stream, end, true, &texture, &w, &h, &iw, &ih) == 0)
    rnd::Release(texture);
  std::fclose(stream);
  fuzz::ForgetCalls();
  return 0;
}
