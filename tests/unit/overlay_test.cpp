// The overlay's layout as drawn: every masked picture is read back from the
// recorded quads as its sheet rectangle and viewport pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/interface_images.h"
#include "imaging/image.h"
#include "unit/fake_viewer.h"
#include "view/interface_scale.h"

namespace {

// The first two values are sheet texels and the rest are viewport pixels, with y counted down from
// the top. The source size is not kept, so Is compares only where a sheet rectangle starts.
struct Drawn {
  double srcX, srcY, x, y, width, height;
};

// Left texel of each digit's glyph in the sheet's top row, indexed by the digit; Digits searches
// it backwards to turn a drawn quad into a character.
constexpr int32_t kGlyphX[10] = {2, 19, 34, 50, 65, 81, 97, 114, 129, 145};

// Each test begins with a loaded view whose overlay shows nothing but the plate, then switches on
// the parts it wants to see.
class OverlayLayout : public FakeViewerTest {
 protected:
  void SetUp() override {
    FakeViewerTest::SetUp();
    // Pictures assumes a sheet edge of 256 by default, so any other size would falsify every
    // source position; a failure here skips the test body.
    ASSERT_EQ(view.uiWidth[0], 256);
    view.tileCount = 1;
    view.tileTextures[0] = view.uiTextures[1];  // any texture: the first tile exists
    view.loadPercent = 100;
    view.zoomShownTick = view.progressTick = 1;  // long ago
    // Starting the interval at the drawing time keeps the plate in its corner until a test ages
    // this tick.
    view.plateMoveTick = kNow;
    plateCorner = 0;
    Resize(800, 600);
  }
  void TearDown() override {
    // The tile entry only borrows a texture from uiTextures, so it is dropped before the base
    // teardown runs and finds that texture in one place.
    view.tileTextures[0] = nullptr;
    FakeViewerTest::TearDown();
  }

  // Large enough that the ages subtracted from it, up to 10001 ms, don't wrap the unsigned tick.
  static constexpr uint32_t kNow = 100000;

  void Resize(uint16_t width, uint16_t height) {
    view.viewport.width = width;
    view.viewport.height = height;
    // Height over width, 0.75 for 800x600. Pictures needs it to undo the projection, so it must
    // change together with the viewport.
    view.aspect = double(height) / width;
  }

  // The picture pass of each masked drawing, in pixels; sheet rectangles in
  // texels of a sheet of the given edge.
  std::vector<Drawn> Pictures(double sheetEdge = 256) const {
    const std::vector<rnd::TexturedVertex>& v = fake::Get().texturedQuads;
    const double w = view.viewport.width, h = view.viewport.height, aspect = view.aspect;
    // The size of one pixel in view units. The view spans 2 / aspect across and 2 down, so at
    // 800x600 both are 1/300.
    const double fx = 2 / w / aspect, fy = 2 / h;
    std::vector<Drawn> out;
    // A masked drawing records eight vertices, four for the mask and then four for the picture, so
    // the pictures start at 4, 12, 20 and so on.
    for (size_t q = 4; q + 3 < v.size(); q += 8) {
      const rnd::TexturedVertex* quad = &v[q];
      // Vertex 0 is the top left corner, 1 lies below it and 2 is on the right edge. Positions
      // carry a half-pixel shift: at 800x600, x = -1.331667 and y = 0.998333 come back as pixel 0,
      // 0.
      out.push_back({quad[0].u * sheetEdge, quad[0].v * sheetEdge,
                     (quad[0].x + 1 / aspect - fx / 2) / fx, (1 - fy / 2 - quad[0].y) / fy,
                     (quad[2].x - quad[0].x) / fx, (quad[0].y - quad[1].y) / fy});
    }
    return out;
  }

  std::vector<Drawn> Overlay() {
    // Quads accumulate in the fake, so the previous ones must go first. Drawing also updates
    // progressTick, plateCorner and plateMoveTick, so two calls in a row need not give the same
    // result.
    fake::Get().texturedQuads.clear();
    view.DrawOverlay(kNow);
    return Pictures();
  }

