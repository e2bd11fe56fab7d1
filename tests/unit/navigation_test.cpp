// Navigation: the cursor sample, the steering modes, zoom easing, the link
// turn, zoom and fade, the frame-step clamp and the thumbnail strip.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "app/view360.h"

namespace {

using Sample = View360::CursorSample;

constexpr Sample kAtRest = {0, 0, 0};

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<View360>();
    view->cursorShown = false;  // keep the test process's cursor alone
  }
  std::unique_ptr<View360> view;
};

TEST(SampleCursor, CentringPointIsZeroAndEdgesAreFull) {
  const int32_t sizes[][2] = {{800, 600}, {801, 601}, {4, 5}, {1024, 768}};
  for (const auto& s : sizes) {
    const int32_t w = s[0], h = s[1];
    const Sample centre = View360::SampleCursor((w - 1) / 2, (h - 1) / 2, w, h);
    EXPECT_EQ(centre.mx, 0) << w << "x" << h;
    EXPECT_EQ(centre.my, 0) << w << "x" << h;
    EXPECT_EQ(centre.zoomOffset, 0) << w << "x" << h;
    const Sample topLeft = View360::SampleCursor(0, 0, w, h);
    EXPECT_EQ(topLeft.mx, -180);
    EXPECT_EQ(topLeft.my, 90);
    const Sample bottomRight = View360::SampleCursor(w - 1, h - 1, w, h);
    EXPECT_EQ(bottomRight.mx, 180);
    EXPECT_EQ(bottomRight.my, -90);
  }
}

TEST(SampleCursor, TinyClientAreasSteerNothing) {
  for (int32_t size = -1; size < 4; ++size) {
    for (int32_t p : {-5, 0, 1, 2, 10}) {
      const Sample s = View360::SampleCursor(p, p, size, size);
      EXPECT_EQ(s.mx, 0);
      EXPECT_EQ(s.my, 0);
      EXPECT_EQ(s.zoomOffset, 0);
    }
  }
}

TEST_F(Navigation, RelativeTurnsByFovPerSecondAtTheEdge) {
  view->rotateMode = 5;
  view->fov = 80;
  view->StepView(0.05, View360::SampleCursor(399, 299, 800, 600));
  EXPECT_EQ(view->yaw, 0);
  EXPECT_EQ(view->pitch, 0);

  view->StepView(0.05, View360::SampleCursor(799, 299, 800, 600));
  EXPECT_EQ(view->yawRate, 180);
  EXPECT_NEAR(view->yaw, 80 * 0.05, 1e-12);
  EXPECT_EQ(view->pitch, 0);
  view->StepView(0.05, View360::SampleCursor(399, 0, 800, 600));
  EXPECT_NEAR(view->pitch, 80 * 0.05, 1e-12);
}

TEST_F(Navigation, GameStyleInertia) {
  view->rotateMode = 7;
  view->fov = 90;
  const Sample moved = {10, 0, 0};

  // Inertia 1: one movement keeps the view turning at constant speed.
  view->gameInertia = 1;
  view->StepView(0.02, moved);
  const double first = view->yaw;
  EXPECT_GT(first, 0);
  for (int i = 0; i < 10; ++i) view->StepView(0.02, kAtRest);
  EXPECT_NEAR(view->yaw, 11 * first, 1e-9);
  view->StepView(0.02, {-10, 0, 0});  // the opposite movement cancels it
  EXPECT_NEAR(view->yawRate, 0, 1e-9);

  // Inertia 0: the velocity falls to about a quarter within 0.1 s.
  view->gameInertia = 0;
  view->yawRate = 0;
  view->StepView(0.02, moved);
  const double initial = view->yawRate;
  for (int i = 0; i < 5; ++i) view->StepView(0.02, kAtRest);
  EXPECT_NEAR(view->yawRate / initial, std::pow(0.000001, 0.1), 1e-9);
  EXPECT_NEAR(view->yawRate / initial, 0.25, 0.01);
}

