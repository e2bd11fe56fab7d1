// Limits on the pictures read from outside: checked from a header, before
// anything is allocated for the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest picture read by vorit-pack and by the viewer's photo opening:
// 2^29 pixels, 32768 x 16384 (the largest real panoramas, 16384 x 8192 and a
// good way beyond, convert). Its pixels alone take 1.5 GiB.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 29;

// False with a one-line reason when a picture of width x height pixels is
// empty or larger than kMaxPicturePixels.
bool PictureSizeFits(int64_t width, int64_t height, std::string* error);

// Checks a JPEG's header before anything is allocated for its pixels: the
// size must fit the limit, and the file must be able to hold the image it
// promises. Every 8 x 8 block of every colour component costs Huffman-coded
// data: two bits at least in a sequential file (its DC difference and its
// end of block), one in a progressive one (its DC difference; the AC scans
// may skip runs of blocks). A file shorter than that is cut short or
// hostile. Arithmetic coding, rare and without such a floor, is refused.
// width and height receive the header's size.
bool JpegHeaderFits(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                    std::string* error);
