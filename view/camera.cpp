// The camera: wrap and clamp of the view angles, the projection and the
// per-frame transforms, the field of view of a zoom step.
#include <cmath>

#include "app/view360.h"

namespace {

constexpr float kDegreesToRadians = 0.01745329238474369f;  // pi / 180 in single precision
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 2000.0f;

}  // namespace

void View360::WrapView(double& yaw, double& pitch) {
  // fmod keeps the dividend's sign, so +-540 stays at +-180 exactly.
  yaw = std::fmod(yaw, 360.0);
  if (yaw > 180)
    yaw -= 360;
  else if (yaw < -180)
    yaw += 360;
  pitch = std::fmod(pitch, 360.0);
  if (pitch > 90)
    pitch = 90;
  else if (pitch < -90)
    pitch = -90;
}

void View360::BuildProjection(double fov, double aspect, float matrix[16]) {
  // The vertical angle is the horizontal one scaled linearly by the aspect,
  // so the picture spans a little less than fov across.
  BuildVerticalProjection(static_cast<float>(aspect * fov * kDegreesToRadians), aspect, matrix);
}

void View360::BuildVerticalProjection(float fovy, double aspect, float matrix[16]) {
  const float yScale = std::cos(fovy / 2) / std::sin(fovy / 2);
  const float xScale = yScale * static_cast<float>(aspect);
  const float q = kFarPlane / (kNearPlane - kFarPlane);
  const float rows[16] = {
      xScale, 0, 0, 0,
      0, yScale, 0, 0,
      0, 0, q, -1,
      0, 0, kNearPlane * q, 0,
  };
  for (int i = 0; i < 16; ++i) matrix[i] = rows[i];
}

double View360::ZoomStepFov(int32_t step) {
  if (step < 0) step = 0;
  if (step > 8) step = 8;
  return FieldOfView(kFocalLengths[step + 1], 36);
}

void View360::SetupCamera() {
  BuildProjection(fov, aspect, projectionMatrix);
  rnd::SetTransform(device, rnd::kTransformProjection, projectionMatrix);
  // Tile corners are rotated on the CPU, so the world transform stays the
  // identity and the view transform is never set.
  rnd::SetTransform(device, rnd::kTransformWorld, worldMatrix);
}
