// Tile texture policy: edge rule, mip-map and zoom thresholds, the sizes,
// formats and levels requested from the device, fitting by halving,
// dithering, the sampler states and the texture-memory figures.
#include <gtest/gtest.h>

#include <cstring>

#include "app/view360.h"
#include "imaging/image.h"
#include "imaging/texture_policy.h"
#include "unit/render_fake.h"

namespace {

// Pins how a decoded tile becomes a device texture, first in the pure size and zoom rules and then
// through a fake renderer that records each request as text. In the recorded loads the first
// number is the texture's index, the second the mip level and the third the source format, which
// is 4 for packed tiles and 1 otherwise. The fixture starts without a forced size, mip-maps or
// dithering. MakeTileTexture may halve or widen the image in place, so a test makes a new image
// before each further texture.
TEST(TileTextureEdge, SmallestPowerOfTwoAtLeastTheImage) {
  const int32_t cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {512, 512}, {513, 1024},
                              {16384, 16384}};
  for (const auto& c : cases) EXPECT_EQ(TileTextureEdge(c[0]), c[1]) << c[0];
}

// The circumference is four tile edges for 6 surfaces and eight for 22. Up to 4096 there are 7
// zoom steps, at 8192 and 16384 there are 8, and at 32768, as with 22 x 4096, there are 9 together
// with mip-maps.
TEST(MipmapAndZoomDecision, ThresholdsOfTheHorizonCircumference) {
  const struct {
    int32_t surfaces, edge;
    bool mipmaps;
    int32_t steps;
    double minFov;
  } cases[] = {
      {6, 2048, false, 8, 26.991},   // 8192
      {22, 2048, false, 8, 26.991},  // 16384
      {22, 4096, true, 9, 18.587},
      {6, 512, false, 7, 39.598},    // 2048
      {6, 4096, false, 8, 26.991},   // 16384
      {6, 8192, true, 9, 18.587},
      {22, 1024, false, 8, 26.991},  // 8192
      {22, 512, false, 7, 39.598},
  };
  for (const auto& c : cases) {
    View360 view;
    // Mode 0 stands for a first load, where the decision is made afresh; the next test uses mode
    // 7, where it is not.
    view.rotateMode = 0;
    view.surfaceCount = c.surfaces;
    view.tileTextureSize = c.edge;
    // Starting from the opposite value proves that the decision writes both true and false.
    view.useMipmaps = !c.mipmaps;
    view.ChooseMipmapsAndZoom();
    EXPECT_EQ(view.useMipmaps, c.mipmaps) << c.surfaces << " x " << c.edge;
    EXPECT_EQ(view.maxZoomSteps, c.steps) << c.surfaces << " x " << c.edge;
    EXPECT_NEAR(view.minFov, c.minFov, 1e-3) << c.surfaces << " x " << c.edge;
  }
}

// 6 x 8192 would give mip-maps and 9 steps on a first load, so the unchanged false and 7 show that
// nothing was decided again.
TEST(MipmapAndZoomDecision, ReloadsKeepTheUsersChoice) {
  View360 view;
  view.rotateMode = 7;
  view.surfaceCount = 6;
  view.tileTextureSize = 8192;
  view.useMipmaps = false;
  view.maxZoomSteps = 7;
  view.ChooseMipmapsAndZoom();
  EXPECT_FALSE(view.useMipmaps);
  EXPECT_EQ(view.maxZoomSteps, 7);
}

class TileTextureTest : public testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    // These are plain numbers, not objects: they may be passed on and compared with null, but
    // never read through.
    view.device = reinterpret_cast<rnd::Device*>(2);
    view.directDraw = reinterpret_cast<rnd::DirectDraw*>(4);
    view.deviceCaps = {4096, 4096};
    view.textureFormat = 1;
    // -1 means that no size is forced and the texture takes the tile's own edge.
    view.textureSize = -1;
    view.useMipmaps = false;
    view.surfaceDithering = false;
  }

  // A tile image of edge pixels filling its texture, in a flat colour.
  void MakeImage(int32_t edge, uint8_t value = 100) {
    // A failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(AllocateImage(&image, edge));
    std::memset(image.pixels, value, static_cast<size_t>(image.Stride()) * image.height);
    image.imageWidth = image.imageHeight = edge;
    // The view's two edges have to agree with the image, since the texture size is worked out from
    // them.
    view.tileImageSize = edge;
    view.tileTextureSize = TileTextureEdge(edge);
  }

  rnd::Texture* Make() {
    rnd::Texture* texture = nullptr;
    EXPECT_EQ(view.MakeTileTexture(&image, &texture), rnd::kOk);
    EXPECT_NE(texture, nullptr);
    return texture;
  }

  View360 view;
  DecodedImage image;
};

TEST_F(TileTextureTest, OwnEdgeOneLevelNoMipmaps) {
  MakeImage(512);
  Make();
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{
                                   "D3DXCreateTexture 100 512x512 1",
                                   "D3DXLoadTextureFromMemory 0 0 1 512x512 1"}));
  // A tile's own edge is not stored as a forced size, which would bind later tiles of another
  // edge.
  EXPECT_EQ(view.textureSize, -1);
}

