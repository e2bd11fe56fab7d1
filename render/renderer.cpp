// Renderer initialisation: the fixed device states, the interface images,
// the viewport and matrices, the tour and the first panorama of a context.
#include <cstring>

#include "app/view360.h"

namespace {

void SetIdentity(float matrix[16]) {
  std::memset(matrix, 0, 16 * sizeof(float));
  matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1;
}

}  // namespace

rnd::HRESULT View360::InitRenderer() {
  if (!d3dXReady) {
    FatalRenderError(rnd::kFail, "View360::InitRenderer - !d3dXReady");
    return rnd::kFail;
  }

  rnd::SetRenderState(device, rnd::kRsZEnable, 0);
  rnd::SetRenderState(device, rnd::kRsCullMode, rnd::kCullCW);
  rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 0);
  rnd::SetRenderState(device, rnd::kRsAlphaTestEnable, 0);
  rnd::SetRenderState(device, rnd::kRsTexturePerspective, 1);
  rnd::SetRenderState(device, rnd::kRsDitherEnable, screenDithering ? 1 : 0);
  rnd::SetRenderState(device, rnd::kRsSpecularEnable, 0);
  rnd::SetRenderState(device, rnd::kRsLighting, 0);

  rnd::GetViewport(device, &viewport);
  aspect = viewport.width ? static_cast<double>(viewport.height) / viewport.width : 0;
  SetIdentity(projectionMatrix);
  SetIdentity(worldMatrix);
  rnd::Clear(context, rnd::kClearTarget);

  // Until a panorama opens, the context shows the empty scene.
  DrawEmptyScene();
  rnd::UpdateFrame(context, verticalSync ? 0 : rnd::kUpdateNoVsync);
  return 0;
}
