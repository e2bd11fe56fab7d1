// The debug page: its composed texts and where the frame draws them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/view360.h"
#include "imaging/texture_policy.h"
#include "render_fake.h"

namespace {

// Checks the strings and positions that ComposeDebugPage writes into an array of DebugText, and
// the calls RenderFrame makes to draw them. Each test starts with a fresh View360, also reachable
// through the global app; the test sets the view's fields, passes a tick and memory figures
// through Compose, and compares entries of page with literal text. Only the last test starts the
// renderer and reads the calls recorded by the fake. Tests that lend the view a local array take
// the pointer back before they end, because the view lives on into TearDown.
class DebugPage : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    view = std::make_unique<View360>();
    view->windowRect = {0, 0, 1024, 768};
    app = view.get();
  }
  // Runs after every test, so ReleaseD3DX must also cope with a view whose InitD3DX was never
  // called. app is cleared here because the view member is destroyed only afterwards, with the
  // fixture, and the global must not outlast it.
  void TearDown() override {
    view->ReleaseD3DX();
    fake::TakeMessages();
    app = nullptr;
  }
  // The tick is an argument rather than a clock reading, so the countdown text is the same on
  // every run.
  void Compose(uint32_t tick = 0) { view->ComposeDebugPage(tick, memory, page); }
  std::string Keys() const { return page[6].text; }
  // Line n (counted from 1) of the key definitions.
  std::string KeyLine(int n) const {
    std::string text = Keys();
    size_t start = 0;
    // Each pass moves start just behind the next newline. n must not exceed the number of lines:
    // find would return npos, and npos + 1 is 0, which starts over at the first line.
    for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  }
  std::unique_ptr<View360> view;
  TextureMemory memory = {};
  View360::DebugText page[View360::kDebugTexts];
};

// Compares the whole block at once, which also fixes the line numbers the other tests hand to
// KeyLine: 11 is [W], 19 is [A], 35 to 43 are the device rows. With textureSize at -1, the [T]
// line takes its 1024 from tileTextureSize.
TEST_F(DebugPage, KeyDefinitionsShowEverySetting) {
  view->rotateMode = 7;
  view->idleSinceTick = 1000;
  view->tileTextureSize = 1024;
  view->textureSize = -1;
  view->deviceCaps.maxTextureWidth = 4096;
  memory.surfacesTotal = 3;
  memory.surfacesAllocated = 2;
  memory.surfacesLost = 1;
  memory.usedMegabytes = 32;
  memory.totalMegabytes = 64;
  memory.expectedUsedMegabytes = 6;
  memory.freeMegabytes = 32;
  memory.expectedFreeMegabytes = 58;
  Compose(1000);
  EXPECT_EQ(page[6].x, 20);
  EXPECT_EQ(page[6].y, 180);
  std::string expected =
      "Key Definitions:\n"
      "\n"
      "    [Left Mouse Button, Space] - Go to the nearest area\n"
      "    [Mouse, Cursor Keys] - Navigate\n"
      "    [Mouse Wheel, Page Up/Down] - Zoom\n"
      "    [Home] - Stop Rotation\n"
      "    [Enter] - Select / Next\n"
      "    [F5] - Save as screen-saver\n"
      "\n"
      "    [N]  - Next Device\n"
      "    [W]  - Windowed (OFF)\n"
      "    [S]  - Screen Dimentions (1024 x 768)\n"
      "    [B]  - Screen Bits-per-pixel (16)\n"
      "    [V]  - Vertical Sync (OFF)\n"
      "    [R]  - Show Frame Rate (OFF)\n"
      "    [D]  - Surface Dithering (ON)\n"
      "    [G]  - Screen Dithering (ON)\n"
      "    [C]  - Rotate Mode (Game Style)\n"
      "    [A]  - Toggle auto-rotate (OFF - 5000)\n"
      "    [F]  - Sampler Filter (LINEAR)\n"
      "    [M]  - Texture Format (16-bit)\n"
      "    [T]  - Texture Size (1024)\n"
      "    [L]  - Adjust Mode (OFF)\n"
      "    [U]  - Use Mipmaps (ON)\n"
      "    [F1] - Help (OFF)\n"
      "    [F9] - Display Thumbnails (OFF)\n"
      "\n"
      "    Surfaces = (3 total, 2 allocated, 1 lost)\n"
      "    Original Texture Size = 1024\n"
      "    Maximum Texture Size = 4096\n"
      "    Used Texture Memory = 32 MB of 64 MB (should be 6 MB)\n"
      "    Available Texture Memory = 32 MB of 64 MB (should be 58 MB)\n"
      "\n"
      "    Device Drivers:\n";
  // The list has nine rows whatever the number of devices; an unused row is seven spaces.
  for (int i = 0; i < 9; ++i) expected += "       \n";  // no devices listed
  expected += "\n";
  EXPECT_EQ(Keys(), expected);
}

