/*
 * Judges a picture from its header alone, before memory is spent on its pixels. The size limit is
 * tested first, which also keeps the block arithmetic that follows well within 64 bits. Next the
 * marker segments tell the frame's coding, and last the file's length is held against the fewest
 * bytes that so many blocks can take in that coding. The caller's width and height are written
 * only on success, the error text only on failure.
 */
#include "imaging/picture_limits.h"

#include <turbojpeg.h>

namespace {

enum class Coding { kSequential, kProgressive, kArithmetic };

// The coding of the frame header before the first scan: arithmetic
// (SOF9 ... SOF15, DAC 0xCC aside), progressive Huffman (SOF2) or
// sequential. Walks the marker segments only.
Coding FrameCoding(const uint8_t* data, size_t size) {
  // Steps over the two-byte start-of-image marker, which has no length field.
  size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker >= 0xC9 && marker <= 0xCF && marker != 0xCC) return Coding::kArithmetic;
    if (marker == 0xC2) return Coding::kProgressive;
    if (marker == 0xDA || marker == 0xD9) break;
    // The length counts its own two bytes but not the marker's: 16 moves on by 18. Even a length
    // of 0 moves on by 2, so the walk ends.
    at += 2 + (size_t(data[at + 2]) << 8 | data[at + 3]);
  }
  return Coding::kSequential;
}

// Blocks in one MCU over all components: the luma blocks the subsampling
// gives, one block of each other component.
int64_t BlocksPerMcu(int subsampling, int colourspace) {
  if (subsampling == TJSAMP_GRAY) return 1;
  // With 4:2:0 an MCU is 16 x 16 pixels: 2 * 2 luma blocks and 2 others make 6.
  const int64_t luma = int64_t(tjMCUWidth[subsampling] / 8) * (tjMCUHeight[subsampling] / 8);
  const int64_t others = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK ? 3 : 2;
  return luma + others;
}

}  // namespace

bool PictureSizeFits(int64_t width, int64_t height, std::string* error) {
  // Dividing the limit avoids a product that could overflow, and height is known to be at least 1
  // by then. 32768 x 16384 just passes.
  if (width >= 1 && height >= 1 && width <= kMaxPicturePixels / height) return true;
  *error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels (at most " + std::to_string(kMaxPicturePixels) + " pixels are read)";
  return false;
}

bool JpegHeaderFits(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                    std::string* error) {
  tjhandle decoder = tjInitDecompress();
  int w = 0, h = 0, subsampling = -1, colourspace = 0;
  const bool read = decoder && size > 0 &&
                    tjDecompressHeader3(decoder, data, static_cast<unsigned long>(size), &w, &h,
                                        &subsampling, &colourspace) == 0;
  if (decoder) tjDestroy(decoder);
  if (!read || subsampling < 0 || subsampling >= TJ_NUMSAMP) {
    *error = "not a JPEG image the viewer can read";
    return false;
  }
  if (!PictureSizeFits(w, h, error)) return false;
  const Coding coding = FrameCoding(data, size);
  if (coding == Coding::kArithmetic) {
    *error = "an arithmetic-coded JPEG picture (save it with Huffman coding)";
    return false;
  }
  // Partly covered MCUs at the right and bottom edges count whole, so both divisions round up.
  const int64_t mcus = (int64_t(w) + tjMCUWidth[subsampling] - 1) / tjMCUWidth[subsampling] *
                       ((int64_t(h) + tjMCUHeight[subsampling] - 1) / tjMCUHeight[subsampling]);
  const int64_t bitsPerBlock = coding == Coding::kProgressive ? 1 : 2;
  // 1920 x 1080 in sequential 4:2:0 is 120 * 68 = 8160 MCUs, or 48960 blocks; at 2 bits each the
  // file needs 12240 bytes.
  if (int64_t(size) < mcus * BlocksPerMcu(subsampling, colourspace) * bitsPerBlock / 8) {
    *error = "damaged JPEG data: " + std::to_string(size) + " bytes cannot hold " +
             std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}
