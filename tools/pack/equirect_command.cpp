// panorama --equirect / --cube-faces / --repack: a ".360" place file
// rendered from a picture of the whole sphere (or part of it), from six
// cube faces, or from the tiles of another panorama (another layout, tile
// size or quality).
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "content/scramble.h"
#include "imaging/equirect.h"
#include "imaging/photo_metadata.h"
#include "platform/system.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"
#include "tools/pack/panorama_item.h"
#include "tools/pack/panorama_reader.h"
#include "tools/pack/thumbnail.h"

namespace {

struct ConvertOptions {
  const char* equirect = nullptr;
  std::vector<std::string> faces;
  const char* repack = nullptr;
  const char* layout = "26";
  const char* out = nullptr;
  int32_t tile = 0;  // 0: from the source's resolution
  double horizontal = 0, vertical = 0;  // coverage; 0: not given
  int32_t quality = 90;
  Subsampling subsampling = Subsampling::k420;
  double thumbnailYaw = 0, thumbnailPitch = 0;
};

bool ParseDouble(const char* text, double low, double high, double* value) {
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text, &end);
  if (errno || end == text || *end || !(number >= low && number <= high)) return false;
  *value = number;
  return true;
}

bool ParseOptions(int argc, char** argv, ConvertOptions* o) {
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0;
    auto numberIn = [&](double low, double high) {
      if (value && ParseDouble(value, low, high, &number)) return ++i, true;
      Fail("panorama: %s wants a number within %g ... %g", a, low, high);
      return false;
    };
    if (std::strcmp(a, "--equirect") == 0 && value) {
      o->equirect = argv[++i];
    } else if (std::strcmp(a, "--repack") == 0 && value) {
      o->repack = argv[++i];
    } else if (std::strcmp(a, "--cube-faces") == 0) {
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) o->faces.push_back(argv[++i]);
    } else if (std::strcmp(a, "--layout") == 0 && value) {
      o->layout = argv[++i];
    } else if (std::strcmp(a, "--out") == 0 && value) {
      o->out = argv[++i];
    } else if (std::strcmp(a, "--tile") == 0) {
      if (!numberIn(16, 8192)) return false;
      o->tile = int32_t(number);
      if (number != o->tile || (o->tile & (o->tile - 1)))
        return Fail("panorama: --tile %s is not a power of two", value) == 0;
    } else if (std::strcmp(a, "--hfov") == 0) {
      if (!numberIn(1, 360)) return false;
      o->horizontal = number;
    } else if (std::strcmp(a, "--vfov") == 0) {
      if (!numberIn(1, 180)) return false;
      o->vertical = number;
    } else if (std::strcmp(a, "--quality") == 0) {
      if (!numberIn(1, 100)) return false;
      o->quality = int32_t(number);
    } else if (std::strcmp(a, "--subsampling") == 0 && value) {
      const std::string s = argv[++i];
      if (s == "444") o->subsampling = Subsampling::k444;
      else if (s == "422") o->subsampling = Subsampling::k422;
      else if (s == "420") o->subsampling = Subsampling::k420;
      else return Fail("panorama: --subsampling wants 444, 422 or 420, not %s", s.c_str()) == 0;
    } else if (std::strcmp(a, "--thumbnail-yaw") == 0) {
      if (!numberIn(-180, 180)) return false;
      o->thumbnailYaw = number;
    } else if (std::strcmp(a, "--thumbnail-pitch") == 0) {
      if (!numberIn(-90, 90)) return false;
      o->thumbnailPitch = number;
    } else {
      return Fail("panorama: unknown or incomplete option %s", a) == 0;
    }
  }
  if (!o->out) return Fail("panorama: --out NAME.360 is required") == 0;
  if ((o->equirect != nullptr) + !o->faces.empty() + (o->repack != nullptr) != 1)
    return Fail("panorama: give one of --equirect PICTURE, --cube-faces FACE... or --repack FILE") == 0;
  if (!o->faces.empty() && o->faces.size() != 6)
    return Fail("panorama: --cube-faces wants 6 pictures, got %zu", o->faces.size()) == 0;
  if (std::strcmp(o->layout, "cube") != 0 && std::strcmp(o->layout, "26") != 0)
    return Fail("panorama: --layout wants cube or 26, not %s", o->layout) == 0;
  return true;
}

