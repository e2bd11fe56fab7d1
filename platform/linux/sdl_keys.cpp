// The keyboard table and the translation of SDL key events into Windows key
// messages. Codes are the ones Windows gives for a US or ISO keyboard;
// letters follow the active layout, as Windows' letter codes do.
#include "platform/linux/sdl_keys.h"

namespace plat {

namespace {

constexpr uint8_t kVkAlt = 0x12;
constexpr uint8_t kVkF10 = 0x79;

// Name, code, code with Num Lock off, scan code, extended.
#define KEY(scancode, vk, scan, extended) {SDL_SCANCODE_##scancode, #scancode, vk, vk, scan, extended}
#define PAD(scancode, vk, vkOff, scan, extended) \
  {SDL_SCANCODE_##scancode, #scancode, vk, vkOff, scan, extended}

constexpr KeyRow kRows[] = {
    // Function row.
    KEY(ESCAPE, 0x1B, 0x01, false),
    KEY(F1, 0x70, 0x3B, false), KEY(F2, 0x71, 0x3C, false), KEY(F3, 0x72, 0x3D, false),
    KEY(F4, 0x73, 0x3E, false), KEY(F5, 0x74, 0x3F, false), KEY(F6, 0x75, 0x40, false),
    KEY(F7, 0x76, 0x41, false), KEY(F8, 0x77, 0x42, false), KEY(F9, 0x78, 0x43, false),
    KEY(F10, 0x79, 0x44, false), KEY(F11, 0x7A, 0x57, false), KEY(F12, 0x7B, 0x58, false),
    KEY(PRINTSCREEN, 0x2C, 0x37, true), KEY(SCROLLLOCK, 0x91, 0x46, false),
    KEY(PAUSE, 0x13, 0x45, false),
    // Digit row.
    KEY(GRAVE, 0xC0, 0x29, false),
    KEY(1, 0x31, 0x02, false), KEY(2, 0x32, 0x03, false), KEY(3, 0x33, 0x04, false),
    KEY(4, 0x34, 0x05, false), KEY(5, 0x35, 0x06, false), KEY(6, 0x36, 0x07, false),
    KEY(7, 0x37, 0x08, false), KEY(8, 0x38, 0x09, false), KEY(9, 0x39, 0x0A, false),
    KEY(0, 0x30, 0x0B, false), KEY(MINUS, 0xBD, 0x0C, false), KEY(EQUALS, 0xBB, 0x0D, false),
    KEY(BACKSPACE, 0x08, 0x0E, false),
    // Letter rows.
    KEY(TAB, 0x09, 0x0F, false),
    KEY(Q, 0x51, 0x10, false), KEY(W, 0x57, 0x11, false), KEY(E, 0x45, 0x12, false),
    KEY(R, 0x52, 0x13, false), KEY(T, 0x54, 0x14, false), KEY(Y, 0x59, 0x15, false),
    KEY(U, 0x55, 0x16, false), KEY(I, 0x49, 0x17, false), KEY(O, 0x4F, 0x18, false),
    KEY(P, 0x50, 0x19, false), KEY(LEFTBRACKET, 0xDB, 0x1A, false),
    KEY(RIGHTBRACKET, 0xDD, 0x1B, false), KEY(BACKSLASH, 0xDC, 0x2B, false),
    KEY(CAPSLOCK, 0x14, 0x3A, false),
    KEY(A, 0x41, 0x1E, false), KEY(S, 0x53, 0x1F, false), KEY(D, 0x44, 0x20, false),
    KEY(F, 0x46, 0x21, false), KEY(G, 0x47, 0x22, false), KEY(H, 0x48, 0x23, false),
    KEY(J, 0x4A, 0x24, false), KEY(K, 0x4B, 0x25, false), KEY(L, 0x4C, 0x26, false),
    KEY(SEMICOLON, 0xBA, 0x27, false), KEY(APOSTROPHE, 0xDE, 0x28, false),
    KEY(NONUSHASH, 0xDC, 0x2B, false), KEY(RETURN, 0x0D, 0x1C, false),
    KEY(LSHIFT, 0x10, 0x2A, false), KEY(NONUSBACKSLASH, 0xE2, 0x56, false),
    KEY(Z, 0x5A, 0x2C, false), KEY(X, 0x58, 0x2D, false), KEY(C, 0x43, 0x2E, false),
    KEY(V, 0x56, 0x2F, false), KEY(B, 0x42, 0x30, false), KEY(N, 0x4E, 0x31, false),
    KEY(M, 0x4D, 0x32, false), KEY(COMMA, 0xBC, 0x33, false), KEY(PERIOD, 0xBE, 0x34, false),
    KEY(SLASH, 0xBF, 0x35, false), KEY(RSHIFT, 0x10, 0x36, false),
    // Bottom row.
    KEY(LCTRL, 0x11, 0x1D, false), KEY(LGUI, 0x5B, 0x5B, true), KEY(LALT, 0x12, 0x38, false),
    KEY(SPACE, 0x20, 0x39, false), KEY(RALT, 0x12, 0x38, true), KEY(RGUI, 0x5C, 0x5C, true),
    KEY(APPLICATION, 0x5D, 0x5D, true), KEY(RCTRL, 0x11, 0x1D, true),
    // Navigation block.
    KEY(INSERT, 0x2D, 0x52, true), KEY(HOME, 0x24, 0x47, true), KEY(PAGEUP, 0x21, 0x49, true),
    KEY(DELETE, 0x2E, 0x53, true), KEY(END, 0x23, 0x4F, true), KEY(PAGEDOWN, 0x22, 0x51, true),
    KEY(UP, 0x26, 0x48, true), KEY(LEFT, 0x25, 0x4B, true), KEY(DOWN, 0x28, 0x50, true),
    KEY(RIGHT, 0x27, 0x4D, true),
    // Numeric keypad: with Num Lock off its digits are the navigation keys,
    // without the extended bit.
    KEY(NUMLOCKCLEAR, 0x90, 0x45, true), KEY(KP_DIVIDE, 0x6F, 0x35, true),
    KEY(KP_MULTIPLY, 0x6A, 0x37, false), KEY(KP_MINUS, 0x6D, 0x4A, false),
    PAD(KP_7, 0x67, 0x24, 0x47, false), PAD(KP_8, 0x68, 0x26, 0x48, false),
    PAD(KP_9, 0x69, 0x21, 0x49, false), KEY(KP_PLUS, 0x6B, 0x4E, false),
    PAD(KP_4, 0x64, 0x25, 0x4B, false), PAD(KP_5, 0x65, 0x0C, 0x4C, false),
    PAD(KP_6, 0x66, 0x27, 0x4D, false),
    PAD(KP_1, 0x61, 0x23, 0x4F, false), PAD(KP_2, 0x62, 0x28, 0x50, false),
    PAD(KP_3, 0x63, 0x22, 0x51, false), KEY(KP_ENTER, 0x0D, 0x1C, true),
    PAD(KP_0, 0x60, 0x2D, 0x52, false), PAD(KP_PERIOD, 0x6E, 0x2E, 0x53, false),
};

#undef KEY
#undef PAD

const KeyRow* FindRow(SDL_Scancode scancode) {
  for (const KeyRow& row : kRows)
    if (row.scancode == scancode) return &row;
  return nullptr;
}

uint8_t VirtualKeyOf(const KeyRow& row, const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z && row.scancode >= SDL_SCANCODE_A &&
      row.scancode <= SDL_SCANCODE_Z)
    return static_cast<uint8_t>('A' + (key.sym - SDLK_a));
  return (key.mod & KMOD_NUM) ? row.virtualKey : row.virtualKeyNumLockOff;
}

}  // namespace

std::span<const KeyRow> KeyRows() { return kRows; }

bool TranslateKeyEvent(const SDL_KeyboardEvent& event, KeyMessage* out) {
  const KeyRow* row = FindRow(event.keysym.scancode);
  if (!row) return false;
  const uint8_t vk = VirtualKeyOf(*row, event.keysym);
  const bool down = event.type == SDL_KEYDOWN;
  const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
  // Windows makes F10, Alt itself and keys pressed with Alt (but not with
  // Ctrl, as AltGr is) system keys, which the window procedure leaves alone.
  const bool system = vk == kVkF10 || ((vk == kVkAlt || alt) && !ctrl);

  uint32_t lParam = 1u | (static_cast<uint32_t>(row->scanCode) << 16);
  if (row->extended) lParam |= 1u << 24;
  if (system && alt) lParam |= 1u << 29;  // the context code: Alt held
  if (!down || event.repeat) lParam |= 1u << 30;  // the key was down before
  if (!down) lParam |= 1u << 31;
  if (system)
    out->message = down ? kWmSysKeyDown : kWmSysKeyUp;
  else
    out->message = down ? kWmKeyDown : kWmKeyUp;
  out->wParam = vk;
  out->lParam = static_cast<intptr_t>(lParam);
  return true;
}

}  // namespace plat
