// SDL keyboard events as Windows delivers them: the window procedure gets
// the virtual-key code, the PC scan code, the extended bit and the message
// (system-key messages for F10, Alt and keys pressed with Alt held).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace plat {

// One key: what Windows reports for it.
struct KeyRow {
  SDL_Scancode scancode;
  const char* name;
  uint8_t virtualKey;
  // Keypad keys with Num Lock off; the same as virtualKey for every other key.
  uint8_t virtualKeyNumLockOff;
  uint8_t scanCode;  // set-1 make code, without the E0 prefix
  bool extended;
};

// Every key of a 105-key keyboard (and the ISO key beside Enter).
std::span<const KeyRow> KeyRows();

struct KeyMessage {
  uint32_t message;  // kWmKeyDown, kWmKeyUp, kWmSysKeyDown or kWmSysKeyUp
  uintptr_t wParam;
  intptr_t lParam;
};

// False for a key Windows has no code for.
bool TranslateKeyEvent(const SDL_KeyboardEvent& event, KeyMessage* out);

}  // namespace plat
