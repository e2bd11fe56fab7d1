/*
 * Draws the fixed-size thumbnail of a place. RenderThumbnail casts rays from a virtual camera into
 * a sphere source to get the inner view, then hands it to ThumbnailWithShadow, which paints the
 * shadow over the full picture and lays the view on top. Views made elsewhere, such as the crop in
 * MakeThumbnail, enter at that second step.
 */
#include "tools/pack/thumbnail.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadians = 3.14159265358979323846 / 180;
constexpr double kFieldOfView = 100;  // degrees across the picture
// 6 x 6 = 36 samples are taken for each pixel.
constexpr int kSamples = 6;           // per pixel and axis, averaged
constexpr double kShadowOffset = 4, kShadowBlur = 4, kShadowStrength = 0.55;

// Share of a box blur of radius r over [low, high) that covers position p.
double Coverage1D(double p, double low, double high, double r) {
  // On the edge, at p = low = 4 with r = 4, half of the window 0 ... 8 is covered, giving 0.5;
  // from p = 8 it is 1. Far outside the difference turns negative and is clamped to 0.
  return std::clamp((std::min(p + r, high) - std::max(p - r, low)) / (2 * r), 0.0, 1.0);
}

}  // namespace

Picture ThumbnailWithShadow(const Picture& view) {
  Picture out;
  out.width = kThumbnailWidth;
  out.height = kThumbnailHeight;
  out.pixels.assign(size_t(out.width) * out.height * 3, 255);
  const int w = kThumbnailWidth - kThumbnailShadow, h = kThumbnailHeight - kThumbnailShadow;

  // The shadow of the picture's rectangle, moved right and down and blurred.
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const double shade = Coverage1D(x + 0.5, kShadowOffset, w + kShadowOffset, kShadowBlur) *
                           Coverage1D(y + 0.5, kShadowOffset, h + kShadowOffset, kShadowBlur);
      // Full shade gives 255 * 0.45 = 114.75, rounded to 115; no shade stays white.
      const uint8_t value = uint8_t(std::lround(255 * (1 - kShadowStrength * shade)));
      std::fill_n(&out.pixels[(size_t(y) * out.width + x) * 3], 3, value);
    }
  // Copied after the shadow, so the shadow remains visible only outside the view. A smaller view
  // is not stretched, and a larger one is cut off.
  for (int y = 0; y < h && y < view.height; ++y)
    std::copy_n(&view.pixels[size_t(y) * view.width * 3], size_t(std::min(w, view.width)) * 3,
                &out.pixels[size_t(y) * out.width * 3]);
  return out;
}

Picture RenderThumbnail(const SphereSource& source, double yaw, double pitch) {
  const int w = kThumbnailWidth - kThumbnailShadow, h = kThumbnailHeight - kThumbnailShadow;
  Picture out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * h * 3);

  // The view: camera rays turned up by pitch, then right by yaw.
  const double focal = w / 2.0 / std::tan(kFieldOfView / 2 * kRadians);
  const double sp = std::sin(pitch * kRadians), cp = std::cos(pitch * kRadians);
  const double sy = std::sin(yaw * kRadians), cy = std::cos(yaw * kRadians);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum[3] = {};
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          const double cx = x + (i + 0.5) / kSamples - w / 2.0;
          // Rows count downwards while the camera's y points up, hence the subtraction. The 0.5
          // puts each sample in the middle of its sub-cell.
          const double cyUp = h / 2.0 - (y + (j + 0.5) / kSamples);
          // The unturned camera looks along -z. A pitch of 90 sends the middle ray to +y, and a
          // yaw of 90 sends it to +x. Pitch has to come first, or the view would tilt sideways at
          // other yaws.
          const double y1 = cyUp * cp + focal * sp, z1 = cyUp * sp - focal * cp;
          const double x2 = cx * cy - z1 * sy, z2 = cx * sy + z1 * cy;
          float bgr[3];
          SampleSphere(source, x2, y1, z2, 0, bgr);  // supersampled here
          for (int c = 0; c < 3; ++c) sum[c] += bgr[c];
        }
      for (int c = 0; c < 3; ++c)
        out.pixels[(size_t(y) * out.width + x) * 3 + c] =
            uint8_t(std::lround(sum[c] / (kSamples * kSamples)));
    }
  return ThumbnailWithShadow(out);
}
