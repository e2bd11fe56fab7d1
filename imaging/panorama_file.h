// Whether a file holds a whole panorama item, told before it is opened for
// viewing, so that a file named by the user gets a reason rather than the
// empty scene.
#pragma once

#include <cstddef>
#include <cstdint>

// True when path holds, from offset (0: its first byte), a panorama item
// whose header and tile images are all there; false with the reason, for
// people to read. The tile images themselves are not decoded.
bool CheckPanoramaFile(const char* path, int32_t offset, char* reason, size_t size);
