// The JPEG decoder behind four operations: start, read the header from a
// memory block, decode the whole image into a caller's blue-green-red buffer
// with row padding, stop. Each returns 0 on success. libjpeg-turbo on both
// builds (linked statically into the Windows viewer), so that every JPEG
// gives the same result everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

struct JpegDecoder {
  void* handle;        // the implementation's state; nullptr before start
  int32_t imageWidth;  // set by JpegReadHeader
  int32_t imageHeight;
};

int JpegStart(JpegDecoder* decoder);
int JpegReadHeader(JpegDecoder* decoder, const uint8_t* data, size_t size);
// Decodes into the top-left of a buffer of width x height pixels whose rows
// are 3 * width + rowPadding bytes apart; never writes outside the buffer.
int JpegDecode(JpegDecoder* decoder, const uint8_t* data, size_t size, uint8_t* pixels,
               int32_t width, int32_t height, int32_t rowPadding);
int JpegStop(JpegDecoder* decoder);
