// Where photo-sphere metadata places a picture, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imaging/photo_metadata.h"

namespace {

PanoramaMetadata::Number N(double value) { return {true, value}; }

PanoramaMetadata Cropped(double fw, double fh, double cw, double ch, double left, double top) {
  PanoramaMetadata m;
  m.present = true;
  m.projection = "equirectangular";
  m.fullWidth = N(fw);
  m.fullHeight = N(fh);
  m.croppedWidth = N(cw);
  m.croppedHeight = N(ch);
  m.croppedLeft = N(left);
  m.croppedTop = N(top);
  return m;
}

TEST(PhotoPlacement, CoverageFromTheCropOrTheWholeSphere) {
  PanoramaMetadata headed;
  headed.present = true;
  headed.poseHeading = N(90);
  headed.initialHeading = N(120);  // 30 degrees right of the middle
  const struct {
    const char* name;
    PanoramaMetadata metadata;
    int32_t width, height;
    double horizontal, vertical, yaw, pitch;
  } cases[] = {
      {"2:1 without metadata", {}, 4096, 2048, 360, 180, 0, 0},
      {"the right half, upper part", Cropped(4096, 2048, 2048, 1024, 2048, 0), 2048, 1024, 180, 90, 90, 45},
      {"scaled down since", Cropped(8000, 4000, 4000, 2000, 0, 1000), 1000, 500, 180, 90, -90, 0},
      {"the initial heading turned ahead", headed, 4096, 2048, 360, 180, -30, 0},
      // Neither straight ahead nor the horizon on the picture: its middle
      // is turned ahead (and looked up at, below).
      {"a crop of the sky behind", Cropped(4096, 2048, 1024, 512, 3072, 0), 1024, 512, 90, 45, 0, 67.5},
  };
  for (const auto& c : cases) {
    Coverage coverage;
    StartView start;
    std::string error;
    ASSERT_TRUE(PlacePanorama(c.metadata, c.width, c.height, &coverage, &start, &error)) << c.name << error;
    EXPECT_NEAR(coverage.horizontal, c.horizontal, 1e-9) << c.name;
    EXPECT_NEAR(coverage.vertical, c.vertical, 1e-9) << c.name;
    EXPECT_NEAR(coverage.yaw, c.yaw, 1e-9) << c.name;
    EXPECT_NEAR(coverage.pitch, c.pitch, 1e-9) << c.name;
  }
}

TEST(PhotoPlacement, ImpossibleMetadataAndFlatPicturesAreRefused) {
  PanoramaMetadata cylinder;
  cylinder.present = true;
  cylinder.projection = "cylindrical";
  const struct {
    const char* name;
    PanoramaMetadata metadata;
    int32_t width, height;
    const char* reason;
  } cases[] = {
      {"not 2:1", {}, 3000, 2000, "3000 x 2000 pixels is not 2:1"},
      {"another projection", cylinder, 4096, 2048, "\"cylindrical\" panorama"},
      {"full width 0", Cropped(0, 0, 4096, 2048, 0, 0), 4096, 2048, "full panorama of 0 x 0"},
      {"full width 10^9", Cropped(1e9, 5e8, 4096, 2048, 0, 0), 4096, 2048, "1000000000 x 500000000"},
      {"crop past the right edge", Cropped(4096, 2048, 2048, 1024, 3000, 0), 2048, 1024, "outside"},
      {"negative offset", Cropped(4096, 2048, 2048, 1024, -1, 0), 2048, 1024, "outside"},
      {"under a degree", Cropped(1000000, 500000, 1000, 500, 0, 0), 1000, 500, "only 0.360"},
  };
  for (const auto& c : cases) {
    Coverage coverage;
    StartView start;
    std::string error;
    EXPECT_FALSE(PlacePanorama(c.metadata, c.width, c.height, &coverage, &start, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PhotoPlacement, ACropAboveTheHorizonStartsLookingUpAtIt) {
  Coverage coverage;
  StartView start;
  std::string error;
  ASSERT_TRUE(PlacePanorama(Cropped(4096, 2048, 1024, 512, 3072, 0), 1024, 512, &coverage, &start, &error));
  EXPECT_TRUE(start.hasPitch);
  EXPECT_EQ(start.pitch, 67.5);
}

TEST(PhotoPlacement, StartViewTakesOnlyPossibleAngles) {
  PanoramaMetadata m;
  m.present = true;
  m.initialPitch = N(-20);
  m.initialFov = N(60);
  Coverage coverage;
  StartView start;
  std::string error;
  ASSERT_TRUE(PlacePanorama(m, 4096, 2048, &coverage, &start, &error));
  EXPECT_TRUE(start.hasPitch && start.hasFov);
  EXPECT_EQ(start.pitch, -20);
  EXPECT_EQ(start.fov, 60);
  m.initialPitch = N(95);
  m.initialFov = N(0);
  ASSERT_TRUE(PlacePanorama(m, 4096, 2048, &coverage, &start, &error));
  EXPECT_FALSE(start.hasPitch || start.hasFov);
}

TEST(PhotoPlacement, CoveredAreaStopsAtTheSeam) {
  Coverage coverage;
  coverage.horizontal = 100;
  coverage.vertical = 60;
  coverage.yaw = 150;  // 100 ... 200 degrees: past +180
  coverage.pitch = 20;
  const ViewAreaRecord area = CoveredArea(coverage);
  ASSERT_EQ(area.rows, 181);
  const AreaSpan middle = area.rowSpans[70];  // pitch 20
  EXPECT_EQ(middle.first, 280);
  EXPECT_EQ(middle.last, 360);
  EXPECT_GT(area.rowSpans[10].first, area.rowSpans[10].last);  // pitch 80: outside
  EXPECT_EQ(area.columnSpans[300].first, 40);
  EXPECT_EQ(area.columnSpans[300].last, 100);
}

}  // namespace
