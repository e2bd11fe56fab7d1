/*
 * Finds the places a run can show, chooses among them, and does the arithmetic of the thumbnail
 * grid. A scan turns a wildcard search into sorted, fixed-size records and normally drops files
 * whose trailer does not check out; NextPlace then steps through what is left. The grid methods
 * share the column count that LayOutGrid derives from the largest thumbnail and the viewport, so
 * it must run before cells are positioned or the selection moves.
 */
#include "content/places.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/view360.h"
#include "content/payload.h"
#include "platform/system.h"

int32_t lastPlaceIndex = -1;

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Case-insensitive (A-Z) order of two paths.
bool AfterIgnoringCase(const char* a, const char* b) {
  for (; *a && LowerAscii(*a) == LowerAscii(*b); ++a, ++b) {
  }
  // Compared unsigned, so bytes above 127 sort after ASCII. A path that is a prefix of another
  // comes first, as its terminator is 0.
  return uint8_t(LowerAscii(*a)) > uint8_t(LowerAscii(*b));
}

// Adjacent pairs out of order are swapped until a pass swaps nothing; equal
// names keep the order of the search. A folder holds tens of places.
void ExchangeSort(std::vector<std::string>* paths) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < paths->size(); ++i) {
      // The test must be strict: swapping equal names would make every pass swap and the loop
      // never end.
      if (AfterIgnoringCase((*paths)[i - 1].c_str(), (*paths)[i].c_str())) {
        std::swap((*paths)[i - 1], (*paths)[i]);
        swapped = true;
      }
    }
  }
}

}  // namespace

bool EndsWithIgnoringCase(const char* name, const char* ending) {
  const size_t length = std::strlen(name), endingLength = std::strlen(ending);
  if (length < endingLength) return false;
  for (size_t i = 0; i < endingLength; ++i)
    if (LowerAscii(name[length - endingLength + i]) != LowerAscii(ending[i])) return false;
  return true;
}

std::vector<std::string> ListFiles(const std::string& folder, const char* namePattern,
                                   const char* ending) {
  return NamesWithEnding(plat::FindFiles((folder + namePattern + ending).c_str()), folder, ending);
}

std::vector<std::string> NamesWithEnding(const std::vector<std::string>& found,
                                         const std::string& folder, const char* ending) {
  const size_t endingLength = std::strlen(ending);
  const bool endingTest = endingLength > 0 && ending[endingLength - 1] != '*';
  std::vector<std::string> paths;
  for (const std::string& name : found)
    if (!endingTest || EndsWithIgnoringCase(name.c_str(), ending)) paths.push_back(folder + name);
  return paths;
}

// The scanned flag makes the first scan decide until Release clears it. With skipPlaceCheck the
// records keep unchecked files and a panoramaOffset of 0, and a later call with false returns
// without checking them.
void View360::ScanPlaces(bool skipPlaceCheck) {
  if (places.scanned) return;
  if (!screenSaver) {
    plat::SetCursorShape(plat::kPointerWait);
    if (!cursorShown) plat::ShowCursor(true);
  }
  std::vector<std::string> paths;
  if (screenSaver)
    paths = ListFiles(ModuleDirectory() + "voritler" + plat::kPathSeparator, "360*", ".*");
  else if (HasPayload())
    paths = ListFiles(ModuleDirectory(), "360*", ".*");
  else
    paths = ListFiles("", "*", ".360");
  // A path that does not fit a record would name another file.
  std::erase_if(paths, [](const std::string& path) { return path.size() >= sizeof PlaceRecord::path; });
  ExchangeSort(&paths);

  places.Release();
  // A failed allocation gives a null array and a count of 0, so the loops below do nothing and the
  // catalogue is simply empty.
  places.placeRecords = new (std::nothrow) PlaceRecord[paths.size()];
  places.placeCount = places.placeRecords ? int32_t(paths.size()) : 0;
  for (int32_t i = 0; i < places.placeCount; ++i)
    std::memcpy(places.placeRecords[i].path, paths[size_t(i)].c_str(), paths[size_t(i)].size() + 1);
  places.thumbSelected = -1;
  places.thumbCount = 0;
  places.thumbNextToLoad = 0;
  places.thumbMaxWidth = places.thumbMaxHeight = 0;  // the grid grows anew with the loading

  if (!skipPlaceCheck) {
    // Valid records move down over rejected ones, keeping their order: if only records 0 and 2 of
    // four pass, 2 is copied to 1 and the count becomes 2. No thumbnail is loaded yet, so a copy
    // never shares a texture.
    int32_t kept = 0;
    for (int32_t i = 0; i < places.placeCount; ++i) {
      const int32_t offset = PlaceOffset(places.placeRecords[i].path);
      if (offset == -1) continue;
      if (kept != i) places.placeRecords[kept] = places.placeRecords[i];
      places.placeRecords[kept++].panoramaOffset = offset;
    }
    places.placeCount = kept;
  }
  places.scanned = true;
  if (!screenSaver) {
    plat::SetCursorShape(plat::kPointerArrow);
    if (!cursorShown) plat::ShowCursor(false);
  }
}

