// Photos converted by the same code as vorit-pack panorama --equirect: the
// 26-tile layout at the tile size vorit-pack would choose, the picture
// placed by its metadata. Only the order of the textures differs: the
// ones nearest the start view come first, so that the first picture shows
// what the viewer looks at.
#include "imaging/photo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

#include "imaging/equirect.h"
#include "imaging/photo_metadata.h"
#include "imaging/tile_geometry.h"

namespace {

// The last photo read, kept for the run: every rebuild of the rendering
// context converts it again, and a new decode would cost as much as the
// conversion. A conversion under way holds the picture too, so reading
// another photo meanwhile cannot free it under the workers.
struct PlacedPhoto {
  std::string path;
  std::shared_ptr<const Picture> picture;
  Coverage coverage;
  StartView start;
};
PlacedPhoto placed;

bool ReadPhoto(const char* path, std::string* error) {
  if (placed.picture && placed.path == path) return true;
  placed = PlacedPhoto();
  auto picture = std::make_shared<Picture>();
  PanoramaMetadata metadata;
  if (!LoadPicture(path, picture.get(), error) || !ReadPanoramaMetadata(path, &metadata, error) ||
      !PlacePanorama(metadata, picture->width, picture->height, &placed.coverage, &placed.start,
                     error))
    return false;
  placed.path = path;
  placed.picture = std::move(picture);
  return true;
}

// The direction of a texture's middle: the mean of its first tile's corners.
void TextureDirection(const TextureLayout& layout, int32_t texture, double direction[3]) {
  rnd::TexturedVertex corners[26][4];
  BuildLayoutCorners(layout.tileCount, 0, 1, corners);
  direction[0] = direction[1] = direction[2] = 0;
  for (int tile = 0; tile < layout.tileCount; ++tile) {
    if (TextureOfTile(layout, tile) != texture) continue;
    for (const rnd::TexturedVertex& c : corners[tile]) {
      direction[0] += c.x;
      direction[1] += c.y;
      direction[2] += c.z;
    }
    break;
  }
  const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
  for (int i = 0; i < 3; ++i) direction[i] /= length;
}

// The layout renumbered so that texture 0 lies nearest the start
// direction (yaw 0, the start pitch), texture 1 next, and so on.
TextureLayout FrontFirst(TextureLayout layout, double pitch) {
  const double radians = pitch * 3.14159265358979323846 / 180;
  const double ahead[3] = {0, std::sin(radians), -std::cos(radians)};
  std::vector<double> closeness(size_t(layout.textureCount));
  for (int32_t t = 0; t < layout.textureCount; ++t) {
    double d[3];
    TextureDirection(layout, t, d);
    closeness[t] = d[0] * ahead[0] + d[1] * ahead[1] + d[2] * ahead[2];
  }
  std::vector<int32_t> order(closeness.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return closeness[a] > closeness[b]; });
  std::vector<int32_t> rank(order.size());
  for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = int32_t(k);
  for (int32_t& slot : layout.slotTable) slot = rank[slot];
  return layout;
}

std::vector<CellSpan> Cells(const std::vector<AreaSpan>& spans) {
  std::vector<CellSpan> cells;
  for (const AreaSpan& s : spans) cells.push_back({s.first, s.last});
  return cells;
}

}  // namespace

struct PhotoConversion {
  std::shared_ptr<const Picture> picture;
  SphereSource source;
  TextureLayout layout;
  std::unique_ptr<TextureRendering> rendering;
};

bool CheckPhoto(const char* path, char* reason, size_t size) {
  std::string error;
  if (ReadPhoto(path, &error)) return true;
  std::snprintf(reason, size,
                "%s.\n\nVorit shows photos of the whole sphere (equirectangular\n"
                "JPEG or PNG pictures from 360\xC2\xB0 cameras) and \".360\" panoramas.",
                error.c_str());
  return false;
}

PhotoConversion* StartPhotoConversion(const char* path, PhotoLayout* layout) {
  std::string error;
  if (!ReadPhoto(path, &error)) return nullptr;
  auto conversion = std::make_unique<PhotoConversion>();
  conversion->picture = placed.picture;
  conversion->source.equirect = conversion->picture.get();
  conversion->source.coverage = placed.coverage;
  conversion->layout = FrontFirst(TwentySixTextures(),
                                  placed.start.hasPitch ? placed.start.pitch : 0);
  const TextureLayout& l = conversion->layout;
  *layout = PhotoLayout();
  layout->tileCount = l.tileCount;
  layout->textureCount = l.textureCount;
  layout->border = l.border;
  std::copy(l.slotTable.begin(), l.slotTable.end(), layout->slotTable);
  if (IsPartial(placed.coverage)) {
    // The viewer opens the photo at its start field of view, or closer.
    const ViewAreaRecord area =
        CoveredArea(placed.coverage, placed.start.hasFov ? placed.start.fov : kStartFieldOfView);
    layout->restricted = true;
    layout->columns = area.columns;
    layout->rows = area.rows;
    layout->rowSpans = Cells(area.rowSpans);
    layout->columnSpans = Cells(area.columnSpans);
  }
  layout->hasStartPitch = placed.start.hasPitch;
  layout->startPitch = placed.start.pitch;
  layout->hasStartFov = placed.start.hasFov;
  layout->startFov = placed.start.fov;
  const int32_t size = DefaultTileSize(conversion->source, l.tileCount);
  conversion->rendering = std::make_unique<TextureRendering>(conversion->source, l, size);
  return conversion.release();
}

Picture TakePhotoTexture(PhotoConversion* conversion, int32_t i) {
  return conversion->rendering->Take(i);
}

void EndPhotoConversion(PhotoConversion* conversion) { delete conversion; }
