// Pictures for vorit-pack: decoding with the viewer's own JPEG decoder, so a
// tile the viewer would refuse is refused here, and encoding with TurboJPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/picture.h"
#include "imaging/picture_limits.h"

// False with a one-line reason for anything the viewer could not show.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, Picture* picture, std::string* error);

// 4:4:4, so thin lines and mask edges keep their colour.
bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>* jpeg);

// The rectangle (x, y, w, h) of source scaled to width x height, each
// pixel the mean of the source pixels it covers.
Picture ScaleBox(const Picture& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t width,
                 int32_t height);
