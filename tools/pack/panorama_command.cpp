// panorama: tile JPEGs to a ".360" place file, stored scrambled as the
// viewer reads loose panorama files.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/scramble.h"
#include "imaging/equirect.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"
#include "tools/pack/panorama_item.h"

namespace {

// The cap also keeps the sums and products of grid sides small: at 4096 x 4096, ReadAreaFile
// expects 2 + 2 * 8192 = 16386 numbers, far inside int32_t.
constexpr int32_t kMaxAreaCells = 4096;  // per grid side
// INT32_MIN marks absence because 0 is a real value: --border 0 means no border, while leaving the
// option out gives 2.
constexpr int32_t kUnset = INT32_MIN;       // an option not given

// The raw command line before any cross-checks. The char pointers point into argv, so argv must
// outlive this struct. Zero in both area sides means that no --area-grid applies.
struct Options {
  std::vector<std::string> faces, tiles;
  const char* layout = nullptr;
  const char* out = nullptr;
  const char* areaFile = nullptr;
  int32_t areaColumns = 0, areaRows = 0;
  int32_t border = kUnset, first = kUnset;
};

// Accepts the text only if all of it is one decimal number that fits int32_t; "12x", an empty
// string and 3000000000 are refused, and *value is then left untouched. The explicit range test is
// needed where long has 64 bits, since strtol reports nothing for 3000000000 there.
bool ParseNumber(const char* text, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno || end == text || *end || number < INT32_MIN || number > INT32_MAX) return false;
  *value = int32_t(number);
  return true;
}

// Every argument up to the next option.
int TakeList(int argc, char** argv, int i, std::vector<std::string>* list) {
  while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) list->push_back(argv[++i]);
  // The index of the last argument taken, not the one after it, because the loop in ParseOptions
  // adds one itself.
  return i;
}

// Only reads and converts; which options fit together is decided in RunPanorama and BuildLayout. A
// repeated --faces or --tiles adds to its list, while a repeated single-value option keeps the
// last value. An option whose value is missing fails its hasValue test and falls through to the
// last branch, hence the wording "unknown or incomplete".
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(a, "--faces") == 0) {
      i = TakeList(argc, argv, i, &o->faces);
    } else if (std::strcmp(a, "--tiles") == 0) {
      i = TakeList(argc, argv, i, &o->tiles);
    } else if (std::strcmp(a, "--layout") == 0 && hasValue) {
      o->layout = argv[++i];
    } else if (std::strcmp(a, "--out") == 0 && hasValue) {
      o->out = argv[++i];
    } else if (std::strcmp(a, "--area") == 0 && hasValue) {
      o->areaFile = argv[++i];
    } else if (std::strcmp(a, "--area-grid") == 0 && i + 2 < argc) {
      if (!ParseNumber(argv[i + 1], &o->areaColumns) || !ParseNumber(argv[i + 2], &o->areaRows)) {
        Fail("panorama: --area-grid wants two numbers, not %s %s", argv[i + 1], argv[i + 2]);
        return false;
      }
      i += 2;
    } else if ((std::strcmp(a, "--border") == 0 || std::strcmp(a, "--first") == 0) && hasValue) {
      // The third character tells the two options apart: 'b' in --border, 'f' in --first. Another
      // option added to this branch needs a different test.
      if (!ParseNumber(argv[i + 1], a[2] == 'b' ? &o->border : &o->first)) {
        Fail("panorama: %s wants a number, not %s", a, argv[i + 1]);
        return false;
      }
      ++i;
    } else {
      Fail("panorama: unknown or incomplete option %s", a);
      return false;
    }
  }
  return true;
}

// Spans are inclusive at both ends, so the highest valid index is count - 1. For rows, count is
// the number of columns, and the other way round.
bool CheckSpans(const std::vector<AreaSpan>& spans, int32_t count, const char* what) {
  for (size_t i = 0; i < spans.size(); ++i) {
    const AreaSpan& s = spans[i];
    // A span such as 0 ... -1 is how an empty row or column is written, so it must pass before the
    // range test, which would refuse some of these.
    if (s.last < s.first) continue;  // nothing allowed there
    if (s.first < 0 || s.last >= count) {
      Fail("panorama: view area: %s %zu spans %d ... %d, outside 0 ... %d", what, i, s.first, s.last,
           count - 1);
      return false;
    }
  }
  return true;
}

bool CheckGrid(int32_t columns, int32_t rows) {
  if (columns >= 1 && rows >= 1 && columns <= kMaxAreaCells && rows <= kMaxAreaCells) return true;
  Fail("panorama: view area of %d x %d cells, each side must be within 1 ... %d", columns, rows,
       kMaxAreaCells);
  return false;
}

