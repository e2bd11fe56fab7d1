// The window procedure's commands, driven by synthetic messages: the unlock
// code, the navigation block against the keypad, the wheel, Esc, the screen
// saver's end on input and the advanced keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "imaging/texture_policy.h"
#include "render_fake.h"

namespace {

int QuitCount() {
  int n = 0;
  for (const plat::Message& m : fake::TakeMessages()) n += m.message == plat::kWmQuit;
  return n;
}

intptr_t Packed(int x, int y) { return static_cast<intptr_t>((y & 0xFFFF) << 16 | (x & 0xFFFF)); }

uintptr_t WheelDelta(int delta) { return static_cast<uintptr_t>((delta & 0xFFFF) << 16); }

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::TakeMessages();
    std::memset(keyBuffer, 0, sizeof keyBuffer);
    advancedUnlocked = false;
    ignoreFirstMove = true;
    lastMouseX = lastMouseY = 0;
    app = &view;
  }
  void TearDown() override {
    view.ReleaseD3DX();
    fake::TakeMessages();
    app = nullptr;
    advancedUnlocked = false;
  }
  // A key as the platform delivers it: navigation-block keys carry bit 24.
  void Key(uint32_t vk, bool extended = false) {
    WindowProc(view.window, plat::kWmKeyDown, vk, 1 | (extended ? plat::kKeyExtended : 0));
  }
  void Type(const std::vector<uint32_t>& keys) {
    for (uint32_t k : keys) Key(k);
  }
  void Unlock() { Type({'7', '0', '2', '9'}); }
  View360 view;
};

TEST_F(Keys, OnlyTheLastFourMainRowKeysUnlock) {
  struct Case {
    std::vector<uint32_t> keys;
    bool unlocked;
  };
  const Case cases[] = {
      {{'7', '0', '2', '9'}, true},
      {{'1', 'A', 0x1B, '7', '0', '2', '9'}, true},          // earlier keys do not matter
      {{0x67, 0x60, 0x62, 0x69}, false},                     // the keypad's digits
      {{'7', '0', '2', 0x69}, false},
      {{'7', '0', '2', '8', '9'}, false},
      {{'7', '0', '2', 0x75, '9'}, false},                   // a key in between
  };
  for (const Case& c : cases) {
    std::memset(keyBuffer, 0, sizeof keyBuffer);
    advancedUnlocked = false;
    view.showDebugInfo = false;
    Type(c.keys);
    EXPECT_EQ(advancedUnlocked, c.unlocked) << c.keys.size();
    Key(0x71);  // F2: an advanced key
    EXPECT_EQ(view.showDebugInfo, c.unlocked) << c.keys.size();
  }
  // Once unlocked, it stays so whatever is typed.
  Unlock();
  Type({'1', '2', '3', '4', 0x60});
  EXPECT_TRUE(advancedUnlocked);
}

TEST_F(Keys, KeypadNavigationKeysAndKeypadEnterDoNothing) {
  // Page Up of the keypad with NumLock off: the code of Page Up, no extended bit.
  Key(0x21, false);
  Key(0x22, false);
  EXPECT_EQ(view.fovTarget, 0);
  EXPECT_EQ(view.idleSinceTick, 0u);
  Key(0x21, true);
  EXPECT_DOUBLE_EQ(view.fovTarget, view.fov * static_cast<double>(0.9f));
  EXPECT_NE(view.idleSinceTick, 0u);
  EXPECT_NE(view.zoomShownTick, 0u);

  // The keypad's Enter carries the extended bit: it is not the plain Enter,
  // which closes the browser and resets the start view.
  view.showThumbnails = true;
  view.startYaw = 33;
  Key(0x0D, true);
  EXPECT_TRUE(view.showThumbnails);
  EXPECT_EQ(view.startYaw, 33);
  Key(0x0D, false);
  EXPECT_FALSE(view.showThumbnails);
  EXPECT_EQ(view.startYaw, 0);
}

TEST_F(Keys, PageKeysZoomByAFactorWithinTheLimits) {
  view.fov = 20;
  Key(0x21, true);
  EXPECT_DOUBLE_EQ(view.fovTarget, view.minFov);
  view.fov = 95;
  Key(0x22, true);
  EXPECT_DOUBLE_EQ(view.fovTarget, view.maxFov);
  view.fov = 50;
  Key(0x22, true);
  EXPECT_DOUBLE_EQ(view.fovTarget, 50 * 1.1111111405455043);
  EXPECT_EQ(view.zoomStep, 2);  // the page keys leave the wheel's step alone
}

