// SDL key events become the key messages Windows would deliver.
#include <gtest/gtest.h>

#include <set>

#include "platform/linux/sdl_keys.h"

namespace {

// A set bit 24 of lParam marks an extended key. It is what tells two keys with the same virtual
// code apart, such as Return and the keypad's Enter, both 0x0D.
constexpr intptr_t kExtended = intptr_t{1} << 24;
// Bit 29, the context code: the tests expect it set while Alt is held without Ctrl, independently
// of whether the message is a system one.
constexpr intptr_t kAltContext = intptr_t{1} << 29;

// Num Lock counts as on unless a caller passes other modifiers, so a keypad key gives its digit by
// default: KP_7 arrives as 0x67.
SDL_KeyboardEvent Event(SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NUM,
                        SDL_Keycode sym = SDLK_UNKNOWN) {
  // Zeroing also leaves repeat at 0, so a press built here is a first press and bit 30 of its
  // lParam must stay clear.
  SDL_KeyboardEvent event = {};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.keysym.scancode = scancode;
  event.keysym.sym = sym;
  event.keysym.mod = mod;
  return event;
}

plat::KeyMessage Translate(const SDL_KeyboardEvent& event) {
  plat::KeyMessage message = {};
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // After a failure the caller still gets a message and goes on comparing.
  EXPECT_TRUE(plat::TranslateKeyEvent(event, &message)) << event.keysym.scancode;
  return message;
}

// The keys of a 105-key (ISO) keyboard.
const SDL_Scancode k105Keys[] = {
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4,
    SDL_SCANCODE_F5, SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9,
    SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_PRINTSCREEN,
    SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_PAUSE,
    SDL_SCANCODE_GRAVE, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
    SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9,
    SDL_SCANCODE_0, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS, SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_TAB, SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
    SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O,
    SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_RETURN,
    SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_F,
    SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L,
    SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_BACKSLASH,
    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_Z, SDL_SCANCODE_X,
    SDL_SCANCODE_C, SDL_SCANCODE_V, SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M,
    SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH, SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_LCTRL, SDL_SCANCODE_LGUI, SDL_SCANCODE_LALT, SDL_SCANCODE_SPACE,
    SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_RCTRL,
    SDL_SCANCODE_INSERT, SDL_SCANCODE_HOME, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_DELETE,
    SDL_SCANCODE_END, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_UP, SDL_SCANCODE_LEFT,
    SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_KP_MULTIPLY,
    SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9,
    SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6,
    SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_ENTER,
    SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_PERIOD,
};

// The keysym a US layout would report. SDL numbers the scancodes A to Z consecutively, and the
// letter keysyms too: C is A + 2, which gives SDLK_a + 2 = SDLK_c. Other keys give SDLK_UNKNOWN,
// so their code has to come from the scancode.
SDL_Keycode LetterOf(SDL_Scancode scancode) {
  if (scancode < SDL_SCANCODE_A || scancode > SDL_SCANCODE_Z) return SDLK_UNKNOWN;
  return SDLK_a + (scancode - SDL_SCANCODE_A);
}

// Every row as a press and a release: the row's code and extended bit, the
// scan code, and the message Windows uses (system keys for F10 and Alt).
TEST(KeyTranslation, EveryKeyOfTheTableArrivesWithItsCodeBitAndMessage) {
  for (const plat::KeyRow& row : plat::KeyRows()) {
    SCOPED_TRACE(row.name);
    // 0x79 is F10 and 0x12 is Alt. No event in this test carries an Alt modifier, so these keys
    // must be system keys by themselves. Comparing the code rather than the scancode covers both
    // Alt keys.
    const bool system = row.virtualKey == 0x79 || row.virtualKey == 0x12;
    for (bool numLock : {true, false}) {
      const uint16_t mod = numLock ? KMOD_NUM : KMOD_NONE;
      const plat::KeyMessage down = Translate(Event(row.scancode, true, mod, LetterOf(row.scancode)));
      const plat::KeyMessage up = Translate(Event(row.scancode, false, mod, LetterOf(row.scancode)));
      EXPECT_EQ(down.message, system ? plat::kWmSysKeyDown : plat::kWmKeyDown);
      EXPECT_EQ(up.message, system ? plat::kWmSysKeyUp : plat::kWmKeyUp);
      // Every row needs a valid code in both columns, not just the keypad's: a key that ignores
      // Num Lock has to repeat its code in the second one.
      const uintptr_t code = numLock ? row.virtualKey : row.virtualKeyNumLockOff;
      EXPECT_EQ(down.wParam, code);
      EXPECT_EQ(up.wParam, code);
      EXPECT_EQ((down.lParam & kExtended) != 0, row.extended);
      // The scan code fills bits 16 to 23. The mask cuts off bit 24, which the check before has
      // already covered.
      EXPECT_EQ((down.lParam >> 16) & 0xFF, row.scanCode);
      EXPECT_EQ(down.lParam & 0xFFFF, 1);                     // repeat count
      EXPECT_EQ(down.lParam & 0xC0000000, 0);                 // was up, is down
      // The mask drops everything above bit 31, so the comparison holds whether or not lParam is
      // sign-extended. The braces reject narrowing, so this line needs an intptr_t wider than 32
      // bits.
      EXPECT_EQ(up.lParam & 0xC0000000, intptr_t{0xC0000000});  // was down, is up
    }
  }
}

TEST(KeyTranslation, TheTableCoversA105KeyKeyboardOnce) {
  std::set<SDL_Scancode> rows;
  for (const plat::KeyRow& row : plat::KeyRows()) {
    // insert reports false in second when the scancode is already in the set, so a repeated row is
    // named here.
    EXPECT_TRUE(rows.insert(row.scancode).second) << "twice: " << row.name;
    EXPECT_NE(row.virtualKey, 0) << row.name;
  }
  // This goes one way only: each listed key needs a row, but the table may hold rows for further
  // keys.
  for (SDL_Scancode key : k105Keys) EXPECT_TRUE(rows.count(key)) << "missing scancode " << key;
}

// The codes Windows gives the keys that are easy to get wrong.
TEST(KeyTranslation, KeysBeyondLettersAndDigitsHaveTheWindowsCodes) {
  struct Case {
    SDL_Scancode key;
    uintptr_t code;
    bool extended;
  };
  // Pairs matter here: Return and the keypad's Enter share 0x0D and differ in the extended bit
  // alone, while right Ctrl is extended and right Shift is not.
  const Case cases[] = {
      {SDL_SCANCODE_SLASH, 0xBF, false},        {SDL_SCANCODE_SEMICOLON, 0xBA, false},
      {SDL_SCANCODE_APOSTROPHE, 0xDE, false},   {SDL_SCANCODE_LEFTBRACKET, 0xDB, false},
      {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false}, {SDL_SCANCODE_BACKSLASH, 0xDC, false},
      {SDL_SCANCODE_GRAVE, 0xC0, false},        {SDL_SCANCODE_MINUS, 0xBD, false},
      {SDL_SCANCODE_EQUALS, 0xBB, false},       {SDL_SCANCODE_COMMA, 0xBC, false},
      {SDL_SCANCODE_PERIOD, 0xBE, false},       {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},
      {SDL_SCANCODE_CAPSLOCK, 0x14, false},     {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true},
      {SDL_SCANCODE_SCROLLLOCK, 0x91, false},   {SDL_SCANCODE_APPLICATION, 0x5D, true},
      {SDL_SCANCODE_LGUI, 0x5B, true},          {SDL_SCANCODE_RGUI, 0x5C, true},
      {SDL_SCANCODE_PAUSE, 0x13, false},        {SDL_SCANCODE_PAGEUP, 0x21, true},
      {SDL_SCANCODE_KP_ENTER, 0x0D, true},      {SDL_SCANCODE_RETURN, 0x0D, false},
      {SDL_SCANCODE_RCTRL, 0x11, true},         {SDL_SCANCODE_RSHIFT, 0x10, false},
      {SDL_SCANCODE_7, 0x37, false},            {SDL_SCANCODE_KP_7, 0x67, false},
  };
  for (const Case& c : cases) {
    // No keysym is passed, so these codes must come from the scancode alone. A letter added to the
    // cases would need LetterOf, as in the tests around this one.
    const plat::KeyMessage m = Translate(Event(c.key, true));
    EXPECT_EQ(m.wParam, c.code) << SDL_GetScancodeName(c.key);
    EXPECT_EQ((m.lParam & kExtended) != 0, c.extended) << SDL_GetScancodeName(c.key);
  }
  // Num Lock off: the keypad is a navigation block without the extended bit.
  const plat::KeyMessage pageUp = Translate(Event(SDL_SCANCODE_KP_9, true, KMOD_NONE));
  EXPECT_EQ(pageUp.wParam, 0x21u);
  // 0x21 is also the code of the real Page Up, which the cases above expect with the bit set. The
  // window procedure tells the two apart by this bit.
  EXPECT_EQ(pageUp.lParam & kExtended, 0);
  EXPECT_EQ(Translate(Event(SDL_SCANCODE_KP_5, true, KMOD_NONE)).wParam, 0x0Cu);
}

TEST(KeyTranslation, AltMakesSystemKeysUnlessCtrlIsHeld) {
  struct Case {
    SDL_Scancode key;
    uint16_t mod;
    uint32_t message;
    bool context;
  };
  // Message and context bit are listed separately because they can differ: F10 alone is a system
  // key with the bit clear. Ctrl on either side cancels Alt, even for the Alt key itself.
  const Case cases[] = {
      {SDL_SCANCODE_A, KMOD_LALT, plat::kWmSysKeyDown, true},
      {SDL_SCANCODE_F4, KMOD_RALT, plat::kWmSysKeyDown, true},
      {SDL_SCANCODE_LALT, KMOD_LALT, plat::kWmSysKeyDown, true},
      {SDL_SCANCODE_F10, KMOD_NONE, plat::kWmSysKeyDown, false},
      {SDL_SCANCODE_A, KMOD_LALT | KMOD_LCTRL, plat::kWmKeyDown, false},  // AltGr
      {SDL_SCANCODE_LALT, KMOD_LALT | KMOD_RCTRL, plat::kWmKeyDown, false},
      {SDL_SCANCODE_A, KMOD_LSHIFT, plat::kWmKeyDown, false},
      {SDL_SCANCODE_F9, KMOD_NONE, plat::kWmKeyDown, false},
  };
  for (const Case& c : cases) {
    const plat::KeyMessage m = Translate(Event(c.key, true, c.mod, LetterOf(c.key)));
    EXPECT_EQ(m.message, c.message) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    EXPECT_EQ((m.lParam & kAltContext) != 0, c.context) << SDL_GetScancodeName(c.key);
  }
}

// Letter codes are the capitals, so SDLK_z (0x7A) must become 0x5A; passed on unchanged, it would
// be the code of F11. Only letter keys take their code from the keysym.
TEST(KeyTranslation, LettersFollowTheLayoutAndRepeatsAreMarked) {
  // A German keyboard: the key at the place of Y says Z.
  EXPECT_EQ(Translate(Event(SDL_SCANCODE_Y, true, KMOD_NONE, SDLK_z)).wParam, 0x5Au);
  // A digit row that types other characters still gives the digits' codes.
  EXPECT_EQ(Translate(Event(SDL_SCANCODE_7, true, KMOD_NONE, SDLK_a)).wParam, 0x37u);

  SDL_KeyboardEvent repeat = Event(SDL_SCANCODE_LEFT, true);
  repeat.repeat = 1;
  // A repeat is a press of a key already down: bit 30 is set and bit 31 stays clear, hence
  // 0x40000000.
  EXPECT_EQ(Translate(repeat).lParam & 0xC0000000, intptr_t{0x40000000});

  plat::KeyMessage unused;
  // False means there is no message to deliver, so the output is not read. Such a key cannot have
  // a row, since the first test requires every row to translate.
  EXPECT_FALSE(plat::TranslateKeyEvent(Event(SDL_SCANCODE_AUDIOPLAY, true), &unused));
}

}  // namespace
