// The desktop's thumbnailer (vorit-thumbnail) on one place file: its
// trailer, the thumbnail before it, the JPEG header checked against what
// the bytes can hold, the decoding and the scaling to a size the first
// byte chooses. The rest of the input is the file before scrambling, as
// in the place target.
#include <cstdint>
#include <string>
#include <vector>

#include "content/scramble.h"
#include "fuzz_input.h"
#include "tools/thumbnail/thumbnail_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int sizes[4] = {1, 32, 128, 256};
  std::vector<uint8_t> bytes(data + 1, data + size);
  scramble::ScrambleBody(bytes.data(), bytes.size());
  Rgb picture;
  std::string error;
  ThumbnailPicture(fuzz::AsFile(bytes.data(), bytes.size()), sizes[data[0] & 3], &picture, &error);
  return 0;
}
