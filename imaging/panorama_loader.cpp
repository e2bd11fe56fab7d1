// Panorama items: header, view-area record and tile images, turned into
// textures one after another while messages and frames keep running, and
// the switch from the old panorama to the new one when a tour link is
// followed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "app/view360.h"
#include "content/payload.h"
#include "imaging/image.h"
#include "imaging/jpeg.h"
#include "imaging/panorama_file.h"
#include "imaging/photo.h"
#include "imaging/texture_policy.h"
#include "imaging/tile_decoder.h"
#include "platform/system.h"

namespace {

constexpr int32_t kMaxTiles = 26;
constexpr int32_t kMaxTextures = 26;
constexpr int32_t kSurfaceSlots = 50;
constexpr uint8_t kMagic[4] = {0x33, 0x36, 0x30, 0xB0};  // "360°"
constexpr int32_t kBasicSlotTable[6] = {3, 1, 5, 4, 0, 2};
// A frame loop of the switch that has not reached its end after this many
// seconds is ended by hand: a tour link pointing beyond a pole, or one
// with a field of view of 0, would otherwise turn or zoom for ever.
constexpr double kSwitchStepLimit = 5;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct BlockDeleter {
  size_t bytes;
  void operator()(uint8_t* block) const { plat::FreeBlock(block, bytes); }
};
using Block = std::unique_ptr<uint8_t, BlockDeleter>;

// The panorama's description, committed to View360 only once the whole
// header and body have been read, so that a damaged item changes nothing
// but the view area.
struct ItemHeader {
  int32_t tileCount = 0;
  int32_t textureCount = 0;
  int32_t firstTiles = 0;
  int32_t border = 2;
  int32_t slotTable[kMaxTiles] = {};
  int32_t offsets[kMaxTextures + 1] = {};
};

bool ReadWord(FILE* file, int32_t* value) {
  uint8_t bytes[4];
  if (ReadScrambled(bytes, 1, 4, file) != 4) return false;
  *value = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  return true;
}

// Bytes left before end, or -1 when the position cannot be told.
long BytesLeft(FILE* file, long end) {
  const long position = std::ftell(file);
  return position < 0 || position > end ? -1 : end - position;
}

long FileLength(FILE* file) {
  const long position = std::ftell(file);
  if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(file);
  if (std::fseek(file, position, SEEK_SET) != 0) return -1;
  return length;
}

// The item's stream at its first byte, and the file offset just after it:
// a payload item ends where its directory says, a file of its own at the
// file's end.
FILE* OpenPanoramaItem(const char* name, int32_t offset, long* end) {
  FILE* file = nullptr;
  if (offset <= 0) {
    int32_t itemEnd = 0;
    file = OpenItem(name, &itemEnd);
    if (file) {
      *end = itemEnd;
      return file;
    }
    if (HasPayload()) return nullptr;
  }
  file = plat::OpenFile(name, "rb");
  if (!file) return nullptr;
  *end = FileLength(file);
  if (*end < 0 || (offset > 0 && std::fseek(file, offset, SEEK_SET) != 0)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

// Span values are cell indices: a span that allows cells must lie inside
// the grid. An empty span (last before first) allows nothing, whatever it
// holds.
bool Empty(const CellSpan& span) { return span.first > span.last; }

bool SpansInside(const CellSpan* spans, int32_t count, int32_t cells) {
  for (int32_t i = 0; i < count; ++i) {
    const CellSpan& s = spans[i];
    if (!Empty(s) && (s.first < 0 || s.last >= cells)) return false;
  }
  return true;
}

void DeriveBounds(ViewArea& area) {
  area.firstRow = 0;
  while (area.firstRow < area.rows && Empty(area.rowSpans[area.firstRow])) ++area.firstRow;
  area.lastRow = area.rows - 1;
  while (area.lastRow >= 0 && Empty(area.rowSpans[area.lastRow])) --area.lastRow;
  area.firstColumn = 0;
  while (area.firstColumn < area.columns && Empty(area.columnSpans[area.firstColumn]))
    ++area.firstColumn;
  area.lastColumn = area.columns - 1;
  while (area.lastColumn >= 0 && Empty(area.columnSpans[area.lastColumn])) --area.lastColumn;
}

// The largest rectangle that automatic rotation may roam, found column by
// column; the first column with the largest area wins. Columns without
// cells, and rectangles that do not reach right of their column, span no
// area and are passed over before their spans are used as indices.
void DeriveAutoRectangle(ViewArea& area) {
  int64_t best = 0;
  area.autoLeft = area.autoRight = area.autoTop = area.autoBottom = 0;
  for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
    int32_t top = area.columnSpans[c].first, bottom = area.columnSpans[c].last;
    if (top > bottom) continue;
    int32_t right = area.rowSpans[top].last;
    if (area.rowSpans[bottom].last < right) right = area.rowSpans[bottom].last;
    if (right <= c) continue;
    if (right >= area.columns) right = area.columns - 1;
    if (area.columnSpans[right].first > top) top = area.columnSpans[right].first;
    if (area.columnSpans[right].last < bottom) bottom = area.columnSpans[right].last;
    const int64_t size = int64_t(right - c) * (int64_t(bottom) - top);
    if (size > best) {
      best = size;
      area.autoLeft = c;
      area.autoRight = right;
      area.autoTop = top;
      area.autoBottom = bottom;
    }
  }
}

bool ReadSpans(FILE* file, CellSpan* spans, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!ReadWord(file, &spans[i].first) || !ReadWord(file, &spans[i].last)) return false;
  return true;
}

void ReleaseWaiting(rnd::Texture* waiting[kMaxTextures]) {
  for (int32_t k = 0; k < kMaxTextures; ++k) {
    if (waiting[k]) rnd::Release(waiting[k]);
    waiting[k] = nullptr;
  }
}

}  // namespace

