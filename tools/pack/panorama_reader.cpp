/*
 * Takes panorama items apart again. FindPanorama loads a file, locates the item and descrambles
 * it; ParseItem then walks the header with a Reader and records where each image lies; ReadTrailer
 * comes last, because it needs the bodyEnd that ParseItem found. Images are not copied: the result
 * holds positions in the item, which the caller has to keep.
 */
#include "tools/pack/panorama_reader.h"

#include <cstring>

#include "content/scramble.h"
#include "tools/pack/files.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kMagic[4] = {0x33, 0x36, 0x30, 0xB0};  // "360°"

struct Reader {
  const Bytes& b;
  size_t at = 0;
  // Reads one little-endian word and moves on. When fewer than four bytes are left it returns
  // false and changes neither the position nor *value.
  bool Word(int32_t* value) {
    if (at + 4 > b.size()) return false;
    *value = int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    at += 4;
    return true;
  }
};

}  // namespace

// Expects a fresh PanoramaItem, since spans, slots and tiles are appended to its lists. After a
// failure p holds whatever was read up to that point.
bool ParseItem(const Bytes& item, PanoramaItem* p, std::string* error) {
  Reader r{item};
  if (item.size() < 8 || std::memcmp(item.data(), kMagic, 4) != 0) {
    *error = "no panorama: the item does not begin with \"360°\"";
    return false;
  }
  r.at = 4;
  int32_t first = 0;
  // Cannot fail, as the size test above guarantees eight bytes.
  r.Word(&first);
  std::vector<int32_t> offsets;
  // The word after the magic is 0 for the basic form and the tile count for the extended one. The
  // basic form stores none of the values set here, nor the first offset, so they are filled in.
  if (first == 0) {
    p->basic = true;
    p->tileCount = p->textureCount = 6;
    p->firstTiles = 1;
    p->border = 2;
    p->slotTable = {3, 1, 5, 4, 0, 2};
    offsets.push_back(0);
  } else {
    p->tileCount = first;
    if (first > 26 || first < 0) return *error = "tile count " + std::to_string(first) + " above 26", false;
    if (!r.Word(&p->textureCount)) return *error = "header cut short", false;
    // A texture count of 0 announces a view area record; the real count follows behind it.
    if (p->textureCount == 0) {
      int32_t unrestricted = 0;
      if (!r.Word(&unrestricted)) return *error = "view area cut short", false;
      // Only the lowest byte counts, so a word of 256 still means restricted.
      p->unrestricted = (unrestricted & 0xFF) != 0;
      if (!p->unrestricted) {
        if (!r.Word(&p->columns) || !r.Word(&p->rows)) return *error = "view area cut short", false;
        // The upper limit also keeps 2 * (rows + columns) at 400000 or less, well within int32_t.
        if (p->columns < 1 || p->rows < 1 || p->columns > 100000 || p->rows > 100000)
          return *error = "view area grid of " + std::to_string(p->columns) + " x " +
                          std::to_string(p->rows) + " cells",
                 false;
        // Two words per span, rows first. With 3 columns and 2 rows there are 10 words: the first
        // 4 go to rowSpans, the other 6 to columnSpans.
        for (int32_t i = 0; i < 2 * (p->rows + p->columns); ++i) {
          int32_t v;
          if (!r.Word(&v)) return *error = "view area spans cut short", false;
          (i < 2 * p->rows ? p->rowSpans : p->columnSpans).push_back(v);
        }
      }
      if (!r.Word(&p->textureCount)) return *error = "header cut short", false;
      // The announcement works once only; a second 0 is refused.
      if (p->textureCount == 0) return *error = "texture count 0 after the view area", false;
    }
    if (p->textureCount < 0 || p->textureCount > 26)
      return *error = "texture count " + std::to_string(p->textureCount) + " outside 1 ... 26", false;
    if (!r.Word(&p->firstTiles)) return *error = "header cut short", false;
    for (int32_t i = 0; i < p->tileCount; ++i) {
      int32_t slot;
      if (!r.Word(&slot)) return *error = "slot table cut short", false;
      p->slotTable.push_back(slot);
    }
    if (!r.Word(&p->border)) return *error = "header cut short", false;
  }
  // Ends with textureCount + 1 offsets in both forms. The basic form already holds its 0 and reads
  // 6 more words; the extended form starts empty and reads its first offset too.
  for (int32_t i = offsets.size(); i <= p->textureCount; ++i) {
    int32_t offset;
    if (!r.Word(&offset)) return *error = "tile offsets cut short", false;
    // Equal offsets are allowed and mean an image of no bytes.
    if (!offsets.empty() && offset < offsets.back())
      return *error = "tile offset " + std::to_string(i) + " smaller than the one before", false;
    offsets.push_back(offset);
  }
  // Offsets never decrease, so testing the first for a negative value and the last against the
  // item's size covers those in between.
  if (offsets.front() < 0 || r.at + size_t(offsets.back()) > item.size())
    return *error = "tile images cut short: the body needs " + std::to_string(offsets.back()) +
                    " bytes, " + std::to_string(item.size() - r.at) + " are there",
           false;
  // Offsets count from the end of the header, where the reader now stands; adding r.at turns them
  // into positions in the item.
  for (int32_t i = 0; i < p->textureCount; ++i) p->tiles.push_back({r.at + offsets[i], r.at + offsets[i + 1]});
  p->bodyEnd = r.at + size_t(offsets.back());
  return true;
}

