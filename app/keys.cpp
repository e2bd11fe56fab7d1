// Key commands: the navigation block, the plain keys and the advanced keys
// that the code "7029" on the main digit row unlocks.
#include <cstdio>
#include <cstring>

#include "app/view360.h"
#include "content/payload.h"
#include "install/places_folder.h"
#include "install/screen_saver.h"

namespace {

// Virtual-key codes.
enum : uint32_t {
  kKeyEnter = 0x0D,
  kKeyPause = 0x13,
  kKeyEscape = 0x1B,
  kKeyPageUp = 0x21,
  kKeyPageDown = 0x22,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyF1 = 0x70,
  kKeyF2 = 0x71,
  kKeyF5 = 0x74,
  kKeyF9 = 0x78,
  kKeyF11 = 0x7A,
};

constexpr int32_t kCursorStep = 20;  // pixels per arrow key
constexpr double kZoomIn = static_cast<double>(0.9f);
constexpr double kZoomOut = 1.1111111405455043;  // 1 / 0.9f

bool IsStandardWidth(int32_t width) {
  return width == 1280 || width == 1024 || width == 800 || width == 640;
}

}  // namespace

void View360::OnKeyDown(uint32_t key, bool extended, bool ctrlHeld) {
  // The last four key codes; the main digit row's codes are the digits'
  // characters, so the keypad's digits never make up the code.
  std::memmove(keyBuffer, keyBuffer + 1, 3);
  keyBuffer[3] = static_cast<char>(key & 0xFF);
  if (std::memcmp(keyBuffer, "7029", 4) == 0) advancedUnlocked = true;

  const uint32_t tick = plat::GetTickCount();
  const bool acted = extended ? OnExtendedKey(key, tick) : OnPlainKey(key, ctrlHeld, tick);
  if (advancedUnlocked) OnAdvancedKey(key);
  if (acted) idleSinceTick = tick;
}

// The navigation block. The same keys of the numeric keypad arrive without
// the extended bit and do nothing.
bool View360::OnExtendedKey(uint32_t key, uint32_t tick) {
  switch (key) {
    case kKeyPageUp:
      if (showThumbnails) {
        for (int32_t i = 0; i < places.thumbRows; ++i) places.MoveSelectionUp();
        return false;
      }
      fovTarget = fov * kZoomIn;
      if (fovTarget < minFov) fovTarget = minFov;
      zoomShownTick = tick;
      return true;
    case kKeyPageDown:
      if (showThumbnails) {
        for (int32_t i = 0; i < places.thumbRows; ++i) places.MoveSelectionDown();
        return false;
      }
      fovTarget = fov * kZoomOut;
      if (fovTarget > maxFov) fovTarget = maxFov;
      zoomShownTick = tick;
      return true;
    case kKeyHome:
      CentreCursor();
      return true;
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown:
      if (showThumbnails) {
        if (key == kKeyLeft) places.MoveSelectionLeft();
        if (key == kKeyUp) places.MoveSelectionUp();
        if (key == kKeyRight) places.MoveSelectionRight();
        if (key == kKeyDown) places.MoveSelectionDown();
        return false;
      }
      MoveCursorBy(key == kKeyLeft ? -kCursorStep : key == kKeyRight ? kCursorStep : 0,
                   key == kKeyUp ? -kCursorStep : key == kKeyDown ? kCursorStep : 0);
      return true;
    default:
      return false;
  }
}

bool View360::OnPlainKey(uint32_t key, bool ctrlHeld, uint32_t tick) {
  switch (key) {
    case kKeyEnter:
      if (!Loading()) OnEnter();
      return false;
    case kKeyPause:
      CentreCursor();
      return true;
    case kKeyEscape:
      OnEscape();
      return false;
    case 'A':
      if (ctrlHeld) ToggleAutoRotation(tick);
      return false;
    case 'C':
      chosenRotateMode = chosenRotateMode == 7 ? 5 : 7;
      rotateMode = chosenRotateMode;
      return false;
    case 'R':
      showFrameRate = !showFrameRate;
      return false;
    case 'X':
      if (ctrlHeld) gameInertia = gameInertia + 0.25 > 1 ? 1 : gameInertia + 0.25;
      return false;
    case 'Z':
      if (ctrlHeld) gameInertia = gameInertia - 0.25 < 0 ? 0 : gameInertia - 0.25;
      return false;
    case kKeyF1:
      showHelp = !showHelp;
      if (showHelp) showThumbnails = false;
      return false;
    case kKeyF5:
      SaveAsScreenSaver();
      return false;
    case kKeyF11:
      ToggleFullScreen();
      return false;
    case kKeyF9:
      showThumbnails = !showThumbnails;
      if (showThumbnails) {
        places.thumbSelected = -1;  // the browser selects the shown place on its next frame
        showHelp = false;
      }
      return false;
    default:
      return false;
  }
}

