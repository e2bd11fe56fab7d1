// Which panorama comes next, and opening it: a tour link near the cursor,
// the next place, or in loose mode the next ".360" file beside the shown one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "content/places.h"
#include "content/tour.h"
#include "imaging/photo.h"
#include "platform/system.h"

namespace {

constexpr int kNameSize = 260;

bool FileExists(const char* path) {
  FILE* file = plat::OpenFile(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// currentFile up to and including its last ':', '/' or '\\'.
std::string FolderOf(const char* path) {
  for (size_t i = std::strlen(path); i-- > 0;)
    if (path[i] == ':' || path[i] == '/' || path[i] == '\\') return std::string(path, i + 1);
  return std::string();
}

}  // namespace

// Candidates in the order prefix outer, ending inner; in loose mode the
// area's own name without a prefix comes last ("Harbour.360" beside the
// tour that names "Harbour"). Loose files are looked for in the folder of
// the file shown, so that a tour opened from another working directory
// still finds its panoramas.
bool FindDestination(const char* besideFile, const char* toName, Destination* destination) {
  const std::string prefixes[4] = {std::string("360x180") + plat::kDegreeSign + " ", "360_",
                                   std::string("360") + plat::kDegreeSign + " ", ""};
  const bool payload = HasPayload();
  const std::string folder = payload ? ModuleDirectory() : FolderOf(besideFile);
  const char* const endings[3] = {"exe", "scr", "360"};
  const int endingCount = payload ? 2 : 3;
  for (int p = 0; p < (payload ? 3 : 4); ++p) {
    for (int e = 0; e < endingCount; ++e) {
      const int length = std::snprintf(destination->file, kNameSize, "%s%s%s.%s", folder.c_str(),
                                       prefixes[p].c_str(), toName, endings[e]);
      if (length < 0 || length >= kNameSize) continue;  // not representable, so not there
      if (e == 2) {
        if (!FileExists(destination->file)) continue;
        destination->offset = 0;
        return true;
      }
      destination->offset = PlaceOffset(destination->file);
      if (destination->offset != -1) return true;
    }
  }
  return false;
}

namespace {

// The ".360" files of folder in the order of the search; with photos also
// its JPEG and PNG pictures (those that are no panorama do not load and
// are passed over).
std::vector<std::string> ListPanoramaFiles(const std::string& folder, bool photos) {
  std::vector<std::string> files = ListFiles(folder, "*", ".360");
  if (!photos) return files;
  for (const char* ending : {".jpg", ".jpeg", ".png"})
    for (std::string& photo : ListFiles(folder, "*", ending)) files.push_back(std::move(photo));
  return files;
}

}  // namespace

int32_t View360::LoadPanorama(const char* path, bool resetView, int32_t offset) {
  char name[kNameSize];
  std::snprintf(name, sizeof name, "%s", path);  // path may live in a buffer the load replaces
  if (!screenSaver) {
    plat::SetCursorShape(plat::kPointerWait);
    if (!cursorShown) {
      cursorShown = true;
      plat::ShowCursor(true);
    }
  }
  loadPercent = 0;
  const bool freshView = rotateMode != 1 && resetView;
  if (freshView) {
    ReleaseSurfaces();
    yaw = autoYawTarget = startYaw;
    pitch = autoPitchTarget = startPitch;
    fov = autoFovTarget = startFov;
    idleSinceTick = 0;
    rotateMode = 0;
    zoomStep = defaultZoomStep;
    UpdateView();
  }

  int32_t result = -1;
  if (offset >= 1) {
    result = LoadSurfaces_360(name, offset);
  } else if (std::strlen(name) >= 5) {
    const int32_t known = tourLinkCount;
    if (EndsWithIgnoringCase(name, ".pan") && ReadTour(name) == 0 && tourLinkCount > known) {
      result = LoadTourStart(name, tourLinks[known].fromName);
    } else if (EndsWithIgnoringCase(name, ".360")) {
      result = LoadSurfaces_360(name, 0);
    } else if (!HasPayload() && IsPhotoFile(name)) {
      result = LoadPhotoSurfaces(name, freshView);
    }
  }

  loadPercent = 100;
  autoReverse = (NextRandom() >> 16) & 1;
  if (screenSaver) {
    rotateMode = 6;
    newAutoTargets = true;
  } else {
    rotateMode = chosenRotateMode;
    plat::SetCursorShape(plat::kPointerArrow);
    if (resetView) CentreCursor();
  }
  return result;
}

// The first area of the tour at path: a payload item of that name in a
// viewer with a payload, else the area's panorama beside the tour.
int32_t View360::LoadTourStart(const char* path, const char* area) {
  char first[kNameSize];
  std::memcpy(first, area, sizeof first);
  Destination destination;
  if (!HasPayload() && FindDestination(path, first, &destination))
    return LoadSurfaces_360(destination.file, destination.offset);
  return LoadSurfaces_360(first, 0);
}

int32_t View360::NearestLink(double cx, double cy, char file[260], int32_t* offset) {
  int32_t best = -1;
  double bestDistance = 0;
  for (int32_t i = FindAreaLink(tourLinks, tourLinkCount, currentFile, 0); i >= 0;
       i = FindAreaLink(tourLinks, tourLinkCount, currentFile, i + 1)) {
    const TourLink& link = tourLinks[i];
    double dy = std::fabs(cx - link.linkYaw);
    if (dy > 180) dy = 360 - dy;
    const double dp = std::fabs(cy - link.linkPitch);
    const double d = std::sqrt(dy * dy + dp * dp);
    // Strictly nearer: of two links at one distance the earlier wins. A
    // link without a destination is passed over, however near.
    Destination destination;
    if ((best < 0 || d < bestDistance) && FindDestination(currentFile, link.toName, &destination)) {
      best = i;
      bestDistance = d;
      std::memcpy(file, destination.file, kNameSize);
      *offset = destination.offset;
    }
  }
  return best;
}

void View360::TakeLinkView(const TourLink& link) {
  linkYaw = link.linkYaw;
  linkPitch = link.linkPitch;
  linkFov = link.linkFov;
  startYaw = link.startYaw;
  startPitch = link.startPitch;
  startFov = link.startFov;
  arrivalFov = link.arrivalFov != 0 ? link.arrivalFov : startFov * std::pow(0.05, fadeTime);
  rotateMode = 1;
}

// The place after the selected one, round to the first. A catalogue that
// the browser built lists files it has not checked, and the records between
// its loaded thumbnails and the next one to load hold paths already moved
// down: such records, and files without a valid trailer, are passed over.
void View360::OpenNextPlace() {
  ScanPlaces(false);
  for (int32_t tried = 0; tried < places.placeCount && places.placeRecords; ++tried) {
    if (++places.thumbSelected >= places.placeCount) places.thumbSelected = 0;
    const int32_t i = places.thumbSelected;
    if (i >= places.thumbCount && i < places.thumbNextToLoad) continue;
    const PlaceRecord& place = places.placeRecords[i];
    const int32_t offset = PlaceOffset(place.path);
    if (offset == -1) continue;
    places.ScrollToSelection();
    char path[kNameSize];
    std::memcpy(path, place.path, sizeof path);
    LoadPanorama(path, true, offset);
    return;
  }
}

void View360::NextArea(bool nearest) {
  if (nearest && tourLinkCount > 0) {
    if (rotateMode != 5 && rotateMode != 6 && rotateMode != 7) return;
    // The view direction under the cursor.
    int32_t x = 0, y = 0, originX = 0, originY = 0;
    plat::Rect client = {};
    plat::GetCursorPos(&x, &y);
    plat::ClientToScreen(window, &originX, &originY);
    plat::GetClientRect(window, &client);
    const double w = client.right > 0 ? client.right : 1, h = client.bottom > 0 ? client.bottom : 1;
    const double cx = yaw + ((x - originX) / w - 0.5) * fov;
    const double cy = pitch + (0.5 - (y - originY) / h) * aspect * fov;

    Destination destination;
    const int32_t index = NearestLink(cx, cy, destination.file, &destination.offset);
    if (index < 0) return;
    TakeLinkView(tourLinks[index]);
    LoadPanorama(destination.file, true, destination.offset);
    return;
  }

  ResetStartView();
  if (HasPayload()) {
    OpenNextPlace();
    return;
  }
  // Loose mode: the next ".360" file of the shown one's folder that loads,
  // or, when a photo is shown, the next ".360" file or photo. A shown file
  // that is not listed (named differently on the command line) stands
  // before the first, so every listed file is tried.
  const std::vector<std::string> files =
      ListPanoramaFiles(FolderOf(currentFile), IsPhotoFile(currentFile));
  const size_t n = files.size();
  size_t current = n;
  for (size_t i = 0; i < n && current == n; ++i)
    if (files[i] == currentFile) current = i;
  std::vector<const std::string*> order;
  for (size_t j = 1; j <= n; ++j) {
    if (current == n)
      order.push_back(&files[j - 1]);
    else if (j < n)
      order.push_back(&files[(current + j) % n]);
  }
  if (order.empty()) return;
  for (const std::string* file : order)
    if (LoadPanorama(file->c_str(), true, 0) == 0) return;
  // Each attempt released the shown textures before it failed: open the
  // shown panorama again, so that it stays.
  char shown[kNameSize];
  std::memcpy(shown, currentFile, sizeof shown);
  LoadPanorama(shown, true, panoramaOffset);
}
