// Photos opened directly: converted into the 26-tile layout, the first
// texture facing the start view and shown as soon as it exists; the
// metadata's start view and crop; a picture that is no panorama loads
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/view360.h"
#include "unit/fake_viewer.h"
#include "unit/panorama_item.h"
#include "unit/render_fake.h"

namespace {

class PhotoLoad : public FakeViewerTest {
 protected:
  void TearDown() override {
    FakeViewerTest::TearDown();
    for (const std::string& path : written) std::remove(path.c_str());
  }

  // A photo of its own for every test (tests run side by side, and the
  // viewer keeps the last photo it read by its name).
  std::string Photo(const std::string& name, int width, int height, const std::string& gpano = "") {
    const std::string path = ::testing::TempDir() + "photo_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             name;
    FILE* file = std::fopen(path.c_str(), "wb");
    const testitem::Bytes jpeg = testitem::Jpeg(width, height);
    std::fwrite(jpeg.data(), 1, jpeg.size(), file);
    std::fclose(file);
    written.push_back(path);
    if (!gpano.empty()) {
      EXPECT_EQ(std::system(("exiv2 " + gpano + " '" + path + "'").c_str()), 0);
    }
    return path;
  }

  std::vector<std::string> written;
};

TEST_F(PhotoLoad, TwentySixTilesShownOneByOneFromTheFront) {
  const std::string path = Photo("whole.jpg", 512, 256);
  EXPECT_EQ(view.LoadPanorama(path.c_str(), true, 0), 0);
  EXPECT_EQ(view.tileCount, 26);
  EXPECT_EQ(view.surfaceCount, 22);
  EXPECT_EQ(view.firstTilesCount, 1);
  EXPECT_TRUE(view.viewArea.unrestricted);
  EXPECT_STREQ(view.currentFile, path.c_str());
  EXPECT_EQ(fake::Count("UpdateFrame"), 22);  // a frame after every texture
  // The middle ring's tiles 15 and 8 meet straight ahead.
  EXPECT_TRUE(view.slotTable[15] == 0 || view.slotTable[8] == 0);
  for (int tile = 0; tile < 26; ++tile) EXPECT_NE(view.tileTextures[tile], nullptr) << tile;
  EXPECT_EQ(view.tileImageSize, 64);  // as vorit-pack chooses for 512 pixels around
}

TEST_F(PhotoLoad, MetadataSetsTheStartViewAndTheViewArea) {
  const std::string path =
      Photo("crop.jpg", 512, 256,
            "-M'set Xmp.GPano.FullPanoWidthPixels XmpText 1024' "
            "-M'set Xmp.GPano.CroppedAreaImageWidthPixels XmpText 512' "
            "-M'set Xmp.GPano.CroppedAreaImageHeightPixels XmpText 256' "
            "-M'set Xmp.GPano.CroppedAreaLeftPixels XmpText 256' "
            "-M'set Xmp.GPano.CroppedAreaTopPixels XmpText 128' "
            "-M'set Xmp.GPano.InitialViewPitchDegrees XmpText -30' "
            "-M'set Xmp.GPano.InitialHorizontalFOVDegrees XmpText 60'");
  EXPECT_EQ(view.LoadPanorama(path.c_str(), true, 0), 0);
  // The widest zoom step within the photo's 60 degrees.
  EXPECT_EQ(view.fov, View360::ZoomStepFov(view.zoomStep));
  EXPECT_LE(view.fov, 60);
  EXPECT_GT(View360::ZoomStepFov(view.zoomStep - 1), 60);
  // 180 x 90 degrees around straight ahead, less half the view at the
  // photo's 60 degrees (24 up and down at most): the view's middle keeps
  // within pitch -20.5 ... 20.5, and its cells of whole degrees within
  // -20 ... 20, so the asked pitch of -30 stops at -20.
  const ViewArea& area = view.viewArea;
  ASSERT_FALSE(area.unrestricted);
  EXPECT_EQ(area.firstRow, 70);
  EXPECT_EQ(area.lastRow, 109);
  EXPECT_GE(area.firstColumn, 90 + 30);
  EXPECT_EQ(area.lastColumn, 360 - area.firstColumn - 1);
  double yaw = 0, pitch = -30;
  area.Constrain(yaw, pitch);
  EXPECT_NEAR(pitch, -20, 1e-9);
  EXPECT_GE(pitch, -20);
}

TEST_F(PhotoLoad, APictureThatIsNoPanoramaLoadsNothing) {
  const size_t before = fake::Get().textures.size();
  EXPECT_EQ(view.LoadPanorama(Photo("flat.jpg", 300, 200).c_str(), true, 0), 1);
  EXPECT_EQ(fake::Get().textures.size(), before);
  EXPECT_EQ(view.tileCount, 0);
}

}  // namespace
