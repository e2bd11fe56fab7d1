// Navigation: advances yaw, pitch and field of view by one frame step in the
// current mode, eases the zoom, runs the link turn, zoom and fade, throttles
// a resting view and moves the thumbnail strip.
#include <algorithm>
#include <cmath>

#include "app/view360.h"

namespace {

// Single-precision values of the angles the link turn works with.
constexpr double kTwoPi = static_cast<double>(6.2831855f);
constexpr double kPi = static_cast<double>(3.1415927f);
constexpr double kHalfPi = static_cast<double>(1.5707964f);

// Each half of the client area is scaled on its own, so that the centring
// point ((size - 1) / 2 in integers) maps to exactly 0 for even and odd sizes.
double HalfScaled(int32_t p, int32_t size) {
  const int32_t half = size / 2;
  if (p < half) return static_cast<double>(p) / (half - 1) - 1;
  return 2.0 * p / (size - 1) - 1;
}

// Holds x inside [low, high]; unlike std::clamp it stays defined if a
// damaged panorama ever gives limits the wrong way round.
double Clamp(double x, double low, double high) {
  if (x < low) return low;
  if (x > high) return high;
  return x;
}

}  // namespace

View360::CursorSample View360::SampleCursor(int32_t x, int32_t y, int32_t width,
                                            int32_t height) {
  // Under four pixels the halves would divide by zero or a negative number:
  // such a window steers nothing.
  CursorSample sample = {0, 0, 0};
  if (width >= 4) {
    sample.mx = HalfScaled(x, width) * 180;
    const int32_t centre = (width - 1) / 2;
    sample.zoomOffset = static_cast<double>(x - centre) / centre;
  }
  if (height >= 4) sample.my = -HalfScaled(y, height) * 90;
  return sample;
}

int32_t View360::FrameSleepMs() const {
  if (rotateMode == 10 || rotateMode == 9 || transitionTime > 0) return previewParent ? 1 : 0;
  // A resting view must not take a whole processor; the frames the loader
  // draws do not rest, they would only hold the load up (the one that
  // shows its last texture as much as those between the textures).
  if (-5 < yawRate && yawRate < 5 && -5 < pitchRate && pitchRate < 5 &&
      places.thumbScrollPos == places.thumbFirstIndex && fovTarget == 0 && frameStep < 0.02 &&
      !loaderFrame)
    return 10;
  return -1;
}

double View360::NavigationFrameStep() {
  const int32_t sleep = FrameSleepMs();
  if (sleep >= 0) plat::Sleep(static_cast<uint32_t>(sleep));
  double dt = frameStep;
  // A stalled frame must not throw the view far.
  if (maxFrameStep > 0 && dt > maxFrameStep) dt = maxFrameStep;
  return dt;
}

void View360::UpdateView() {
  const double dt = NavigationFrameStep();
  int32_t x = 0, y = 0, originX = 0, originY = 0;
  plat::Rect client = {0, 0, 0, 0};
  if (!plat::GetClientRect(window, &client)) client = {0, 0, 0, 0};
  plat::GetCursorPos(&x, &y);
  plat::ClientToScreen(window, &originX, &originY);
  const CursorSample cursor =
      SampleCursor(x - originX + cursorOffsetX, y - originY + cursorOffsetY,
                   client.right - client.left, client.bottom - client.top);
  StepView(dt, cursor);
}

void View360::StepView(double dt, const CursorSample& cursor) {
  WrapView(yaw, pitch);
  if (rotateMode == 10) {
    LinkZoomStep(dt);
  } else if (transitionTime > 0) {
    FadeStep(dt);
  } else {
    EaseZoom(dt);
    switch (rotateMode) {
      case 9: LinkTurnStep(dt); break;
      case 8: ZoomingStep(dt, cursor); break;
      case 6: AutoRotateStep(dt); break;
      case 7: GameStyleStep(dt, cursor); break;
      case 5: RelativeStep(dt, cursor); break;
      default: break;  // 0 and 1: waiting
    }
    // The mouse steers in these modes: the pointer would only be in the way.
    if ((rotateMode == 7 || rotateMode == 5) && !screenSaver && cursorShown) {
      cursorShown = false;
      plat::ShowCursor(false);
    }
  }
  FinishViewUpdate(dt);
}

void View360::EaseZoom(double dt) {
  if (fovTarget == 0) return;
  // At least 10 degrees per second plus an exponential approach, ending
  // exactly on the target.
  const double k = rotateMode == 5 ? 2 : 4;
  if (fov > fovTarget) {
    fov -= 10 * dt;
    fov -= (fov - fovTarget) * dt * k;
    if (fov <= fovTarget) {
      fov = fovTarget;
      fovTarget = 0;
    }
  } else if (fov < fovTarget) {
    fov -= (fov - fovTarget) * dt * k;
    fov += 10 * dt;
    if (fov >= fovTarget) {
      fov = fovTarget;
      fovTarget = 0;
    }
  }
}

