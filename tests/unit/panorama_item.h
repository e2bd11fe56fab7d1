// Panorama items for tests: the basic and the extended form, an optional
// view-area record, JPEG tile images, and place files ending with a
// thumbnail and the place trailer; everything scrambled as the viewer reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/view_area.h"

namespace testitem {

using Bytes = std::vector<uint8_t>;

// RGB pixels, rows top to bottom, as a 4:4:4 JPEG of quality 90.
Bytes EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height);
// A solid-coloured JPEG of width x height pixels.
Bytes Jpeg(int width, int height, uint8_t red = 200, uint8_t green = 100, uint8_t blue = 50);

struct AreaRecord {
  bool unrestricted = false;
  int32_t columns = 0, rows = 0;
  std::vector<CellSpan> rowSpans, columnSpans;
};

struct Item {
  bool basic = true;      // six images, no further fields
  int32_t tileCount = 6;  // extended form from here on
  int32_t firstTiles = 1;
  std::vector<int32_t> slotTable = {3, 1, 5, 4, 0, 2};
  int32_t border = 2;
  bool hasArea = false;
  AreaRecord area;
  std::vector<Bytes> images;
};

// n square images of the given edge.
std::vector<Bytes> SquareImages(int n, int edge);

// The item as the builder writes it, before scrambling.
Bytes PlainItem(const Item& item);
// Little-endian words, for headers written by hand.
void AppendWord(Bytes& bytes, int32_t word);
Bytes Words(std::initializer_list<int32_t> words);
// The magic "360°" followed by words.
Bytes MagicAndWords(std::initializer_list<int32_t> words);

Bytes Scrambled(Bytes plain);

// Writes bytes (scrambled here) into a file.
void WriteFile(const std::string& path, const Bytes& plain);
// A place: leading bytes (standing for the executable), the item, a
// thumbnail and the place trailer; the panorama starts after the leading
// bytes. Returns that offset.
int32_t WritePlace(const std::string& path, const Bytes& leading, const Bytes& plainItem);

}  // namespace testitem
