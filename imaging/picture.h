// A decoded picture as the panorama conversion reads and writes it.
#pragma once

#include <cstdint>
#include <vector>

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // blue-green-red, rows 3 * width bytes apart
};
