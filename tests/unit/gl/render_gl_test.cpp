// The OpenGL rendering layer on a real context under X, checked by reading
// the drawn pixels back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "render/debug_font.h"
#include "render/error_names.h"
#include "render/render.h"
#include "render/render_gl_readback.h"

namespace {

// Draws small pictures through the rnd calls and compares the pixels read back with values worked
// out by hand. The RenderGl fixture starts the library, makes a window and a 256 by 192 context,
// and takes the device and the DirectDraw object from that context; most drawing tests then load a
// texture, bind it to stage 0, draw a quad and read single pixels. RenderGlLibrary stops at the
// window, so its tests create and release contexts of their own size and mode. The debug font and
// error name tests need neither fixture.
constexpr uint32_t kWidth = 256, kHeight = 192;
// Both fixtures register this same name, RenderGlLibrary again before each of its tests, so a
// repeated registration has to be harmless.
constexpr const char* kClassName = "VoritGlTest";

using Rgb = std::array<uint8_t, 3>;

intptr_t TestWindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return plat::DefWindowProc(window, message, wParam, lParam);
}

// Blue-green-red rows padded to 4 bytes, as the viewer's decoders give them.
std::vector<uint8_t> BgrImage(uint32_t width, uint32_t height,
                              const std::function<Rgb(uint32_t, uint32_t)>& colour) {
  // Rounds the row up to a multiple of 4 bytes: width 1 gives 3 and becomes 4, width 2 gives 6 and
  // becomes 8, width 4 stays at 12.
  const uint32_t pitch = (width * 3 + 3) & ~3u;
  std::vector<uint8_t> pixels(size_t{pitch} * height, 0xAB);  // padding must not be read
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      uint8_t* p = &pixels[size_t{y} * pitch + x * 3];
      // The callback gives red first, as ReadBackPixels does, while the image stores blue first,
      // so the outer channels change places here.
      p[0] = c[2], p[1] = c[1], p[2] = c[0];
    }
  }
  return pixels;
}

// gtest builds a new fixture object for each test, so each test has its own window and context,
// and the pointers start out null.
class RenderGl : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp of this suite, because a window can only be created from a
  // class that is already registered.
  static void SetUpTestSuite() { plat::RegisterWindowClass(kClassName, TestWindowProc, 0); }

  // A failed ASSERT leaves SetUp at once and gtest skips the test body, but TearDown still runs.
  // It may therefore find any of the later pointers still null.
  void SetUp() override {
    ASSERT_GE(rnd::D3DXInitialize(), 0) << "needs an X display (DISPLAY)";
    window = plat::CreatePopupWindow(kClassName, "gl test", {0, 0, 64, 64}, nullptr, false);
    ASSERT_NE(window, nullptr);
    // The window is 64 by 64 while the context asks for 256 by 192. The tests read pixels up to
    // (255, 191), so the size of the target must come from these arguments and not from the
    // window.
    ASSERT_EQ(rnd::D3DXCreateContextEx(rnd::kDefault, 0, window, rnd::kDefault, 1, kWidth,
                                       kHeight, &context),
              rnd::kOk);
    // This pointer and the next are taken from the context and have no release of their own;
    // TearDown releases only the context.
    device = rnd::GetD3DDevice(context);
    directDraw = rnd::GetDD(context);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(directDraw, nullptr);
    // The viewer's fixed states (renderer initialisation).
    rnd::SetRenderState(device, rnd::kRsCullMode, rnd::kCullCW);
    // Stage 0 passes its first argument on unchanged instead of multiplying it by the vertex
    // colour, so texture colours can be compared directly. With no texture bound, the tests expect
    // the vertex colour.
    rnd::SetTextureStageState(device, 0, rnd::kTssColorOp, rnd::kTopSelectArg1);
  }

  // Undoes SetUp in reverse: the context goes before the window it draws to, and the library last.
  // The null checks serve a SetUp that stopped early and the test that releases the context
  // itself.
  void TearDown() override {
    if (context) rnd::Release(context);
    if (window) plat::DestroyWindow(window);
    rnd::D3DXUninitialize();
  }

  void ClearTo(uint32_t argb) {
    rnd::SetClearColor(context, argb);
    rnd::Clear(context, rnd::kClearTarget);
  }

  // Reads one pixel as red, green, blue, with y counted from the top. A failed read is recorded
  // and yields black, since the array starts at zero, and the test goes on; ASSERT cannot be used
  // in a function that returns a value.
  Rgb Pixel(uint32_t x, uint32_t y) {
    Rgb rgb{};
    EXPECT_TRUE(rnd::ReadBackPixels(context, x, y, 1, 1, rgb.data()));
    return rgb;
  }

  // A rectangle of pre-transformed vertices in the viewer's strip order.
  void DrawScreenQuad(float x0, float y0, float x1, float y1, uint32_t diffuse, float u0 = 0,
                      float v0 = 0, float u1 = 1, float v1 = 1) {
    // Top left, bottom left, top right, bottom right: the first triangle runs counter-clockwise on
    // the screen, so it survives the kCullCW state from SetUp. Changing the order would make the
    // quad vanish.
    const rnd::ScreenTexVertex quad[4] = {{x0, y0, 0.5f, 1, diffuse, u0, v0},
                                          {x0, y1, 0.5f, 1, diffuse, u0, v1},
                                          {x1, y0, 0.5f, 1, diffuse, u1, v0},
                                          {x1, y1, 0.5f, 1, diffuse, u1, v1}};
    // ASSERT in a helper returns from the helper only; the calling test carries on and then fails
    // on its pixels as well.
    ASSERT_EQ(rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfScreenTexVertex, quad, 4),
              rnd::kOk);
  }

  // The whole target through the 3-D path with identity transforms.
  void DrawClipQuad(float z) {
    // Here y points up, so v is 0 at y = 1 and the first image row lands at the top of the target.
    // With identity transforms and w = 1, z reaches the clipping stage exactly as given.
    const rnd::TexturedVertex quad[4] = {
        {-1, 1, z, 0, 0}, {-1, -1, z, 0, 1}, {1, 1, z, 1, 0}, {1, -1, z, 1, 1}};
    ASSERT_EQ(rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfTexturedVertex, quad, 4),
              rnd::kOk);
  }

  // Creates a square texture with a single level; the caller must release it. Size, format and
  // level count are passed by address because the call may change them, yet only the level count
  // is checked here, so callers should ask for sizes the device supports.
  rnd::Texture* MakeTexture(uint32_t size, uint32_t format) {
    uint32_t width = size, height = size, levels = 0;
    rnd::Texture* texture = nullptr;
    EXPECT_EQ(rnd::D3DXCreateTexture(device, rnd::kTextureNoMipmap, &width, &height, &format,
                                     &levels, &texture),
              rnd::kOk);
    EXPECT_EQ(levels, 1u);
    return texture;
  }

  rnd::SurfaceDesc Surface16(uint32_t size) {
    // Zeroing the whole description matters: the colour key test sets only a flag and relies on
    // the key range being 0 to 0.
    rnd::SurfaceDesc desc{};
    desc.size = 124;
    desc.flags = rnd::kSdCaps | rnd::kSdHeight | rnd::kSdWidth | rnd::kSdPixelFormat;
    desc.width = desc.height = size;
    // Sixteen bits per pixel: five of red at the top, six of green, five of blue at the bottom.
    // The three masks together cover all 16 bits without overlap.
    desc.pixelFormat = {32, rnd::kPfRgb, 16, 0xF800, 0x07E0, 0x001F, 0};
    desc.caps = rnd::kCapsTexture;
    return desc;
  }

  // All four stay null until SetUp reaches them. A test that releases the context early must set
  // this family's context pointer to null and stop using the device.
  plat::Window window = nullptr;
  rnd::Context* context = nullptr;
  rnd::Device* device = nullptr;
  rnd::DirectDraw* directDraw = nullptr;
};