TEST_F(Navigation, ZoomEasingSteps) {
  view->fov = 90;
  view->fovTarget = 40;
  view->StepView(0.02, kAtRest);
  EXPECT_NEAR(view->fov, 85.816, 1e-12);  // 90 - 0.2 = 89.8, then 89.8 - 49.8 * 0.08

  view->rotateMode = 5;  // the gentler approach of Relative X,Y
  view->fov = 90;
  view->StepView(0.02, kAtRest);
  EXPECT_NEAR(view->fov, 89.8 - 49.8 * 0.04, 1e-12);

  for (double target : {40.0, 100.0}) {
    view->fovTarget = target;
    for (int i = 0; i < 1000 && view->fovTarget != 0; ++i) view->StepView(0.02, kAtRest);
    EXPECT_EQ(view->fov, target);  // lands exactly on the target
    EXPECT_EQ(view->fovTarget, 0);
  }
}

TEST_F(Navigation, ZoomingFollowsHorizontalMovement) {
  view->rotateMode = 8;
  view->fov = 60;
  view->StepView(0.02, {0, 0, 0.01});  // right of centre: zoom in
  EXPECT_NEAR(view->fovTarget, 60 / 1.2, 1e-9);
  view->fovTarget = 60;
  view->StepView(0.02, {0, 0, -0.01});  // left: zoom out
  EXPECT_NEAR(view->fovTarget, 60 * 1.2, 1e-9);
  view->StepView(0.02, {0, 0, 1});  // held at the limits
  EXPECT_EQ(view->fovTarget, view->minFov);
  EXPECT_NE(view->zoomShownTick, 0u);
}

TEST_F(Navigation, LinkTurnTakesTheShorterWayThrough180) {
  view->rotateMode = 9;
  view->yaw = -170;
  view->linkYaw = 170;
  view->fov = view->startFov;
  view->linkFov = view->fov * 0.5;  // 0.025^0.2 = 0.478 reaches it
  view->StepView(0.02, kAtRest);
  EXPECT_GT(view->yaw, 180);
  EXPECT_LT(view->yaw, 190);
  int steps = 0;
  while (view->rotateMode == 9 && steps < 1000) {
    view->StepView(0.02, kAtRest);
    double yaw = view->yaw, pitch = view->pitch;
    View360::WrapView(yaw, pitch);
    EXPECT_GE(std::fabs(yaw), 169.5) << "step " << steps;
    ++steps;
  }
  EXPECT_EQ(view->rotateMode, 10);
  EXPECT_NEAR(view->yaw, 170, 0.5);
}

TEST_F(Navigation, LinkZoomThenFadeBackToTheStartView) {
  view->rotateMode = 10;
  view->fov = 80;
  view->linkFov = 10;
  int steps = 0;
  while (view->rotateMode == 10 && steps < 100) {
    view->StepView(0.02, kAtRest);
    ++steps;
  }
  // The zoom lasts 0.2 s taken in single precision, a hair over ten frames.
  EXPECT_EQ(steps, 11);
  EXPECT_NEAR(view->fov, 80 * std::pow(0.025, 0.22), 1e-9);
  EXPECT_EQ(view->transitionTime, view->fadeTime);
  EXPECT_EQ(view->rotateMode, 0);

  // Arrival at 0.05^0.4 of the start view reaches it exactly as the fade ends.
  view->fov = std::pow(0.05, 0.4) * view->startFov;
  view->rotateMode = 7;  // no steering while the fade runs
  for (int i = 0; i < 20; ++i) view->StepView(0.02, {100, 50, 0});
  EXPECT_NEAR(view->fov, view->startFov, 1e-6);
  view->StepView(0.02, {100, 50, 0});  // the single-precision 0.4 leaves a hair
  EXPECT_EQ(view->fov, view->startFov);
  EXPECT_EQ(view->transitionTime, 0);
  EXPECT_EQ(view->yaw, 0);
}

