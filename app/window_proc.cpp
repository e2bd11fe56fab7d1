// The window procedure: messages become commands.
#include "app/view360.h"

namespace {

constexpr int kVirtualKeyControl = 0x11;

// A screen saver ends on any input.
bool EndsScreenSaver() {
  if (!app->screenSaver) return false;
  plat::PostQuitMessage(0);
  return true;
}

// The commands of one message for the application object.
void Command(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case plat::kWmSize:
      if (app->d3dXReady && app->screenSaver)
        plat::PostQuitMessage(0);
      else if (app->d3dXReady)
        app->FollowWindowSize();
      break;
    case plat::kWmKeyDown:
      if (!EndsScreenSaver()) {
        const bool ctrlHeld = (plat::GetAsyncKeyState(kVirtualKeyControl) & 0x8000) != 0;
        app->OnKeyDown(static_cast<uint32_t>(wParam), (lParam & plat::kKeyExtended) != 0,
                       ctrlHeld);
      }
      break;
    case plat::kWmMouseMove:
      app->OnMouseMove(lParam);
      break;
    case plat::kWmLButtonDown:
      if (!EndsScreenSaver() && !app->Loading()) app->NextArea(true);
      break;
    case plat::kWmRButtonDown:
    case plat::kWmMButtonDown:
      if (!EndsScreenSaver()) app->rotateMode = 8;  // Zooming
      break;
    case plat::kWmRButtonUp:
    case plat::kWmMButtonUp:
      app->rotateMode = app->chosenRotateMode;  // also in a screen saver
      break;
    case plat::kWmMouseWheel:
      if (!EndsScreenSaver()) app->OnMouseWheel(wParam);
      break;
    default:
      break;
  }
}

}  // namespace

intptr_t WindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == plat::kWmClose || message == plat::kWmDestroy)
    plat::PostQuitMessage(0);  // WM_CLOSE's default processing destroys the window
  else if (app)
    Command(message, wParam, lParam);
  return plat::DefWindowProc(window, message, wParam, lParam);
}

// The first mouse-move message after start never ends a screen saver: the
// system sends one when the window appears under the cursor.
void View360::OnMouseMove(intptr_t lParam) {
  const uint32_t tick = plat::GetTickCount();
  const uint16_t x = static_cast<uint16_t>(lParam & 0xFFFF);
  const uint16_t y = static_cast<uint16_t>((lParam >> 16) & 0xFFFF);
  lastMouseMoveTick = tick;
  const bool moved = x != lastMouseX || y != lastMouseY;
  if (moved) {
    idleSinceTick = tick;
    lastMouseX = x;
    lastMouseY = y;
    if (screenSaver && !ignoreFirstMove) plat::PostQuitMessage(0);
  }
  ignoreFirstMove = false;
  if (!screenSaver && moved && rotateMode == 6) rotateMode = chosenRotateMode;
}

// One zoom step per notch of 120; a part of a notch does nothing.
void View360::OnMouseWheel(uintptr_t wParam) {
  const uint32_t tick = plat::GetTickCount();
  const int16_t delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
  idleSinceTick = tick;
  if (rotateMode == 6) rotateMode = chosenRotateMode;
  zoomStep += delta / 120;
  if (zoomStep < 0) zoomStep = 0;
  if (zoomStep >= maxZoomSteps) zoomStep = maxZoomSteps - 1;
  fovTarget = ZoomStepFov(zoomStep);
  zoomShownTick = tick;
}

void View360::CentreCursor() {
  plat::Rect client;
  if (!plat::GetClientRect(window, &client)) return;
  int32_t centreX = (client.right - client.left - 1) / 2;
  int32_t centreY = (client.bottom - client.top - 1) / 2;
  int32_t x = centreX, y = centreY;
  plat::ClientToScreen(window, &x, &y);
  plat::SetCursorPos(x, y);
  int32_t actualX = x, actualY = y;
  plat::GetCursorPos(&actualX, &actualY);
  cursorOffsetX = x - actualX;
  cursorOffsetY = y - actualY;
}