// Compares the three channels separately, so a failure names the one that differs: 0 is red, 1
// green, 2 blue. A tolerance of 0 demands equality.
void ExpectNear(const Rgb& actual, const Rgb& expected, int tolerance, const char* where) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << where << " channel " << i;
}

TEST_F(RenderGl, ClearFillsTheTargetAndPresentingKeepsIt) {
  rnd::Viewport viewport{};
  ASSERT_EQ(rnd::GetViewport(device, &viewport), rnd::kOk);
  EXPECT_EQ(viewport.width, kWidth);
  EXPECT_EQ(viewport.height, kHeight);

  // 0xE5 is 229, the value expected in all three channels below.
  ClearTo(0x00E5E5E5);
  std::vector<uint8_t> all(size_t{kWidth} * kHeight * 3);
  ASSERT_TRUE(rnd::ReadBackPixels(context, 0, 0, kWidth, kHeight, all.data()));
  // ASSERT stops at the first wrong byte; EXPECT could report up to 256 * 192 * 3 = 147456
  // failures.
  for (uint8_t value : all) ASSERT_EQ(value, 229);

  // Frames that draw no clear build on the previous one.
  EXPECT_EQ(rnd::UpdateFrame(context, rnd::kUpdateNoVsync), rnd::kOk);
  // The second present passes no flag, so both ways of presenting are covered before the picture
  // is read again.
  EXPECT_EQ(rnd::UpdateFrame(context, 0), rnd::kOk);
  ExpectNear(Pixel(0, 0), {229, 229, 229}, 0, "after present");
  ExpectNear(Pixel(kWidth - 1, kHeight - 1), {229, 229, 229}, 0, "after present");
}

TEST_F(RenderGl, TexturesKeepTheirFormat) {
  // Indexed row by row as y * 2 + x, so the fourth colour ends up at the bottom right.
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {100, 150, 200}};
  const auto pixels = BgrImage(2, 2, [&](uint32_t x, uint32_t y) { return colours[y * 2 + x]; });
  // In 5-6-5 the low bits are dropped and the rest is stretched back to 0..255: 100 becomes 12 of
  // 31, or 99; 150 becomes 37 of 63, or 150; 200 becomes 25 of 31, or 206. The tolerance of 1
  // leaves room for rounding in the stretch. Pure red, green and blue survive both formats
  // exactly.
  struct Case {
    uint32_t format;
    Rgb odd;  // 100, 150, 200 as the format holds it
    int tolerance;
  } cases[] = {{rnd::kFormatR5G6B5, {99, 150, 206}, 1}, {rnd::kFormatR8G8B8, {100, 150, 200}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    rnd::Texture* texture = MakeTexture(2, c.format);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(rnd::D3DXLoadTextureFromMemory(device, texture, 0, pixels.data(), 1, 2, 2,
                                             rnd::kFilterPoint),
              rnd::kOk);
    rnd::SetTexture(device, 0, texture);
    DrawClipQuad(0.5f);
    // Each of the four texels covers 128 by 96 pixels, so a point 10 pixels in from a corner lies
    // well inside its texel.
    ExpectNear(Pixel(10, 10), colours[0], 0, "top left");
    ExpectNear(Pixel(kWidth - 10, 10), colours[1], 0, "top right");
    ExpectNear(Pixel(10, kHeight - 10), colours[2], 0, "bottom left");
    ExpectNear(Pixel(kWidth - 10, kHeight - 10), c.odd, c.tolerance, "bottom right");
    rnd::SetTexture(device, 0, nullptr);
    rnd::Release(texture);
  }
}

