// The thumbnail browser: the places' thumbnails, one loaded per frame, in a
// grid over the dimmed panorama, each with a drop shadow and the selected
// one framed.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/view360.h"
#include "content/place_thumbnail.h"
#include "content/places.h"
#include "content/tour.h"
#include "platform/system.h"

namespace {

// Texture address modes, as Direct3D numbers them.
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3;

// A quad of the plane z = -1 in strip order: top-left, bottom-left,
// top-right, bottom-right.
void DrawQuad(rnd::Device* device, float left, float top, float right, float bottom, float u,
              float v) {
  const Corner quad[4] = {
      {left, top, -1, 0, 0},
      {left, bottom, -1, 0, v},
      {right, top, -1, u, 0},
      {right, bottom, -1, u, v},
  };
  rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfTexturedVertex, quad, 4);
}

// The thumbnail's place in the file: it ends where the trailer begins and
// lies inside the panorama item.
bool FindThumbnail(FILE* file, PlaceTrailer* trailer) {
  return ReadPlaceTrailer(file, trailer) && trailer->thumbnailLength > 0 &&
         trailer->thumbnailLength <= trailer->panoramaLength &&
         trailer->thumbnailLength <= kMaxThumbnailBytes &&
         std::fseek(file, trailer->fileLength - 12 - long(trailer->thumbnailLength), SEEK_SET) == 0;
}

}  // namespace

// Checked against the thumbnail's header, before it is decoded: a place
// claiming a picture of 12000 x 9000 must not cost a frame of seconds and
// hundreds of megabytes only to be left out. One cell, drawn at the
// interface scale, must fit.
PictureBound View360::ThumbnailBound() const {
  const int64_t gap = places.thumbGap, scale = places.scale;
  return {int64_t(viewport.width) / scale - 2 * gap, int64_t(viewport.height) / scale - 2 * gap};
}

void View360::UpdateThumbnails() {
  LoadNextThumbnail();
  if (!d3dXReady) return;  // a texture could not be made: everything is released
  SelectShownPlace();
  DrawThumbnails();
}

// Loaded thumbnails are kept together in records 0 ... thumbCount - 1: the
// next file's path moves down over the records of files that failed.
void View360::LoadNextThumbnail() {
  if (places.thumbNextToLoad >= places.placeCount || !places.placeRecords) return;
  if (!screenSaver) {
    plat::SetCursorShape(plat::kPointerWait);
    if (!cursorShown) plat::ShowCursor(true);
  }
  const int32_t s = places.thumbNextToLoad, d = places.thumbCount;
  PlaceRecord* record = &places.placeRecords[d];
  if (d != s) std::memcpy(record->path, places.placeRecords[s].path, sizeof record->path);
  record->thumbnail = nullptr;
  if (FILE* file = plat::OpenFile(record->path, "rb")) {
    PlaceTrailer trailer;
    const bool loaded =
        FindThumbnail(file, &trailer) &&
        LoadBitmap(file, trailer.fileLength - 12, true, &record->thumbnail, &record->textureWidth,
                   &record->textureHeight, &record->imageWidth, &record->imageHeight,
                   ThumbnailBound()) == 0;
    std::fclose(file);
    if (!d3dXReady) return;  // the records went with the rendering objects
    if (loaded) {
      if (record->imageWidth > places.thumbMaxWidth) places.thumbMaxWidth = record->imageWidth;
      if (record->imageHeight > places.thumbMaxHeight) places.thumbMaxHeight = record->imageHeight;
      record->panoramaOffset = TrailerPanoramaOffset(trailer);
      places.LayOutGrid(viewport.width, viewport.height);
      if (d == 0) {
        // An empty row stands above the first one.
        places.thumbFirstIndex = -places.thumbColumns;
        places.thumbScrollPos = static_cast<float>(-places.thumbColumns);
      }
      places.thumbCount = d + 1;
    }
  }
  places.thumbNextToLoad = s + 1;
  if (!screenSaver) {
    plat::SetCursorShape(plat::kPointerArrow);
    if (!cursorShown) plat::ShowCursor(false);
  }
}

