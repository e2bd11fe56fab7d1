// The frame driver: time, slide show, navigation, idle rules, drawing and
// presentation of one frame.
#include <cmath>
#include <cstring>

#include "app/view360.h"
#include "imaging/texture_policy.h"

namespace {

constexpr uint32_t kEmptySceneColour = 0x00E5E5E5;  // light grey (229, 229, 229)

}  // namespace

void View360::DrawEmptyScene() {
  rnd::SetClearColor(context, kEmptySceneColour);
  rnd::SetTexture(device, 1, nullptr);
  rnd::Clear(context, rnd::kClearTarget);
}

double View360::ClockSeconds() {
  return static_cast<double>(ReadClock()) / static_cast<double>(counterFrequency);
}

// The viewer ends when the display settings hide or minimise its preview
// window, but not before that window has first been seen visible.
void View360::WatchPreviewWindow() {
  if (!plat::IsWindowVisible(previewParent)) {
    if (previewSeenVisible) plat::PostQuitMessage(0);
  } else if (!previewSeenVisible) {
    previewSeenVisible = true;
  } else if (plat::IsIconic(previewParent)) {
    plat::PostQuitMessage(0);
  }
}

void View360::MeasureFrame(double now) {
  ++rateFrames;
  frameStep = now - lastFrameTime;
  lastFrameTime = now;
  if (now - rateWindowStart > 0.5) {
    frameRate = rateFrames / (now - rateWindowStart);
    rateFrames = 0;
    rateWindowStart = now;
  }
}

void View360::ApplyIdleRules(uint32_t tick) {
  if (lastMouseMoveTick == 0) lastMouseMoveTick = tick;
  StartIdleRotation(tick);
  if (plateMoveTick == 0) plateMoveTick = tick;
  if (progressTick == 0) progressTick = tick;
  if (zoomShownTick == 0) zoomShownTick = tick;
  if (!screenSaver && cursorShown && loadPercent == 100 &&
      tick - lastMouseMoveTick > cursorHideDelay) {
    cursorShown = false;
    plat::ShowCursor(false);
  }
}

bool View360::AdvanceSlideShow(double* now) {
  if (!(slideInterval > 0)) return true;
  if (lastSlideTime == 0) {
    lastSlideTime = *now;
    return true;
  }
  if (*now - lastSlideTime <= slideInterval) return true;
  lastSlideTime = *now;
  if (places.placeCount <= 1) return true;
  char previous[260];
  std::memcpy(previous, currentFile, sizeof previous);
  NextPlace();
  if (!currentFile[0] || std::strcmp(currentFile, previous) == 0) return true;
  // A tour link between the two places is followed as if the user had
  // chosen it: turn, zoom and flash.
  if (const TourLink* link = FindLinkBetween(tourLinks, tourLinkCount, previous, currentFile)) {
    TakeLinkView(*link);
  } else {
    ResetStartView();
  }
  char file[260];
  std::memcpy(file, currentFile, sizeof file);
  if (LoadPanorama(file, true, panoramaOffset) == -1) return false;
  // The time spent loading is no frame step.
  *now = ClockSeconds();
  lastFrameTime = *now;
  return true;
}

void View360::DrawSecondLayer() {
  if (showThumbnails) {
    ScanPlaces(true);
    if (tileCount >= 1) DrawVeil(0.5f, false);
    UpdateThumbnails();
  } else if (transitionTime > 0) {
    double duration = rotateMode == 10 ? linkZoomTime : fadeTime;
    DrawVeil(static_cast<float>(transitionTime / duration), true);
  } else if (showDebugInfo || showHelp || showExitPicture) {
    DrawVeil(0.5f, false);
  }
}

rnd::HRESULT View360::RenderFrame() {
  if (previewParent) WatchPreviewWindow();
  if (!d3dXReady) return rnd::kFail;

  double now = ClockSeconds();
  uint32_t tick = plat::GetTickCount();
  if (!AdvanceSlideShow(&now)) return rnd::kFail;

  MeasureFrame(now);
  UpdateView();
  ApplyIdleRules(tick);
  if ((showHelp || showExitPicture) && !LoadKeyboardPictures()) return rnd::kFail;

  if (rnd::BeginScene(device) >= 0) {
    SetupCamera();
    if (tileCount >= 1)
      DrawTiles();
    else
      DrawEmptyScene();
    DrawSecondLayer();
    // The texture-memory figures serve only the debug page, so a failing
    // query ends only frames that show it.
    TextureMemory memory;
    if (showDebugInfo) {
      const rnd::HRESULT queried = TextureMemoryFigures(&memory);
      if (queried < 0) return queried;
    }
    if (tileCount >= 1) DrawOverlay(tick);
    if (showHelp || showExitPicture) DrawKeyboardPicture(showExitPicture ? 1 : 0);
    rnd::EndScene(device);
    if (showDebugInfo) DrawDebugPage(tick, memory);
  }

  rnd::HRESULT result = rnd::UpdateFrame(context, verticalSync ? 0 : rnd::kUpdateNoVsync);
  if (result == rnd::kSurfaceLost || result == rnd::kSurfaceBusy) return RecoverD3DX();
  return result;
}