TEST_F(TileTextureTest, ForcedSmallerSizeHalvesOnceAndIsRemembered) {
  view.textureSize = 512;
  MakeImage(1024);
  Make();
  EXPECT_EQ(image.width, 512);
  // The setting is still 512 after a halving, so the second tile is halved to 512 as well and not
  // to 256.
  EXPECT_EQ(view.textureSize, 512);
  MakeImage(1024);
  Make();
  EXPECT_EQ(fake::Count("D3DXCreateTexture 100 512x512 1"), 2);
  EXPECT_EQ(fake::Count("D3DXLoadTextureFromMemory 1 0 1 512x512 1"), 1);
}

TEST_F(TileTextureTest, DeviceLimitHalvesAndIsRemembered) {
  // The limit is set twice: in the caps the view holds and in the fake device itself.
  view.deviceCaps = {1024, 1024};
  fake::Get().maxTextureSize = 1024;
  MakeImage(2048);
  Make();
  EXPECT_EQ(fake::Count("D3DXCreateTexture 100 1024x1024 1"), 1);
  EXPECT_EQ(fake::Count("D3DXLoadTextureFromMemory 0 0 1 1024x1024 1"), 1);
  // Unlike a tile's own edge, a size imposed by the device replaces the -1.
  EXPECT_EQ(view.textureSize, 1024);
}

TEST_F(TileTextureTest, ForcedLargerSizeStretchesTheImage) {
  view.textureSize = 2048;
  MakeImage(512);
  Make();
  EXPECT_EQ(fake::Count("D3DXCreateTexture 100 2048x2048 1"), 1);
  // The image is handed over at 512 and the load stretches it fourfold; it is not enlarged in
  // memory first.
  EXPECT_EQ(fake::Count("D3DXLoadTextureFromMemory 0 0 1 512x512 1"), 1);
  EXPECT_EQ(view.textureSize, 2048);
}

TEST_F(TileTextureTest, MipmapsMakeThreeLevelsOfHalvings) {
  view.useMipmaps = true;
  MakeImage(256);
  Make();
  // The levels are halvings of one image, 256 to 128 to 64, and stop at three instead of going
  // down to a single pixel.
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{
                                   "CreateSurface 256x256 24 bits 3 levels",
                                   "D3DXLoadTextureFromMemory 0 0 1 256x256 1",
                                   "D3DXLoadTextureFromMemory 0 1 1 128x128 1",
                                   "D3DXLoadTextureFromMemory 0 2 1 64x64 1"}));
  EXPECT_EQ(fake::Get().textures[0].levels, 3u);
  EXPECT_FALSE(fake::Get().textures[0].colorKey);
  // 24 bits are never dithered, even with dithering on.
  view.surfaceDithering = true;
  MakeImage(64, 100);
  Make();
  EXPECT_EQ(image.pixels[0], 100);
}

TEST_F(TileTextureTest, SixteenBitsDitherTheFullLevelOnly) {
  view.textureFormat = 4;
  view.surfaceDithering = true;
  view.useMipmaps = true;
  MakeImage(16);
  // Uneven pixels make the order matter; on a flat picture a wrong order of dithering and halving
  // could go unnoticed.
  for (int i = 0; i < image.Stride() * image.height; ++i) image.pixels[i] = (i * 7) % 256;
  // The smallest level is the twice-halved dithered picture, not a dithering
  // of each level on its own.
  DecodedImage expected;
  ASSERT_TRUE(AllocateImage(&expected, 16));
  std::memcpy(expected.pixels, image.pixels, static_cast<size_t>(image.Stride()) * image.height);
  DitherImage(&expected, 5, 6, 5);
  HalveImage(&expected);
  HalveImage(&expected);
  Make();
  EXPECT_EQ(fake::Count("CreateSurface 16x16 16 bits 3 levels"), 1);
  // Halving happens in place, so the image is left at the smallest level, 16 to 8 to 4, and only
  // four rows are compared.
  ASSERT_EQ(image.width, 4);
  EXPECT_EQ(std::memcmp(image.pixels, expected.pixels, static_cast<size_t>(image.Stride()) * 4), 0);
  // Without mip-maps the one level is the dithered picture itself.
  view.useMipmaps = false;
  MakeImage(8, 100);
  Make();
  // A flat 100 becomes 103 at the first pixel when dithered, while below, with dithering off, it
  // stays 100.
  EXPECT_EQ(image.pixels[0], 103);
  view.surfaceDithering = false;
  MakeImage(8, 100);
  Make();
  EXPECT_EQ(image.pixels[0], 100);
}

