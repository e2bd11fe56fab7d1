// The photo-sphere metadata (GPano XMP) that phones and 360° cameras write
// into their panoramas, and where it places a picture on the sphere.
#pragma once

#include <string>

#include "imaging/equirect.h"

// The fields as read; a field the picture does not carry stays absent.
struct PanoramaMetadata {
  bool present = false;  // any GPano field at all
  std::string projection;
  struct Number {
    bool present = false;
    double value = 0;
  };
  Number fullWidth, fullHeight, croppedWidth, croppedHeight, croppedLeft, croppedTop;
  Number poseHeading, initialHeading, initialPitch, initialFov;
};

// Reads the metadata of a JPEG or PNG file. A picture without XMP, or whose
// metadata cannot be parsed, has none: false only for a file that cannot
// be read at all, with a one-line reason.
bool ReadPanoramaMetadata(const std::string& path, PanoramaMetadata* metadata, std::string* error);

// The view a panorama opens with: its yaw is always straight ahead, since
// the picture is turned so that the initial heading lies there.
struct StartView {
  bool hasPitch = false, hasFov = false;
  double pitch = 0, fov = 0;
};

// Where a picture of width x height pixels lies on the sphere: by its
// metadata, else the whole sphere for a 2:1 picture. False with a one-line
// reason for a picture that is no equirectangular panorama or whose
// metadata says what cannot be (a full width of 0, a crop outside the
// full panorama, a picture too small to cover a degree).
bool PlacePanorama(const PanoramaMetadata& metadata, int32_t width, int32_t height,
                   Coverage* coverage, StartView* start, std::string* error);

// The fields for people to read, one "name: value" line each; empty
// without metadata.
std::string DescribeMetadata(const PanoramaMetadata& metadata);

// Text taken from a file, for one line of a message: control characters
// and the backslash as C escapes ("\n", "\x1b", "\\"), so that it can
// neither end the line nor make one the file does not carry.
std::string EscapedText(const std::string& text);