// The text file: columns and rows, then first and last allowed column of
// every row, then first and last allowed row of every column.
bool ReadAreaFile(const char* path, ViewAreaRecord* area) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  std::string text(bytes.begin(), bytes.end());
  std::vector<int32_t> numbers;
  const char* p = text.c_str();
  while (true) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    // The number is parsed from a copy of just this word, because ParseNumber refuses anything
    // left over after the digits.
    int32_t number;
    if (!ParseNumber(std::string(start, p).c_str(), &number)) {
      Fail("%s: not a number: %s", path, std::string(start, p).c_str());
      return false;
    }
    numbers.push_back(number);
  }
  if (numbers.size() < 2) {
    Fail("%s: no grid size (columns rows)", path);
    return false;
  }
  area->columns = numbers[0];
  area->rows = numbers[1];
  // The sides must be checked before they are used below: the expected count and both loops rely
  // on them being positive and small.
  if (!CheckGrid(area->columns, area->rows)) return false;
  // A grid of 3 columns and 2 rows needs 2 + 2 * (2 + 3) = 12 numbers: the two sizes, 4 for the
  // row spans and 6 for the column spans. The exact match is what lets the loops below index
  // numbers without further checks.
  const size_t expected = 2 + 2 * size_t(area->rows + area->columns);
  if (numbers.size() != expected) {
    Fail("%s: %zu numbers, a %d x %d grid needs %zu", path, numbers.size(), area->columns,
         area->rows, expected);
    return false;
  }
  // n runs on through both loops, so the column spans start right where the row spans stopped.
  size_t n = 2;
  for (int32_t r = 0; r < area->rows; ++r, n += 2) area->rowSpans.push_back({numbers[n], numbers[n + 1]});
  for (int32_t c = 0; c < area->columns; ++c, n += 2)
    area->columnSpans.push_back({numbers[n], numbers[n + 1]});
  return CheckSpans(area->rowSpans, area->columns, "row") &&
         CheckSpans(area->columnSpans, area->rows, "column");
}

// Fills layout from the options; 0, or after a one-line message kOptionError
// (options that do not fit together) or 1 (an area file that does not read).
int BuildLayout(const Options& o, size_t textures, PanoramaLayout* layout) {
  // The caller has made sure that exactly one of faces and tiles is filled; an empty faces list
  // therefore means --tiles throughout this function.
  const bool twentySix = o.layout && std::strcmp(o.layout, "26") == 0;
  const size_t wanted = twentySix ? size_t(kTwentySixTextures) : 6;
  const char* problem = nullptr;
  // The first rule broken wins, so a single message is printed however many options clash.
  if (!o.faces.empty() && o.layout) problem = "--layout goes with --tiles, not --faces";
  else if (o.faces.empty() && (!o.layout || (!twentySix && std::strcmp(o.layout, "cube") != 0)))
    problem = "--tiles wants --layout cube or --layout 26";
  else if (o.areaFile && (o.areaColumns || o.areaRows)) problem = "--area and --area-grid exclude each other";
  else if (o.border != kUnset && o.border < 0) problem = "--border must not be negative";
  if (problem) {
    return OptionError("panorama: %s", problem);
  }
  // Counts the images given, not the tiles: the slot table maps each tile to a texture, and the
  // two counts are kept apart in the layout.
  if (textures != wanted) {
    return OptionError("panorama: %s wants %zu images, got %zu", o.faces.empty() ? o.layout : "--faces",
                       wanted, textures);
  }
  layout->tileCount = twentySix ? kTwentySixTiles : kCubeTiles;
  layout->slotTable = twentySix ? TwentySixSlotTable() : CubeSlotTable();
  layout->border = o.border == kUnset ? 2 : o.border;
  // The 26 layout shows its four triangle textures first.
  layout->firstTiles = o.first != kUnset ? o.first : twentySix ? 4 : 1;
  // Checked after the default is filled in, so that firstTiles names at least one and at most all
  // of the textures. An explicit --first 0 is refused here.
  if (layout->firstTiles < 1 || size_t(layout->firstTiles) > textures) {
    return OptionError("panorama: --first %d, must be within 1 ... %zu", layout->firstTiles, textures);
  }
  if (o.areaFile) {
    if (!ReadAreaFile(o.areaFile, &layout->area)) return 1;
    layout->hasArea = true;
  } else if (o.areaColumns || o.areaRows) {
    // Reached when at least one side is not zero, so 8 x 0 ends here with CheckGrid's message.
    // That message is already printed, which is why the code is returned without OptionError.
    if (!CheckGrid(o.areaColumns, o.areaRows)) return kOptionError;
    layout->area.columns = o.areaColumns;
    layout->area.rows = o.areaRows;
    // Every cell is allowed. A grid of 8 columns and 4 rows gets 4 row spans of 0 ... 7 and 8
    // column spans of 0 ... 3.
    layout->area.rowSpans.assign(size_t(o.areaRows), {0, o.areaColumns - 1});
    layout->area.columnSpans.assign(size_t(o.areaColumns), {0, o.areaRows - 1});
    layout->hasArea = true;
  }
  // Six faces stay in the basic form as long as it can say everything.
  layout->basic = !o.faces.empty() && layout->border == 2 && layout->firstTiles == 1 &&
                  !layout->hasArea;
  return 0;
}

