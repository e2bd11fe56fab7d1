// The application object, run modes, command-line splitting, the context
// set-up and the message loop's quit handling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/view360.h"
#include "render_fake.h"

namespace {

// The three fields of view fit 2 * atan(18 / f) on a 36 mm wide frame: 83.97 degrees for f = 20,
// 18.59 for 110 and 100.39 for 15. They equal entries 2, 8 and 0 of the table in
// FocalLengthTableGivesTheZoomFieldsOfView.
TEST(ApplicationObject, ConstructionGivesTheStartView) {
  View360 view;
  EXPECT_DOUBLE_EQ(view.fov, 83.97442265483211);
  EXPECT_DOUBLE_EQ(view.startFov, 83.97442265483211);
  EXPECT_DOUBLE_EQ(view.autoFovTarget, view.startFov);
  EXPECT_DOUBLE_EQ(view.minFov, 18.5866166815745);
  EXPECT_DOUBLE_EQ(view.maxFov, 100.38885502189521);
  EXPECT_EQ(view.zoomStep, 2);
  EXPECT_EQ(view.rotateMode, 0);
  EXPECT_EQ(view.chosenRotateMode, 7);
  EXPECT_EQ(view.textureFormat, 4);
  EXPECT_EQ(view.textureSize, 0);
  EXPECT_EQ(view.deviceIndex, -1);
  EXPECT_EQ(view.bitsPerPixel, 16);
  EXPECT_TRUE(view.fullScreen);
  EXPECT_TRUE(view.cursorShown);
  // The expected value goes through float as well, because 0.2f widened to double is not equal to
  // 0.2.
  EXPECT_EQ(view.linkZoomTime, static_cast<double>(0.2f));
  EXPECT_EQ(view.fadeTime, static_cast<double>(0.4f));
  EXPECT_GT(view.counterFrequency, 0);
  EXPECT_TRUE(view.viewArea.unrestricted);
  EXPECT_EQ(view.places.thumbSelected, -1);
  EXPECT_EQ(view.places.thumbGap, 4);
}

TEST(ApplicationObject, ObjectsOfDifferentMillisecondsSeedDifferently) {
  View360 first;
  // The tick is read after the first object is built, and the loop runs until it changes, so the
  // second object cannot be built in the same millisecond as the first.
  uint32_t start = plat::GetTickCount();
  while (plat::GetTickCount() == start) plat::Sleep(1);
  View360 second;
  EXPECT_NE(first.randomState, second.randomState);
}

TEST(ApplicationObject, FocalLengthTableGivesTheZoomFieldsOfView) {
  const double expected[9] = {100.38885502189521, 93.27315148767153, 83.97442265483211,
                              73.73979323969135,  65.47045072233391, 54.43222159990038,
                              39.59775160714203,  26.99146581048566, 18.5866166815745};
  // Step 0 uses entry 1 of the table; entry 0 is not checked here.
  for (int step = 0; step < 9; ++step)
    EXPECT_NEAR(FieldOfView(kFocalLengths[step + 1], 36), expected[step], 1e-12) << step;
  // The inverse direction. The angle is rounded to three decimals, so the tolerance is far wider
  // than above.
  EXPECT_NEAR(FocalLength(83.974, 36), 20.0, 1e-3);
}

struct RunModeCase {
  const char* path;
  const char* line;
  RunMode mode;
  long preview;
};

// The path is tested first: without a .scr ending, in either case, and at least one character
// before it, the command line is ignored. After that the line decides, with screen saver as the
// result for whatever is not recognised, including /p without a number.
TEST(RunMode, NameAndCommandLineDecide) {
  const RunModeCase cases[] = {
      {"/d/PANO.SCR", "/S", RunMode::kScreenSaver, 0},
      {"/d/PANO.SCR", "/s", RunMode::kScreenSaver, 0},
      {"/d/PANO.SCR", "/C", RunMode::kScreenSaver, 0},  // only lower case after "/"
      {"/d/PANO.SCR", "/c", RunMode::kConfigure, 0},
      {"/d/PANO.SCR", "-C", RunMode::kConfigure, 0},
      {"/d/PANO.SCR", "c", RunMode::kConfigure, 0},
      {"/d/PANO.SCR", "-s", RunMode::kScreenSaver, 0},
      {"/d/PANO.SCR", "", RunMode::kScreenSaver, 0},
      {"/d/PANO.SCR", "anything", RunMode::kScreenSaver, 0},
      {"/d/pano.scr", "/p 5000", RunMode::kPreview, 5000},
      {"/d/pano.scr", "/p", RunMode::kScreenSaver, 0},
      {"/d/pano.scr", "/P 5000", RunMode::kScreenSaver, 0},
      {"/d/pano.exe", "/s", RunMode::kProgram, 0},
      {"/d/pano.exe", "/c", RunMode::kProgram, 0},
      {".scr", "/c", RunMode::kProgram, 0},  // four characters are not enough
      {"a.ScR", "/c", RunMode::kConfigure, 0},
  };
  for (const RunModeCase& c : cases) {
    // Reset for each case, so a number from the preview case cannot carry over into the ones
    // expecting 0.
    long preview = 0;
    EXPECT_EQ(DecideRunMode(c.path, c.line, &preview), c.mode) << c.path << " " << c.line;
    EXPECT_EQ(preview, c.preview) << c.path << " " << c.line;
  }
}

// Copies the arguments into strings before FreeArguments releases them. The array must hold a null
// pointer after the last argument, even when there are none.
std::vector<std::string> Split(const char* line) {
  char** args = nullptr;
  int count = SplitCommandLine(line, &args);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.push_back(args[i]);
  EXPECT_EQ(args[count], nullptr);
  FreeArguments(args);
  return result;
}

TEST(CommandLine, SplitsLikeTheViewerAlwaysHas) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split(""), V{});
  EXPECT_EQ(Split("   "), V{});
  EXPECT_EQ(Split("vorit.exe pano.360"), (V{"vorit.exe", "pano.360"}));
  EXPECT_EQ(Split("  a   b  "), (V{"a", "b"}));
  EXPECT_EQ(Split("\"C:\\My Files\\v.exe\" \"two words.360\""),
            (V{"C:\\My Files\\v.exe", "two words.360"}));
  EXPECT_EQ(Split("a \"\" b"), (V{"a", "", "b"}));
  // A quote that is never closed does not group: it stays in the text, and the argument runs to
  // the end of the line.
  EXPECT_EQ(Split("a \"unclosed rest"), (V{"a", "\"unclosed rest"}));
  EXPECT_EQ(Split("a\tb c"), (V{"a\tb", "c"}));         // tabs do not separate
  EXPECT_EQ(Split("x\\\"y z"), (V{"x\\\"y", "z"}));     // quotes inside a word stay
  // A closing quote ends the argument even when no space follows, so b starts a new one.
  EXPECT_EQ(Split("\"a\"b"), (V{"a", "b"}));
  // Two quotes inside a quoted argument stand for one: names holding quotes
  // come through whole.
  EXPECT_EQ(Split("v \"a\"\"b.360\""), (V{"v", "a\"b.360"}));
  // Traced: the first quote opens, the next two give one quote, then q, then two more give
  // another, the space and x.360 are kept, and the last quote closes. Only then does the space
  // before y separate.
  EXPECT_EQ(Split("v \"\"\"q\"\" x.360\" y"), (V{"v", "\"q\" x.360", "y"}));
  // The outer quotes open and close, and the pair between them gives the single quote. With just
  // two quotes, as in the case above, the argument is empty.
  EXPECT_EQ(Split("v \"\"\"\""), (V{"v", "\""}));
  EXPECT_EQ(Split("v \"a\"\"\""), (V{"v", "a\""}));
}

