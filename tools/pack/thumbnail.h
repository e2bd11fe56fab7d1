// The thumbnail a place carries: a wide view around the start direction,
// its right and bottom strips a soft drop shadow on white. The thumbnail
// browser multiplies the whole picture onto its background and then draws
// the picture without those strips on top, so the strips darken the
// background beside and below it like a shadow.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/equirect.h"

constexpr int32_t kThumbnailWidth = 160, kThumbnailHeight = 120, kThumbnailShadow = 8;

// A view of (160 - 8) x (120 - 8) pixels at the top left of the shadow.
Picture ThumbnailWithShadow(const Picture& view);

// The view of yaw and pitch (degrees) with a horizontal field of view of
// 100 degrees in the top-left 152 x 112 pixels, and the shadow.
Picture RenderThumbnail(const SphereSource& source, double yaw, double pitch);
