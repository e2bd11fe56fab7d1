// Zoom steps as 35-mm-equivalent focal lengths, and the conversions between
// a focal length and the horizontal field of view it gives on a frame.
#pragma once

// Entry 0 is never used: zoom steps count from 1.
extern const double kFocalLengths[10];
double FieldOfView(double focalLength, double frameWidth);
double FocalLength(double fov, double frameWidth);