int32_t View360::NextPlace() {
  ScanPlaces(false);
  if (places.placeCount < 1) return -1;
  const uint32_t count = uint32_t(places.placeCount);
  // The first choice is random. The 16-bit value may be negative, so it is made unsigned before
  // the remainder: -1 with 10 places gives 4294967295 % 10 = 5. Later calls advance by one and
  // wrap, 9 being followed by 0.
  const int32_t index =
      lastPlaceIndex == -1
          ? int32_t(uint32_t(int32_t(int16_t(NextRandom() >> 16))) % count)
          : int32_t(uint32_t(lastPlaceIndex + 1) % count);
  lastPlaceIndex = index;
  const PlaceRecord& place = places.placeRecords[index];
  std::memcpy(currentFile, place.path, sizeof currentFile);
  panoramaOffset = place.panoramaOffset;
  return panoramaOffset;
}

void PlaceCatalogue::Release() {
  // Textures go before the array, which holds the pointers to them. A second call finds no
  // thumbnails and a null array, and changes nothing.
  while (thumbCount > 0) {
    --thumbCount;
    if (placeRecords && placeRecords[thumbCount].thumbnail) {
      rnd::Release(placeRecords[thumbCount].thumbnail);
      placeRecords[thumbCount].thumbnail = nullptr;
    }
  }
  delete[] placeRecords;
  placeRecords = nullptr;
  scanned = false;
}

void PlaceCatalogue::ScrollToSelection() {
  const int32_t c = thumbColumns, s = thumbSelected;
  // Without columns the loops below would never advance.
  if (c <= 0) return;
  while (s - c < thumbFirstIndex) thumbFirstIndex -= c;
  // The first index of the row after the selected one. With 4 columns, 3 rows, first index 0 and
  // selection 9 it is 12, not below 0 + 12, so the first index becomes 4 and row 12 to 15 shows as
  // the margin.
  const int32_t afterRow = s + c - s % c;
  while (afterRow >= thumbFirstIndex + c * thumbRows) thumbFirstIndex += c;
}

void PlaceCatalogue::LayOutGrid(uint32_t width, uint32_t height) {
  // One gap is set aside because n cells need n + 1 gaps. At scale 1, a width of 800 with
  // thumbnails of 160 and a gap of 4 gives 796 / 164 = 4 columns; at scale 2 it gives 792 / 328 =
  // 2.
  const int64_t gap = int64_t(thumbGap) * scale;
  const int64_t cellWidth = (int64_t(thumbMaxWidth) + thumbGap) * scale;
  const int64_t cellHeight = (int64_t(thumbMaxHeight) + thumbGap) * scale;
  thumbColumns = int32_t(std::max<int64_t>(0, int64_t(width) - gap) / cellWidth);
  thumbRows = int32_t(std::max<int64_t>(0, int64_t(height) - gap) / cellHeight);
}