void View360::OnEnter() {
  if (!showThumbnails) {
    NextArea(false);
    return;
  }
  showThumbnails = false;
  ResetStartView();
  const int32_t selected = places.thumbSelected;
  if (selected < 0 || selected >= places.thumbCount || !places.placeRecords) return;
  const PlaceRecord& record = places.placeRecords[selected];
  LoadPanorama(record.path, true, record.panoramaOffset);
}

// Esc closes the help picture first; a stand-alone panorama that has not
// been saved among the places shows the exit picture before it closes.
void View360::OnEscape() {
  if (showHelp) {
    showHelp = false;
  } else if (showExitPicture) {
    plat::SendMessage(window, plat::kWmClose, 0, 0);
  } else if (showThumbnails && places.thumbNextToLoad > 0) {
    showThumbnails = false;
  } else if (HasPayload() && panoramaItem[0] && !IsInPlaces()) {
    showExitPicture = true;
  } else {
    plat::SendMessage(window, plat::kWmClose, 0, 0);
  }
}

// Commands that load (reload, re-create) wait while a panorama is loading,
// so that a load never starts inside another one.
void View360::OnAdvancedKey(uint32_t key) {
  switch (key) {
    case 'B': {
      if (Loading()) return;
      const DisplaySettings previous = CurrentDisplay();
      bitsPerPixel = bitsPerPixel == 16 ? 32 : 16;
      if (d3dXReady) RecreateContext(previous);
      return;
    }
    case 'D':
      if (Loading()) return;
      surfaceDithering = !surfaceDithering;
      ReloadPanorama();
      return;
    case 'F':
      if (samplerFilter == 1) {
        samplerFilter = 2;
      } else if (samplerFilter == 2) {
        samplerFilter = 3;
        anisotropyDegree = 2;
      } else {
        samplerFilter = 1;
      }
      if (device) {
        rnd::SetTextureStageState(device, 0, rnd::kTssMinFilter, static_cast<uint32_t>(samplerFilter));
        rnd::SetTextureStageState(device, 0, rnd::kTssMagFilter, static_cast<uint32_t>(samplerFilter));
      }
      return;
    case 'G':
      if (Loading()) return;
      screenDithering = !screenDithering;
      ReloadPanorama();
      return;
    case 'M':
      if (Loading()) return;
      textureFormat = textureFormat == 1 ? 4 : 1;
      ReloadPanorama();
      return;
    case 'N': {
      // Without listed devices there is nothing to step to.
      if (Loading() || deviceCount == 0) return;
      const DisplaySettings previous = CurrentDisplay();
      deviceIndex = static_cast<int32_t>((static_cast<uint32_t>(deviceIndex) + 1) % deviceCount);
      if (d3dXReady) RecreateContext(previous);
      return;
    }
    case 'S': {
      if (Loading() || !d3dXReady) return;
      const DisplaySettings previous = CurrentDisplay();
      NextScreenSize();
      RecreateContext(previous);
      return;
    }
    case 'T':
      if (Loading()) return;
      if (textureSize == tileTextureSize || textureSize == -1)
        textureSize = static_cast<int32_t>(static_cast<uint32_t>(tileTextureSize) / 2);
      else
        textureSize = -1;
      ReloadPanorama();
      return;
    case 'U':
      if (Loading()) return;
      useMipmaps = !useMipmaps;
      ReloadPanorama();
      return;
    case 'V':
      verticalSync = !verticalSync;
      return;
    case 'W':
      ToggleFullScreen();
      return;
    case kKeyF2:
      showDebugInfo = !showDebugInfo;
      return;
    default:
      return;
  }
}

// Desktop size (when it is not a standard one), 1280 x 1024, 1024 x 768,
// 800 x 600, 640 x 480 and round again.
void View360::NextScreenSize() {
  const int32_t width = windowRect.right;
  const int32_t desktopWidth = desktopRect.right, desktopHeight = desktopRect.bottom;
  int32_t newWidth = width, newHeight = windowRect.bottom;
  if (width == desktopWidth && !IsStandardWidth(desktopWidth)) {
    newWidth = 1280, newHeight = 1024;
  } else if (width == 1280) {
    newWidth = 1024, newHeight = 768;
  } else if (width == 1024) {
    newWidth = 800, newHeight = 600;
  } else if (width == 800) {
    newWidth = 640, newHeight = 480;
  } else if (width == 640) {
    if (IsStandardWidth(desktopWidth))
      newWidth = 1280, newHeight = 1024;
    else
      newWidth = desktopWidth, newHeight = desktopHeight;
  }
  windowRect.right = newWidth;
  windowRect.bottom = newHeight;
}

