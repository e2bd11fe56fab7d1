#include "view/focal_length.h"

#include <cmath>

const double kFocalLengths[10] = {0, 15, 17, 20, 24, 28, 35, 50, 75, 110};

double FieldOfView(double focalLength, double frameWidth) {
  // 360 / pi with pi taken in single precision.
  return std::atan(0.5 / focalLength * frameWidth) * 114.59155583736408;
}

double FocalLength(double fov, double frameWidth) {
  // pi / 360 in single precision.
  return (frameWidth * 0.5) / std::tan(fov * 0.008726646502812704);
}
