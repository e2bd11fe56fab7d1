// Automatic rotation: the steady turn, the per-axis speed rule, targets
// inside a view area, the random generator and the idle start.
#include <gtest/gtest.h>

#include <memory>

#include "app/view360.h"

namespace {

// Drives AutoRotateStep directly with a chosen time step in seconds. The speeds and the last mouse
// position are globals that the steps and WindowProc may change, so SetUp restores them for each
// test. Mode 6 is the one in which the view turns by itself.
class AutoRotation : public ::testing::Test {
 protected:
  void SetUp() override {
    autoYawSpeed = 4;
    autoPitchSpeed = 2;
    autoFovSpeed = 4;
    lastMouseX = lastMouseY = 0;
    view = std::make_unique<View360>();
    view->rotateMode = 6;
    app = view.get();
  }
  // Cleared before the fixture destroys the view, so app is not left pointing at a dead object.
  void TearDown() override { app = nullptr; }
  std::unique_ptr<View360> view;
};

TEST_F(AutoRotation, UnrestrictedPanoramaTurnsSteadily) {
  for (bool reverse : {false, true}) {
    view->autoReverse = reverse;
    view->newAutoTargets = true;
    for (int step = 0; step < 200; ++step) {
      // Set again before each step so that a changing field of view cannot affect the turn: at 90
      // degrees a step is 4 * 0.02 = 0.08.
      view->fov = 90;
      const double before = view->yaw;
      view->AutoRotateStep(0.02);
      EXPECT_NEAR(view->yaw - before, reverse ? -0.08 : 0.08, 1e-12) << step;
      EXPECT_EQ(view->yawRate, reverse ? -4 : 4);
    }
    EXPECT_FALSE(view->newAutoTargets);
  }
}

TEST_F(AutoRotation, SpeedRisesWhileFarAndFallsInTheLastStretch) {
  view->newAutoTargets = false;
  view->autoPitchTarget = 10;
  view->pitch = 0;
  view->AutoRotateStep(0.02);
  EXPECT_EQ(view->pitchRate, 2);
  EXPECT_EQ(autoPitchSpeed, 2);  // already at its maximum

  // 0.1 from the target counts as the last stretch: the speed drops by 0.05, from 2 to 1.95, and
  // this step already uses the lower value.
  view->pitch = 9.9;
  view->AutoRotateStep(0.02);
  EXPECT_DOUBLE_EQ(autoPitchSpeed, 1.95);
  EXPECT_DOUBLE_EQ(view->pitchRate, 1.95);

  // Two degrees away is far again. The step still moves at 1.95, and the speed rises to 2.0 for
  // the next one.
  view->pitch = 12;  // above: the direction is negative
  view->AutoRotateStep(0.02);
  EXPECT_DOUBLE_EQ(view->pitchRate, -1.95);
  EXPECT_DOUBLE_EQ(autoPitchSpeed, 2.0);

  view->pitch = 9.97;  // within 0.05: arrived, a new target
  view->AutoRotateStep(0.02);
  EXPECT_EQ(view->pitchRate, 0);
  EXPECT_NE(view->autoPitchTarget, 10);
  EXPECT_GE(view->autoPitchTarget, -90);
  EXPECT_LT(view->autoPitchTarget, 90);
}

TEST_F(AutoRotation, FieldOfViewHeadsForTargetsInItsRange) {
  view->newAutoTargets = false;
  view->fov = 50;
  view->autoFovTarget = 80;
  view->AutoRotateStep(0.1);
  // The field of view changes at half its speed: 4 * 0.1 * 0.5 = 0.2 degrees.
  EXPECT_DOUBLE_EQ(view->fov, 50 + 4 * 0.1 * 0.5);
  for (int i = 0; i < 20; ++i) {
    // Putting the target on the current value makes each step an arrival, so the loop checks
    // twenty freshly drawn targets.
    view->autoFovTarget = view->fov;  // arrived
    view->AutoRotateStep(0.02);
    EXPECT_GE(view->autoFovTarget, 45);
    EXPECT_LT(view->autoFovTarget, 90);
  }
}

TEST_F(AutoRotation, AreaTargetsLieInTheAutomaticRectangle) {
  ViewArea& area = view->viewArea;
  area.unrestricted = false;
  // Cells of 10 degrees: column 9 starts at -180 + 90 = -90 of yaw, row 3 at 90 - 30 = 60 of
  // pitch. Targets may fall on the left and top edges but not on the right and bottom ones.
  area.columns = 36;
  area.rows = 18;
  area.autoLeft = 9;    // yaw -90
  area.autoRight = 18;  // yaw 0
  area.autoTop = 3;     // pitch 60
  area.autoBottom = 9;  // pitch 0
  for (int i = 0; i < 50; ++i) {
    view->newAutoTargets = true;
    view->AutoRotateStep(0.02);
    // The step that draws new targets does not turn the view yet.
    EXPECT_EQ(view->yawRate, 0);
    EXPECT_GE(view->autoYawTarget, -90);
    EXPECT_LT(view->autoYawTarget, 0);
    EXPECT_LE(view->autoPitchTarget, 60);
    EXPECT_GT(view->autoPitchTarget, 0);
  }
  // Heading for a target, yaw moves toward it.
  view->yaw = -80;
  view->autoYawTarget = -20;
  view->AutoRotateStep(0.02);
  EXPECT_GT(view->yawRate, 0);
  EXPECT_GT(view->yaw, -80);
}

TEST_F(AutoRotation, GeneratorSteps) {
  view->randomState = 1;
  EXPECT_EQ(view->NextRandom(), 65536u);
  view->randomState = 1;
  // One step takes the state from 1 to 65536, whose upper half is 1; divided by 65536 that gives
  // the result.
  EXPECT_EQ(view->RandomUnit(), 1.0 / 65536);
  EXPECT_EQ(view->randomState, 65536u);
  // The upper half as a signed number: 0x8000 gives -1.
  view->randomState = 0x80000000u >> 16;  // one step shifts it into the upper half
  EXPECT_EQ(view->RandomSigned(), -1.0);
  for (uint32_t seed : {1u, 12345u, 0xDEADBEEFu}) {
    view->randomState = seed;
    for (int i = 0; i < 1000; ++i) {
      const double triangle = view->RandomTriangle();
      EXPECT_GE(triangle, 0);
      EXPECT_LT(triangle, 1);
    }
    const uint32_t start = view->randomState;
    // The result is not looked at. What counts is that it uses exactly four steps, shown by a
    // second generator stepped four times from the same state.
    view->RandomBell();
    View360 reference;
    reference.randomState = start;
    for (int i = 0; i < 4; ++i) reference.NextRandom();
    EXPECT_EQ(view->randomState, reference.randomState);  // four steps
  }
}

TEST_F(AutoRotation, EachIdleStartTurnsTheOtherWay) {
  view->rotateMode = 7;
  view->idleSinceTick = 0;
  // With idleSinceTick at 0 the first call only notes the time. The delay is 5000 ms and must be
  // exceeded: 6000 - 1000 is not enough, 6001 - 1000 is.
  view->StartIdleRotation(1000);
  EXPECT_EQ(view->idleSinceTick, 1000u);
  view->StartIdleRotation(6000);  // exactly the delay: not yet
  EXPECT_EQ(view->rotateMode, 7);
  view->StartIdleRotation(6001);
  EXPECT_EQ(view->rotateMode, 6);
  EXPECT_TRUE(view->newAutoTargets);
  const bool first = view->autoReverse;
  view->fov = 90;
  const double before = view->yaw;
  view->AutoRotateStep(0.02);
  const double firstTurn = view->yaw - before;

  // A mouse movement ends it; the next idle start turns the other way.
  WindowProc(nullptr, plat::kWmMouseMove, 0, 0x00100010);
  ASSERT_EQ(view->rotateMode, 7);
  const uint32_t idle = view->idleSinceTick;
  view->StartIdleRotation(idle + 5001);
  EXPECT_EQ(view->rotateMode, 6);
  EXPECT_NE(view->autoReverse, first);
  // Same field of view and time step as in the first turn, so the two turns must match in size and
  // differ only in sign.
  view->fov = 90;
  const double again = view->yaw;
  view->AutoRotateStep(0.02);
  EXPECT_DOUBLE_EQ(view->yaw - again, -firstTurn);
}

TEST_F(AutoRotation, NoIdleStartOutsideTheChosenModeOrWhenSwitchedOff) {
  view->rotateMode = 8;  // zooming with a button held
  // Tick 100000 is far beyond the delay from 1, so only the mode, and further down the switch, can
  // hold the start back.
  view->idleSinceTick = 1;
  view->StartIdleRotation(100000);
  EXPECT_EQ(view->rotateMode, 8);
  view->rotateMode = 7;
  view->autoRotateOff = true;
  view->StartIdleRotation(100000);
  EXPECT_EQ(view->rotateMode, 7);
}

}  // namespace