// Each case changes one setting, or two that act together, and checks the one line it affects.
// Values without a label of their own must give a fallback, "?" or "-Wait-", instead of a
// neighbouring label. The lambdas capture nothing, so they convert to the plain function pointer
// in Case.
TEST_F(DebugPage, LabelsFollowTheSettings) {
  struct Case {
    void (*change)(View360&);
    int line;
    const char* text;
  };
  const Case cases[] = {
      {[](View360& v) { v.fullScreen = false; }, 11, "    [W]  - Windowed (ON)"},
      {[](View360& v) { v.fullScreen = false; }, 13, "    [B]  - Screen Bits-per-pixel (DEFAULT)"},
      {[](View360& v) { v.bitsPerPixel = 32; }, 13, "    [B]  - Screen Bits-per-pixel (32)"},
      {[](View360& v) { v.bitsPerPixel = 24; }, 13, "    [B]  - Screen Bits-per-pixel (?)"},
      {[](View360& v) { v.rotateMode = 5; }, 18, "    [C]  - Rotate Mode (Relative X,Y)"},
      {[](View360& v) { v.rotateMode = 8; }, 18, "    [C]  - Rotate Mode (Zooming)"},
      {[](View360& v) { v.rotateMode = 9; }, 18, "    [C]  - Rotate Mode (-Wait-)"},
      {[](View360& v) { v.rotateMode = 0; }, 18, "    [C]  - Rotate Mode (-Wait-)"},
      {[](View360& v) { v.samplerFilter = 1; }, 20, "    [F]  - Sampler Filter (POINT)"},
      {[](View360& v) { v.samplerFilter = 3; }, 20, "    [F]  - Sampler Filter (2X ANISOTROPIC)"},
      {[](View360& v) { v.samplerFilter = 3, v.anisotropyDegree = 4; }, 20,
       "    [F]  - Sampler Filter (?)"},
      {[](View360& v) { v.textureFormat = 1; }, 21, "    [M]  - Texture Format (24-bit)"},
      {[](View360& v) { v.textureFormat = 2; }, 21, "    [M]  - Texture Format (?)"},
      {[](View360& v) { v.textureSize = 512; }, 22, "    [T]  - Texture Size (512)"},
      {[](View360& v) { v.textureSize = -1, v.tileTextureSize = 2048; }, 22,
       "    [T]  - Texture Size (2048)"},
      {[](View360& v) { v.textureSize = 128; }, 22, "    [T]  - Texture Size (?)"},
      {[](View360& v) { v.showExitPicture = true; }, 25, "    [F1] - Help (ON)"},
      {[](View360& v) { v.showThumbnails = true; }, 26, "    [F9] - Display Thumbnails (ON)"},
      {[](View360& v) { v.verticalSync = true; }, 14, "    [V]  - Vertical Sync (ON)"},
      {[](View360& v) { v.useMipmaps = false; }, 24, "    [U]  - Use Mipmaps (OFF)"},
  };
  for (const Case& c : cases) {
    // A new view for each case keeps one case's change from showing up in the next; the window
    // rectangle has to be set again with it.
    view = std::make_unique<View360>();
    view->windowRect = {0, 0, 1024, 768};
    c.change(*view);
    Compose();
    EXPECT_EQ(KeyLine(c.line), c.text);
  }
}