TEST_F(Keys, WheelMovesWholeNotchesWithinTheSteps) {
  struct Case {
    int32_t from;
    int delta;
    int32_t to;
  };
  const Case cases[] = {{2, 60, 2}, {2, -60, 2}, {1, -240, 0}, {2, 120, 3},
                        {2, -120, 1}, {5, 2400, 8}, {0, -120, 0}, {3, 239, 4}};
  for (const Case& c : cases) {
    view.zoomStep = c.from;
    view.rotateMode = 6;
    view.idleSinceTick = 0;
    WindowProc(view.window, plat::kWmMouseWheel, WheelDelta(c.delta), 0);
    EXPECT_EQ(view.zoomStep, c.to) << c.from << " " << c.delta;
    EXPECT_DOUBLE_EQ(view.fovTarget, FieldOfView(kFocalLengths[c.to + 1], 36));
    EXPECT_EQ(view.rotateMode, view.chosenRotateMode);
    EXPECT_NE(view.idleSinceTick, 0u);
  }
}

TEST_F(Keys, ScreenSaverEndsOnInputButNotOnTheFirstMoveOrAButtonRelease) {
  view.screenSaver = true;
  view.rotateMode = 6;
  WindowProc(view.window, plat::kWmMouseMove, 0, Packed(400, 300));
  EXPECT_EQ(QuitCount(), 0);  // the first move, though the position changed
  WindowProc(view.window, plat::kWmMouseMove, 0, Packed(400, 300));
  EXPECT_EQ(QuitCount(), 0);  // the same position
  WindowProc(view.window, plat::kWmRButtonUp, 0, 0);
  EXPECT_EQ(QuitCount(), 0);
  EXPECT_EQ(view.rotateMode, view.chosenRotateMode);
  WindowProc(view.window, plat::kWmMouseMove, 0, Packed(401, 300));
  EXPECT_EQ(QuitCount(), 1);

  const uint32_t inputs[] = {plat::kWmKeyDown, plat::kWmLButtonDown, plat::kWmRButtonDown,
                             plat::kWmMButtonDown, plat::kWmMouseWheel};
  for (uint32_t message : inputs) {
    view.rotateMode = 6;
    WindowProc(view.window, message, message == plat::kWmKeyDown ? 0x71 : WheelDelta(120), 0);
    EXPECT_EQ(QuitCount(), 1) << message;
    EXPECT_EQ(view.rotateMode, 6) << message;  // and nothing else happens
  }
  EXPECT_EQ(view.zoomStep, 2);
}

TEST_F(Keys, MovingTheMouseEndsAutomaticRotation) {
  view.rotateMode = 6;
  WindowProc(view.window, plat::kWmMouseMove, 0, Packed(0, 0));  // not a change from (0, 0)
  EXPECT_EQ(view.rotateMode, 6);
  EXPECT_EQ(view.idleSinceTick, 0u);
  EXPECT_NE(view.lastMouseMoveTick, 0u);
  WindowProc(view.window, plat::kWmMouseMove, 0, Packed(5, 7));
  EXPECT_EQ(view.rotateMode, 7);
  EXPECT_NE(view.idleSinceTick, 0u);
  EXPECT_EQ(lastMouseX, 5);
  EXPECT_EQ(lastMouseY, 7);
  EXPECT_EQ(QuitCount(), 0);
  WindowProc(view.window, plat::kWmRButtonDown, 0, 0);
  EXPECT_EQ(view.rotateMode, 8);
  WindowProc(view.window, plat::kWmMButtonUp, 0, 0);
  EXPECT_EQ(view.rotateMode, 7);
}