  static bool Is(const Drawn& d, int srcX, int srcY, int x, int y, int width, int height) {
    // Rounding absorbs the error of going through vertex coordinates and back.
    return std::lround(d.srcX) == srcX && std::lround(d.srcY) == srcY && std::lround(d.x) == x &&
           std::lround(d.y) == y && std::lround(d.width) == width &&
           std::lround(d.height) == height;
  }

  static bool Has(const std::vector<Drawn>& drawn, int srcX, int srcY, int x, int y, int width,
                  int height) {
    for (const Drawn& d : drawn)
      if (Is(d, srcX, srcY, x, y, width, height)) return true;
    return false;
  }

  // The digits drawn on a row, read from their glyph x, with the pen
  // positions they stand at.
  static std::string Digits(const std::vector<Drawn>& drawn, int row, std::vector<int>* pens) {
    std::string digits;
    for (const Drawn& d : drawn) {
      // Glyphs start at sheet row 0 while the "mm" and "fps" labels start at row 29, so a label on
      // the same line is not taken for a digit.
      if (std::lround(d.srcY) != 0 || std::lround(d.y) != row) continue;
      for (int n = 0; n < 10; ++n)
        if (std::lround(d.srcX) == kGlyphX[n]) digits += char('0' + n);
      // Pens are appended without clearing, so the caller passes an empty vector. Digits and pens
      // follow drawing order.
      pens->push_back(int(std::lround(d.x)));
    }
    return digits;
  }
};

TEST_F(OverlayLayout, ProgressBarAtHalfThenTheDoneIcon) {
  view.loadPercent = 50;
  std::vector<Drawn> drawn = Overlay();
  EXPECT_TRUE(Has(drawn, 0, 87, 10, 10, 112, 40));   // frame
  EXPECT_TRUE(Has(drawn, 0, 127, 10, 36, 55, 19));   // bar, g = 48
  EXPECT_TRUE(Has(drawn, 104, 127, 65, 36, 8, 19));  // its end
  // While loading, each drawing puts this tick half a second ahead; the icon's delay is measured
  // from it.
  EXPECT_EQ(view.progressTick, kNow + 500);

  // Loaded: no icon during the first half second, then for three seconds.
  view.loadPercent = 100;
  const struct {
    uint32_t sinceBar;
    bool screenSaver, icon;
  } cases[] = {{0, false, false}, {499, false, false}, {500, false, true},
               {3499, false, true}, {3500, false, false}, {1000, true, false}};
  for (const auto& c : cases) {
    // Recreates the tick a bar drawn sinceBar ms ago would have left. At 500 it equals kNow and
    // the icon appears; at 3500 it is 3000 ms old and the icon is gone.
    view.progressTick = kNow - c.sinceBar + 500;
    view.screenSaver = c.screenSaver;
    EXPECT_EQ(Has(Overlay(), 47, 204, 10, 10, 52, 52), c.icon) << c.sinceBar;
  }
}

TEST_F(OverlayLayout, ZoomIndicatorShowsTheFocalLengthInDigits) {
  // The angles match 18 / tan(fov / 2): half of 83.974 degrees has a tangent of 0.9, which gives
  // 20.
  const struct {
    double fov;
    int32_t step;
    const char* digits;
  } cases[] = {{83.974, 2, "20"}, {100.389, 0, "15"}, {18.587, 8, "110"}};
  // Pen advance per digit, which differs from the glyph spacing in the sheet. "20" is 11 + 11 = 22
  // wide, so its pens stand at 730 and 741.
  const int advance[10] = {11, 9, 11, 10, 11, 10, 11, 9, 10, 11};
  for (const auto& c : cases) {
    view.fov = c.fov;
    view.zoomStep = c.step;
    view.zoomShownTick = kNow - 1999;
    const std::vector<Drawn> drawn = Overlay();
    EXPECT_TRUE(Has(drawn, 185, 226, 724, 537, 71, 30)) << c.digits;  // the box
    const int stepY[7] = {18, 45, 73, 102, 132, 162, 193};
    const int stepH[7] = {27, 28, 29, 30, 30, 31, 33};
    // Steps past the last picture reuse it: step 8 is drawn from sheet row 193, 33 high. Each
    // picture stands on the box's top edge, so its own top is 537 less its height.
    const int shown = c.step > 6 ? 6 : c.step;
    EXPECT_TRUE(Has(drawn, 185, stepY[shown], 724, 537 - stepH[shown], 71, stepH[shown]));
    std::vector<int> pens;
    EXPECT_EQ(Digits(drawn, 570, &pens), c.digits);
    int width = 0;
    for (const char* d = c.digits; *d; ++d) width += advance[*d - '0'];
    int pen = 752 - width;  // the digits end at W - 48
    for (size_t i = 0; i < pens.size(); ++i) {
      EXPECT_EQ(pens[i], pen) << c.digits << " digit " << i;
      pen += advance[c.digits[i] - '0'];
    }
    EXPECT_TRUE(Has(drawn, 1, 29, 755, 570, 36, 26)) << c.digits;  // "mm" after the pen
  }
  // Gone after two seconds, and never while loading.
  view.zoomShownTick = kNow - 2000;
  EXPECT_FALSE(Has(Overlay(), 185, 226, 724, 537, 71, 30));
  view.zoomShownTick = kNow;
  view.loadPercent = 99;
  EXPECT_FALSE(Has(Overlay(), 185, 226, 724, 537, 71, 30));
}

TEST_F(OverlayLayout, FrameRateTopRightWithItsLabel) {
  view.frameRate = 59.5;
  EXPECT_EQ(Overlay().size(), 1u);  // the plate alone while R is off
  view.showFrameRate = true;
  const std::vector<Drawn> drawn = Overlay();
  std::vector<int> pens;
  // 59.5 rounds up to 60.
  EXPECT_EQ(Digits(drawn, 10, &pens), "60");
  EXPECT_EQ(pens, (std::vector<int>{732, 743}));      // 800 - 22 - 46
  EXPECT_TRUE(Has(drawn, 38, 29, 757, 10, 36, 26));  // "fps"
}

TEST_F(OverlayLayout, PlateAvoidsOccupiedCornersAndMovesClockwise) {
  // Corners run clockwise from the top left. The progress bar occupies 0, the frame rate 1 and the
  // zoom indicator 2; with 1 and 2 both taken, a counter of 1 ends at 3.
  const struct {
    int32_t counter;
    int32_t loadPercent;
    bool frameRate, zoom;
    int32_t corner, x, y;
  } cases[] = {
      {0, 100, false, false, 0, 10, 10},    {1, 100, false, false, 1, 647, 10},
      {2, 100, false, false, 2, 647, 564},  {3, 100, false, false, 3, 10, 564},
      {4, 100, false, false, 0, 10, 10},    {0, 50, false, false, 1, 647, 10},
      {1, 100, true, false, 2, 647, 564},   {2, 100, false, true, 3, 10, 564},
      {0, 50, true, false, 2, 647, 564},    {1, 100, true, true, 3, 10, 564},
      {2, 50, false, true, 2, 647, 564},  // the zoom indicator waits for the load
  };
  for (const auto& c : cases) {
    plateCorner = c.counter;
    view.loadPercent = c.loadPercent;
    view.showFrameRate = c.frameRate;
    view.zoomShownTick = c.zoom ? kNow : 1;
    EXPECT_TRUE(Has(Overlay(), 0, 146, c.x, c.y, 143, 26)) << c.counter << " " << c.corner;
    // The corner reached by skipping is written back, and a counter of 4 wraps to 0.
    EXPECT_EQ(plateCorner, c.corner);
  }

  // Every interval it moves on one corner.
  view.loadPercent = 100;
  view.showFrameRate = false;
  view.zoomShownTick = 1;
  plateCorner = 1;
  view.plateMoveTick = kNow - 10000;
  Overlay();
  EXPECT_EQ(plateCorner, 1);
  view.plateMoveTick = kNow - 10001;
  // More than 10000 ms must have passed. This drawing still uses corner 1; the advanced counter
  // takes effect on the next one.
  EXPECT_TRUE(Has(Overlay(), 0, 146, 647, 10, 143, 26));
  EXPECT_EQ(plateCorner, 2);
  EXPECT_EQ(view.plateMoveTick, kNow);

  // Held inside a low viewport; none before the first tile exists.
  Resize(300, 20);
  plateCorner = 2;
  // The bottom margin would put the plate at 20 - 26 - 10 = -16, so y is held at 0.
  EXPECT_TRUE(Has(Overlay(), 0, 146, 147, 0, 143, 26));
  view.tileTextures[0] = nullptr;
  EXPECT_TRUE(Overlay().empty());
}

TEST_F(OverlayLayout, NarrowViewportsCentreThePlateAndDropTheZoomIndicator) {
  Resize(200, 600);
  view.zoomShownTick = kNow;
  plateCorner = 1;
  const std::vector<Drawn> drawn = Overlay();
  ASSERT_EQ(drawn.size(), 1u);
  // The counter asks for the top right, but a narrow viewport puts the plate at the bottom,
  // centred: (200 - 143) / 2 is 28 in whole pixels.
  EXPECT_TRUE(Is(drawn[0], 0, 146, 28, 564, 143, 26));
  // One pixel narrower than the plate, so even that is left out.
  Resize(142, 600);
  EXPECT_TRUE(Overlay().empty());
}

TEST_F(OverlayLayout, KeyboardPictureIsOnlyEverMadeSmallerAndCentred) {
  // The smaller of the width and height ratios applies, never above 1. At 800x600 the width
  // decides: 760 * 800 / 1024 = 593.75, leaving 3.125 above. At 1024x500 the height decides, and a
  // 512 sheet stays 512 wide.
  const struct {
    int32_t edge;
    uint16_t width, height;
    int part;
    double v0, v1, x, y, w, h;
  } cases[] = {
      {1024, 800, 600, 0, 0, 760 / 1024.0, 0, 3.125, 800, 593.75},
      {512, 1280, 1024, 1, 380 / 512.0, 1, 384, 446, 512, 132},
      {1024, 1024, 768, 0, 0, 760 / 1024.0, 0, 4, 1024, 760},
      {1024, 1024, 500, 0, 0, 760 / 1024.0, 175.16, 0, 673.68, 500},
  };
  for (const auto& c : cases) {
    view.uiWidth[2] = view.uiHeight[2] = c.edge;
    Resize(c.width, c.height);
    fake::Get().texturedQuads.clear();
    view.DrawKeyboardPicture(c.part);
    const std::vector<Drawn> drawn = Pictures(1);
    ASSERT_EQ(drawn.size(), 1u);
    const std::vector<rnd::TexturedVertex>& quad = fake::Get().texturedQuads;
    // Vertices 4 and 5 are the picture pass's top left and bottom left, so their v values bound
    // the strip cut for this part.
    EXPECT_NEAR(quad[4].v, c.v0, 1e-6);
    EXPECT_NEAR(quad[5].v, c.v1, 1e-6);
    EXPECT_NEAR(drawn[0].x, c.x, 0.01) << c.width;
    EXPECT_NEAR(drawn[0].y, c.y, 0.01) << c.width;
    EXPECT_NEAR(drawn[0].width, c.w, 0.01) << c.width;
    EXPECT_NEAR(drawn[0].height, c.h, 0.01) << c.width;
  }
}

TEST(InterfaceScale, WholeStepsByTheScreensHeight) {
  // The table fits height / 1200 rounded to the nearest whole number and held to at least 1: 1799
  // gives 1, 1800 gives 2.
  const struct {
    uint32_t height;
    int32_t scale;
  } cases[] = {{0, 1}, {768, 1}, {1080, 1}, {1200, 1}, {1440, 1}, {1799, 1},
               {1800, 2}, {2160, 2}, {2999, 2}, {3000, 3}, {4320, 4}};
  for (const auto& c : cases) EXPECT_EQ(InterfaceScale(c.height), c.scale) << c.height;
}

// At scale 2 every offset, size and advance doubles, cut from the sheet
// drawn at scale 2 or magnified from a content's own sheet of scale 1.
TEST_F(OverlayLayout, TwiceTheSizeAtScaleTwo) {
  Resize(3840, 2160);
  view.uiScale = 2;
  plateCorner = 1;
  view.zoomShownTick = kNow;
  view.zoomStep = 0;
  view.fov = 83.974;  // 20 mm
  for (const int32_t sheetScale : {2, 1}) {
    view.uiPictureScale[1] = sheetScale;
    // Only the source rectangles follow the sheet's scale; the expected viewport pixels are the
    // same on both passes.
    view.uiWidth[0] = view.uiHeight[0] = 256 * sheetScale;
    fake::Get().texturedQuads.clear();
    view.DrawOverlay(kNow);
    const std::vector<Drawn> drawn = Pictures(256.0 * sheetScale);
    const int s = sheetScale;
    EXPECT_TRUE(Has(drawn, 0, 146 * s, 3840 - 306, 20, 286, 52)) << sheetScale;  // top right
    EXPECT_TRUE(Has(drawn, 185 * s, 226 * s, 3840 - 152, 2160 - 126, 142, 60)) << sheetScale;
    int digits = 0;
    for (const Drawn& d : drawn)
      if (std::lround(d.y) == 2160 - 60 && std::lround(d.height) == 52) ++digits;
    EXPECT_EQ(digits, 3) << "2, 0 and the millimetre label";
  }
  view.uiWidth[0] = view.uiHeight[0] = 256;
}

// The two-pass drawing keeps the panorama only where the picture is black
// as well as its mask: the built-in pictures must agree with their masks.
TEST(InterfacePictures, PicturesAreBlackWhereTheirMasksAre) {
  const rnd::DeviceCaps caps = {0, 0};
  const struct {
    int picture, mask, scale, edge;
  } pairs[] = {{kSpriteSheet, kSpriteSheetMask, 1, 256},
               {kKeyboardPicture, kKeyboardPictureMask, 1, 1024},
               {kSpriteSheet, kSpriteSheetMask, 2, 512},
               {kKeyboardPicture, kKeyboardPictureMask, 2, 2048}};
  for (const auto& pair : pairs) {
    DecodedImage picture, mask;
    const InterfacePicture p = BuiltInInterfacePicture(pair.picture, pair.scale);
    const InterfacePicture m = BuiltInInterfacePicture(pair.mask, pair.scale);
    ASSERT_EQ(DecodeBitmapBytes(p.jpeg, p.size, caps, &picture), 0);
    ASSERT_EQ(DecodeBitmapBytes(m.jpeg, m.size, caps, &mask), 0);
    ASSERT_EQ(picture.imageWidth, pair.edge);
    ASSERT_EQ(mask.imageWidth, pair.edge);
    // Counting first gives one result per pair instead of a failure for each of up to four million
    // pixels.
    int clear = 0, opaque = 0, brighter = 0;
    for (int32_t y = 0; y < pair.edge; ++y)
      for (int32_t x = 0; x < pair.edge; ++x) {
        const uint8_t* colour = picture.pixels + y * picture.Stride() + 3 * x;
        // One channel of the mask serves as the coverage; rows are reached through Stride, which
        // may exceed three bytes per pixel.
        const int coverage = mask.pixels[y * mask.Stride() + 3 * x];
        // Premultiplied: no colour brighter than its coverage allows.
        brighter += std::max({colour[0], colour[1], colour[2]}) > coverage + 16;
        clear += coverage < 4;
        opaque += coverage > 250;
      }
    EXPECT_EQ(brighter, 0) << pair.picture;
    EXPECT_GT(clear, pair.edge * pair.edge / 4) << pair.picture;  // the panorama shows around
    // With the check above, this rules out a blank or uniform mask: a 256 sheet needs over 16384
    // clear and over 1310 opaque pixels.
    EXPECT_GT(opaque, pair.edge * pair.edge / 50) << pair.picture;
  }
}

}  // namespace