// What the picture covers: what --hfov and --vfov say (one alone gives
// the other from square pixels), else what its panorama metadata says, else
// the whole sphere for 2:1.
bool FindCoverage(const ConvertOptions& o, const Picture& p, Coverage* coverage) {
  PanoramaMetadata metadata;
  StartView start;
  std::string error;
  if (!ReadPanoramaMetadata(o.equirect, &metadata, &error)) return Fail("%s: %s", o.equirect, error.c_str()) == 0;
  if (!o.horizontal && !o.vertical) {
    if (!PlacePanorama(metadata, p.width, p.height, coverage, &start, &error))
      return Fail("%s: %s; give its coverage with --hfov and --vfov", o.equirect, error.c_str()) == 0;
    return true;
  }
  const double aspect = double(p.width) / p.height;
  coverage->horizontal = o.horizontal ? o.horizontal : o.vertical * aspect;
  coverage->vertical = o.vertical ? o.vertical : o.horizontal / aspect;
  if (coverage->horizontal > 360 || coverage->vertical > 180)
    return Fail("%s: covering %.1f x %.1f degrees is more than the sphere", o.equirect,
                coverage->horizontal, coverage->vertical) == 0;
  return true;
}

// The direction a face's name gives (0 front, 1 right, 2 back, 3 left,
// 4 top, 5 bottom), or -1. A word of the name (letters and digits between
// other characters) may be a skybox's short name: ft rt bk lf up dn, or a
// cube map's px nx py ny pz nz, posx negx posy negy posz negz with +z
// forward, as Direct3D and most skybox exporters have it; else the name
// may hold a direction's word anywhere (front, right, back, left, top or
// up, bottom or down). Letter case does not matter.
int FaceDirection(std::string name) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kShort[6][3] = {{"ft", "pz", "posz"}, {"rt", "px", "posx"},
                                           {"bk", "nz", "negz"}, {"lf", "nx", "negx"},
                                           {"up", "py", "posy"}, {"dn", "ny", "negy"}};
  size_t start = 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && std::isalnum(static_cast<unsigned char>(name[end]))) ++end;
    const std::string word = name.substr(start, end - start);
    for (int f = 0; f < 6; ++f)
      for (const char* s : kShort[f])
        if (word == s) return f;
    start = end + 1;
  }
  static const char* const kWords[6][2] = {{"front", "front"}, {"right", "right"},
                                           {"back", "back"},   {"left", "left"},
                                           {"top", "up"},      {"bottom", "down"}};
  int found = -1;
  for (int f = 0; f < 6; ++f)
    for (const char* word : kWords[f])
      if (name.find(word) != std::string::npos) found = f;
  return found;
}

