// The picture a place's thumbnail gives the file managers' thumbnailer:
// read from the place, checked by its header, decoded and scaled without
// the drop shadow the thumbnail browser draws with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // red, green, blue
};

// The thumbnail that the ".360" file or viewer at path carries, scaled so
// that its longer side is size pixels. False with a one-line reason.
bool ThumbnailPicture(const char* path, int size, Rgb* picture, std::string* error);
