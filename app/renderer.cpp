// Renderer initialisation: the fixed device states, the interface images,
// the viewport and matrices, the tour and the first panorama of a context.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "app/view360.h"
#include "content/interface_images.h"
#include "content/payload.h"
#include "imaging/image.h"
#include "view/interface_scale.h"

namespace {

struct InterfaceImage {
  const char* item;
  int resource;  // bitmap resource for the loose-mode fallback
};

// Slots 0 and 1 (the sprite sheet and its mask) always; 2 and 3 (the
// keyboard picture and its mask) not as a screen saver.
constexpr int kFirstKeyboardSlot = 2;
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

// Slot i's image from its item, decoded on a thread of its own.
struct InterfaceImagesAhead {
  int slots = 0;
  std::thread threads[4];
  DecodedImage images[4];
  int results[4] = {-1, -1, -1, -1};
  bool taken[4] = {};
  ~InterfaceImagesAhead() {
    for (std::thread& thread : threads)
      if (thread.joinable()) thread.join();
  }
};

void View360::DecodeInterfaceImagesAhead() {
  DropInterfaceImagesAhead();
  interfaceAhead = new InterfaceImagesAhead;
  InterfaceImagesAhead& ahead = *interfaceAhead;
  ahead.slots = screenSaver ? 2 : 4;
  // Dithered as the textures' settings stand now; a context that finds
  // them changed loads the items itself.
  const bool dither = DithersBitmaps();
  for (int slot = 0; slot < ahead.slots; ++slot) {
    ahead.threads[slot] = std::thread([&ahead, slot, dither] {
      DecodedImage& image = ahead.images[slot];
      ahead.results[slot] = DecodeImageItem(kInterfaceImages[slot].item, &image);
      if (ahead.results[slot] == 0 && dither) DitherImage(&image, 5, 6, 5);
    });
  }
}

void View360::DropInterfaceImagesAhead() {
  delete interfaceAhead;  // waits for its threads
  interfaceAhead = nullptr;
}

// The slot's item as decoded ahead, made into its texture: 1; 0 when it
// was not decoded ahead or does not suit this device (the item is then
// loaded as usual, which fails or succeeds just as it would have); -1
// after the fatal path of the texture.
int View360::TakeInterfaceImageAhead(int slot, uint32_t* width, uint32_t* height) {
  if (!interfaceAhead || slot >= interfaceAhead->slots || interfaceAhead->taken[slot]) return 0;
  InterfaceImagesAhead& ahead = *interfaceAhead;
  ahead.threads[slot].join();
  ahead.taken[slot] = true;
  DecodedImage& image = ahead.images[slot];
  const uint32_t edge = static_cast<uint32_t>(image.width);
  if (ahead.results[slot] != 0 || image.dithered != DithersBitmaps() ||
      (deviceCaps.maxTextureWidth != 0 && edge > deviceCaps.maxTextureWidth) ||
      (deviceCaps.maxTextureHeight != 0 && edge > deviceCaps.maxTextureHeight))
    return 0;
  if (MakeBitmapTexture(&image, &uiTextures[slot]) != 0) return -1;
  *width = *height = edge;
  return 1;
}

// The pictures of scale 1 that a slot would load are the built-in ones when
// the payload's item (or a loose file) holds their very bytes, as vorit-pack
// adds them, or when a loose viewer finds no file and falls back on them.
bool View360::LoadsBuiltInPicture(int slot) {
  const char* item = kInterfaceImages[slot].item;
  const InterfacePicture builtIn = BuiltInInterfacePicture(kInterfaceImages[slot].resource);
  int held = ImageItemHolds(item, builtIn.jpeg, builtIn.size);
  if (held == -1 && !HasPayload())
    held = ImageItemHolds((ModuleDirectory() + item).c_str(), builtIn.jpeg, builtIn.size);
  return held == 1 || (held == -1 && !HasPayload());
}

// The scale a slot's picture is drawn at: the interface scale where the
// built-in pictures are shown (both of the slot's pair, picture and mask),
// up to the largest drawn; 1 for a content's own pictures, which are then
// magnified.
int32_t View360::PictureScaleFor(int slot) {
  const int32_t scale = std::min<int32_t>(uiScale, kLargestPictureScale);
  if (scale <= 1) return 1;
  const int first = slot & ~1;
  return LoadsBuiltInPicture(first) && LoadsBuiltInPicture(first + 1) ? scale : 1;
}

bool View360::LoadInterfaceImage(int slot) {
  uiWidth[slot] = uiHeight[slot] = 0;
  uiPictureScale[slot] = PictureScaleFor(slot);
  uint32_t width = 0, height = 0;
  const char* item = kInterfaceImages[slot].item;
  const int resource = kInterfaceImages[slot].resource;
  const int ahead = uiPictureScale[slot] > 1 ? 0 : TakeInterfaceImageAhead(slot, &width, &height);
  const bool loaded =
      uiPictureScale[slot] > 1
          ? LoadBitmapResource(resource, uiPictureScale[slot], &uiTextures[slot], &width,
                               &height) == 0
          : ahead == 1 ||
                (ahead == 0 && LoadImageItem(item, &uiTextures[slot], &width, &height, 0, nullptr,
                                             nullptr) == 0) ||
                (d3dXReady && LoadImageItem((ModuleDirectory() + item).c_str(), &uiTextures[slot],
                                            &width, &height, 0, nullptr, nullptr) == 0) ||
                (d3dXReady && !HasPayload() &&
                 LoadBitmapResource(resource, 1, &uiTextures[slot], &width, &height) == 0);
  if (!loaded) return false;
  uiWidth[slot] = static_cast<int32_t>(width);
  uiHeight[slot] = static_cast<int32_t>(height);
  return true;
}

// Slots first ... end - 1; false after the fatal path.
bool View360::LoadInterfaceImages(int first, int end) {
  for (int slot = first; slot < end; ++slot) {
    if (LoadInterfaceImage(slot)) continue;
    // A fatal error inside the image loading has released everything already.
    if (d3dXReady) FatalRenderError(rnd::kFail, "View360::InitRenderer - LoadBitmap");
    return false;
  }
  return true;
}

// The keyboard pictures show only on request: a context makes them after
// its first panorama, which so comes on screen sooner (two pictures of a
// megapixel each), or when they are asked for before. False after the
// fatal path.
bool View360::LoadKeyboardPictures() {
  if (screenSaver || uiTextures[kFirstKeyboardSlot]) return true;
  return LoadInterfaceImages(kFirstKeyboardSlot, 4);
}

// A new interface scale (the window was resized) takes the pictures drawn
// for it.
void View360::ReloadInterfaceImages() {
  const int slots = screenSaver ? 2 : 4;
  for (int slot = 0; slot < slots && d3dXReady; ++slot) {
    if (uiTextures[slot]) {
      rnd::Release(uiTextures[slot]);
      uiTextures[slot] = nullptr;
    }
    LoadInterfaceImage(slot);
  }
}

// The executable's built-in interface pictures, for a loose viewer whose
// folder brings none, and those of larger scales.
int View360::LoadBitmapResource(int id, int scale, rnd::Texture** texture, uint32_t* width,
                                uint32_t* height) {
  const InterfacePicture picture = BuiltInInterfacePicture(id, scale);
  DecodedImage image;
  if (!picture.jpeg || DecodeBitmapBytes(picture.jpeg, picture.size, deviceCaps, &image) != 0)
    return -1;
  if (MakeBitmapTexture(&image, texture) != 0) return -1;
  *width = *height = static_cast<uint32_t>(image.width);
  return 0;
}

void View360::AdoptViewport() {
  rnd::GetViewport(device, &viewport);
  aspect = viewport.width ? static_cast<double>(viewport.height) / viewport.width : 0;
  uiScale = InterfaceScale(viewport.height);
  places.scale = uiScale;
  if (places.thumbCount > 0) places.LayOutGrid(viewport.width, viewport.height);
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

  AdoptViewport();
  if (!LoadInterfaceImages(0, kFirstKeyboardSlot)) return rnd::kFail;

  ApplyTextureStates();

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
  if (d3dXReady && !LoadKeyboardPictures()) return rnd::kFail;
  DropInterfaceImagesAhead();  // later contexts decode their own
  return 0;
}