// Reads and decodes every tile; all must be square and of one size with
// room inside the border. False after a one-line message.
bool ReadTiles(const std::vector<std::string>& paths, int32_t border,
               std::vector<std::vector<uint8_t>>* tiles, std::vector<Picture>* pictures) {
  // Both lists get their full size first, so the references taken in the loop stay valid. The file
  // bytes are kept beside the decoded pictures because the item stores the JPEGs unchanged; the
  // pixels serve only the checks and the thumbnail.
  tiles->resize(paths.size());
  pictures->resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const char* path = paths[i].c_str();
    if (!ReadWholeFile(path, &(*tiles)[i])) return false;
    std::string error;
    // p refers to the entry that DecodeJpeg fills a few lines below, so it holds the decoded size
    // only from the second condition on.
    const Picture& p = (*pictures)[i];
    // For the first tile this is read before decoding and means nothing yet; the i > 0 test keeps
    // it from being used then.
    const int32_t edge = (*pictures)[0].width;
    if (!DecodeJpeg((*tiles)[i], &(*pictures)[i], &error)) {
      // error already says it
    } else if (p.width != p.height) {
      error = std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels, tiles must be square";
    } else if (i > 0 && p.width != edge) {
      error = std::to_string(p.width) + " pixels wide, " + paths[0] + " " + std::to_string(edge) +
              "; all tiles must have one size";
    } else if (2 * int64_t(border) >= p.width) {
      error = "a border of " + std::to_string(border) + " pixels leaves nothing of " +
              std::to_string(p.width);
    }
    // The branches above only set error, so that the path is put in front of the message in one
    // place.
    if (!error.empty()) {
      Fail("%s: %s", path, error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// All options are settled before an image is read, and the output is written only once the
// complete item exists in memory, so a failed run leaves before WriteFileReplacing.
int RunPanorama(int argc, char** argv) {
  // Pictures of the sphere are rendered into tiles first.
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--equirect") == 0 || std::strcmp(argv[i], "--cube-faces") == 0 ||
        std::strcmp(argv[i], "--repack") == 0)
      return RunConvert(argc, argv);
  Options o;
  if (!ParseOptions(argc, argv, &o)) return kOptionError;
  if (!o.out) return OptionError("panorama: --out is required");
  // Equal emptiness means that both lists were given or neither was.
  if (o.faces.empty() == o.tiles.empty()) return OptionError("panorama: give either --faces or --tiles");
  const std::vector<std::string>& paths = o.faces.empty() ? o.tiles : o.faces;
  PanoramaLayout layout;
  if (const int status = BuildLayout(o, paths.size(), &layout)) return status;

  std::vector<std::vector<uint8_t>> tiles;
  std::vector<Picture> pictures;
  if (!ReadTiles(paths, layout.border, &tiles, &pictures)) return 1;
  uint64_t total = 0;
  for (const std::vector<uint8_t>& tile : tiles) total += tile.size();
  // Tile offsets and the panorama length are stored as int32_t, and PanoramaItemBytes adds them up
  // without a check of its own. Stopping at half the range leaves room for the header and the
  // thumbnail.
  if (total > INT32_MAX / 2) return Fail("panorama: the tile images are longer than 1 GiB together");

  std::vector<const Picture*> front;
  // Texture indices follow the order of the images on the command line, so they index pictures
  // directly. The pointers are good as long as pictures is not resized.
  for (int32_t texture : FrontTextures(layout)) front.push_back(&pictures[size_t(texture)]);
  std::vector<uint8_t> thumbnail;
  if (!MakeThumbnail(front, layout.border, &thumbnail)) return Fail("panorama: cannot encode the thumbnail");

  // The order matters: the trailer records the length of item plus thumbnail, and scrambling comes
  // last because the reader descrambles everything from the item's first byte to the end in one
  // go.
  std::vector<uint8_t> item = PanoramaItemBytes(layout, tiles);
  AppendPlaceTrailer(&item, thumbnail);
  scramble::ScrambleBody(item.data(), item.size());
  return WriteFileReplacing(o.out, item, 0666) ? 0 : 1;
}