namespace {

// The view-area record into area, which holds what it read or stays
// unrestricted.
int ReadViewAreaRecord(FILE* stream, long end, ViewArea& viewArea) {
  int32_t word = 0;
  if (!ReadWord(stream, &word)) return -1;
  viewArea.Release();
  if ((word & 0xFF) != 0) return 0;
  int32_t columns = 0, rows = 0;
  if (!ReadWord(stream, &columns) || !ReadWord(stream, &rows)) return -1;
  // A grid needs two cells a side to map to angles; the spans must be in
  // the item before any memory is set aside for them.
  if (columns < 2 || rows < 2) return -1;
  const long left = BytesLeft(stream, end);
  if (left < 0 || (int64_t(columns) + rows) * 8 > left) return -1;
  CellSpan* rowSpans = new (std::nothrow) CellSpan[rows];
  CellSpan* columnSpans = new (std::nothrow) CellSpan[columns];
  viewArea.rowSpans = rowSpans;
  viewArea.columnSpans = columnSpans;
  if (!rowSpans || !columnSpans || !ReadSpans(stream, rowSpans, rows) ||
      !ReadSpans(stream, columnSpans, columns) || !SpansInside(rowSpans, rows, columns) ||
      !SpansInside(columnSpans, columns, rows)) {
    viewArea.Release();
    return -1;
  }
  viewArea.unrestricted = false;
  viewArea.columns = columns;
  viewArea.rows = rows;
  DeriveBounds(viewArea);
  DeriveAutoRectangle(viewArea);
  return 0;
}

}  // namespace

int View360::ReadViewArea(FILE* stream, long end) { return ReadViewAreaRecord(stream, end, viewArea); }

