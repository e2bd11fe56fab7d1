// Pictures for vorit-pack: decoding with the viewer's own JPEG decoder, so a
// tile the viewer would refuse is refused here, and encoding with TurboJPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // blue-green-red, rows 3 * width bytes apart
};

// The largest picture vorit-pack reads: 2^29 pixels, 32768 x 16384 (the
// largest real panoramas, 16384 x 8192 and a good way beyond, convert).
// Its pixels alone take 1.5 GiB.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 29;

// False with a one-line reason when a picture of width x height pixels is
// empty or larger than kMaxPicturePixels.
bool PictureSizeFits(int64_t width, int64_t height, std::string* error);

// Checks a JPEG's header before anything is allocated for its pixels: the
// size must fit the limit, and the file must be able to hold the image it
// promises. Every 8 x 8 block of a colour component costs at least one bit
// of Huffman-coded data, so a file shorter than one bit per block of its
// smallest component is cut short or hostile. Arithmetic coding, rare and
// without such a floor, is refused. width and height receive the header's
// size.
bool JpegHeaderFits(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                    std::string* error);

// False with a one-line reason for anything the viewer could not show.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, Picture* picture, std::string* error);

// 4:4:4, so thin lines and mask edges keep their colour.
bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>* jpeg);

// The rectangle (x, y, w, h) of source scaled to width x height, each
// pixel the mean of the source pixels it covers.
Picture ScaleBox(const Picture& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t width,
                 int32_t height);