// The place trailer at the end of the item (descrambled, with what follows
// it in the file): magic, thumbnail length, panorama length.
void ReadTrailer(const Bytes& item, PanoramaItem* p, std::string* problem) {
  // Too short for a 12 byte trailer behind the images, which is no error: hasTrailer simply stays
  // false. The test also keeps the subtraction of bodyEnd below from wrapping around.
  if (item.size() < p->bodyEnd + 12) return;
  const size_t at = item.size() - 12;
  if (std::memcmp(&item[at], kMagic, 4) != 0) return;
  p->hasTrailer = true;
  std::memcpy(&p->thumbnailLength, &item[at + 4], 4);
  std::memcpy(&p->panoramaLength, &item[at + 8], 4);
  // The length covers everything before the trailer. An item of 1000 bytes with a 200 byte
  // thumbnail has its trailer at 1200 and must say 1200. The thumbnail must then fit between
  // bodyEnd and the trailer.
  if (size_t(p->panoramaLength) != at)
    *problem = "the trailer's panorama length " + std::to_string(p->panoramaLength) +
               " does not lead back to the panorama's start (" + std::to_string(at) + ")";
  else if (p->thumbnailLength > at - p->bodyEnd)
    *problem = "the trailer's thumbnail length " + std::to_string(p->thumbnailLength) +
               " reaches into the tile images";
}

// The panorama item of a file: a ".360" (the whole file) or the first
// item whose name holds ".360" in a viewer's payload. item is descrambled
// up to the end of the file (thumbnail and trailer included).
bool FindPanorama(const std::string& path, Bytes* file, Bytes* item, size_t* offset,
                  std::vector<ContainerEntry>* entries, std::string* error) {
  // The empty error tells the caller that the message is already out.
  if (!ReadWholeFile(path, file)) return error->clear(), false;
  if (file->empty()) return *error = "empty file", false;
  // Without a marker the whole file is taken as the item, starting at the offset passed in, so the
  // caller has to pass 0.
  const int64_t marker = FindMarker(*file);
  if (marker >= 0) {
    if (!ReadContainer(*file, entries, error)) return false;
    for (const ContainerEntry& e : *entries)
      if (e.name.find(".360") != std::string::npos) {
        *offset = size_t(e.offset);
        break;
      }
    // Still 0 means that no entry name matched; item is left as it was and the call succeeds.
    if (*offset == 0) return true;  // a viewer without a panorama
  }
  // The copy runs to the end of the file, not to the end of the entry, so that ReadTrailer can
  // find the trailer in the last 12 bytes.
  item->assign(file->begin() + *offset, file->end());
  scramble::DescrambleBody(item->data(), item->size());
  return true;
}