namespace {

// What reading an item's header found.
enum class Header { kRead, kNoMagic, kDamaged };

// Reads everything before the body. The view area is released once the
// first word is in, and replaced when the item carries a record; the
// automatic rotation's field-of-view limits follow the record.
Header ReadItemHeader(ViewArea& area, double* autoMinFov, double* autoMaxFov, FILE* file,
                      long end, ItemHeader* header) {
  uint8_t magic[4];
  if (ReadScrambled(magic, 1, 4, file) != 4 || std::memcmp(magic, kMagic, 4) != 0)
    return Header::kNoMagic;
  const Header damaged = Header::kDamaged;
  int32_t form = 0;
  if (!ReadWord(file, &form)) return damaged;
  area.Release();
  if (form == 0) {
    header->tileCount = 6;
    header->textureCount = 6;
    header->firstTiles = 1;
    header->border = 2;
    std::memcpy(header->slotTable, kBasicSlotTable, sizeof kBasicSlotTable);
    header->offsets[0] = 0;
  } else {
    header->tileCount = form;
    if (form < 0 || form > kMaxTiles) return damaged;
    if (!ReadWord(file, &header->textureCount)) return damaged;
    if (header->textureCount == 0) {
      if (ReadViewAreaRecord(file, end, area) != 0) return damaged;
      *autoMinFov = area.unrestricted ? 45 : 22.5;
      *autoMaxFov = 90;
      if (!ReadWord(file, &header->textureCount) || header->textureCount == 0) return damaged;
    }
    if (header->textureCount < 1 || header->textureCount > kMaxTextures) return damaged;
    if (!ReadWord(file, &header->firstTiles)) return damaged;
    for (int32_t i = 0; i < header->tileCount; ++i)
      if (!ReadWord(file, &header->slotTable[i])) return damaged;
    if (!ReadWord(file, &header->border) || !ReadWord(file, &header->offsets[0])) return damaged;
  }
  for (int32_t i = 1; i <= header->textureCount; ++i)
    if (!ReadWord(file, &header->offsets[i])) return damaged;
  if (header->offsets[0] < 0) return damaged;
  for (int32_t i = 1; i <= header->textureCount; ++i)
    if (header->offsets[i] < header->offsets[i - 1]) return damaged;
  // The body must lie inside the item: a hostile offset must not become
  // an allocation of gigabytes for a file of a few bytes.
  const long left = BytesLeft(file, end);
  return left >= 0 && header->offsets[header->textureCount] <= left ? Header::kRead : damaged;
}

}  // namespace

bool CheckPanoramaFile(const char* path, int32_t offset, char* reason, size_t size) {
  File file(plat::OpenFile(path, "rb"));
  const long length = file ? FileLength(file.get()) : -1;
  if (length < 0 || (offset > 0 && std::fseek(file.get(), offset, SEEK_SET) != 0)) {
    std::snprintf(reason, size, "it cannot be read.");
    return false;
  }
  if (length == offset) {
    std::snprintf(reason, size, "it is empty.");
    return false;
  }
  ViewArea area;
  ItemHeader header;
  double autoMinFov = 0, autoMaxFov = 0;
  switch (ReadItemHeader(area, &autoMinFov, &autoMaxFov, file.get(), length, &header)) {
    case Header::kRead:
      return true;
    case Header::kNoMagic:
      std::snprintf(reason, size, "it is not a panorama.");
      return false;
    case Header::kDamaged:
      break;
  }
  std::snprintf(reason, size, "it is damaged or incomplete (%ld bytes).", length - offset);
  return false;
}