// Projected depth runs from 0 to 1: what lies before 0 is clipped.
TEST_F(RenderGl, DepthOutsideZeroToOneIsClipped) {
  rnd::Texture* texture = MakeTexture(1, rnd::kFormatR8G8B8);
  const auto white = BgrImage(1, 1, [](uint32_t, uint32_t) { return Rgb{255, 255, 255}; });
  rnd::D3DXLoadTextureFromMemory(device, texture, 0, white.data(), 1, 1, 1, rnd::kFilterPoint);
  rnd::SetTexture(device, 0, texture);
  ClearTo(0);
  // OpenGL's default clip volume runs from -1 to 1 in depth, so a z handed over unconverted would
  // be drawn here. The target staying black proves the conversion.
  DrawClipQuad(-0.5f);
  ExpectNear(Pixel(100, 100), {0, 0, 0}, 0, "z -0.5");
  // Depth 0 lies exactly on the near limit and still has to be drawn.
  DrawClipQuad(0.0f);
  ExpectNear(Pixel(100, 100), {255, 255, 255}, 0, "z 0");
  rnd::Release(texture);
}

TEST_F(RenderGl, LoadingScalesByPointSamplingAndRepeats) {
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // Two pixels per row: rows are padded from 6 to 8 bytes.
  const auto pixels = BgrImage(2, 2, [&](uint32_t x, uint32_t y) { return colours[y * 2 + x]; });
  // The texture is twice the size of the image in each direction, so point sampling has to turn
  // each source pixel into a block of 2 by 2 equal texels.
  rnd::Texture* texture = MakeTexture(4, rnd::kFormatR8G8B8);
  ASSERT_EQ(rnd::D3DXLoadTextureFromMemory(device, texture, 0, pixels.data(), 1, 2, 2,
                                           rnd::kFilterPoint),
            rnd::kOk);
  rnd::SetTexture(device, 0, texture);
  ClearTo(0);
  // Texel centres on pixel centres: 4 x 4 texels onto pixels 0..3.
  DrawScreenQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
  // Halving the coordinates finds the source pixel: (3, 1) gives index 0 * 2 + 1, green, and (1,
  // 2) gives 1 * 2 + 0, blue.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) ExpectNear(Pixel(x, y), colours[(y / 2) * 2 + x / 2], 0, "");
  // u from 0.5 to 2.5 over 8 pixels: the left half again after the right.
  DrawScreenQuad(9.5f, -0.5f, 17.5f, 0.5f, 0xFFFFFFFF, 0.5f, 0.125f, 2.5f, 0.125f);
  // Pixel 10 lies 0.5 into the 8 pixel span, so u = 0.5 + 2 * 0.5 / 8 = 0.625, in the right half.
  // Pixel 12 gives 1.125, which wraps to 0.125 in the left half, and pixel 15 gives 1.875, back in
  // the right half. The fixed v of 0.125 is the centre of the top texel row.
  ExpectNear(Pixel(10, 0), colours[1], 0, "u 0.625");
  ExpectNear(Pixel(12, 0), colours[0], 0, "u 1.125");
  ExpectNear(Pixel(15, 0), colours[1], 0, "u 1.875");
  rnd::Release(texture);
}

// Pixel centres lie on whole coordinates: an edge at 9.5 covers pixel 10 on,
// for pre-transformed vertices and for projected ones alike.
TEST_F(RenderGl, VerticesUseTheDevicePixelCentres) {
  // The projected vertices carry no colour, so with no texture bound they are expected to come out
  // white, like the explicitly white screen vertices.
  rnd::SetTexture(device, 0, nullptr);
  const rnd::ScreenVertex quad[4] = {{9.5f, 9.5f, 0.5f, 1, 0xFFFFFFFF},
                                     {9.5f, 19.5f, 0.5f, 1, 0xFFFFFFFF},
                                     {19.5f, 9.5f, 0.5f, 1, 0xFFFFFFFF},
                                     {19.5f, 19.5f, 0.5f, 1, 0xFFFFFFFF}};
  rnd::TexturedVertex projected[4];
  for (int i = 0; i < 4; ++i) {
    // The inverse of the viewport mapping, with y flipped: x 9.5 becomes 19 / 256 - 1 and y 9.5
    // becomes 1 - 19 / 192. Both quads should then cover the same pixels.
    projected[i] = {2 * quad[i].x / kWidth - 1, 1 - 2 * quad[i].y / kHeight, 0.5f, 0, 0};
  }
  const std::pair<uint32_t, const void*> draws[2] = {{rnd::kFvfScreenVertex, quad},
                                                     {rnd::kFvfTexturedVertex, projected}};
  for (const auto& [fvf, vertices] : draws) {
    SCOPED_TRACE(fvf);
    ClearTo(0);
    ASSERT_EQ(rnd::DrawPrimitive(device, rnd::kTriangleStrip, fvf, vertices, 4), rnd::kOk);
    // The first column and row outside the quad on either side; the edges at 9.5 and 19.5 enclose
    // the centres 10 to 19.
    for (uint32_t i : {9u, 20u}) {
      EXPECT_EQ(Pixel(i, 15)[0], 0) << "column " << i;
      EXPECT_EQ(Pixel(15, i)[0], 0) << "row " << i;
    }
    // The outermost pixels inside the quad. Checked along with 9 and 20, they catch a shift of a
    // whole pixel in either direction.
    for (uint32_t i : {10u, 19u}) {
      EXPECT_EQ(Pixel(i, 15)[0], 255) << "column " << i;
      EXPECT_EQ(Pixel(15, i)[0], 255) << "row " << i;
    }
  }
}