TEST_F(Keys, NextScreenSizeCyclesThroughTheStandardSizes) {
  struct Case {
    int32_t desktopWidth, desktopHeight;
    std::vector<std::string> sizes;
  };
  const Case cases[] = {
      {1280, 1024, {"1024x768", "800x600", "640x480", "1280x1024", "1024x768"}},
      {1600, 1200, {"1280x1024", "1024x768", "800x600", "640x480", "1600x1200", "1280x1024"}},
  };
  Unlock();
  for (const Case& c : cases) {
    view.desktopRect = view.windowRect = {0, 0, c.desktopWidth, c.desktopHeight};
    ASSERT_GE(view.InitD3DX(), 0);
    std::vector<std::string> sizes;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      Key('S');
      sizes.push_back(std::to_string(view.windowRect.right) + "x" +
                      std::to_string(view.windowRect.bottom));
      const fake::ContextRequest& last = fake::Get().contextRequests.back();
      EXPECT_EQ(std::to_string(last.width) + "x" + std::to_string(last.height), sizes.back());
    }
    EXPECT_EQ(sizes, c.sizes);
    view.ReleaseD3DX();
  }
  // Without a rendering context S does nothing.
  view.windowRect = {0, 0, 1280, 1024};
  Key('S');
  EXPECT_EQ(view.windowRect.right, 1280);
}

// Plain X servers have one mode: every full-screen size but the desktop's
// is refused, and the viewer goes back to what it showed.
TEST_F(Keys, ARefusedScreenSizeLeavesTheViewerAsItWas) {
  fake::Get().createContext = [](const fake::ContextRequest& request) {
    const bool desktop = request.width == 1000 && request.height == 700;
    return (request.flags & rnd::kContextFullScreen) && !desktop ? rnd::kInvalidMode : rnd::kOk;
  };
  Unlock();
  view.desktopRect = view.windowRect = {0, 0, 1000, 700};
  view.bitsPerPixel = 32;
  ASSERT_GE(view.InitD3DX(), 0);
  Key('S');
  EXPECT_TRUE(view.d3dXReady);
  EXPECT_EQ(QuitCount(), 0);
  EXPECT_EQ(view.windowRect.right, 1000);
  EXPECT_EQ(view.windowRect.bottom, 700);
  EXPECT_EQ(view.bitsPerPixel, 32);
  const fake::ContextRequest& last = fake::Get().contextRequests.back();
  EXPECT_EQ(last.width, 1000u);
  EXPECT_EQ(last.colorBits, 32u);
  EXPECT_STREQ(view.refusedChange, "Refused: full screen 1280 x 1024 at 32 bits (DDERR_INVALIDMODE)");
  View360::DebugText page[View360::kDebugTexts];
  TextureMemory memory = {};
  view.ComposeDebugPage(0, memory, page);
  bool shown = false;
  for (const View360::DebugText& text : page) shown |= std::strcmp(text.text, view.refusedChange) == 0;
  EXPECT_TRUE(shown);
  // A change the system takes clears it.
  Key('B');
  EXPECT_EQ(view.bitsPerPixel, 16);
  EXPECT_STREQ(view.refusedChange, "");
  // A window it refuses leaves the full screen.
  fake::Get().createContext = [](const fake::ContextRequest& request) {
    return request.flags & rnd::kContextFullScreen ? rnd::kOk : rnd::kInvalidMode;
  };
  Key('W');
  EXPECT_TRUE(view.fullScreen);
  EXPECT_TRUE(view.d3dXReady);
  EXPECT_EQ(QuitCount(), 0);
  EXPECT_EQ(view.windowRect.right, 1000);
  EXPECT_EQ(std::string(view.refusedChange).rfind("Refused: window ", 0), 0u) << view.refusedChange;
}

TEST_F(Keys, TextureSizeHalvesAndReturnsToTheOwnSize) {
  Unlock();
  view.tileTextureSize = 1024;
  view.textureSize = -1;
  std::vector<int32_t> sizes;
  for (int i = 0; i < 3; ++i) {
    Key('T');
    sizes.push_back(view.textureSize);
  }
  EXPECT_EQ(sizes, (std::vector<int32_t>{512, -1, 512}));
}

TEST_F(Keys, SamplerFilterCyclesAndSetsBothStageFilters) {
  Unlock();
  ASSERT_GE(view.InitD3DX(), 0);
  const uint32_t expected[] = {3, 1, 2};
  for (uint32_t filter : expected) {
    fake::Get().calls.clear();
    Key('F');
    EXPECT_EQ(view.samplerFilter, static_cast<int32_t>(filter));
    const std::string n = std::to_string(filter);
    EXPECT_EQ(fake::Count("SetTextureStageState 0 17 " + n), 1);
    EXPECT_EQ(fake::Count("SetTextureStageState 0 16 " + n), 1);
  }
  EXPECT_EQ(view.anisotropyDegree, 2);
}