int32_t PlaceCatalogue::CellLeft(int32_t i, uint32_t width) const {
  const int64_t cellWidth = (int64_t(thumbMaxWidth) + thumbGap) * scale;
  // Shadow and trailing gap are added back so that the pictures without their shadows look
  // centred. With the 4 columns above and a shadow of 8, the margin is (12 + 800 - 656) / 2 = 78,
  // and 78 pixels also remain right of the last picture.
  const int64_t margin =
      (int64_t(shadowWidth + thumbGap) * scale + int64_t(width) - thumbColumns * cellWidth) / 2;
  return int32_t(margin + (i % thumbColumns) * cellWidth);
}

double PlaceCatalogue::CellTop(int32_t i) const {
  const double cellHeight = (double(thumbMaxHeight) + thumbGap) * scale;
  // The row of i is a whole number, but the scroll position is divided as a float, so rows can
  // stand part-way. A position of -thumbColumns pushes the first row down by one cell.
  return double(thumbGap) * scale + (i / thumbColumns) * cellHeight -
         (thumbScrollPos / thumbColumns) * cellHeight;
}

void PlaceCatalogue::MoveSelectionLeft() {
  if (thumbColumns == 0) return;
  if (thumbSelected % thumbColumns != 0) --thumbSelected;
}

void PlaceCatalogue::MoveSelectionRight() {
  if (thumbColumns == 0) return;
  // Stops at the row's end and at the last loaded thumbnail, not the last listed place.
  if ((thumbSelected + 1) % thumbColumns != 0 && thumbSelected + 1 < thumbCount) ++thumbSelected;
}

void PlaceCatalogue::MoveSelectionUp() {
  if (thumbColumns == 0) return;
  if (thumbSelected - thumbColumns >= 0) thumbSelected -= thumbColumns;
  // Keeps a row visible above the selection. One step is enough here, since the selection moves by
  // at most one row.
  if (thumbSelected - thumbColumns < thumbFirstIndex) thumbFirstIndex -= thumbColumns;
}

void PlaceCatalogue::MoveSelectionDown() {
  if (thumbColumns == 0) return;
  // With no thumbnail directly below, the selection stays: of 10 in 4 columns, 7 does not move to
  // 9.
  if (thumbSelected + thumbColumns < thumbCount) thumbSelected += thumbColumns;
  if (thumbSelected - (thumbSelected % thumbColumns) + thumbColumns >=
      thumbFirstIndex + thumbColumns * thumbRows)
    thumbFirstIndex += thumbColumns;
}

bool ReadPlaceTrailer(FILE* file, PlaceTrailer* trailer) {
  uint8_t bytes[12];
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file);
  if (length < 12 || std::fseek(file, length - 12, SEEK_SET) != 0 ||
      ReadScrambled(bytes, 12, 1, file) != 1 || std::memcmp(bytes, "360\xB0", 4) != 0)
    return false;
  const auto word = [&](int at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  // Filled in before the range check, so the fields mean something only when the result is true.
  // The thumbnail's length is not checked here.
  trailer->fileLength = length;
  trailer->thumbnailLength = word(4);
  trailer->panoramaLength = word(8);
  // Computed in 64 bits, so the offset is neither negative nor too large for int32_t. A file of
  // 5000 bytes with a panorama of 4000 gives 988.
  return int64_t(trailer->panoramaLength) <= int64_t(length) - 12 &&
         int64_t(length) - 12 - trailer->panoramaLength <= INT32_MAX;
}

// An offset of 0 is valid, for a file that is all panorama and trailer; only -1 means there is no
// place.
int32_t PlaceOffset(const char* path) {
  FILE* file = plat::OpenFile(path, "rb");
  if (!file) return -1;
  PlaceTrailer trailer;
  const int32_t offset = ReadPlaceTrailer(file, &trailer) ? TrailerPanoramaOffset(trailer) : -1;
  std::fclose(file);
  return offset;
}
