// The thumbnail grid through the real OpenGL layer: each picture lands on
// exact pixels with its drop shadow, and the selected one has a black frame.
#include <gtest/gtest.h>

#include "imaging/image.h"
#include "unit/gl/gl_viewer.h"

namespace {

constexpr uint32_t kWidth = 400, kHeight = 300;
constexpr int32_t kThumbWidth = 48, kThumbHeight = 40;  // the last 8 columns and rows: shadow
const Rgb kBackground{200, 200, 200};
const Rgb kPicture{220, 40, 40};
constexpr uint8_t kShadow = 128;

class ThumbnailsGl : public GlViewerTest {
 protected:
  void SetUp() override {
    SetUpViewer(kWidth, kHeight);
    view->textureFormat = 1;  // exact colours to compare
    view->surfaceDithering = false;
    PlaceCatalogue& places = view->places;
    places.placeRecords = new PlaceRecord[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(MakeThumbnail(&places.placeRecords[i]));
    places.placeCount = places.thumbCount = places.thumbNextToLoad = 2;
    places.thumbMaxWidth = kThumbWidth;
    places.thumbMaxHeight = kThumbHeight;
    places.LayOutGrid(kWidth, kHeight);  // 7 columns of 52, 6 rows of 44
    places.thumbFirstIndex = -places.thumbColumns;
    places.thumbScrollPos = static_cast<float>(-places.thumbColumns);
    places.thumbSelected = 1;
  }

  void TearDown() override {
    view->places.Release();
    GlViewerTest::TearDown();
  }

  // A picture with a shadow strip at its right and bottom edges, on a
  // texture of 64 texels.
  bool MakeThumbnail(PlaceRecord* record) {
    DecodedImage image;
    if (!AllocateImage(&image, 64)) return false;
    image.imageWidth = kThumbWidth;
    image.imageHeight = kThumbHeight;
    for (int32_t y = 0; y < kThumbHeight; ++y) {
      for (int32_t x = 0; x < kThumbWidth; ++x) {
        uint8_t* p = image.pixels + y * image.Stride() + 3 * x;
        const bool shadow = x >= kThumbWidth - 8 || y >= kThumbHeight - 8;
        p[0] = shadow ? kShadow : kPicture[2];
        p[1] = shadow ? kShadow : kPicture[1];
        p[2] = shadow ? kShadow : kPicture[0];
      }
    }
    if (view->MakeBitmapTexture(&image, &record->thumbnail) != 0) return false;
    record->textureWidth = record->textureHeight = 64;
    record->imageWidth = kThumbWidth;
    record->imageHeight = kThumbHeight;
    return true;
  }

  void Draw() {
    rnd::SetClearColor(context, 0x00C8C8C8);
    rnd::Clear(context, rnd::kClearTarget);
    rnd::BeginScene(view->device);
    view->DrawThumbnails();
    rnd::EndScene(view->device);
  }
};

// Columns start at (8 + 4 + 400 - 7 * 52) / 2 = 24 and every 52 pixels,
// the first row, below the empty one, at 4 + 44 = 48. The edges pass
// through pixel centres, which the device rounds to the pixel after: the
// pictures' first pixels are (25, 49) and (77, 49).
TEST_F(ThumbnailsGl, PicturesLandOnExactPixelsWithShadowAndFrame) {
  Draw();
  // The shadow strips darken the background to 200 * 128 / 255.
  const auto shadow = [](Rgb c) { return c[0] >= 99 && c[0] <= 101 && c[1] == c[0] && c[2] == c[0]; };
  for (const uint32_t left : {25u, 77u}) {
    EXPECT_EQ(Pixel(left, 49), kPicture) << left;
    EXPECT_EQ(Pixel(left + 39, 49 + 31), kPicture) << left;  // the last opaque pixel
    EXPECT_TRUE(shadow(Pixel(left + 44, 49 + 31))) << left;
    EXPECT_TRUE(shadow(Pixel(left + 20, 49 + 36))) << left;
    EXPECT_TRUE(shadow(Pixel(left + 47, 49 + 39))) << left;
    EXPECT_EQ(Pixel(left + 20, 49 + 40), kBackground) << left;
  }
  EXPECT_TRUE(shadow(Pixel(25 + 40, 49 + 31)));
  EXPECT_TRUE(shadow(Pixel(25 + 20, 49 + 32)));
  EXPECT_EQ(Pixel(77 + 48, 49 + 20), kBackground);
  // The unselected one has no frame, the selected one a black border of
  // half the shadow's width, reaching into its shadow strips.
  EXPECT_EQ(Pixel(24, 60), kBackground);
  EXPECT_EQ(Pixel(30, 48), kBackground);
  EXPECT_EQ(Pixel(77 - 1, 60), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(77 - 4, 60), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(90, 49 - 4), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(90, 49 - 5), kBackground);
  EXPECT_EQ(Pixel(77 + 43, 60), (Rgb{0, 0, 0}));
  EXPECT_TRUE(shadow(Pixel(77 + 44, 60)));
  EXPECT_EQ(Pixel(90, 49 + 35), (Rgb{0, 0, 0}));
  EXPECT_TRUE(shadow(Pixel(90, 49 + 36)));
}

TEST_F(ThumbnailsGl, AScrollingStripStaysOnWholePixels) {
  // An eighth of a row on: the top edge at 48 - 5.5 goes to the pixel above.
  view->places.thumbScrollPos = -7.0f + 7.0f / 8;
  Draw();
  EXPECT_EQ(Pixel(25, 43), kPicture);
  EXPECT_EQ(Pixel(25, 42), kBackground);
  EXPECT_EQ(Pixel(25 + 39, 43 + 31), kPicture);
  EXPECT_NEAR(Pixel(25 + 39, 43 + 32)[0], 100, 1);
}

TEST_F(ThumbnailsGl, AViewportSmallerThanACellDrawsNothing) {
  view->places.LayOutGrid(40, 300);
  Draw();
  EXPECT_EQ(view->places.thumbColumns, 0);
  EXPECT_EQ(Pixel(24, 48), kBackground);
  EXPECT_EQ(Pixel(76, 60), kBackground);
}

}  // namespace