// Full screen takes the desktop's size again; the window takes the place
// the platform gives windowed mode.
void View360::ToggleFullScreen() {
  if (Loading() || screenSaver) return;
  const DisplaySettings previous = CurrentDisplay();
  fullScreen = !fullScreen;
  if (!d3dXReady) return;
  ReleaseD3DX();
  windowRect = fullScreen ? desktopRect : plat::PlaceWindowed(window);
  RecreateContext(previous);
}

View360::DisplaySettings View360::CurrentDisplay() const {
  DisplaySettings settings = {fullScreen, bitsPerPixel, deviceIndex, windowRect, {}};
  if (!window || !plat::GetWindowRect(window, &settings.windowPlacement))
    settings.windowPlacement = windowRect;
  return settings;
}

namespace {

// The settings a context is asked for, as the debug page names them.
void DescribeDisplay(const View360& view, char* text, size_t size) {
  const int32_t width = view.fullScreen ? view.windowRect.right
                                        : view.windowRect.right - view.windowRect.left;
  const int32_t height = view.fullScreen ? view.windowRect.bottom
                                         : view.windowRect.bottom - view.windowRect.top;
  const int n = view.fullScreen
                    ? std::snprintf(text, size, "full screen %d x %d at %d bits", width, height,
                                    view.bitsPerPixel)
                    : std::snprintf(text, size, "window %d x %d", width, height);
  if (view.deviceIndex >= 0 && n > 0 && static_cast<size_t>(n) < size)
    std::snprintf(text + n, size - n, " on device %d", view.deviceIndex + 1);
}

}  // namespace

// A mode or window the system refuses must not end the viewer: it goes
// back to what it showed before, which worked, and the debug page tells.
void View360::RecreateContext(const DisplaySettings& previous) {
  char asked[96];
  DescribeDisplay(*this, asked, sizeof asked);
  ReleaseD3DX();
  const char* failedStep = "";
  const rnd::HRESULT result = CreateRenderingObjects(&failedStep);
  if (result >= 0) {
    refusedChange[0] = 0;
    InitRenderer();
    return;
  }
  char reason[257];
  ComposeRenderErrorText(result, reason);
  reason[std::strcspn(reason, "\n")] = 0;
  std::snprintf(refusedChange, sizeof refusedChange, "Refused: %s (%.60s)", asked, reason);
  std::fprintf(stderr, "%s: %s\n", failedStep, refusedChange);
  ReleaseD3DX();
  fullScreen = previous.fullScreen;
  bitsPerPixel = previous.bitsPerPixel;
  deviceIndex = previous.deviceIndex;
  windowRect = previous.windowRect;
  if (window) {
    const plat::Rect& at = previous.windowPlacement;
    plat::SetWindowPosTopmost(window, at.left, at.top, at.right - at.left, at.bottom - at.top);
  }
  InitD3DX();
}

// Opens the shown panorama again with the current texture settings,
// keeping the view.
void View360::ReloadPanorama() {
  char file[260];
  std::memcpy(file, currentFile, sizeof file);
  LoadPanorama(file, false, panoramaOffset);
}

void View360::MoveCursorBy(int32_t dx, int32_t dy) {
  int32_t x = 0, y = 0;
  if (plat::GetCursorPos(&x, &y)) plat::SetCursorPos(x + dx, y + dy);
}

// A places browser without a panorama of its own has nothing to save. With
// the thumbnail browser shown every place is opened in turn with its first
// tiles only and saved; the settings follow once the first place comes
// round again. A failed save has shown its message and closes the viewer.
void View360::SaveAsScreenSaver() {
  if (HasPayload() && !panoramaItem[0]) return;
  if (!showThumbnails) {
    if (SaveCurrentPlace(true, true) == -1) plat::SendMessage(window, plat::kWmClose, 0, 0);
    return;
  }
  places.thumbSelected = 0;
  char first[260] = {};
  for (;;) {
    firstTilesOnly = true;
    NextArea(false);
    firstTilesOnly = false;
    if (!first[0]) {
      std::memcpy(first, currentFile, sizeof first);
    } else if (std::strcmp(currentFile, first) == 0) {
      break;
    }
    if (!currentFile[0]) break;
    if (SaveCurrentPlace(false, std::strcmp(currentFile, modulePath) == 0) == -1) {
      plat::SendMessage(window, plat::kWmClose, 0, 0);
      return;
    }
    if (!showThumbnails) break;
  }
  OpenScreenSaverSettings();
}