// Runs InitD3DX and what follows it against the fake renderer, which records each context request
// and answers through hooks a test can set. The fake's state and the app pointer are global, so
// they are prepared before and cleaned up after each test.
class ContextSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::TakeMessages();
    view.windowRect = {0, 0, 1600, 1200};
    app = &view;
  }
  // The context is released while app still points at the view. Messages left by the test are then
  // drained so that the next one starts with an empty queue, and app is cleared before the fixture
  // destroys the view.
  void TearDown() override {
    view.ReleaseD3DX();
    fake::TakeMessages();
    app = nullptr;
  }
  // The requested sizes and depths in the order they were tried, as "1024x768x32".
  std::vector<std::string> Modes() {
    std::vector<std::string> modes;
    for (const fake::ContextRequest& r : fake::Get().contextRequests)
      modes.push_back(std::to_string(r.width) + "x" + std::to_string(r.height) + "x" +
                      std::to_string(r.colorBits));
    return modes;
  }
  View360 view;
};

TEST_F(ContextSetUp, DeviceWithout32BitsFallsBackTo16AtTheSameSize) {
  view.bitsPerPixel = 32;
  view.windowRect = {0, 0, 1024, 768};
  // Refuses just the 32-bit request, so the second attempt must differ in depth alone. The view
  // keeps the depth that worked.
  fake::Get().createContext = [](const fake::ContextRequest& r) {
    return r.colorBits == 32 ? rnd::kInvalidMode : rnd::kOk;
  };
  EXPECT_GE(view.InitD3DX(), 0);
  EXPECT_EQ(Modes(), (std::vector<std::string>{"1024x768x32", "1024x768x16"}));
  EXPECT_EQ(view.bitsPerPixel, 16);
  EXPECT_TRUE(view.d3dXReady);
  EXPECT_EQ(fake::Get().contextRequests[0].flags, rnd::kContextFullScreen);
}