namespace {

// State of one load: its body, the textures waiting to be shown, and the
// generation that tells whether it still owns the panorama.
struct Load {
  ItemHeader header;
  Block body{nullptr, BlockDeleter{0}};
  rnd::Texture* waiting[kMaxTextures] = {};
  uint32_t generation = 0;
};

// A nested load, a rebuilt context or a fatal error has taken over.
bool Abandoned(const View360& view, const Load& load) {
  return view.loadGeneration != load.generation || !view.d3dXReady;
}

bool RenderOnce(View360& view, const Load& load) {
  view.loaderFrame = true;
  view.RenderFrame();
  view.loaderFrame = false;
  return !Abandoned(view, load);
}

// Releases a texture of the shown panorama. Tiles still drawn with it
// lose it: the old and the new panorama may map tiles to textures
// differently, so the publication that follows need not cover them.
void RetireSurface(View360& view, int32_t k) {
  rnd::Texture* surface = view.surfaces[k];
  if (!surface) return;
  for (rnd::Texture*& texture : view.tileTextures)
    if (texture == surface) texture = nullptr;
  rnd::Release(surface);
  view.surfaces[k] = nullptr;
}

void TakeWaiting(View360& view, Load& load, int32_t k) {
  RetireSurface(view, k);
  view.surfaces[k] = load.waiting[k];
  load.waiting[k] = nullptr;
}

// Puts waiting textures 0 ... last in place and shows them. Textures of a
// previous panorama with more textures go too: nothing else would free
// them once the counts have changed.
void InstallWaiting(View360& view, Load& load, int32_t last) {
  for (int32_t k = 0; k <= last; ++k) TakeWaiting(view, load, k);
  for (int32_t k = view.surfaceCount; k < kSurfaceSlots; ++k) RetireSurface(view, k);
  view.PublishTiles(last);
}

void PublishOne(View360& view, Load& load, int32_t i) {
  TakeWaiting(view, load, i);
  view.PublishTiles(i);
}

double ClockSeconds(View360& view) {
  return static_cast<double>(view.ReadClock()) / static_cast<double>(view.counterFrequency);
}

// Draws frames while the predicate holds; false when the load was
// abandoned. Past the time limit the loop ends and the caller finishes the
// step by hand.
template <typename Predicate>
bool FramesWhile(View360& view, const Load& load, Predicate holds) {
  const double start = ClockSeconds(view);
  while (holds()) {
    if (!RenderOnce(view, load)) return false;
    if (ClockSeconds(view) - start > kSwitchStepLimit) break;
  }
  return true;
}

bool SwitchFrames(View360& view, Load& load, int32_t last) {
  if (!RenderOnce(view, load)) return false;
  view.rotateMode = 9;
  if (!FramesWhile(view, load, [&] { return view.rotateMode == 9; })) return false;
  if (view.rotateMode == 9) view.rotateMode = 10;  // never aligned: zoom from here
  if (!FramesWhile(view, load, [&] { return view.rotateMode == 10; })) return false;
  if (view.rotateMode == 10) {
    view.transitionTime = view.fadeTime;
    view.rotateMode = 0;
  }
  if (!view.screenSaver) view.idleSinceTick = plat::GetTickCount();
  view.fov = view.startFov;
  view.zoomStep = view.defaultZoomStep;
  view.yaw = view.startYaw;
  view.pitch = view.startPitch;
  InstallWaiting(view, load, last);
  view.fov = view.arrivalFov;
  if (!FramesWhile(view, load, [&] { return view.transitionTime > 0; })) return false;
  view.transitionTime = 0;
  view.yawRate = view.pitchRate = 0;
  return true;
}

// The switch of a followed link: turn toward the link, zoom into it under
// the flash, swap the tiles, ease back while the flash fades. The slide
// show pauses meanwhile and counts its interval from the end.
bool RunSwitch(View360& view, Load& load, int32_t last) {
  if (view.slideInterval > 0) view.slideInterval = -view.slideInterval;
  const bool completed = SwitchFrames(view, load, last);
  if (view.slideInterval < 0) {
    view.lastSlideTime = ClockSeconds(view);
    view.slideInterval = -view.slideInterval;
  }
  return completed;
}

enum class Step { kNext, kStop, kAbandoned };

// Shows texture i by the rules of a plain load.
Step PublishPlain(View360& view, Load& load, int32_t i, int32_t loaded) {
  const int32_t first = view.firstTilesCount;
  if (loaded == first)
    InstallWaiting(view, load, i);
  else if (loaded > first)
    PublishOne(view, load, i);
  if (!RenderOnce(view, load)) return Step::kAbandoned;
  return loaded == first && view.firstTilesOnly ? Step::kStop : Step::kNext;
}

// Shows texture i while a link is followed: the switch comes with the
// first tiles when the next view starts straight ahead, else only once
// every texture has arrived, so the turn is not spoilt by missing tiles.
Step PublishFollowingLink(View360& view, Load& load, int32_t i, int32_t loaded) {
  const int32_t first = view.firstTilesCount;
  if (view.startYaw == 0 && view.startPitch == 0) {
    if (loaded == first) {
      if (!RunSwitch(view, load, i)) return Step::kAbandoned;
    } else if (loaded > first) {
      PublishOne(view, load, i);
    }
  } else if (loaded == view.surfaceCount) {
    if (!RunSwitch(view, load, i)) return Step::kAbandoned;
  }
  if (loaded < first) return Step::kNext;
  if (!RenderOnce(view, load)) return Step::kAbandoned;
  return loaded == first && view.firstTilesOnly ? Step::kStop : Step::kNext;
}

enum class Made { kTexture, kStop, kFailed };

// Texture i from its decoded tile image; kStop for an image that could not
// be decoded (the rest of the panorama stays missing), kFailed after a
// fatal rendering error.
Made MakeTexture(View360& view, Load& load, int32_t i, DecodedTile* tile) {
  rnd::Texture* texture = nullptr;
  if (tile->result == DecodedTile::kUnreadable) return Made::kStop;
  if (tile->result == DecodedTile::kEmpty) {
    const rnd::HRESULT result = view.MakeEmptyTileTexture(&texture);
    if (result < 0) {
      FatalRenderError(result, "View360::LoadSurfaces_360 - D3DXLoadTextureFromMemory");
      return Made::kFailed;
    }
    load.waiting[i] = texture;
    return Made::kTexture;
  }
  DecodedImage& image = tile->image;
  const int32_t edge = tile->edge;
  view.tileImageSize = edge;
  view.tileTextureSize = TileTextureEdge(edge);
  view.BuildTileCorners(float(view.tileBorder) / float(edge), float(edge) / float(image.width));
  if (view.rotateMode == 0) view.ChooseMipmapsAndZoom();
  const rnd::HRESULT result = view.MakeTileTexture(&image, &texture);
  if (result < 0) {
    if (texture) rnd::Release(texture);
    FatalRenderError(result, texture ? "View360::LoadSurfaces_360 - D3DXLoadTextureFromMemory"
                                     : "View360::LoadSurfaces_360 - D3DXCreateTexture");
    return Made::kFailed;
  }
  load.waiting[i] = texture;
  return Made::kTexture;
}

// A texture's size as a share of the decode buffer of its tile: 16-bit
// textures take two bytes a texel, 24-bit ones three, as the buffer does.
double TextureShare(int32_t textureFormat) {
  return textureFormat == static_cast<int32_t>(rnd::kFormatR8G8B8) ? 1.0 : 2.0 / 3.0;
}

// The preparation of the tiles of a load of surfaceCount textures, with
// the viewer's texture settings as the load will find them.
TilePreparation PreparationFor(const View360& view, int32_t surfaceCount, int32_t textureEdge,
                               bool mipmapsKept) {
  TilePreparation preparation;
  const bool sixteenBits = SurfacePixelFormat(view.textureFormat).rgbBitCount == 16;
  preparation.dither = view.surfaceDithering && sixteenBits;
  preparation.pack = sixteenBits && rnd::LoadsPacked565();
  preparation.mipmapsKept = mipmapsKept;
  preparation.surfaceCount = surfaceCount;
  preparation.textureEdge = textureEdge;
  preparation.deviceLimit = view.deviceCaps.maxTextureWidth;  // halving follows the width
  return preparation;
}

TilePreparation Preparation(const View360& view) {
  // A plain load chooses mip-maps by its tiles; a followed link may keep the old choice.
  return PreparationFor(view, view.surfaceCount, view.textureSize,
                        view.rotateMode != 0 && view.useMipmaps);
}

// Tiles prepared ahead serve the load when they were prepared alike. A
// device limit not known yet then (0) packed every tile at its own edge; a
// texture the device makes smaller unpacks and halves it (MakeTileTexture),
// so the picture is the same.
bool PreparedAlike(const TilePreparation& ahead, const TilePreparation& now) {
  return ahead.dither == now.dither && ahead.pack == now.pack &&
         ahead.mipmapsKept == now.mipmapsKept && ahead.surfaceCount == now.surfaceCount &&
         ahead.textureEdge == now.textureEdge &&
         (ahead.deviceLimit == now.deviceLimit || ahead.deviceLimit == 0);
}

// The running load's decoder, known to the viewer while the load runs, so
// that a nested load or a release of the textures stops its threads and
// frees its buffers at once rather than when the abandoned load notices.
class RunningDecoder {
 public:
  RunningDecoder(View360& view, TileDecoder* decoder) : view_(view), decoder_(decoder) {
    view_.tileDecoder = decoder;
  }
  ~RunningDecoder() {
    if (view_.tileDecoder == decoder_) view_.tileDecoder = nullptr;
  }
  RunningDecoder(const RunningDecoder&) = delete;
  RunningDecoder& operator=(const RunningDecoder&) = delete;

