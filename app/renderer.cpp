// Renderer initialisation: the fixed device states, the interface images,
// the viewport and matrices, the tour and the first panorama of a context.
#include <cstring>
#include <string>

#include "app/view360.h"
#include "content/interface_images.h"
#include "content/payload.h"
#include "imaging/image.h"

namespace {

struct InterfaceImage {
  const char* item;
  int resource;  // bitmap resource for the loose-mode fallback
};

// Slots 0 and 1 (the sprite sheet and its mask) always; 2 and 3 (the
// keyboard picture and its mask) not as a screen saver.
constexpr InterfaceImage kInterfaceImages[4] = {
    {"ui_mask.jpg", 106},
    {"ui.jpg", 105},
    {"ui_keyboard_mask.jpg", 108},
    {"ui_keyboard.jpg", 107},
};

void SetIdentity(float matrix[16]) {
  std::memset(matrix, 0, 16 * sizeof(float));
  matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1;
}

}  // namespace

bool View360::LoadInterfaceImage(int slot) {
  uiWidth[slot] = uiHeight[slot] = 0;
  uint32_t width = 0, height = 0;
  const char* item = kInterfaceImages[slot].item;
  if (LoadImageItem(item, &uiTextures[slot], &width, &height, 0, nullptr, nullptr) == 0 ||
      (d3dXReady && LoadImageItem((ModuleDirectory() + item).c_str(), &uiTextures[slot], &width,
                                  &height, 0, nullptr, nullptr) == 0) ||
      (d3dXReady && !HasPayload() &&
       LoadBitmapResource(kInterfaceImages[slot].resource, &uiTextures[slot], &width,
                          &height) == 0)) {
    uiWidth[slot] = static_cast<int32_t>(width);
    uiHeight[slot] = static_cast<int32_t>(height);
    return true;
  }
  return false;
}

// The executable's built-in interface pictures, for a loose viewer whose
// folder brings none.
int View360::LoadBitmapResource(int id, rnd::Texture** texture, uint32_t* width,
                                uint32_t* height) {
  const InterfacePicture picture = BuiltInInterfacePicture(id);
  DecodedImage image;
  if (!picture.jpeg || DecodeBitmapBytes(picture.jpeg, picture.size, deviceCaps, &image) != 0)
    return -1;
  if (MakeBitmapTexture(&image, texture) != 0) return -1;
  *width = *height = static_cast<uint32_t>(image.width);
  return 0;
}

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

  int slots = screenSaver ? 2 : 4;
  for (int slot = 0; slot < slots; ++slot) {
    if (LoadInterfaceImage(slot)) continue;
    // A fatal error inside the image loading has released everything already.
    if (d3dXReady) FatalRenderError(rnd::kFail, "View360::InitRenderer - LoadBitmap");
    return rnd::kFail;
  }

  ApplyTextureStates();

  rnd::GetViewport(device, &viewport);
  aspect = viewport.width ? static_cast<double>(viewport.height) / viewport.width : 0;
  SetIdentity(projectionMatrix);
  SetIdentity(worldMatrix);
  rnd::Clear(context, rnd::kClearTarget);

  if (HasPayload())
    ReadTour("360.pan");
  else
    ReadTour((ModuleDirectory() + "360.pan").c_str());

  if (currentFile[0]) {
    char file[260];
    std::memcpy(file, currentFile, sizeof file);
    LoadPanorama(file, true, panoramaOffset);
  } else if (!HasPayload()) {
    showThumbnails = true;
  }
  return 0;
}
