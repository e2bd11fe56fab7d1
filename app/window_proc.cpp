// The window procedure: messages become commands.
#include "app/view360.h"

intptr_t WindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case plat::kWmClose:
    case plat::kWmDestroy:
      plat::PostQuitMessage(0);
      break;
    case plat::kWmSize:
      if (app && app->d3dXReady && app->screenSaver) plat::PostQuitMessage(0);
      break;
    default:
      break;
  }
  return plat::DefWindowProc(window, message, wParam, lParam);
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