TEST_F(ContextSetUp, SizeThatFailsAtBothDepthsTriesTheFixedSizes) {
  fake::Get().createContext = [](const fake::ContextRequest& r) {
    return r.width == 1600 ? rnd::kUnsupported : rnd::kOk;
  };
  EXPECT_GE(view.InitD3DX(), 0);
  // The view starts at 16 bits, so the fallback to 16 repeats the first request before the fixed
  // sizes begin. The window rectangle keeps its 1600 x 1200 although the context is smaller.
  EXPECT_EQ(Modes(), (std::vector<std::string>{"1600x1200x16", "1600x1200x16", "1280x1024x16"}));
  EXPECT_EQ(view.windowRect.right, 1600);
  EXPECT_EQ(view.windowRect.bottom, 1200);
}

// Six requests: two at the window's size, then four fixed sizes down to 640x480. The code of the
// failure is returned, the library is shut down once, and the quit message carries -1.
TEST_F(ContextSetUp, NoModeAtAllIsFatalAndPostsQuitMinusOne) {
  fake::Get().createContext = [](const fake::ContextRequest&) { return rnd::kUnsupported; };
  EXPECT_EQ(view.InitD3DX(), rnd::kUnsupported);
  EXPECT_EQ(Modes().size(), 6u);
  EXPECT_EQ(Modes().back(), "640x480x16");
  EXPECT_FALSE(view.d3dXReady);
  EXPECT_EQ(fake::Count("D3DXUninitialize"), 1);
  std::vector<plat::Message> messages = fake::TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, plat::kWmQuit);
  // wParam is unsigned, so it is cast back to a signed type before the comparison with -1.
  EXPECT_EQ(static_cast<intptr_t>(messages[0].wParam), -1);
}

TEST_F(ContextSetUp, WindowGetsOneAttemptAtItsOwnSize) {
  view.fullScreen = false;
  // Left, top, right, bottom: the request must have 330 - 10 = 320 by 260 - 20 = 240 pixels, not
  // the right and bottom edges. Depth is left to the default and the full-screen flag is absent.
  view.windowRect = {10, 20, 330, 260};
  EXPECT_GE(view.InitD3DX(), 0);
  ASSERT_EQ(fake::Get().contextRequests.size(), 1u);
  EXPECT_EQ(fake::Get().contextRequests[0].flags, 0u);
  EXPECT_EQ(fake::Get().contextRequests[0].colorBits, rnd::kDefault);
  EXPECT_EQ(fake::Get().contextRequests[0].width, 320u);
  EXPECT_EQ(fake::Get().contextRequests[0].height, 240u);
}

TEST_F(ContextSetUp, FirstStartListsDevicesAndUsesTheDefault) {
  fake::Get().deviceCount = 2;
  fake::Get().deviceNames = {"Primary", "Secondary"};
  EXPECT_GE(view.InitD3DX(), 0);
  EXPECT_EQ(view.deviceCount, 2u);
  // Index -1 stands for the default device; the request must carry rnd::kDefault in its place.
  EXPECT_EQ(view.deviceIndex, -1);
  EXPECT_STREQ(view.deviceList[1].driverDesc, "Secondary");
  EXPECT_STREQ(view.currentDevice.driverDesc, "Primary");
  EXPECT_EQ(fake::Get().contextRequests[0].deviceIndex, rnd::kDefault);
  // A chosen device is copied into currentDevice on the next context.
  view.ReleaseD3DX();
  view.deviceIndex = 1;
  EXPECT_GE(view.InitD3DX(), 0);
  EXPECT_STREQ(view.currentDevice.driverDesc, "Secondary");
  EXPECT_EQ(fake::Get().contextRequests.back().deviceIndex, 1u);
}

TEST_F(ContextSetUp, WithoutPanoramaTheFrameIsTheEmptyLightGreyScene) {
  EXPECT_GE(view.InitD3DX(), 0);
  EXPECT_GE(view.RenderFrame(), 0);
  EXPECT_EQ(fake::Get().clearColor, 0x00E5E5E5u);
  EXPECT_TRUE(fake::Get().texturedQuads.empty());  // no overlay over nothing
  EXPECT_GE(fake::Count("UpdateFrame"), 1);
  // Height over width: 1200 / 1600.
  EXPECT_DOUBLE_EQ(view.aspect, 0.75);
}