// A tile packed on its decoding thread goes up as it is where it fits the
// texture, and is widened back to the usual path where it does not.
TEST_F(TileTextureTest, PackedTilesLoadAsTheyAreOnlyWhereTheyFit) {
  view.textureFormat = 4;
  const auto makePacked = [&] {
    // Full white survives packing and widening exactly, since the highest 5-bit and 6-bit values
    // both widen to 255; the check of the first pixel relies on this.
    MakeImage(64, 0xFF);
    PackImage565(&image);
    Make();
  };
  makePacked();
  EXPECT_EQ(fake::Count("D3DXLoadTextureFromMemory 0 0 4 64x64 1"), 1);
  EXPECT_TRUE(image.packed565);
  // A 64-pixel tile no longer fits the forced 128 texture, so it has to be widened to 24 bits
  // before it is stretched.
  view.textureSize = 128;
  makePacked();
  EXPECT_EQ(fake::Count("D3DXLoadTextureFromMemory 1 0 1 64x64 1"), 1);
  EXPECT_FALSE(image.packed565);
  EXPECT_EQ(image.pixels[0], 0xFF);
  view.textureSize = -1;
  view.useMipmaps = true;
  makePacked();
  EXPECT_EQ(fake::Count("CreateSurface 64x64 16 bits 3 levels"), 1);
  // Lower levels are made by halving 24-bit pixels, so the packed tile is widened here too; level
  // 2 is 64 halved twice, 16.
  EXPECT_EQ(fake::Count("D3DXLoadTextureFromMemory 2 2 1 16x16 1"), 1);
}

TEST_F(TileTextureTest, CreationFailureHandsOutNothing) {
  fake::Get().createTextureResult = rnd::kOutOfMemory;
  MakeImage(64);
  // The pointer starts out non-null, so the null afterwards shows that a failure clears the
  // caller's variable.
  rnd::Texture* texture = reinterpret_cast<rnd::Texture*>(1);
  EXPECT_EQ(view.MakeTileTexture(&image, &texture), rnd::kOutOfMemory);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(fake::Count("D3DXLoadTextureFromMemory"), 0);
  EXPECT_EQ(view.MakeEmptyTileTexture(&texture), rnd::kOutOfMemory);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(TileTextureTest, EmptyTileIsABlank64Texture) {
  view.textureFormat = 4;
  rnd::Texture* texture = nullptr;
  EXPECT_EQ(view.MakeEmptyTileTexture(&texture), rnd::kOk);
  EXPECT_NE(texture, nullptr);
  // There is no load call, because an empty tile has no pixels; its size is 64 whatever the
  // panorama's tiles are, but its format follows the setting.
  EXPECT_EQ(fake::Get().calls,
            (std::vector<std::string>{"D3DXCreateTexture 100 64x64 4"}));
}

TEST_F(TileTextureTest, SamplerAndDitherStates) {
  view.samplerFilter = 3;
  view.screenDithering = true;
  EXPECT_EQ(view.ApplyTextureStates(), rnd::kOk);
  EXPECT_EQ(view.ApplyDitherState(), rnd::kOk);
  // The one filter setting of 3 goes to three separate states, and the dither switch follows as a
  // render state.
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{
                                   "SetTextureStageState 0 1 2",
                                   "SetTextureStageState 0 17 3",
                                   "SetTextureStageState 0 16 3",
                                   "SetTextureStageState 0 18 3",
                                   "SetRenderState 26 1"}));
}

TEST_F(TileTextureTest, TextureMemoryFigures) {
  view.textureFormat = 4;
  view.textureSize = -1;
  view.tileTextureSize = 1024;
  view.surfaceCount = 6;
  view.surfaces[0] = reinterpret_cast<rnd::Texture*>(1);
  view.surfaces[3] = reinterpret_cast<rnd::Texture*>(2);
  view.surfaces[7] = reinterpret_cast<rnd::Texture*>(3);  // beyond the panorama's count
  TextureMemory figures;
  ASSERT_EQ(view.TextureMemoryFigures(&figures), rnd::kOk);
  // 16-bit texels take 2 bytes, so six tiles of 1024 x 1024 come to 12,582,912 bytes. That is the
  // 12 MB expected as used below, and it leaves 52 of the 64 MB.
  EXPECT_EQ(figures.expectedBytes, 1024u * 1024 * 2 * 6);
  EXPECT_EQ(figures.totalMegabytes, 64u);  // the fake reports 64 MB, 32 MB free
  EXPECT_EQ(figures.usedMegabytes, 32u);
  EXPECT_EQ(figures.freeMegabytes, 32u);
  EXPECT_EQ(figures.expectedUsedMegabytes, 12u);
  EXPECT_EQ(figures.expectedFreeMegabytes, 52u);
  EXPECT_EQ(figures.surfacesTotal, 6);
  EXPECT_EQ(figures.surfacesAllocated, 2);
  EXPECT_EQ(figures.surfacesLost, 0);
  view.textureSize = 512;
  view.textureFormat = 1;
  ASSERT_EQ(view.TextureMemoryFigures(&figures), rnd::kOk);
  // A forced size takes the place of the tile's 1024, and 24 bits take 3 bytes per texel:
  // 4,718,592 bytes in all.
  EXPECT_EQ(figures.expectedBytes, 512u * 512 * 3 * 6);
}

}  // namespace