void View360::LinkZoomStep(double dt) {
  fov = std::max(fov * std::pow(0.025, dt), linkFov);
  transitionTime += dt;
  if (transitionTime >= linkZoomTime) {
    transitionTime = fadeTime;
    rotateMode = 0;
  }
}

void View360::FadeStep(double dt) {
  // Eases the arrival field of view back to the start view while the flash fades.
  if (fov > startFov)
    fov = std::max(fov * std::pow(0.05, dt), startFov);
  else if (fov < startFov)
    fov = std::min(fov * std::pow(20.0, dt), startFov);
  transitionTime -= dt;
  if (transitionTime <= 0) transitionTime = 0;
}

void View360::LinkTurnStep(double dt) {
  // Take the shorter way round; the next update wraps the angle back.
  if (linkYaw > yaw && yaw + 180 < linkYaw)
    yaw += 360;
  else if (linkYaw < yaw && yaw - 180 > linkYaw)
    yaw -= 360;
  if (linkPitch > pitch && pitch + 180 < linkPitch)
    pitch += 360;
  else if (linkPitch < pitch && pitch - 180 > linkPitch)
    pitch -= 360;

  const double s = Clamp(dt / (screenSaver ? 0.1 : 0.07), 0, 1);
  const double dYaw = linkYaw - yaw, dPitch = linkPitch - pitch;
  const double d = std::sqrt(dYaw * dYaw + dPitch * dPitch);
  double theta;
  if (dYaw > 0)
    theta = std::atan(dPitch / dYaw) + kTwoPi;
  else if (dYaw < 0)
    theta = std::atan(dPitch / dYaw) + kPi;
  else
    theta = dPitch >= 0 ? kHalfPi : 3 * kHalfPi;
  // Quick while far, slower and slower on arrival.
  const double step = d < 1 ? s * d : s * std::sqrt(d);
  yaw += std::cos(theta) * step;
  pitch += std::sin(theta) * step;

  if (std::fabs(linkYaw - yaw) < 0.5 && std::fabs(linkPitch - pitch) < 0.5) {
    if (fov * std::pow(0.025, linkZoomTime) <= linkFov)
      rotateMode = 10;
    else
      fov *= std::pow(0.025, dt);
  } else {
    fov += (startFov - fov) * Clamp(2 * dt, 0, 1);
  }
}

void View360::ZoomingStep(double dt, const CursorSample& cursor) {
  // The cursor is centred every frame, so the offset is the movement since
  // the previous one: to the right zooms in, to the left out.
  const double e = cursor.zoomOffset;
  if (fovTarget == 0) fovTarget = fov;
  const double f = e * dt * 1000;
  if (e > 0)
    fovTarget /= 1 + f;
  else
    fovTarget *= 1 - f;
  fovTarget = Clamp(fovTarget, minFov, maxFov);
  zoomShownTick = idleSinceTick = plat::GetTickCount();
  CentreCursor();
}

void View360::GameStyleStep(double dt, const CursorSample& cursor) {
  // Each mouse movement adds a velocity that decays by the factor a per second.
  const double a = std::pow(0.000001, 1 - gameInertia);
  const double g = std::pow(a, dt);
  yawRate = g * yawRate + cursor.mx * fov * (2.0 / 9);
  pitchRate = g * pitchRate + cursor.my * fov * (4.0 / 9);
  const double m = 8 - 7 * gameInertia;
  yaw += yawRate * m * dt * 0.025;
  pitch += pitchRate * m * dt * 0.025;
  CentreCursor();
}

void View360::RelativeStep(double dt, const CursorSample& cursor) {
  // The offset from the centre is a speed: fov degrees per second at an edge.
  yawRate = cursor.mx;
  pitchRate = cursor.my;
  yaw += cursor.mx * dt * fov / 180;
  pitch += cursor.my * dt * fov / 90;
}

void View360::FinishViewUpdate(double dt) {
  pitch = Clamp(pitch, -90, 90);
  if (!viewArea.Constrain(yaw, pitch)) {
    // Automatic rotation takes the edge as reached and picks new targets.
    autoYawTarget = yaw;
    autoPitchTarget = pitch;
  }
  // The displayed strip position moves toward the first visible index and
  // never overshoots it.
  const double e = places.thumbFirstIndex - static_cast<double>(places.thumbScrollPos);
  const double rows = places.thumbRows;
  const double step = e > 0 ? std::min((rows + e) * dt, e) : std::max((e - rows) * dt, e);
  places.thumbScrollPos = static_cast<float>(places.thumbScrollPos + step);
}