TEST_F(ContextSetUp, RecoveryWaitsWhileAnotherProgramHoldsTheDisplay) {
  ASSERT_GE(view.InitD3DX(), 0);
  fake::Get().cooperativeLevel = rnd::kNoExclusiveMode;
  // Both calls return 0, so the release count is what tells waiting from rebuilding: none while
  // the display is held elsewhere, one after a mode change.
  EXPECT_EQ(view.RecoverD3DX(), 0);
  EXPECT_EQ(fake::Count("Release context"), 0);
  fake::Get().cooperativeLevel = rnd::kWrongMode;
  EXPECT_EQ(view.RecoverD3DX(), 0);
  EXPECT_EQ(fake::Count("Release context"), 1);
  EXPECT_TRUE(view.d3dXReady);
}

TEST_F(ContextSetUp, LostSurfaceOnPresentationRebuildsTheContext) {
  ASSERT_GE(view.InitD3DX(), 0);
  fake::Get().updateFrameResult = rnd::kSurfaceLost;
  EXPECT_EQ(view.RenderFrame(), 0);
  // One context from InitD3DX and one from the rebuild. The frame itself still reports success.
  EXPECT_EQ(fake::Count("D3DXCreateContextEx"), 2);
}

TEST_F(ContextSetUp, SurfacesLostOnEveryFrameRebuildOncePerFrame) {
  ASSERT_GE(view.InitD3DX(), 0);
  fake::Get().updateFrameResult = rnd::kSurfaceLost;
  view.currentFile[0] = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view.RenderFrame(), 0);
  // The first context plus one for each of the three frames. The fake goes on reporting the loss,
  // so a rebuild that retried within the same frame would push the count higher.
  EXPECT_EQ(fake::Count("D3DXCreateContextEx"), 4);
}

TEST(FatalError, TextNamesTheCode) {
  char text[257];
  ComposeRenderErrorText(rnd::kNoDirect3DDevice, text);
  EXPECT_STREQ(text,
               "D3DXERR_NODIRECT3DDEVICEAVAILABLE\n\nNo suitable 3D device found.  Try enabling "
               "the reference rasterizer.");
  // A code without a known name is shown as its hexadecimal value. The cast is needed because the
  // literal does not fit a signed 32-bit HRESULT.
  ComposeRenderErrorText(static_cast<rnd::HRESULT>(0x80001234), text);
  EXPECT_STREQ(text, "Unrecognized error: 0x80001234");
}

TEST(MessageLoop, QuitEndsThePumpAndKeepsItsValue) {
  // Drained first, because a quit message left by an earlier test would make the first
  // PumpMessages return false.
  fake::TakeMessages();
  View360 view;
  EXPECT_TRUE(view.PumpMessages());
  plat::PostQuitMessage(-1);
  EXPECT_FALSE(view.PumpMessages());
  EXPECT_TRUE(view.quitReceived);
  EXPECT_EQ(quitValue, -1);
  EXPECT_FALSE(view.PumpMessages());  // stays ended
  // quitValue is global, so it is set back for the tests that follow.
  quitValue = 0;
}

// WindowProc gets a null window handle and finds the view through app. A size message posts quit
// when the view is a screen saver with its context ready; a close message posts it with value 0,
// unlike the -1 of a fatal error.
TEST(MessageLoop, CloseAndScreenSaverResizePostQuit) {
  fake::TakeMessages();
  View360 view;
  app = &view;
  WindowProc(nullptr, plat::kWmSize, 0, 0);
  EXPECT_TRUE(fake::TakeMessages().empty());  // not a screen saver
  view.screenSaver = true;
  view.d3dXReady = true;
  WindowProc(nullptr, plat::kWmSize, 0, 0);
  EXPECT_EQ(fake::TakeMessages().size(), 1u);
  // The flag was set by hand with no context behind it, so it is taken back before going on.
  view.d3dXReady = false;
  WindowProc(nullptr, plat::kWmClose, 0, 0);
  std::vector<plat::Message> messages = fake::TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, plat::kWmQuit);
  EXPECT_EQ(messages[0].wParam, 0u);
  app = nullptr;
}

TEST(Clock, NeverReadsZero) {
  View360 view;
  int64_t first = view.ReadClock();
  EXPECT_NE(first, 0);
  EXPECT_GE(view.ReadClock(), first);
}

}  // namespace