TEST_F(RenderGl, CullModeJudgesTheWindingOnScreen) {
  rnd::SetTexture(device, 0, nullptr);
  // Clockwise on the y-down screen: top left, top right, bottom left.
  const rnd::ScreenVertex clockwise[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF},
                                          {100, 10, 0.5f, 1, 0xFFFFFFFF},
                                          {10, 100, 0.5f, 1, 0xFFFFFFFF}};
  // Exchanging the last two vertices reverses the winding but covers the same area, so the same
  // pixel can be checked for both.
  const rnd::ScreenVertex counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
  // The same two windings through the 3-D path (y up before projection).
  const rnd::TexturedVertex clockwise3d[3] = {{-1, 1, 0.5f, 0, 0}, {0, 1, 0.5f, 0, 0},
                                              {-1, 0, 0.5f, 0, 0}};
  const rnd::TexturedVertex counterClockwise3d[3] = {clockwise3d[0], clockwise3d[2],
                                                     clockwise3d[1]};
  // The cull mode names the winding that is dropped, not the one that is kept: kCullCW leaves only
  // the counter-clockwise triangle.
  struct Case {
    uint32_t cull;
    bool clockwiseDrawn, counterClockwiseDrawn;
  } cases[] = {
      {rnd::kCullCW, false, true}, {rnd::kCullCCW, true, false}, {rnd::kCullNone, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cull);
    rnd::SetRenderState(device, rnd::kRsCullMode, c.cull);
    const std::pair<const void*, bool> draws[2] = {{clockwise, c.clockwiseDrawn},
                                                   {counterClockwise, c.counterClockwiseDrawn}};
    for (const auto& [vertices, drawn] : draws) {
      ClearTo(0);
      rnd::DrawPrimitive(device, rnd::kTriangleList, rnd::kFvfScreenVertex, vertices, 3);
      EXPECT_EQ(Pixel(20, 20)[0], drawn ? 255 : 0) << "screen";
    }
    // On the 256 by 192 target the 3-D triangle has its corners at (0, 0), (128, 0) and (0, 96),
    // so pixel (10, 10) lies inside it.
    const std::pair<const void*, bool> draws3d[2] = {{clockwise3d, c.clockwiseDrawn},
                                                     {counterClockwise3d, c.counterClockwiseDrawn}};
    for (const auto& [vertices, drawn] : draws3d) {
      ClearTo(0);
      rnd::DrawPrimitive(device, rnd::kTriangleList, rnd::kFvfTexturedVertex, vertices, 3);
      EXPECT_EQ(Pixel(10, 10)[0], drawn ? 255 : 0) << "3-D";
    }
  }
}

// The veil: no texture, so the vertices' colour (alpha 0) blends with one
// of two destination factors.
TEST_F(RenderGl, BlendingWithTheVertexColourWhenNoTextureIsBound) {
  rnd::Texture* texture = MakeTexture(1, rnd::kFormatR8G8B8);
  // Binding a texture and then removing it makes sure that drawing really returns to the vertex
  // colour, which a device that never had a texture would not show.
  rnd::SetTexture(device, 0, texture);
  rnd::SetTexture(device, 0, nullptr);
  rnd::SetRenderState(device, rnd::kRsAlphaBlendEnable, 1);
  // The source colour 127 is added in full. With the inverse source colour, 255 keeps 128 / 255 of
  // itself, and 127 + 128 = 255. With the inverse source alpha, alpha 0 keeps all of the target:
  // 100 + 127 = 227, while 200 + 127 stops at 255.
  struct Case {
    uint32_t destBlend;
    uint8_t before, after;
  } cases[] = {{rnd::kBlendInvSrcColor, 0, 127}, {rnd::kBlendInvSrcColor, 255, 255},
               {rnd::kBlendInvSrcAlpha, 100, 227}, {rnd::kBlendInvSrcAlpha, 200, 255}};
  for (const Case& c : cases) {
    ClearTo(c.before * 0x010101u);
    rnd::SetRenderState(device, rnd::kRsDestBlend, c.destBlend);
    // The corners are given bottom right first. That turns the quad by half a circle, which keeps
    // its winding, so it is not culled.
    DrawScreenQuad(kWidth, kHeight, 0, 0, 127 * 0x010101u);
    // The clear colour and the vertex colour are both grey, so one channel is enough.
    EXPECT_NEAR(Pixel(50, 50)[1], c.after, 1) << c.destBlend << " over " << int{c.before};
  }
  rnd::Release(texture);
}

