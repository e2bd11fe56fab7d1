// The photo-sphere metadata of a JPEG or PNG picture: read from the input,
// placed on the sphere for pictures of a few shapes, and described.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "imaging/photo_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PanoramaMetadata metadata;
  std::string error;
  if (!ReadPanoramaMetadata(fuzz::AsFile(data, size), &metadata, &error)) return 0;
  const struct {
    int32_t width, height;
  } shapes[] = {{8192, 4096}, {5376, 2688}, {4000, 1000}, {1, 1}, {65535, 3}};
  for (const auto& shape : shapes) {
    Coverage coverage;
    StartView start;
    PlacePanorama(metadata, shape.width, shape.height, &coverage, &start, &error);
  }
  DescribeMetadata(metadata);
  return 0;
}