 private:
  View360& view_;
  TileDecoder* decoder_;
};

void StopTileDecoding(View360& view) {
  if (view.tileDecoder) view.tileDecoder->Stop();
  view.tileDecoder = nullptr;
}

void CommitHeader(View360& view, const ItemHeader& header) {
  view.tileCount = header.tileCount;
  view.surfaceCount = header.textureCount;
  // The first tiles are at least one texture and at most all of them, so
  // that they are shown (and a followed link switches) at some point.
  int32_t first = header.firstTiles;
  if (first < 1) first = 1;
  if (first > header.textureCount) first = header.textureCount;
  view.firstTilesCount = first;
  view.tileBorder = header.border;
  std::memset(view.slotTable, 0, sizeof view.slotTable);
  std::memcpy(view.slotTable, header.slotTable, sizeof(int32_t) * size_t(header.tileCount));
}

// Turns the load's tile images into textures and shows them; take(i)
// hands out tile image i, decoded (none once decoding has stopped), and
// giveBack returns it when its texture is made.
template <typename Take, typename GiveBack>
int LoadTextures(View360& view, Load& load, Take take, GiveBack giveBack) {
  const bool followingLink = view.rotateMode == 1;
  bool failed = false;
  for (int32_t i = 0; i < view.surfaceCount; ++i) {
    if (!view.PumpMessages() || Abandoned(view, load)) break;
    DecodedTile* tile = take(i);
    if (!tile) break;
    const Made made = MakeTexture(view, load, i, tile);
    giveBack(tile);
    if (made != Made::kTexture) {
      failed = made == Made::kFailed;
      break;
    }
    const int32_t loaded = i + 1;
    view.loadPercent = loaded * 100 / view.surfaceCount;
    const Step step = followingLink ? PublishFollowingLink(view, load, i, loaded)
                                    : PublishPlain(view, load, i, loaded);
    if (step != Step::kNext) break;
  }
  // Textures that were never shown belong to nobody else.
  ReleaseWaiting(load.waiting);
  return failed ? -1 : 0;
}

// A load begins: it owns the panorama from now on, with tile sizes of its
// own; a load still running is abandoned from here on.
void BeginLoad(View360& view, Load& load) {
  StopTileDecoding(view);
  view.tileImageSize = view.tileTextureSize = 0;
  view.tileBorder = 2;
  load.generation = ++view.loadGeneration;
}

// Its header read in full, the load's panorama becomes the one shown.
void TakeOver(View360& view, const Load& load, const char name[260], int32_t offset) {
  CommitHeader(view, load.header);
  if (view.textureSize == 0) view.textureSize = -1;
  std::memcpy(view.currentFile, name, sizeof view.currentFile);
  view.panoramaOffset = offset;
  view.ApplyDitherState();
}

// The item's header, from its file, which is left open at the body; none
// for an item that cannot be opened or is damaged.
File ReadHeader(View360& view, const char* name, int32_t offset, ItemHeader* header) {
  long end = 0;
  File file(OpenPanoramaItem(name, offset, &end));
  if (file && ReadItemHeader(view.viewArea, &view.autoMinFov, &view.autoMaxFov, file.get(), end,
                             header) != Header::kRead)
    file.reset();
  return file;
}

// The body that follows the header in the file; false when it cannot be read.
bool ReadBody(FILE* file, const ItemHeader& header, Block* body) {
  const int32_t bodySize = header.offsets[header.textureCount];
  const size_t blockBytes = size_t(bodySize) + 1;
  *body = Block(static_cast<uint8_t*>(plat::AllocateBlock(blockBytes)), BlockDeleter{blockBytes});
  return *body && ReadScrambled(body->get(), 1, size_t(bodySize), file) == size_t(bodySize);
}

// The item's header and body; false for an item that cannot be opened or
// is damaged.
bool ReadItem(View360& view, const char* name, int32_t offset, ItemHeader* header, Block* body) {
  const File file = ReadHeader(view, name, offset, header);
  return file && ReadBody(file.get(), *header, body);
}

std::unique_ptr<TileDecoder> StartDecoder(const Block& body, const ItemHeader& header,
                                          const TilePreparation& preparation,
                                          int32_t textureFormat) {
  const TileImages images = {body.get(), header.offsets, header.textureCount};
  return std::make_unique<TileDecoder>(images, preparation,
                                       TileDecoder::WorkersFor(header.textureCount),
                                       TextureShare(textureFormat));
}

bool LoadedBySurfaces(const char* name, int32_t offset) {
  const size_t length = std::strlen(name);
  return offset >= 1 || (length >= 4 && (name[length - 4] == '.' && name[length - 3] == '3' &&
                                         name[length - 2] == '6' && name[length - 1] == '0'));
}

}  // namespace