TEST_F(RenderGl, ColourKeyingDropsBlackTexels) {
  rnd::SurfaceDesc desc = Surface16(2);
  desc.flags |= rnd::kSdCkSrcBlt;  // key 0 to 0: black
  rnd::Texture* texture = nullptr;
  ASSERT_EQ(rnd::CreateSurface(directDraw, desc, &texture), rnd::kOk);
  // Dark 7,3,7 is black once reduced to 5-6-5, and so keyed too.
  const Rgb colours[4] = {{0, 0, 0}, {255, 255, 255}, {7, 3, 7}, {200, 0, 0}};
  const auto pixels = BgrImage(2, 2, [&](uint32_t x, uint32_t y) { return colours[y * 2 + x]; });
  ASSERT_EQ(rnd::D3DXLoadTextureFromMemory(device, texture, 0, pixels.data(), 1, 2, 2,
                                           rnd::kFilterPoint),
            rnd::kOk);
  rnd::SetTexture(device, 0, texture);
  for (bool keying : {true, false}) {
    SCOPED_TRACE(keying);
    // The surface keeps its key in both rounds; this state alone decides whether matching texels
    // are left out or drawn black.
    rnd::SetRenderState(device, rnd::kRsColorKeyEnable, keying ? 1 : 0);
    ClearTo(0x00406080);
    DrawScreenQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
    const Rgb background{0x40, 0x60, 0x80};
    ExpectNear(Pixel(0, 0), keying ? background : Rgb{0, 0, 0}, 0, "black");
    ExpectNear(Pixel(1, 0), {255, 255, 255}, 0, "white");
    ExpectNear(Pixel(0, 1), keying ? background : Rgb{0, 0, 0}, 0, "near black");
    ExpectNear(Pixel(1, 1), {206, 0, 0}, 1, "red in 5-6-5");
  }
  rnd::Release(texture);
}

TEST_F(RenderGl, MipmappedSurfacesMinifyFromTheirLevels) {
  rnd::SurfaceDesc desc = Surface16(8);
  desc.flags |= rnd::kSdMipmapCount;
  // Three levels of 8, 4 and 2 texels. The chain stops short of 1 by 1, so level 3 does not exist
  // and loading it must fail below.
  desc.mipMapCount = 3;
  desc.caps |= rnd::kCapsMipmap | rnd::kCapsComplex;
  rnd::Texture* texture = nullptr;
  ASSERT_EQ(rnd::CreateSurface(directDraw, desc, &texture), rnd::kOk);
  const Rgb levelColours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Each level gets a colour of its own, so the colour drawn tells which level was sampled.
  for (uint32_t level = 0; level < 3; ++level) {
    const auto pixels = BgrImage(8 >> level, 8 >> level,
                                 [&](uint32_t, uint32_t) { return levelColours[level]; });
    ASSERT_EQ(rnd::D3DXLoadTextureFromMemory(device, texture, level, pixels.data(), 1, 8 >> level,
                                             8 >> level, rnd::kFilterPoint),
              rnd::kOk);
  }
  EXPECT_LT(rnd::D3DXLoadTextureFromMemory(device, texture, 3, levelColours, 1, 1, 1,
                                           rnd::kFilterPoint),
            0);
  rnd::SetTexture(device, 0, texture);
  // Linear filtering between levels still gives pure colours here, because the reductions are
  // exact powers of two: 8 texels on 4 pixels select level 1, and 8 on 2 select level 2, with
  // nothing mixed in from a neighbour.
  rnd::SetTextureStageState(device, 0, rnd::kTssMipFilter, rnd::kFilterValueLinear);
  DrawScreenQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);   // 8 texels on 4 pixels
  ExpectNear(Pixel(1, 1), levelColours[1], 0, "half size");
  DrawScreenQuad(-0.5f, 9.5f, 1.5f, 11.5f, 0xFFFFFFFF);   // 8 texels on 2 pixels
  ExpectNear(Pixel(1, 11), levelColours[2], 0, "quarter size");
  rnd::SetTextureStageState(device, 0, rnd::kTssMipFilter, rnd::kFilterValuePoint);
  // The same reduction as the quad before, which took level 2, now has to show level 0. It is
  // drawn at column 20, clear of the earlier quads, so their colours cannot be mistaken for it.
  DrawScreenQuad(19.5f, -0.5f, 21.5f, 1.5f, 0xFFFFFFFF);
  ExpectNear(Pixel(20, 0), levelColours[0], 0, "no mip filter");
  rnd::Release(texture);
}

TEST_F(RenderGl, TextureCreationAdjustsToTheDevice) {
  rnd::DeviceCaps caps{};
  ASSERT_EQ(rnd::D3DXGetDeviceCaps(rnd::kDefault, &caps), rnd::kOk);
  ASSERT_GE(caps.maxTextureWidth, 256u);
  uint32_t width = caps.maxTextureWidth * 2, height = 64, format = 7, levels = 0;
  rnd::Texture* texture = nullptr;
  // Too wide for the device: the creation is checked without the memory.
  ASSERT_EQ(rnd::D3DXCreateTexture(device, rnd::kTextureNoMipmap, &width, &height, &format,
                                   &levels, &texture),
            rnd::kOk);
  // The call writes back what it really created: the width is cut to the device's limit, while the
  // height of 64 fits and stays.
  EXPECT_EQ(width, caps.maxTextureWidth);
  EXPECT_EQ(height, 64u);
  EXPECT_EQ(format, rnd::kFormatR5G6B5);
  EXPECT_EQ(levels, 1u);
  rnd::Release(texture);

  rnd::SurfaceDesc odd = Surface16(16);
  // The green mask shrinks to five bits, so the masks no longer describe 5-6-5.
  odd.pixelFormat.greenMask = 0x03E0;  // 5-5-5 is not offered
  EXPECT_LT(rnd::CreateSurface(directDraw, odd, &texture), 0);
  // The pointer still held the texture released above, so null here shows that a failed creation
  // clears its output.
  EXPECT_EQ(texture, nullptr);
}