TEST_F(Navigation, StalledFrameStepIsClamped) {
  view->frameStep = 0.5;
  EXPECT_EQ(view->NavigationFrameStep(), 0.05);
  view->frameStep = 0.03;
  EXPECT_EQ(view->NavigationFrameStep(), 0.03);

  // A fast frame at rest sleeps, so a resting view leaves the processor alone.
  view->frameStep = 0.001;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(view->NavigationFrameStep(), 0.001);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9));
}

// A resting view sleeps 10 ms a frame; the link transition only yields;
// the frames the loader draws never rest, not even the one that shows its
// last texture (the load is complete by then, and its picture was held up).
TEST_F(Navigation, OnlyAFastFrameAtRestOutsideTheLoaderSleeps) {
  const struct {
    const char* frame;
    double frameStep, yawRate;
    int32_t rotateMode;
    bool loaderFrame, inPreview;
    int32_t sleepMs;
  } cases[] = {
      {"at rest", 0.001, 0, 0, false, false, 10},
      {"at rest, drawn by the loader", 0.001, 0, 0, true, false, -1},
      {"turning", 0.001, 10, 0, false, false, -1},
      {"slow", 0.03, 0, 0, false, false, -1},
      {"link turn", 0.001, 0, 9, false, false, 0},
      {"link turn drawn by the loader", 0.001, 0, 9, true, false, 0},
      {"link zoom in a preview", 0.001, 0, 10, false, true, 1},
  };
  int previewWindow = 0;
  for (const auto& c : cases) {
    view->frameStep = c.frameStep;
    view->yawRate = c.yawRate;
    view->rotateMode = c.rotateMode;
    view->loaderFrame = c.loaderFrame;
    view->previewParent = c.inPreview ? reinterpret_cast<plat::Window>(&previewWindow) : nullptr;
    EXPECT_EQ(view->FrameSleepMs(), c.sleepMs) << c.frame;
  }
  view->previewParent = nullptr;
}

TEST_F(Navigation, CursorHidesWhileTheMouseSteers) {
  view->cursorShown = true;
  view->rotateMode = 0;
  view->StepView(0.02, kAtRest);
  EXPECT_TRUE(view->cursorShown);
  view->rotateMode = 5;
  view->screenSaver = true;
  view->StepView(0.02, kAtRest);
  EXPECT_TRUE(view->cursorShown);
  view->screenSaver = false;
  view->StepView(0.02, kAtRest);
  EXPECT_FALSE(view->cursorShown);
  plat::ShowCursor(true);  // give the show count back
}

TEST_F(Navigation, AreaEdgeResetsTheAutomaticTargets) {
  ViewArea& area = view->viewArea;
  area.unrestricted = false;
  area.columns = 361;
  area.rows = 181;
  area.rowSpans = new CellSpan[181];
  area.columnSpans = new CellSpan[361];
  for (int r = 0; r < 181; ++r) area.rowSpans[r] = {90, 270};
  for (int c = 0; c < 361; ++c) area.columnSpans[c] = c >= 90 && c <= 270 ? CellSpan{0, 180} : CellSpan{1, 0};
  area.firstColumn = 90;
  area.lastColumn = 270;
  area.firstRow = 0;
  area.lastRow = 180;
  view->autoYawTarget = 123;
  view->yaw = -100;
  view->StepView(0.02, kAtRest);
  EXPECT_EQ(view->yaw, -90);
  EXPECT_EQ(view->autoYawTarget, -90);
  EXPECT_EQ(view->autoPitchTarget, 0);
}

TEST_F(Navigation, ThumbnailStripEasesWithoutOvershoot) {
  view->places.thumbRows = 2;
  view->places.thumbFirstIndex = 8;
  view->StepView(0.05, kAtRest);
  EXPECT_FLOAT_EQ(view->places.thumbScrollPos, 0.5f);  // (2 + 8) * 0.05
  for (int i = 0; i < 200; ++i) view->StepView(0.05, kAtRest);
  EXPECT_EQ(view->places.thumbScrollPos, 8.0f);
  view->places.thumbFirstIndex = 0;
  for (int i = 0; i < 200; ++i) view->StepView(0.05, kAtRest);
  EXPECT_EQ(view->places.thumbScrollPos, 0.0f);
}

}  // namespace