// The item's header as read ahead (its view area already in place), and
// on a thread of its own its body, then the decoder at work on its tiles.
struct PanoramaAhead {
  char name[260];
  int32_t offset;
  ItemHeader header;
  Block body{nullptr, BlockDeleter{0}};
  TilePreparation preparation;
  std::unique_ptr<TileDecoder> decoder;
  std::thread reading;
  // Until then, only the reading thread touches the body and the decoder.
  void WaitForReading() {
    if (reading.joinable()) reading.join();
  }
  ~PanoramaAhead() { WaitForReading(); }
};

void View360::ReadPanoramaAhead(const char* name, int32_t offset) {
  DropPanoramaAhead();
  if (!LoadedBySurfaces(name, offset)) return;
  auto ahead = std::make_unique<PanoramaAhead>();
  std::snprintf(ahead->name, sizeof ahead->name, "%s", name);
  ahead->offset = offset;
  // Read as the load will read it; the load then finds the view area and
  // the automatic field-of-view limits that reading sets already in place.
  File file = ReadHeader(*this, name, offset, &ahead->header);
  if (!file) return;
  // The load commits the header and starts with the texture edge -1 (its
  // own) when none is forced; a fresh load keeps no mip-maps.
  ahead->preparation = PreparationFor(*this, ahead->header.textureCount,
                                      textureSize == 0 ? -1 : textureSize, false);
  // Megabytes to read and descramble: beside the window's start, not before it.
  PanoramaAhead* read = ahead.get();
  const int32_t format = textureFormat;
  ahead->reading = std::thread([read, format, file = std::move(file)] {
    if (ReadBody(file.get(), read->header, &read->body))
      read->decoder = StartDecoder(read->body, read->header, read->preparation, format);
  });
  panoramaAhead = ahead.release();
}