TEST_F(RenderGl, TextureMemoryFollowsTheTextures) {
  uint32_t total = 0, freeBefore = 0, freeAfter = 0, totalAfter = 0;
  ASSERT_EQ(rnd::GetAvailableVidMem(directDraw, rnd::kCapsTexture, &total, &freeBefore), rnd::kOk);
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBefore, total);
  rnd::Texture* texture = MakeTexture(512, rnd::kFormatR5G6B5);
  ASSERT_EQ(rnd::GetAvailableVidMem(directDraw, rnd::kCapsTexture, &totalAfter, &freeAfter),
            rnd::kOk);
  // The subtraction is done in signed 64 bits, since an unsigned difference would wrap if the free
  // amount had gone up.
  EXPECT_GE(int64_t{freeBefore} - freeAfter, 512 * 512 * 2 - (1 << 20));  // drivers round
  EXPECT_EQ(rnd::IsLost(texture), rnd::kOk);
  EXPECT_EQ(rnd::TestCooperativeLevel(directDraw), rnd::kOk);
  rnd::Release(texture);
}

// The viewer releases its interface textures after the context.
TEST_F(RenderGl, TexturesOutliveTheirContext) {
  rnd::Texture* texture = MakeTexture(16, rnd::kFormatR5G6B5);
  // The texture is still bound when the context goes, so releasing the context has to cope with a
  // texture in use.
  rnd::SetTexture(device, 0, texture);
  rnd::Release(context);
  // Keeps TearDown from releasing the context a second time.
  context = nullptr;
  rnd::Release(texture);
}

TEST_F(RenderGl, DebugTextIsDrawnWhereTheTextIs) {
  ClearTo(0x00E5E5E5);
  // Text positions are fractions of the target, so this is pixel (20, 40).
  const float x = 20.0f / kWidth, y = 40.0f / kHeight;
  ASSERT_EQ(rnd::DrawDebugText(context, x, y, 0xFF000000, "Hg\nHg"), rnd::kOk);
  const rnd::FontFace& face = rnd::DebugFontFor(kHeight);
  std::vector<uint8_t> all(size_t{kWidth} * kHeight * 3);
  ASSERT_TRUE(rnd::ReadBackPixels(context, 0, 0, kWidth, kHeight, all.data()));
  // Counts pixels whose red is below 64 in a half-open rectangle. The background is 229 and the
  // text black, so light, smoothed glyph edges are not counted.
  auto darkInRows = [&](uint32_t top, uint32_t bottom, uint32_t left, uint32_t right) {
    int dark = 0;
    for (uint32_t row = top; row < bottom; ++row)
      for (uint32_t column = left; column < right; ++column)
        dark += all[(size_t{row} * kWidth + column) * 3] < 64;
    return dark;
  };
  const uint32_t line = static_cast<uint32_t>(face.lineHeight);
  EXPECT_GT(darkInRows(40, 40 + line, 20, 40), 10) << "first line";
  EXPECT_GT(darkInRows(40 + line, 40 + 2 * line, 20, 40), 10) << "second line, same column";
  EXPECT_EQ(darkInRows(0, 40, 0, kWidth), 0) << "above the text";
  // Half a line of slack lets descenders such as the g reach below the second line.
  EXPECT_EQ(darkInRows(40 + 2 * line + line / 2, kHeight, 0, kWidth), 0) << "below the text";
  EXPECT_EQ(darkInRows(0, kHeight, 0, 19), 0) << "left of the text";
  EXPECT_EQ(darkInRows(0, kHeight, 45, kWidth), 0) << "right of the text";

  // The text leaves the device's states alone: blending stays off.
  rnd::SetTexture(device, 0, nullptr);
  // The colour has alpha 0. If the text had left alpha blending on, the background could show
  // through and change the exact value expected at (5, 5).
  const rnd::ScreenVertex quad[3] = {{0, 0, 0.5f, 1, 0x00102030}, {0, 100, 0.5f, 1, 0x00102030},
                                     {100, 0, 0.5f, 1, 0x00102030}};
  rnd::DrawPrimitive(device, rnd::kTriangleList, rnd::kFvfScreenVertex, quad, 3);
  ExpectNear(Pixel(5, 5), {0x10, 0x20, 0x30}, 0, "after text");
}

// Texts are UTF-8; stray bytes are read as Windows-1254.
TEST(DebugFont, DecodesUtf8AndFallsBackToWindows1254) {
  // The length is the number of bytes the pointer moves on. A malformed sequence gives up only its
  // first byte, so the cut \xC4 does not step over the terminating zero, and the bytes after a bad
  // lead byte are decoded on their own.
  struct Case {
    const char* text;
    uint32_t code;
    size_t length;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC4\xB0", 0x130, 2},          // İ
      {"\xC5\x9F", 0x15F, 2},          // ş
      {"\xC2\xB0", 0xB0, 2},           // °
      {"\xDD", 0x130, 1},              // İ in Windows-1254
      {"\xB0", 0xB0, 1},               // ° in Windows-1254
      {"\xC4", 0xC4, 1},               // cut sequence: Ä
      {"\xC0\x80", 0xC0, 1},           // overlong
      {"\xED\xA0\x80", 0xED, 1},       // surrogate
      {"\xE2\x82\xAC", 0x20AC, 3},     // €
  };
  for (const Case& c : cases) {
    const char* at = c.text;
    EXPECT_EQ(rnd::NextCodePoint(&at), c.code) << c.text;
    EXPECT_EQ(static_cast<size_t>(at - c.text), c.length) << c.text;
  }
  const rnd::FontFace& face = rnd::DebugFontFor(768);
  for (uint32_t code : {0x11Eu, 0x130u, 0x131u, 0x15Eu, 0xE7u, 0xF6u, 0xB0u})
    EXPECT_EQ(rnd::FindGlyph(face, code).code, code);
  // The euro sign decodes correctly but has no glyph in this face, so the lookup falls back to the
  // question mark.
  EXPECT_EQ(rnd::FindGlyph(face, 0x20AC).code, uint32_t{'?'});
  EXPECT_LE(rnd::DebugFontFor(1080).lineHeight, 20) << "debug page lines are 20 pixels apart";
  // Screens of interface scale 2 and more take the face baked at twice the size.
  EXPECT_EQ(rnd::DebugFontFor(1799).pixelSize, 16);
  EXPECT_EQ(rnd::DebugFontFor(2160).pixelSize, 32);
  EXPECT_LE(rnd::DebugFontFor(2160).lineHeight, 40);
}