// The number is 5000 less the ticks since idleSinceTick: at 3500 it is 5000 - 2500 = 2500, at 9000
// it is 5000 - 8000 = -3000. The second minus in "- -3000" is the number's own sign after the
// fixed separator.
TEST_F(DebugPage, IdleCountdownGoesNegativeWhileRotating) {
  view->idleSinceTick = 1000;
  Compose(1000);
  EXPECT_EQ(KeyLine(19), "    [A]  - Toggle auto-rotate (OFF - 5000)");
  Compose(3500);
  EXPECT_EQ(KeyLine(19), "    [A]  - Toggle auto-rotate (OFF - 2500)");
  view->rotateMode = 6;
  Compose(9000);
  EXPECT_EQ(KeyLine(19), "    [A]  - Toggle auto-rotate (ON - -3000)");
  // Across the tick counter's wrap.
  view->idleSinceTick = 0xFFFFFF00u;
  // Unsigned subtraction gives 0x100 - 0xFFFFFF00 = 0x200, or 512 ticks, and 5000 - 512 = 4488.
  Compose(0x100);
  EXPECT_EQ(KeyLine(19), "    [A]  - Toggle auto-rotate (ON - 4488)");
}

// The x goes to the entry whose description equals currentDevice's, and the numbers count from 1.
// Two devices leave seven of the nine rows blank, then comes the empty line that closes the list.
TEST_F(DebugPage, DeviceListMarksTheDeviceInUse) {
  rnd::DeviceDesc devices[2] = {};
  std::strcpy(devices[0].driverDesc, "Primary");
  std::strcpy(devices[1].driverDesc, "Secondary");
  view->deviceList = devices;
  view->deviceCount = 2;
  std::strcpy(view->currentDevice.driverDesc, "Secondary");
  Compose();
  view->deviceList = nullptr;  // not the object's to free
  EXPECT_EQ(KeyLine(35), "         1 Primary");
  EXPECT_EQ(KeyLine(36), "      x 2 Secondary");
  for (int line = 37; line <= 43; ++line) EXPECT_EQ(KeyLine(line), "       ") << line;
  EXPECT_EQ(KeyLine(44), "");
}

TEST_F(DebugPage, StatusLinesAndTheCentreNumber) {
  std::snprintf(view->currentFile, sizeof view->currentFile, "/p/360_Harbour.360");
  view->yaw = 12.345;
  view->pitch = -3.5;
  view->fov = 83.97442265483211;
  view->yawRate = 4;
  view->pitchRate = -1.95;
  Compose();
  EXPECT_EQ(std::string(page[1].text), "Current File: /p/360_Harbour.360");
  EXPECT_EQ(std::string(page[2].text), "Thumbnail File:  (-1)");  // nothing selected
  EXPECT_EQ(std::string(page[3].text), "    Coordinate = 12.35, -3.50");
  EXPECT_EQ(std::string(page[4].text), "    Field of View = 83.97");
  EXPECT_EQ(std::string(page[5].text), "    Rotate =    4.00000,   -1.95000");
  // The step from 60 to 100 leaves room for page[9], which the test at scale two finds at 160,
  // twice 80.
  const int32_t positions[][2] = {{20, 20}, {20, 40}, {20, 60}, {20, 100}, {20, 120}, {20, 140}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(page[i].x, positions[i][0]);
    EXPECT_EQ(page[i].y, positions[i][1]);
  }
  EXPECT_EQ(std::string(page[0].text), std::string("Exe File: ") + modulePath);

  EXPECT_EQ(std::string(page[7].text), "+");
  // The window's centre is (512, 384); the plus starts 7 left of it and 11 above, so that the sign
  // itself lies on the centre. The number below shares its x and starts at the centre's y.
  EXPECT_EQ(page[7].x, 505);
  EXPECT_EQ(page[7].y, 373);
  EXPECT_EQ(page[8].x, 505);
  EXPECT_EQ(page[8].y, 384);
  // The number maps yaw -180 to 180 onto 0 to 8500: 90 gives 270 / 360 * 8500 = 6375, and -179.99
  // gives about 0.24, shown as 0.
  const struct {
    double yaw;
    const char* number;
  } cases[] = {{0, "4250"}, {-180, "0"}, {180, "8500"}, {90, "6375"}, {-179.99, "0"}};
  for (const auto& c : cases) {
    view->yaw = c.yaw;
    Compose();
    EXPECT_STREQ(page[8].text, c.number) << c.yaw;
  }
}

