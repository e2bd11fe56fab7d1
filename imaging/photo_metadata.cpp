#include "imaging/photo_metadata.h"

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Pictures are at most this wide; a full panorama claimed wider is a lie.
constexpr double kMaxFullWidth = 1 << 20;

struct Field {
  const char* name;
  PanoramaMetadata::Number PanoramaMetadata::*number;
};
constexpr Field kFields[] = {
    {"FullPanoWidthPixels", &PanoramaMetadata::fullWidth},
    {"FullPanoHeightPixels", &PanoramaMetadata::fullHeight},
    {"CroppedAreaImageWidthPixels", &PanoramaMetadata::croppedWidth},
    {"CroppedAreaImageHeightPixels", &PanoramaMetadata::croppedHeight},
    {"CroppedAreaLeftPixels", &PanoramaMetadata::croppedLeft},
    {"CroppedAreaTopPixels", &PanoramaMetadata::croppedTop},
    {"PoseHeadingDegrees", &PanoramaMetadata::poseHeading},
    {"InitialViewHeadingDegrees", &PanoramaMetadata::initialHeading},
    {"InitialViewPitchDegrees", &PanoramaMetadata::initialPitch},
    {"InitialHorizontalFOVDegrees", &PanoramaMetadata::initialFov},
};

// A number as the XMP text holds it; anything else (an empty text, words,
// a number with trailing garbage, infinity) is no value.
bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

void TakeFields(const Exiv2::XmpData& xmp, PanoramaMetadata* metadata) {
  for (const Exiv2::Xmpdatum& datum : xmp) {
    if (datum.groupName() != "GPano") continue;
    metadata->present = true;
    const std::string name = datum.tagName(), text = datum.toString();
    if (name == "ProjectionType") metadata->projection = text;
    for (const Field& field : kFields) {
      PanoramaMetadata::Number& number = metadata->*field.number;
      if (name == field.name) number.present = ParseNumber(text, &number.value);
    }
  }
}

}  // namespace

// exiv2 reports every failure by throwing; this file alone is built with
// exceptions, and none leaves it.
bool ReadPanoramaMetadata(const std::string& path, PanoramaMetadata* metadata, std::string* error) {
  *metadata = PanoramaMetadata();
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);  // its warnings are not ours to print
  try {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    TakeFields(image->xmpData(), metadata);
  } catch (const Exiv2::AnyError&) {
    // A picture whose metadata is damaged still has its pixels; whether
    // those make a panorama is decided without it.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      *error = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    std::fclose(file);
    *metadata = PanoramaMetadata();
  } catch (...) {
    *metadata = PanoramaMetadata();
  }
  return true;
}

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Degrees into -180 ... 180.
double Wrap(double degrees) { return degrees - 360 * std::floor((degrees + 180) / 360); }

}  // namespace

bool PlacePanorama(const PanoramaMetadata& m, int32_t width, int32_t height, Coverage* coverage,
                   StartView* start, std::string* error) {
  *coverage = Coverage();
  *start = StartView();
  const bool placed = m.fullWidth.present || m.croppedWidth.present;
  if (!m.projection.empty() && m.projection != "equirectangular") {
    *error = "the picture is a \"" + m.projection + "\" panorama, not an equirectangular one";
    return false;
  }
  if (!placed) {
    if (std::fabs(double(width) / height - 2) > 0.01) {
      *error = Format("%.0f x %.0f pixels is not 2:1 and carries no panorama metadata", width,
                      height);
      return false;
    }
  } else {
    // The crop in the full panorama's pixels; the picture may have been
    // scaled since, so only the proportions count.
    const double cw = m.croppedWidth.present ? m.croppedWidth.value : width;
    const double ch = m.croppedHeight.present ? m.croppedHeight.value : cw * height / width;
    const double fw = m.fullWidth.present ? m.fullWidth.value : cw;
    const double fh = m.fullHeight.present ? m.fullHeight.value : fw / 2;
    const double left = m.croppedLeft.present ? m.croppedLeft.value : 0;
    const double top = m.croppedTop.present ? m.croppedTop.value : (fh - ch) / 2;
    if (!(fw >= 1 && fw <= kMaxFullWidth && fh >= 1 && fh <= kMaxFullWidth)) {
      *error = Format("its metadata claims a full panorama of %.0f x %.0f pixels", fw, fh);
      return false;
    }
    if (!(cw >= 1 && ch >= 1 && left >= 0 && top >= 0 && left + cw <= fw + 0.5 &&
          top + ch <= fh + 0.5)) {
      *error = Format("its metadata places its crop of %.0f x %.0f pixels outside the "
                      "full panorama", cw, ch);
      return false;
    }
    coverage->horizontal = std::fmin(360 * cw / fw, 360);
    coverage->vertical = std::fmin(180 * ch / fh, 180);
    if (coverage->horizontal < 1 || coverage->vertical < 1) {
      *error = Format("its metadata makes it cover only %.3f x %.3f degrees of the sphere",
                      coverage->horizontal, coverage->vertical);
      return false;
    }
    coverage->yaw = (left + cw / 2) / fw * 360 - 180;
    coverage->pitch = 90 - (top + ch / 2) / fh * 180;
  }
  // The initial view heading is a compass heading like the pose heading,
  // which the full panorama's middle column faces. The picture is turned
  // so that the initial view lies straight ahead. Without one, a crop that
  // does not reach straight ahead (or the horizon) is looked at in its
  // middle: the view would start on the grey beside it.
  const double pose = m.poseHeading.present ? m.poseHeading.value : 0;
  double heading = m.initialHeading.present ? m.initialHeading.value - pose : 0;
  if (!m.initialHeading.present && std::fabs(coverage->yaw) > coverage->horizontal / 2)
    heading = coverage->yaw;
  coverage->yaw = Wrap(coverage->yaw - heading);
  if (m.initialPitch.present && std::fabs(m.initialPitch.value) <= 90) {
    start->hasPitch = true;
    start->pitch = m.initialPitch.value;
  } else if (std::fabs(coverage->pitch) > coverage->vertical / 2) {
    start->hasPitch = true;
    start->pitch = coverage->pitch;
  }
  if (m.initialFov.present && m.initialFov.value > 0 && m.initialFov.value < 180) {
    start->hasFov = true;
    start->fov = m.initialFov.value;
  }
  return true;
}

std::string DescribeMetadata(const PanoramaMetadata& m) {
  if (!m.present) return "";
  std::ostringstream out;
  if (!m.projection.empty()) out << "ProjectionType: " << m.projection << "\n";
  for (const Field& field : kFields) {
    const PanoramaMetadata::Number& number = m.*field.number;
    if (number.present) out << field.name << ": " << number.value << "\n";
  }
  return out.str();
}
