// Automatic rotation (navigation mode 6): the view drifts between random
// targets, and turns steadily around on a panorama without a view area.
#include "app/view360.h"

double autoYawSpeed = 4, autoPitchSpeed = 2, autoFovSpeed = 4;

namespace {

constexpr double kSpeedStep = 0.05;  // per frame, not per second

// The direction value of one axis heading from value to target. The speed
// rises while the axis is farther away than the speed itself and falls in
// the last stretch. False once the axis has arrived.
bool AxisDirection(double value, double target, double& speed, double maximum, double* r) {
  if (target - speed > value || target + speed < value) {
    *r = target - speed > value ? speed : -speed;
    if (speed < maximum) speed += kSpeedStep;
    return true;
  }
  if (target - kSpeedStep > value || target + kSpeedStep < value) {
    if (speed >= kSpeedStep) speed -= kSpeedStep;
    *r = target - kSpeedStep > value ? speed : -speed;
    return true;
  }
  *r = 0;
  return false;
}

}  // namespace

uint32_t View360::NextRandom() {
  const uint32_t s = randomState;
  randomState = (((s & 0x1FFFF000u) ^ (s >> 3)) >> 12) | (s << 16);
  return randomState;
}

double View360::RandomUnit() { return (NextRandom() >> 16) / 65536.0; }

double View360::RandomSigned() { return static_cast<int16_t>(NextRandom() >> 16) / 32768.0; }

double View360::RandomTriangle() { return (RandomSigned() + RandomSigned()) * 0.25 + 0.5; }

int16_t View360::RandomBell() {
  int32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum += static_cast<int16_t>(NextRandom() >> 16);
  return static_cast<int16_t>(sum >> 2);  // toward minus infinity
}

void View360::AutoRotateStep(double dt) {
  const bool unrestricted = viewArea.unrestricted;
  // The area's rectangle in degrees. Converted with the full grid size, a
  // far-edge target can lie just outside the area; the constraint then
  // holds the view at the edge and marks the axis as arrived.
  const double columns = viewArea.columns > 0 ? viewArea.columns : 1;
  const double rows = viewArea.rows > 0 ? viewArea.rows : 1;

  double yawDirection;
  if (unrestricted) {
    yawDirection = autoReverse ? -4 : 4;
  } else if (!AxisDirection(yaw, autoYawTarget, autoYawSpeed, 4, &yawDirection) ||
             newAutoTargets) {
    yawDirection = 0;
    const double left = viewArea.autoLeft * 360 / columns - 180;
    const double right = viewArea.autoRight * 360 / columns - 180;
    autoYawTarget = left + RandomTriangle() * (right - left);
  }

  double pitchDirection;
  if (!AxisDirection(pitch, autoPitchTarget, autoPitchSpeed, 2, &pitchDirection) ||
      newAutoTargets) {
    pitchDirection = 0;
    if (unrestricted) {
      autoPitchTarget = RandomBell() * 0.00274658203125;  // 90 / 32768: mostly near the horizon
    } else {
      const double top = 90 - viewArea.autoTop * 180 / rows;
      const double bottom = 90 - viewArea.autoBottom * 180 / rows;
      autoPitchTarget = top + RandomTriangle() * (bottom - top);
    }
  }

  double fovDirection;
  if (!AxisDirection(fov, autoFovTarget, autoFovSpeed, 4, &fovDirection) || newAutoTargets) {
    fovDirection = 0;
    autoFovTarget = autoMinFov + RandomUnit() * (autoMaxFov - autoMinFov);
  }

  newAutoTargets = false;
  yawRate = yawDirection;
  pitchRate = pitchDirection;
  // Turning slows in proportion as the view zooms in.
  yaw += yawDirection * dt * fov / 90;
  pitch += pitchDirection * dt * fov / 90;
  fov += fovDirection * dt * 0.5;
}

// Each idle start turns the other way than the one before.
void View360::StartIdleRotation(uint32_t tick) {
  if (rotateMode != chosenRotateMode) return;
  if (idleSinceTick == 0) {
    idleSinceTick = tick;
  } else if (tick - idleSinceTick > autoRotateDelay && rotateMode != 6 && !autoRotateOff) {
    rotateMode = 6;
    newAutoTargets = true;
    autoReverse = !autoReverse;
  }
}

void View360::ToggleAutoRotation(uint32_t tick) {
  if (rotateMode == chosenRotateMode && autoRotateOff) {
    autoRotateOff = false;
    rotateMode = 6;
    newAutoTargets = true;
  } else {
    rotateMode = chosenRotateMode;
    autoRotateOff = true;
  }
  idleSinceTick = tick;
}
