// The frame driver: time, navigation, drawing and presentation of one frame.
#include "app/view360.h"

namespace {

constexpr uint32_t kEmptySceneColour = 0x00E5E5E5;  // light grey (229, 229, 229)

}  // namespace

void View360::DrawEmptyScene() {
  rnd::SetClearColor(context, kEmptySceneColour);
  rnd::SetTexture(device, 1, nullptr);
  rnd::Clear(context, rnd::kClearTarget);
}

rnd::HRESULT View360::RenderFrame() {
  if (previewParent) {
    if (!plat::IsWindowVisible(previewParent)) {
      if (previewSeenVisible) plat::PostQuitMessage(0);
    } else if (!previewSeenVisible) {
      previewSeenVisible = true;
    } else if (plat::IsIconic(previewParent)) {
      plat::PostQuitMessage(0);
    }
  }
  if (!d3dXReady) return rnd::kFail;

  double now = static_cast<double>(ReadClock()) / static_cast<double>(counterFrequency);

  ++rateFrames;
  frameStep = now - lastFrameTime;
  lastFrameTime = now;
  if (now - rateWindowStart > 0.5) {
    frameRate = rateFrames / (now - rateWindowStart);
    rateFrames = 0;
    rateWindowStart = now;
  }

  if (rnd::BeginScene(device) >= 0) {
    DrawEmptyScene();
    rnd::EndScene(device);
  }

  rnd::HRESULT result = rnd::UpdateFrame(context, verticalSync ? 0 : rnd::kUpdateNoVsync);
  if (result == rnd::kSurfaceLost || result == rnd::kSurfaceBusy) return RecoverD3DX();
  return result;
}
