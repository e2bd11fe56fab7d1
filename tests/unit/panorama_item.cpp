/*
 * Builds panorama items and place files byte by byte in memory and writes them to disk. An Item
 * becomes plain bytes in PlainItem, which puts the header fields first, then the end offsets of
 * the images, then the JPEGs themselves. Scrambling comes last, over the finished bytes, because
 * offsets and sizes are computed on the plain form. WritePlace adds a thumbnail and trailer before
 * that step and keeps the leading bytes unscrambled.
 */
#include "unit/panorama_item.h"

#include <turbojpeg.h>

#include <cstdio>

#include "content/scramble.h"

namespace testitem {

Bytes EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height) {
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows without padding, so rgb must hold width * height * 3 bytes. The
  // library allocates the output because jpeg starts as null, and tjFree must release it after the
  // copy.
  tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 90, 0);
  Bytes result(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(encoder);
  return result;
}

Bytes Jpeg(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  std::vector<uint8_t> pixels(size_t(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = red;
    pixels[i + 1] = green;
    pixels[i + 2] = blue;
  }
  return EncodeJpeg(pixels, width, height);
}

std::vector<Bytes> SquareImages(int n, int edge) {
  std::vector<Bytes> images;
  // The red value tells the images apart: 0, 20, 40 and so on. From the fourteenth image on it
  // wraps, 260 becoming 4.
  for (int i = 0; i < n; ++i) images.push_back(Jpeg(edge, edge, uint8_t(20 * i), 128, 64));
  return images;
}

void AppendWord(Bytes& bytes, int32_t word) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  const uint32_t w = uint32_t(word);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(w >> shift));
}

Bytes Words(std::initializer_list<int32_t> words) {
  Bytes bytes;
  for (int32_t w : words) AppendWord(bytes, w);
  return bytes;
}

Bytes MagicAndWords(std::initializer_list<int32_t> words) {
  Bytes bytes = {0x33, 0x36, 0x30, 0xB0};
  for (int32_t w : words) AppendWord(bytes, w);
  return bytes;
}

Bytes PlainItem(const Item& item) {
  Bytes bytes = {0x33, 0x36, 0x30, 0xB0};
  const int32_t n = int32_t(item.images.size());
  if (item.basic) {
    // A zero here marks the basic form; the extended form has its tile count in this place.
    AppendWord(bytes, 0);
  } else {
    AppendWord(bytes, item.tileCount);
    if (item.hasArea) {
      // A zero in the place of the image count announces the area record.
      AppendWord(bytes, 0);
      const AreaRecord& a = item.area;
      AppendWord(bytes, a.unrestricted ? 1 : 0);
      if (!a.unrestricted) {
        AppendWord(bytes, a.columns);
        AppendWord(bytes, a.rows);
        // Row spans come before column spans and no lengths are written, so the vectors must match
        // rows and columns.
        for (const std::vector<CellSpan>* spans : {&a.rowSpans, &a.columnSpans})
          for (const CellSpan& s : *spans) AppendWord(bytes, s.first), AppendWord(bytes, s.last);
      }
    }
    AppendWord(bytes, n);
    AppendWord(bytes, item.firstTiles);
    for (int32_t slot : item.slotTable) AppendWord(bytes, slot);
    AppendWord(bytes, item.border);
    AppendWord(bytes, 0);
  }
  int32_t offset = 0;
  // Running ends, not sizes: images of 10 and 20 bytes give 10 and 30.
  for (const Bytes& image : item.images) AppendWord(bytes, offset += int32_t(image.size()));
  for (const Bytes& image : item.images) bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

Bytes Scrambled(Bytes plain) {
  scramble::ScrambleBody(plain.data(), plain.size());
  return plain;
}

namespace {

void WriteRaw(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

void WriteFile(const std::string& path, const Bytes& plain) { WriteRaw(path, Scrambled(plain)); }

int32_t WritePlace(const std::string& path, const Bytes& leading, const Bytes& plainItem) {
  const Bytes thumbnail = Jpeg(16, 8);
  Bytes tail = plainItem;
  tail.insert(tail.end(), thumbnail.begin(), thumbnail.end());
  // Both sizes are taken before the trailer is appended, so the second covers item and thumbnail
  // only.
  Bytes trailer = MagicAndWords({int32_t(thumbnail.size()), int32_t(tail.size())});
  tail.insert(tail.end(), trailer.begin(), trailer.end());
  Bytes bytes = leading;
  const Bytes scrambled = Scrambled(tail);
  bytes.insert(bytes.end(), scrambled.begin(), scrambled.end());
  WriteRaw(path, bytes);
  return int32_t(leading.size());
}

}  // namespace testitem