void View360::DropPanoramaAhead() {
  delete panoramaAhead;  // waits for its reading; its decoder stops before its body goes
  panoramaAhead = nullptr;
}

namespace {

// The panorama read ahead when it is the item name and offset name; any
// other is dropped.
std::unique_ptr<PanoramaAhead> TakeAhead(View360& view, const char* name, int32_t offset) {
  std::unique_ptr<PanoramaAhead> ahead(view.panoramaAhead);
  view.panoramaAhead = nullptr;
  if (ahead) ahead->WaitForReading();
  // A body that could not be read is read again by the load, which fails.
  if (ahead && (ahead->offset != offset || std::strcmp(ahead->name, name) != 0 || !ahead->decoder))
    ahead.reset();
  return ahead;
}

}  // namespace

int View360::LoadSurfaces_360(const char* name, int32_t offset) {
  char itemName[260];
  std::snprintf(itemName, sizeof itemName, "%s", name);  // name may be currentFile itself
  Load load;
  BeginLoad(*this, load);

  std::unique_ptr<PanoramaAhead> ahead = TakeAhead(*this, itemName, offset);
  if (ahead) {
    load.header = ahead->header;
    load.body = std::move(ahead->body);
  } else if (!ReadItem(*this, itemName, offset, &load.header, &load.body)) {
    return 1;
  }

  TakeOver(*this, load, itemName, offset);
  const TilePreparation preparation = Preparation(*this);
  // A decoder taken over reads the tile offsets of the header read ahead:
  // that header outlives it (it was declared first).
  std::unique_ptr<TileDecoder> decoding;
  if (ahead && PreparedAlike(ahead->preparation, preparation))
    decoding = std::move(ahead->decoder);
  else
    ahead.reset();
  if (!decoding) decoding = StartDecoder(load.body, load.header, preparation, textureFormat);
  TileDecoder& decoder = *decoding;
  RunningDecoder running(*this, &decoder);
  return LoadTextures(
      *this, load,
      [&](int32_t i) {
        DecodedTile* tile = decoder.Take(i);
        // Tiles up to i are decoded: their bytes have served. Those of later
        // tiles share no page that goes.
        if (i == surfaceCount - 1)
          load.body.reset();
        else if (tile)
          plat::ReleasePages(load.body.get(), size_t(load.header.offsets[i + 1]));
        return tile;
      },
      [&](DecodedTile* tile) { decoder.GiveBack(tile); });
}

int View360::ReleaseSurfaces() {
  ++loadGeneration;
  StopTileDecoding(*this);
  // Every slot, not only the current count: a load that followed a link
  // may have changed the count while the old textures were still shown.
  for (rnd::Texture*& surface : surfaces) {
    if (surface) rnd::Release(surface);
    surface = nullptr;
  }
  for (rnd::Texture*& texture : tileTextures) texture = nullptr;
  return 0;
}

