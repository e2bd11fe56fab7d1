// The thumbnail every place carries before its trailer: a ".360" file, or
// a viewer whose payload ends with its panorama.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A thumbnail is a small JPEG (160 x 120, a few kilobytes); a trailer
// claiming more than this is damaged, and must not become a read of
// megabytes. The browser and the desktop's thumbnailer both hold to it.
constexpr uint32_t kMaxThumbnailBytes = 4 << 20;

// The thumbnail's JPEG bytes, descrambled. False with a one-line reason
// when the file cannot be read or ends with no valid place trailer.
bool ReadPlaceThumbnail(const char* path, std::vector<uint8_t>* jpeg, std::string* error);