TEST_F(Keys, AdvancedSettingsToggleWithoutAContext) {
  Unlock();
  view.tileTextureSize = 1024;
  Type({'B', 'D', 'G', 'M', 'U', 'V', 'W'});
  EXPECT_EQ(view.bitsPerPixel, 32);
  EXPECT_FALSE(view.surfaceDithering);
  EXPECT_FALSE(view.screenDithering);
  EXPECT_EQ(view.textureFormat, 1);
  EXPECT_FALSE(view.useMipmaps);
  EXPECT_TRUE(view.verticalSync);
  EXPECT_FALSE(view.fullScreen);
  EXPECT_EQ(fake::Count("D3DXCreateContextEx"), 0);
  // N steps through the listed devices from the default; none listed, none chosen.
  Key('N');
  EXPECT_EQ(view.deviceIndex, -1);
  view.deviceCount = 2;
  Type({'N', 'N', 'N'});
  EXPECT_EQ(view.deviceIndex, 0);
  // While a panorama loads, commands that load wait.
  view.loadPercent = 40;
  Type({'M', 'B'});
  EXPECT_EQ(view.textureFormat, 1);
  EXPECT_EQ(view.bitsPerPixel, 32);
}

// W (advanced) and F11 (always) switch between full screen at the start
// size and the window the platform places, each with a new context.
TEST_F(Keys, WAndF11SwitchBetweenFullScreenAndTheWindow) {
  view.windowRect = view.desktopRect = {0, 0, 1024, 768};
  ASSERT_GE(view.InitD3DX(), 0);
  Key(0x7A);  // F11
  EXPECT_FALSE(view.fullScreen);
  EXPECT_EQ(fake::Get().contextRequests.back().flags, 0u);
  EXPECT_TRUE(view.d3dXReady);
  Key(0x7A);
  EXPECT_TRUE(view.fullScreen);
  EXPECT_EQ(fake::Get().contextRequests.back().flags, rnd::kContextFullScreen);
  EXPECT_EQ(view.windowRect.right, 1024);
  EXPECT_EQ(view.windowRect.bottom, 768);
  Key('W');
  EXPECT_TRUE(view.fullScreen) << "W is an advanced key";
  Unlock();
  Key('W');
  EXPECT_FALSE(view.fullScreen);
  EXPECT_EQ(fake::Get().contextRequests.back().flags, 0u);
}

TEST_F(Keys, ThumbnailSelectionMovesAndScrolls) {
  view.showThumbnails = true;
  view.places.thumbColumns = 4;
  view.places.thumbRows = 3;
  view.places.thumbCount = 10;
  view.places.thumbSelected = 2;
  Key(0x26, true);  // Up from the top row
  EXPECT_EQ(view.places.thumbSelected, 2);
  EXPECT_EQ(view.places.thumbFirstIndex, -4);
  view.places.thumbFirstIndex = 0;
  Key(0x25, true);
  Key(0x25, true);
  Key(0x25, true);
  EXPECT_EQ(view.places.thumbSelected, 0);  // stays in its row
  Key(0x28, true);
  Key(0x28, true);
  EXPECT_EQ(view.places.thumbSelected, 8);
  EXPECT_EQ(view.places.thumbFirstIndex, 4);  // the row after is not visible: scroll
  Key(0x27, true);
  Key(0x27, true);
  EXPECT_EQ(view.places.thumbSelected, 9);  // the last one
  Key(0x21, true);                          // Page Up: three rows
  EXPECT_EQ(view.places.thumbSelected, 1);
  EXPECT_EQ(view.idleSinceTick, 0u);  // the browser's moves are no navigation
}