// A face file is named by its direction: DIRECTION=FILE, or a file whose
// name gives the direction.
bool LoadFaces(const std::vector<std::string>& arguments, std::vector<Picture>* faces) {
  static const char* const kNames[6] = {"front", "right", "back", "left", "top", "bottom"};
  faces->assign(6, {});
  std::vector<std::string> paths(6);
  for (const std::string& argument : arguments) {
    const size_t equals = argument.find('=');
    const std::string key = equals == std::string::npos ? argument : argument.substr(0, equals);
    const std::string name = equals == std::string::npos ? FileName(key) : key;
    const int found = FaceDirection(name.substr(0, name.rfind('.')));
    if (found < 0)
      return Fail("%s: names no direction (front, right, back, left, top, bottom; ft rt bk lf up dn; "
                  "pz px nz nx py ny)", argument.c_str()) == 0;
    if (!paths[found].empty())
      return Fail("%s: a second %s face", argument.c_str(), kNames[found]) == 0;
    paths[found] = equals == std::string::npos ? argument : argument.substr(equals + 1);
  }
  // The six decode at once; their faults are told in face order.
  std::string errors[6];
  bool loaded[6] = {};
  std::vector<std::thread> decoders;
  for (int f = 0; f < 6; ++f)
    decoders.emplace_back([&, f] { loaded[f] = LoadPicture(paths[f], &(*faces)[f], &errors[f]); });
  for (std::thread& decoder : decoders) decoder.join();
  for (int f = 0; f < 6; ++f) {
    if (!loaded[f]) return Fail("%s: %s", paths[f].c_str(), errors[f].c_str()) == 0;
    const Picture& p = (*faces)[f];
    if (p.width != p.height)
      return Fail("%s: %d x %d pixels, a cube face must be square", paths[f].c_str(), p.width, p.height) == 0;
    if (p.width != (*faces)[0].width)
      return Fail("%s: %d pixels wide, but %s is %d; all faces must have one size", paths[f].c_str(),
                  p.width, paths[0].c_str(), (*faces)[0].width) == 0;
  }
  return true;
}

