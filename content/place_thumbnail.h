// The thumbnail every place carries before its trailer: a ".360" file, or
// a viewer whose payload ends with its panorama.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The thumbnail's JPEG bytes, descrambled. False with a one-line reason
// when the file cannot be read or ends with no valid place trailer.
bool ReadPlaceThumbnail(const char* path, std::vector<uint8_t>* jpeg, std::string* error);