namespace {

struct ConversionEnder {
  void operator()(PhotoConversion* conversion) const { EndPhotoConversion(conversion); }
};

// The photo's view area in place of the item's record.
bool InstallViewArea(View360& view, const PhotoLayout& layout) {
  view.viewArea.Release();
  if (!layout.restricted) return true;
  const int32_t columns = layout.columns, rows = layout.rows;
  if (columns < 2 || rows < 2 || layout.rowSpans.size() != size_t(rows) ||
      layout.columnSpans.size() != size_t(columns) ||
      !SpansInside(layout.rowSpans.data(), rows, columns) ||
      !SpansInside(layout.columnSpans.data(), columns, rows))
    return false;
  ViewArea& area = view.viewArea;
  area.rowSpans = new (std::nothrow) CellSpan[rows];
  area.columnSpans = new (std::nothrow) CellSpan[columns];
  if (!area.rowSpans || !area.columnSpans) {
    area.Release();
    return false;
  }
  std::copy(layout.rowSpans.begin(), layout.rowSpans.end(), area.rowSpans);
  std::copy(layout.columnSpans.begin(), layout.columnSpans.end(), area.columnSpans);
  area.unrestricted = false;
  area.columns = columns;
  area.rows = rows;
  DeriveBounds(area);
  DeriveAutoRectangle(area);
  view.autoMinFov = 22.5;
  view.autoMaxFov = 90;
  return true;
}

// The zoom step whose field of view is the widest that does not exceed
// fov (the narrowest when every step is wider): the photo's view area keeps
// the picture's edges off the screen from that field of view on.
int32_t FittingZoomStep(const View360& view, double fov) {
  int32_t step = 0;
  while (step + 1 < view.maxZoomSteps && View360::ZoomStepFov(step) > fov + 1e-9) ++step;
  return step;
}

void ApplyStartView(View360& view, const PhotoLayout& layout) {
  if (layout.hasStartPitch) view.pitch = view.autoPitchTarget = layout.startPitch;
  if (layout.hasStartFov) {
    view.zoomStep = FittingZoomStep(view, layout.startFov);
    view.fov = view.autoFovTarget = View360::ZoomStepFov(view.zoomStep);
  }
}

// A converted texture as the decoder would have left it.
DecodedTile* CopyTexture(const Picture& picture, DecodedTile* tile) {
  tile->result = DecodedTile::kUnreadable;
  const int32_t edge = picture.width;
  if (edge < 1 || picture.height != edge || !PrepareBuffer(tile, TileTextureEdge(edge))) return tile;
  DecodedImage& image = tile->image;
  for (int32_t row = 0; row < edge; ++row)
    std::memcpy(image.pixels + size_t(row) * image.Stride(),
                picture.pixels.data() + size_t(row) * edge * 3, size_t(edge) * 3);
  image.imageWidth = image.imageHeight = edge;
  image.dithered = image.packed565 = false;
  tile->edge = edge;
  tile->result = DecodedTile::kImage;
  return tile;
}

}  // namespace

int View360::LoadPhotoSurfaces(const char* name, bool freshView) {
  char photoName[260];
  std::snprintf(photoName, sizeof photoName, "%s", name);  // name may be currentFile itself
  Load load;
  BeginLoad(*this, load);
  DropPanoramaAhead();
  PhotoLayout layout;
  std::unique_ptr<PhotoConversion, ConversionEnder> conversion(
      StartPhotoConversion(photoName, &layout));
  if (!conversion || !InstallViewArea(*this, layout)) return 1;
  load.header.tileCount = layout.tileCount;
  load.header.textureCount = layout.textureCount;
  load.header.firstTiles = layout.firstTiles;
  load.header.border = layout.border;
  std::memcpy(load.header.slotTable, layout.slotTable, sizeof load.header.slotTable);
  TakeOver(*this, load, photoName, 0);
  if (freshView) ApplyStartView(*this, layout);

  DecodedTile tile;
  return LoadTextures(
      *this, load, [&](int32_t i) { return CopyTexture(TakePhotoTexture(conversion.get(), i), &tile); },
      [](DecodedTile*) {});
}