TEST_F(Keys, CtrlATogglesAutomaticRotation) {
  // Without Ctrl held (the real keyboard's state), A does nothing.
  view.rotateMode = 6;
  Key('A');
  EXPECT_EQ(view.rotateMode, 6);

  view.OnKeyDown('A', false, true);
  EXPECT_EQ(view.rotateMode, 7);
  EXPECT_TRUE(view.autoRotateOff);
  const uint32_t idle = view.idleSinceTick;
  EXPECT_NE(idle, 0u);
  view.StartIdleRotation(idle + 60000);
  EXPECT_EQ(view.rotateMode, 7);  // no idle start however long it rests

  view.newAutoTargets = false;
  view.OnKeyDown('A', false, true);
  EXPECT_EQ(view.rotateMode, 6);  // at once
  EXPECT_FALSE(view.autoRotateOff);
  EXPECT_TRUE(view.newAutoTargets);
}

TEST_F(Keys, PlainKeysToggleAndSwitch) {
  Key('C');
  EXPECT_EQ(view.chosenRotateMode, 5);
  EXPECT_EQ(view.rotateMode, 5);
  Key('C');
  EXPECT_EQ(view.rotateMode, 7);
  Key('R');
  EXPECT_TRUE(view.showFrameRate);
  view.showThumbnails = true;
  Key(0x70);  // F1
  EXPECT_TRUE(view.showHelp);
  EXPECT_FALSE(view.showThumbnails);
  view.places.thumbSelected = 3;
  Key(0x78);  // F9
  EXPECT_TRUE(view.showThumbnails);
  EXPECT_FALSE(view.showHelp);
  EXPECT_EQ(view.places.thumbSelected, -1);
  view.OnKeyDown('X', false, true);
  view.OnKeyDown('X', false, true);
  view.OnKeyDown('X', false, true);
  EXPECT_EQ(view.gameInertia, 1);
  for (int i = 0; i < 5; ++i) view.OnKeyDown('Z', false, true);
  EXPECT_EQ(view.gameInertia, 0);
}

// Esc needs a window to close: a real (hidden) one of the viewer's class.
class Escape : public Keys {
 protected:
  void SetUp() override {
    Keys::SetUp();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    char pattern[] = "/tmp/vorit-escape-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = pattern;
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::memcpy(savedModulePath, modulePath, sizeof modulePath);
    std::snprintf(modulePath, sizeof modulePath, "%s/360_Harbour.exe", folder.c_str());
    SetPayloadOffsetForTest(4096);
    std::snprintf(view.panoramaItem, sizeof view.panoramaItem, "Harbour.360");
    plat::RegisterWindowClass(WindowClassName(), WindowProc, 101);
    view.window = plat::CreatePopupWindow(WindowClassName(), "escape", {0, 0, 64, 64}, nullptr,
                                          false);
    ASSERT_NE(view.window, nullptr);
  }
  void TearDown() override {
    if (view.window) plat::DestroyWindow(view.window);
    SetPayloadOffsetForTest(0);
    std::memcpy(modulePath, savedModulePath, sizeof modulePath);
    unsetenv("XDG_DATA_HOME");
    if (!folder.empty()) std::filesystem::remove_all(folder);
    Keys::TearDown();
  }
  std::string folder;
  char savedModulePath[260];
};

TEST_F(Escape, StandAlonePanoramaShowsTheExitPictureFirst) {
  view.showHelp = true;
  Key(0x1B);
  EXPECT_FALSE(view.showHelp);
  EXPECT_FALSE(view.showExitPicture);
  Key(0x1B);
  EXPECT_TRUE(view.showExitPicture);
  EXPECT_EQ(QuitCount(), 0);
  Key(0x1B);
  EXPECT_GE(QuitCount(), 1);  // WM_CLOSE reached the window procedure
}

TEST_F(Escape, SavedPanoramaClosesAtOnce) {
  const std::string places = folder + "/vorit/voritler";
  std::filesystem::create_directories(places);
  std::ofstream(places + "/360_Harbour.exe") << "copy";
  Key(0x1B);
  EXPECT_FALSE(view.showExitPicture);
  EXPECT_GE(QuitCount(), 1);
}

TEST_F(Escape, BrowserWithThumbnailsClosesFirst) {
  view.showThumbnails = true;
  view.places.thumbNextToLoad = 1;
  Key(0x1B);
  EXPECT_FALSE(view.showThumbnails);
  EXPECT_FALSE(view.showExitPicture);
  view.panoramaItem[0] = 0;  // a places browser without its own panorama
  Key(0x1B);
  EXPECT_GE(QuitCount(), 1);
}

}  // namespace