TEST(RenderGlErrors, NamesTheCodes) {
  struct Case {
    rnd::HRESULT code;
    const char* text;
  } cases[] = {{rnd::kSurfaceLost, "DDERR_SURFACELOST"},
               {rnd::kFail, "E_FAIL"},
               {rnd::kNoDirect3DDevice, "D3DXERR_NODIRECT3DDEVICEAVAILABLE"},
               {rnd::kInvalidMode, "DDERR_INVALIDMODE"},
               {static_cast<rnd::HRESULT>(0x8876017C), "DDERR_OUTOFVIDEOMEMORY"},
               {static_cast<rnd::HRESULT>(0x8876024E), "DDERR_UNSUPPORTEDMODE"},
               {static_cast<rnd::HRESULT>(0x88760091), "DDERR_INVALIDPIXELFORMAT"},
               {static_cast<rnd::HRESULT>(0x88760800), "D3DERR_INVALIDVERTEXFORMAT"},
               {0x12345678, "Unrecognized error: 0x12345678"},
               {static_cast<rnd::HRESULT>(0x8876ABCD), "Unrecognized error: 0x8876abcd"}};
  // Codes without a name are expected as eight lower-case hexadecimal digits, whatever their sign.
  for (const Case& c : cases) {
    char text[256];
    rnd::D3DXGetErrorString(c.code, sizeof text, text);
    EXPECT_STREQ(text, c.text);
  }
  // Eight bytes hold seven characters and the terminating zero, so a long name must be cut and
  // still end properly.
  char cut[8];
  rnd::D3DXGetErrorString(rnd::kSurfaceLost, sizeof cut, cut);
  EXPECT_STREQ(cut, "DDERR_S");
  // One name per code: a second entry for a code would never be shown.
  for (const rnd::ErrorName& a : rnd::kErrorNames) {
    for (const rnd::ErrorName& b : rnd::kErrorNames) {
      // Entries are told apart by address, since comparing an entry with itself would always find
      // equal codes.
      if (&a != &b) {
        EXPECT_NE(a.code, b.code) << a.name << " and " << b.name;
      }
    }
  }
}

// Provides the library and a window but no context, so that tests can choose size, mode and
// environment first. Each test releases its context before TearDown destroys the window.
class RenderGlLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(rnd::D3DXInitialize(), 0) << "needs an X display (DISPLAY)";
    plat::RegisterWindowClass(kClassName, TestWindowProc, 0);
    window = plat::CreatePopupWindow(kClassName, "gl test", {0, 0, 64, 64}, nullptr, false);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (window) plat::DestroyWindow(window);
    rnd::D3DXUninitialize();
  }
  plat::Window window = nullptr;
};

TEST_F(RenderGlLibrary, TheDefaultDeviceIsOneOfTheList) {
  ASSERT_GE(rnd::D3DXGetDeviceCount(), 1u);
  rnd::DeviceDesc listed{}, chosen{};
  ASSERT_EQ(rnd::D3DXGetDeviceDescription(0, &listed), rnd::kOk);
  ASSERT_EQ(rnd::D3DXGetDeviceDescription(rnd::kDefault, &chosen), rnd::kOk);
  EXPECT_GT(std::strlen(listed.driverDesc), 0u);
  // The default device is compared with entry 0, so it must bear the name of the first device in
  // the list, not just of some device.
  EXPECT_STREQ(listed.driverDesc, chosen.driverDesc);
  // Indices run from 0 to the count minus 1, so the count itself is the first invalid one.
  EXPECT_LT(rnd::D3DXGetDeviceDescription(rnd::D3DXGetDeviceCount(), &listed), 0);
}

TEST_F(RenderGlLibrary, FullScreenTakesOnlyTheDesktopSize) {
  SDL_DisplayMode desktop;
  // SDL answers this only once its video part is running, so the call depends on SetUp having
  // started the library.
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  const uint32_t w = static_cast<uint32_t>(desktop.w), h = static_cast<uint32_t>(desktop.h);
  rnd::Context* context = nullptr;
  // Half the desktop plus one differs from the desktop in both directions: 1920 by 1080 would give
  // 961 by 541.
  EXPECT_LT(rnd::D3DXCreateContextEx(rnd::kDefault, rnd::kContextFullScreen, window, 16, 1,
                                     w / 2 + 1, h / 2 + 1, &context),
            0);
  EXPECT_EQ(context, nullptr);
  for (uint32_t bits : {32u, 16u}) {
    ASSERT_EQ(rnd::D3DXCreateContextEx(rnd::kDefault, rnd::kContextFullScreen, window, bits, 1, w,
                                       h, &context),
              rnd::kOk);
    rnd::Viewport viewport{};
    rnd::GetViewport(rnd::GetD3DDevice(context), &viewport);
    EXPECT_EQ(viewport.width, w);
    EXPECT_EQ(viewport.height, h);
    // Released inside the loop, so the 16 bit round starts without the full-screen context of the
    // 32 bit round.
    rnd::Release(context);
  }
}