// On a terminal, what the conversion is doing, on one line that the next
// status (or the closing line) overwrites; elsewhere nothing.
void Status(const char* format, ...) {
  static const bool terminal = plat::IsTerminal(stderr);
  if (!terminal) return;
  std::fputs("\r\033[K", stderr);
  if (*format) std::fputs("vorit-pack: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

}  // namespace

bool LoadRepackSource(const char* path, TiledPanorama* tiled, ViewAreaRecord* area, bool* hasArea) {
  std::vector<uint8_t> file, item;
  size_t offset = 0;
  std::vector<ContainerEntry> entries;
  std::string error;
  if (!FindPanorama(path, &file, &item, &offset, &entries, &error)) {
    if (!error.empty()) Fail("%s: %s", path, error.c_str());
    return false;
  }
  if (item.empty()) return Fail("%s: the viewer carries no panorama", path) == 0;
  PanoramaItem p;
  if (!ParseItem(item, &p, &error)) return Fail("%s: damaged: %s", path, error.c_str()) == 0;
  if (p.tileCount != 6 && p.tileCount != 26) return Fail("%s: %d tiles, not a layout", path, p.tileCount) == 0;
  TextureLayout layout{p.tileCount, p.textureCount, p.slotTable, p.border};
  for (int32_t tile = 0; tile < p.tileCount; ++tile) {
    const int32_t index = TextureOfTile(layout, tile);
    if (index < 0 || index >= p.textureCount)
      return Fail("%s: damaged: tile %d names texture %d of %d", path, tile, index, p.textureCount) == 0;
  }
  // Every header is checked before any texture is decoded: square tiles with
  // room inside the border, together no more pixels than one picture may
  // have (the border comes from the file, so its arithmetic is 64-bit).
  int64_t pixels = 0;
  for (int32_t i = 0; i < p.textureCount; ++i) {
    int32_t width = 0, height = 0;
    const uint8_t* jpeg = item.data() + p.tiles[i].first;
    if (!JpegHeaderFits(jpeg, p.tiles[i].second - p.tiles[i].first, &width, &height, &error))
      return Fail("%s: texture %d: %s", path, i, error.c_str()) == 0;
    if (width != height || p.border < 0 || width <= 2 * int64_t(p.border))
      return Fail("%s: texture %d: %d x %d pixels, not a square tile with a border of %d", path, i,
                  width, height, p.border) == 0;
    pixels += int64_t(width) * height;
  }
  if (pixels > kMaxPicturePixels)
    return Fail("%s: the textures hold %lld pixels, more than the %lld that are read", path,
                static_cast<long long>(pixels), static_cast<long long>(kMaxPicturePixels)) == 0;
  std::vector<Picture> textures(size_t(p.textureCount));
  for (int32_t i = 0; i < p.textureCount; ++i) {
    const std::vector<uint8_t> jpeg(item.begin() + p.tiles[i].first, item.begin() + p.tiles[i].second);
    if (!DecodeJpeg(jpeg, &textures[i], &error)) return Fail("%s: texture %d: %s", path, i, error.c_str()) == 0;
  }
  *tiled = MakeTiledPanorama(layout, std::move(textures));
  *hasArea = !p.unrestricted;
  if (*hasArea) {
    area->columns = p.columns;
    area->rows = p.rows;
    for (size_t k = 0; k < p.rowSpans.size(); k += 2) area->rowSpans.push_back({p.rowSpans[k], p.rowSpans[k + 1]});
    for (size_t k = 0; k < p.columnSpans.size(); k += 2)
      area->columnSpans.push_back({p.columnSpans[k], p.columnSpans[k + 1]});
  }
  return true;
}

int RunConvert(int argc, char** argv) {
  ConvertOptions o;
  if (!ParseOptions(argc, argv, &o)) return kOptionError;
  SphereSource source;
  Picture equirect;
  std::vector<Picture> faces;
  TiledPanorama tiled;
  ViewAreaRecord repackedArea;
  bool hasRepackedArea = false;
  if (o.repack) {
    if (!LoadRepackSource(o.repack, &tiled, &repackedArea, &hasRepackedArea)) return 1;
    source.tiled = &tiled;
  } else if (o.equirect) {
    std::string error;
    Status("reading %s", o.equirect);
    const bool read = LoadPicture(o.equirect, &equirect, &error);
    Status("");
    if (!read) return Fail("%s: %s", o.equirect, error.c_str());
    if (!FindCoverage(o, equirect, &source.coverage)) return 1;
    source.equirect = &equirect;
  } else {
    if (!LoadFaces(o.faces, &faces)) return 1;
    for (int f = 0; f < 6; ++f) source.faces[f] = &faces[f];
  }

  const bool cube = std::strcmp(o.layout, "cube") == 0;
  const TextureLayout textures = cube ? CubeTextures() : TwentySixTextures();
  const int32_t tile = o.tile ? o.tile : DefaultTileSize(source, textures.tileCount);
  // The thumbnail is drawn beside the textures, which keep every other core.
  Picture thumbnailPicture;
  std::thread thumbnailer(
      [&] { thumbnailPicture = RenderThumbnail(source, o.thumbnailYaw, o.thumbnailPitch); });
  std::vector<std::vector<uint8_t>> jpegs;
  bool encoded = false;
  {
    TextureRendering rendering(source, textures, tile);
    Status("tiles 0 of %d", textures.textureCount);
    encoded = EncodeRendering(&rendering, textures.textureCount, o.quality, o.subsampling, &jpegs,
                              [&](int32_t done) { Status("tiles %d of %d", done, textures.textureCount); });
  }
  thumbnailer.join();
  if (!encoded) return Status(""), Fail("panorama: the JPEG encoder failed");

  PanoramaLayout layout;
  layout.tileCount = textures.tileCount;
  layout.slotTable = textures.slotTable;
  layout.border = textures.border;
  layout.firstTiles = cube ? 1 : textures.textureCount;
  const bool partial = IsPartial(source.coverage);
  if (partial || hasRepackedArea) {
    layout.hasArea = true;
    layout.area = partial ? CoveredArea(source.coverage) : repackedArea;
  }
  // The cube says everything in the basic form unless it has a view area.
  layout.basic = cube && !layout.hasArea;

  std::vector<uint8_t> thumbnail;
  if (!EncodeJpeg(thumbnailPicture, 90, &thumbnail))
    return Status(""), Fail("panorama: the JPEG encoder failed");
  std::vector<uint8_t> item = PanoramaItemBytes(layout, jpegs);
  AppendPlaceTrailer(&item, thumbnail);
  scramble::ScrambleBody(item.data(), item.size());
  Status("");
  return WriteFileReplacing(o.out, item, 0666) ? 0 : 1;
}