// Margins and the offsets of the centre mark double as well (7 and 11 become 14 and 22), while the
// centre follows the window and the number depends on yaw alone.
TEST_F(DebugPage, LinesStandTwiceAsFarApartAtScaleTwo) {
  view->windowRect = {0, 0, 3840, 2160};
  view->uiScale = 2;
  view->yaw = 0;
  Compose();
  const int expected[7][2] = {{40, 40}, {40, 80}, {40, 120}, {40, 200},
                              {40, 240}, {40, 280}, {40, 360}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(page[i].x, expected[i][0]) << i;
    EXPECT_EQ(page[i].y, expected[i][1]) << i;
  }
  EXPECT_EQ(page[9].x, 40);
  EXPECT_EQ(page[9].y, 160);
  EXPECT_EQ(page[7].x, 1920 - 14);
  EXPECT_EQ(page[7].y, 1080 - 22);
  EXPECT_STREQ(page[8].text, "4250");
  EXPECT_EQ(page[8].y, 1080);
}

TEST_F(DebugPage, SelectedThumbnailShowsItsPath) {
  PlaceRecord records[2];
  std::strcpy(records[1].path, "/places/360_Bay.exe");
  view->places.placeRecords = records;
  view->places.thumbCount = 2;
  view->places.thumbSelected = 1;
  Compose();
  EXPECT_EQ(std::string(page[2].text), "Thumbnail File: /places/360_Bay.exe (1)");
  // Equal to thumbCount, so the first index past the end: the path stays empty but the index is
  // still printed.
  view->places.thumbSelected = 2;  // beyond the listed ones
  Compose();
  EXPECT_EQ(std::string(page[2].text), "Thumbnail File:  (2)");
  // records is a local array, so the view must let go of it before the test returns.
  view->places.placeRecords = nullptr;
  view->places.thumbCount = 0;
}

// Nine names of 255 characters make 2295, more than the buffer holds even without the key lines;
// 2047 characters and the terminating zero remain.
TEST_F(DebugPage, LongTextIsCutAtTheBuffer) {
  std::vector<rnd::DeviceDesc> devices(9);
  for (rnd::DeviceDesc& d : devices) std::memset(d.driverDesc, 'D', 255);
  view->deviceList = devices.data();
  view->deviceCount = 9;
  Compose();
  view->deviceList = nullptr;
  EXPECT_EQ(std::strlen(page[6].text), 2047u);
}

// Text positions reach the renderer as fractions of the target: 22 / 800 = 0.0275 and 22 / 600 =
// 0.0367 for the first line.
TEST_F(DebugPage, FrameDrawsThePageAfterTheSceneInBlack) {
  ASSERT_GE(view->InitD3DX(), 0);
  view->showDebugInfo = true;
  // Drops the calls made during InitD3DX, so the search below sees one frame only.
  fake::Get().calls.clear();
  ASSERT_GE(view->RenderFrame(), 0);
  const std::vector<std::string>& calls = fake::Get().calls;
  // The size stands for "not found": without an EndScene, the comparison with firstText fails.
  size_t endScene = calls.size(), firstText = calls.size(), update = calls.size();
  int texts = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "EndScene") endScene = i;
    // These entries carry arguments after the name, hence the comparison of the beginning only.
    if (calls[i].rfind("DrawDebugText", 0) == 0) {
      if (texts++ == 0) firstText = i;
      EXPECT_NE(calls[i].find(" ff000000 "), std::string::npos) << calls[i];
    }
    if (calls[i].rfind("UpdateFrame", 0) == 0) update = i;
  }
  EXPECT_EQ(texts, View360::kDebugTexts);
  EXPECT_LT(endScene, firstText);
  EXPECT_LT(firstText, update);
  // Two pixels right of and below (20, 20) of the 800 x 600 target.
  EXPECT_EQ(calls[firstText].rfind("DrawDebugText 0.0275 0.0367 ff000000 Exe File: ", 0), 0u)
      << calls[firstText];
  view->showDebugInfo = false;
  fake::Get().calls.clear();
  ASSERT_GE(view->RenderFrame(), 0);
  EXPECT_EQ(fake::Count("DrawDebugText"), 0);
}

}  // namespace