// A windowed context follows its window to a new size: the viewport and the
// render target are the new size's.
TEST_F(RenderGlLibrary, AResizedWindowedContextDrawsAtItsNewSize) {
  rnd::Context* context = nullptr;
  ASSERT_EQ(rnd::D3DXCreateContextEx(rnd::kDefault, 0, window, rnd::kDefault, 1, 64, 64, &context),
            rnd::kOk);
  // One side grows and the other shrinks from 64, so a size left over from before shows up in
  // either direction.
  ASSERT_EQ(rnd::ResizeContext(context, 96, 48), rnd::kOk);
  rnd::Viewport viewport{};
  rnd::GetViewport(rnd::GetD3DDevice(context), &viewport);
  EXPECT_EQ(viewport.width, 96u);
  EXPECT_EQ(viewport.height, 48u);
  rnd::SetClearColor(context, 0x00FF8000);
  rnd::Clear(context, rnd::kClearTarget);
  uint8_t rgb[3] = {};
  // The last pixel of the new size; column 95 did not exist in the old target.
  ASSERT_TRUE(rnd::ReadBackPixels(context, 95, 47, 1, 1, rgb));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 128);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_FALSE(rnd::ReadBackPixels(context, 96, 0, 1, 1, rgb)) << "beyond the new width";
  EXPECT_EQ(rnd::UpdateFrame(context, rnd::kUpdateNoVsync), rnd::kOk);
  // A size of zero has to be refused with an error code; the context is still released normally
  // afterwards.
  EXPECT_LT(rnd::ResizeContext(context, 0, 48), 0);
  rnd::Release(context);
}

// A frame that draws no clear builds on the picture before it, in the
// window's back buffer and in the offscreen target alike; only the
// offscreen frames are copied to the window.
TEST_F(RenderGlLibrary, FramesThatDoNotClearKeepTheLastPicture) {
  for (const char* offscreen : {"0", "1"}) {
    // Set before the context is created, and a new context is made for each value, so that each
    // round runs wholly in one mode. The last argument lets the second round overwrite the first.
    setenv("VORIT_OFFSCREEN_FRAMES", offscreen, 1);
    rnd::Context* context = nullptr;
    ASSERT_EQ(rnd::D3DXCreateContextEx(rnd::kDefault, 0, window, rnd::kDefault, 1, kWidth,
                                       kHeight, &context),
              rnd::kOk);
    rnd::Device* device = rnd::GetD3DDevice(context);
    rnd::SetClearColor(context, 0x00FF0000);
    rnd::Clear(context, rnd::kClearTarget);
    EXPECT_EQ(rnd::UpdateFrame(context, rnd::kUpdateNoVsync), rnd::kOk);
    const uint32_t green = 0xFF00FF00;
    const rnd::ScreenVertex quad[4] = {{10, 10, 0.5f, 1, green},
                                       {10, 20, 0.5f, 1, green},
                                       {20, 10, 0.5f, 1, green},
                                       {20, 20, 0.5f, 1, green}};
    // This fixture does not set the fixed states that RenderGl does, so culling is turned off to
    // make the square independent of its winding.
    rnd::SetRenderState(device, rnd::kRsCullMode, rnd::kCullNone);
    ASSERT_EQ(rnd::DrawPrimitive(device, rnd::kTriangleStrip, rnd::kFvfScreenVertex, quad, 4),
              rnd::kOk);
    EXPECT_EQ(rnd::UpdateFrame(context, rnd::kUpdateNoVsync), rnd::kOk);
    // The red clear came before the first present and the square before the second. This third
    // present adds nothing, so a swap that brought back an older buffer would lose the square.
    EXPECT_EQ(rnd::UpdateFrame(context, rnd::kUpdateNoVsync), rnd::kOk);  // draws nothing

    // One point outside the square, one inside and the far corner: the square and the red around
    // it must both have survived.
    const struct {
      uint32_t x, y;
      Rgb rgb;
    } points[] = {{5, 5, {255, 0, 0}}, {15, 15, {0, 255, 0}}, {kWidth - 1, kHeight - 1, {255, 0, 0}}};
    for (const auto& p : points) {
      Rgb rgb{};
      ASSERT_TRUE(rnd::ReadBackPixels(context, p.x, p.y, 1, 1, rgb.data()));
      EXPECT_EQ(rgb, p.rgb) << "offscreen " << offscreen << " at " << p.x << ", " << p.y;
    }
    const rnd::PresentFigures figures = rnd::ReadPresentFigures(context);
    // One for each of the three UpdateFrame calls on this context; the count starts anew with the
    // next one.
    EXPECT_EQ(figures.frames, 3u);
    // Xvfb's software driver keeps the back buffer across a swap.
    EXPECT_EQ(figures.copiedFrames, offscreen[0] == '1' ? 3u : 0u) << offscreen;
    rnd::Release(context);
  }
  // The environment belongs to the whole process, so the variable is removed to keep later
  // contexts from picking it up.
  unsetenv("VORIT_OFFSCREEN_FRAMES");
}

}  // namespace
