// vorit-pack's picture readers: JPEG and PNG pictures of the sphere or of
// cube faces, and the tile decoder of --tiles and --repack.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/equirect.h"
#include "tools/pack/images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  Picture picture;
  std::string error;
  DecodePicture(bytes, &picture, &error);
  Picture tile;
  DecodeJpeg(bytes, &tile, &error);
  return 0;
}