// The place shown is selected once its thumbnail is there (the last of
// several with its area name); with nothing shown, the first one.
void View360::SelectShownPlace() {
  if (places.thumbSelected != -1) return;
  if (!currentFile[0]) {
    places.thumbSelected = 0;
    return;
  }
  const AreaRange shown = AreaName(currentFile);
  for (int32_t i = 0; i < places.thumbCount; ++i) {
    if (!SameArea(AreaName(places.placeRecords[i].path), shown)) continue;
    places.thumbSelected = i;
    places.ScrollToSelection();
  }
}

// Each thumbnail is drawn at places.scale pixels per texel (one at scale 1)
// on whole pixels: first the
// whole picture multiplies what lies beneath (its white area leaves it, its
// shadow strips darken it), then the selected one gets a black frame, then
// the picture without its shadow strips is drawn opaque over it.
void View360::DrawThumbnails() {
  const PlaceCatalogue& p = places;
  if (p.thumbCount < 1 || p.thumbColumns < 1 || p.thumbRows < 1 || viewport.width == 0 ||
      viewport.height == 0 || aspect <= 0)
    return;
  const uint32_t width = viewport.width, height = viewport.height;
  const float a = static_cast<float>(aspect);
  const float fx = 2.0f / static_cast<float>(width) / a, fy = 2.0f / static_cast<float>(height);
  const float scale = static_cast<float>(p.scale);
  const float ox = static_cast<float>(p.shadowWidth) * scale * fx;
  const float oy = static_cast<float>(p.shadowHeight) * scale * fy;
  SetOverlayTransforms();
  // Magnified, a picture's edge texels would blend with those of its
  // opposite edge.
  if (p.scale > 1) rnd::SetTextureStageState(device, 0, rnd::kTssAddress, kAddressClamp);
  DrawThumbnailGrid(fx, fy, ox, oy);
  if (p.scale > 1) rnd::SetTextureStageState(device, 0, rnd::kTssAddress, kAddressWrap);
}

void View360::DrawThumbnailGrid(float fx, float fy, float ox, float oy) {
  const PlaceCatalogue& p = places;
  const uint32_t width = viewport.width;
  const float a = static_cast<float>(aspect);
  const float scale = static_cast<float>(p.scale);
  for (int32_t i = 0; i < p.thumbCount; ++i) {
    const PlaceRecord& record = p.placeRecords[i];
    const float x = static_cast<float>(p.CellLeft(i, width)) * fx - 1.0f / a + fx / 2;
    // The strip may stand between two rows while it scrolls: the top edge
    // goes to the whole pixel above.
    const float topPixel = static_cast<float>(std::floor(p.CellTop(i)));
    const float t = topPixel * fy - 1.0f + fy / 2;
    const float w = static_cast<float>(record.imageWidth) * scale * fx;
    const float h = static_cast<float>(record.imageHeight) * scale * fy;
    if (t + h < -1 || x < -1.0f / a) continue;
    if (t > 1) break;
    const float top = -t, bottom = top - h, right = x + w;
    const float u = static_cast<float>(record.imageWidth) / static_cast<float>(record.textureWidth);
    const float v = static_cast<float>(record.imageHeight) / static_cast<float>(record.textureHeight);

    rnd::SetRenderState(device, rnd::kRsTexturePerspective, 0);
    rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 1);
    rnd::SetTexture(device, 0, record.thumbnail);
    rnd::SetRenderState(device, rnd::kRsSrcBlend, rnd::kBlendZero);
    rnd::SetRenderState(device, rnd::kRsDestBlend, rnd::kBlendSrcColor);
    DrawQuad(device, x, top, right, bottom, u, v);
    rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 0);

    if (i == p.thumbSelected) {
      rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 1);
      rnd::SetRenderState(device, rnd::kRsDestBlend, rnd::kBlendInvSrcColor);
      rnd::SetTexture(device, 0, nullptr);
      DrawQuad(device, x - ox / 2, top + oy / 2, right - ox / 2, bottom + oy / 2, 0, 0);
    }

    rnd::SetTexture(device, 0, record.thumbnail);
    rnd::SetRenderState(device, rnd::kRsSrcBlend, rnd::kBlendOne);
    rnd::SetRenderState(device, rnd::kRsDestBlend, rnd::kBlendZero);
    DrawQuad(device, x, top, right - ox, bottom + oy, u * (1 - ox / w), v * (1 - oy / h));

    rnd::SetRenderState(device, rnd::kRsColorKeyEnable, 0);
    rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 0);
    rnd::SetRenderState(device, rnd::kRsTexturePerspective, 1);
  }
}
