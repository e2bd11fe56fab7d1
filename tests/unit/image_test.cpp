// JPEG decoding into padded blue-green-red buffers, hostile JPEG data, and
// the in-place buffer operations (dithering, halving).
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include "app/view360.h"
#include "imaging/image.h"
#include "imaging/jpeg.h"
#include "unit/render_fake.h"

namespace {

struct Colour {
  uint8_t blue, green, red;
};

// A JPEG of width x height made by the library's own encoder: the left half
// in one colour, the right half in another.
std::vector<uint8_t> MakeJpeg(int width, int height, int subsampling = TJSAMP_444,
                              int flags = 0, Colour left = {0, 0, 255},
                              Colour right = {255, 0, 0}, int pixelFormat = TJPF_BGR) {
  const int channels = tjPixelSize[pixelFormat];
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
      const Colour c = x < width / 2 ? left : right;
      if (channels == 4) {  // CMYK: any values do, the decoder must refuse them
        p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = 40;
      } else {
        p[0] = c.blue, p[1] = c.green, p[2] = c.red;
      }
    }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int result = tjCompress2(encoder, pixels.data(), width, 0, height, pixelFormat, &jpeg,
                                 &size, subsampling, 95, flags);
  tjDestroy(encoder);
  EXPECT_EQ(result, 0) << tjGetErrorStr();
  std::vector<uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  return bytes;
}

// Rewrites the frame header's height and width (baseline or progressive).
void PatchFrameSize(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = height >> 8, jpeg[i + 6] = height & 0xFF;
      jpeg[i + 7] = width >> 8, jpeg[i + 8] = width & 0xFF;
      return;
    }
  ADD_FAILURE() << "no frame header";
}

// Decodes into an image of the given edge whose bytes were all set to fill.
int Decode(const std::vector<uint8_t>& jpeg, int32_t edge, DecodedImage* image,
           uint8_t fill = 0xAB) {
  EXPECT_TRUE(AllocateImage(image, edge));
  std::memset(image->pixels, fill, static_cast<size_t>(image->Stride()) * image->height);
  JpegDecoder decoder = {};
  EXPECT_EQ(JpegStart(&decoder), 0);
  const int result = DecodeInto(&decoder, jpeg.data(), jpeg.size(), image);
  EXPECT_EQ(JpegStop(&decoder), 0);
  return result;
}

const uint8_t* Pixel(const DecodedImage& image, int x, int y) {
  return image.pixels + static_cast<size_t>(y) * image.Stride() + 3 * x;
}

TEST(Jpeg, DecodesBlueGreenRedIntoTheTopLeftAndNothingElse) {
  DecodedImage image;
  ASSERT_EQ(Decode(MakeJpeg(40, 22), 64, &image), 0);
  EXPECT_EQ(image.imageWidth, 40);
  EXPECT_EQ(image.imageHeight, 22);
  EXPECT_EQ(image.rowPadding, 0);
  const uint8_t* red = Pixel(image, 5, 10);
  EXPECT_LT(red[0], 20);
  EXPECT_GT(red[2], 235);
  const uint8_t* blue = Pixel(image, 35, 10);
  EXPECT_GT(blue[0], 235);
  EXPECT_LT(blue[2], 20);
  // Right of the picture and below it the buffer keeps its bytes.
  for (int y = 0; y < 64; ++y)
    for (int x = y < 22 ? 40 : 0; x < 64; ++x) ASSERT_EQ(Pixel(image, x, y)[1], 0xAB);
}

TEST(Jpeg, RowPaddingIsKeptFree) {
  // Edge 2: rows of 6 bytes padded to 8. A 2 x 2 picture must leave the
  // padding bytes as they were.
  DecodedImage image;
  ASSERT_EQ(Decode(MakeJpeg(2, 2), 2, &image), 0);
  EXPECT_EQ(image.rowPadding, 2);
  EXPECT_EQ(image.Stride(), 8);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(image.pixels[y * 8 + 6], 0xAB);
    EXPECT_EQ(image.pixels[y * 8 + 7], 0xAB);
  }
}

TEST(Jpeg, ProgressiveAndGreyscaleDecode) {
  struct Case {
    const char* name;
    int subsampling, flags;
  };
  const Case cases[] = {{"progressive", TJSAMP_420, TJFLAG_PROGRESSIVE},
                        {"greyscale", TJSAMP_GRAY, 0},
                        {"4:2:0 baseline", TJSAMP_420, 0},
                        {"4:2:2 baseline", TJSAMP_422, 0},
                        {"4:4:4 baseline", TJSAMP_444, 0}};
  for (const Case& c : cases) {
    DecodedImage image;
    const Colour dark = {30, 30, 30}, light = {220, 220, 220};
    ASSERT_EQ(Decode(MakeJpeg(64, 48, c.subsampling, c.flags, dark, light), 64, &image), 0)
        << c.name;
    const uint8_t* left = Pixel(image, 4, 20);
    const uint8_t* right = Pixel(image, 60, 20);
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(left[channel], 30, 12) << c.name;
      EXPECT_NEAR(right[channel], 220, 12) << c.name;
    }
  }
}

TEST(Jpeg, HostileDataFailsQuietly) {
  const std::vector<uint8_t> good = MakeJpeg(64, 64, TJSAMP_420);
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 200);
  std::vector<uint8_t> scrambledScan = good;
  for (size_t i = scrambledScan.size() / 2; i < scrambledScan.size() - 2; i += 7)
    scrambledScan[i] = 0xFF;  // marker bytes in the middle of entropy data
  std::vector<uint8_t> tooLarge = good;
  PatchFrameSize(tooLarge, 65, 64);  // one column more than the buffer holds
  std::vector<uint8_t> noise(300);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
  noise[0] = 0xFF, noise[1] = 0xD8;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated", truncated},
      {"header only", headerOnly},
      {"damaged scan", scrambledScan},
      {"larger than the buffer", tooLarge},
      {"noise after the start marker", noise},
      {"CMYK", MakeJpeg(32, 32, TJSAMP_444, 0, {10, 20, 30}, {40, 50, 60}, TJPF_CMYK)},
      {"two bytes", {0xFF, 0xD8}},
  };
  for (const auto& c : cases) {
    DecodedImage image;
    EXPECT_EQ(Decode(c.bytes, 64, &image), -1) << c.name;
  }
  JpegDecoder decoder = {};
  ASSERT_EQ(JpegStart(&decoder), 0);
  EXPECT_EQ(JpegReadHeader(&decoder, nullptr, 0), -1);
  EXPECT_EQ(JpegReadHeader(&decoder, good.data(), 0), -1);
  EXPECT_EQ(JpegStop(&decoder), 0);
}

TEST(Jpeg, RandomlyDamagedFilesNeverOverrun) {
  // Bytes overwritten anywhere, headers included; each attempt either
  // decodes inside the buffer or fails. Run under a sanitizer this also
  // shows reads and writes out of bounds.
  const std::vector<uint8_t> good[2] = {MakeJpeg(48, 40, TJSAMP_420),
                                        MakeJpeg(48, 40, TJSAMP_420, TJFLAG_PROGRESSIVE)};
  uint32_t random = 12345;
  auto next = [&random] { return random = random * 1103515245 + 12345, random >> 8; };
  for (int attempt = 0; attempt < 400; ++attempt) {
    std::vector<uint8_t> bytes = good[attempt % 2];
    for (int k = 0; k < 1 + attempt % 4; ++k) bytes[next() % bytes.size()] = next() & 0xFF;
    if (attempt % 5 == 0) bytes.resize(next() % bytes.size());
    DecodedImage image;
    const int result = Decode(bytes, 64, &image);
    ASSERT_TRUE(result == 0 || result == -1);
    if (result == 0) {
      ASSERT_LE(image.imageWidth, 64);
      ASSERT_LE(image.imageHeight, 64);
    }
  }
}

TEST(Jpeg, DecodeChecksTheDataItIsGivenNotAnEarlierHeader) {
  // The header of a small image was read, then larger data is decoded into a
  // buffer sized for the small one: the decoder must refuse.
  const std::vector<uint8_t> small = MakeJpeg(16, 16), large = MakeJpeg(48, 48);
  DecodedImage image;
  ASSERT_TRUE(AllocateImage(&image, 16));
  JpegDecoder decoder = {};
  ASSERT_EQ(JpegStart(&decoder), 0);
  ASSERT_EQ(JpegReadHeader(&decoder, small.data(), small.size()), 0);
  EXPECT_EQ(JpegDecode(&decoder, large.data(), large.size(), image.pixels, image.width,
                       image.height, image.rowPadding),
            -1);
  EXPECT_EQ(JpegStop(&decoder), 0);
}

TEST(DecodedImageBuffer, RefusesAbsurdEdges) {
  DecodedImage image;
  EXPECT_FALSE(AllocateImage(&image, 0));
  EXPECT_FALSE(AllocateImage(&image, kMaxImageEdge + 1));
  EXPECT_EQ(image.pixels, nullptr);
  ASSERT_TRUE(AllocateImage(&image, 4));
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.Stride(), 12);
  // Strides: 3w rounded up to a multiple of 4.
  EXPECT_EQ(RowPadding(1), 1);
  EXPECT_EQ(RowPadding(2), 2);
  EXPECT_EQ(RowPadding(3), 3);
  EXPECT_EQ(RowPadding(5), 1);
  EXPECT_EQ(RowPadding(4), 0);
}

// One channel of every pixel in reading order.
std::vector<int> Channel(const DecodedImage& image, int channel) {
  std::vector<int> values;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) values.push_back(Pixel(image, x, y)[channel]);
  return values;
}

void Fill(DecodedImage* image, uint8_t blue, uint8_t green, uint8_t red) {
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      uint8_t* p = image->pixels + static_cast<size_t>(y) * image->Stride() + 3 * x;
      p[0] = blue, p[1] = green, p[2] = red;
    }
}

TEST(DitherImage, CarriesTheErrorAcrossRowEnds) {
  // Edge 6: two padding bytes per row, which must neither change nor take
  // part in the error sums.
  DecodedImage image;
  ASSERT_TRUE(AllocateImage(&image, 6));
  Fill(&image, 100, 100, 0);
  for (int y = 0; y < 6; ++y) image.pixels[y * image.Stride() + 18] = 0x55;
  DitherImage(&image, 5, 6, 5);
  // 100 in 5 bits: 103, 103, 95, 103, 103, 95, 103, 95 (carries -3, -6, -1,
  // -4, -7, -2, -5, 0), then again from a carry of 0: on average exactly 100.
  const int period[8] = {103, 103, 95, 103, 103, 95, 103, 95};
  const std::vector<int> blue = Channel(image, 0);
  for (size_t i = 0; i < blue.size(); ++i) ASSERT_EQ(blue[i], period[i % 8]) << "pixel " << i;
  // Green has 6 bits (mask 3): 100 -> 103 carries -3, 97 -> 99 carries -2 ...
  const std::vector<int> green = Channel(image, 1);
  EXPECT_EQ(green[0], 103);
  EXPECT_EQ(green[1], 99);
  EXPECT_EQ(green[2], 99);
  // Red of value 0: 7 carrying -7, then 0 forever after (a = -7, q = 0).
  const std::vector<int> red = Channel(image, 2);
  EXPECT_EQ(red[0], 7);
  for (size_t i = 1; i < red.size(); ++i) ASSERT_EQ(red[i], 0) << "pixel " << i;
  for (int y = 0; y < 6; ++y) EXPECT_EQ(image.pixels[y * image.Stride() + 18], 0x55);
}

TEST(PackImage565, InPlaceRowsHoldTheTexelsAndUnpackWidensThemBack) {
  // Edge 6: padded rows of 20 bytes become unpadded rows of 12 in the same
  // block, so a row that overtook its source would show here.
  DecodedImage image;
  ASSERT_TRUE(AllocateImage(&image, 6));
  for (int y = 0; y < 6; ++y)
    for (int i = 0; i < 18; ++i) image.pixels[y * 20 + i] = static_cast<uint8_t>(y * 59 + i * 31);
  std::vector<uint16_t> texels;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* p = Pixel(image, x, y);
      texels.push_back(static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3));
    }
  PackImage565(&image);
  EXPECT_TRUE(image.packed565);
  for (size_t i = 0; i < texels.size(); ++i) {
    uint16_t texel;
    std::memcpy(&texel, image.pixels + 2 * i, 2);
    ASSERT_EQ(texel, texels[i]) << "texel " << i;
  }
  UnpackImage565(&image);
  EXPECT_FALSE(image.packed565);
  ASSERT_EQ(image.Stride(), 20);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint16_t t = texels[static_cast<size_t>(y * 6 + x)];
      const int blue = t & 0x1F, green = (t >> 5) & 0x3F, red = t >> 11;
      const uint8_t* p = Pixel(image, x, y);
      ASSERT_EQ(p[0], blue << 3 | blue >> 2) << x << "," << y;
      ASSERT_EQ(p[1], green << 2 | green >> 4) << x << "," << y;
      ASSERT_EQ(p[2], red << 3 | red >> 2) << x << "," << y;
    }
    EXPECT_EQ(image.pixels[y * 20 + 18] | image.pixels[y * 20 + 19], 0);  // padding black again
  }
}

TEST(HalveImage, AveragesTwoByTwoBlocksRoundingDown) {
  DecodedImage image;
  ASSERT_TRUE(AllocateImage(&image, 2));
  image.imageWidth = image.imageHeight = 2;
  const uint8_t values[4] = {10, 11, 12, 14};  // (0,0), (1,0), (0,1), (1,1)
  for (int i = 0; i < 4; ++i)
    std::memset(image.pixels + (i / 2) * image.Stride() + 3 * (i % 2), values[i], 3);
  HalveImage(&image);
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.rowPadding, 1);
  EXPECT_EQ(image.imageWidth, 2);  // the picture's size stays as decoded
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(image.pixels[channel], 11);
}

TEST(HalveImage, InPlaceMatchesAFreshComputation) {
  // Edge 14 (padding 2) halves to 7 (padding 3): strides change, so a write
  // that overtook its reads would show here.
  DecodedImage image;
  ASSERT_TRUE(AllocateImage(&image, 14));
  for (int y = 0; y < 14; ++y)
    for (int i = 0; i < 42; ++i) image.pixels[y * image.Stride() + i] = (y * 59 + i * 31) % 256;
  std::vector<int> expected;
  for (int y = 0; y < 7; ++y)
    for (int i = 0; i < 21; ++i) {
      const int left = (i / 3) * 6 + i % 3, top = 2 * y * image.Stride();
      const int bottom = top + image.Stride();
      expected.push_back((image.pixels[top + left] + image.pixels[top + left + 3] +
                          image.pixels[bottom + left] + image.pixels[bottom + left + 3]) /
                         4);
    }
  HalveImage(&image);
  ASSERT_EQ(image.Stride(), 24);
  for (int y = 0; y < 7; ++y)
    for (int i = 0; i < 21; ++i)
      ASSERT_EQ(image.pixels[y * 24 + i], expected[y * 21 + i]) << y << "," << i;
}

// A view object with a fake device, and a JPEG handed to LoadBitmap
// through a temporary file, as a payload item would be.
class LoadBitmapTest : public testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    view.device = reinterpret_cast<rnd::Device*>(2);
    view.directDraw = reinterpret_cast<rnd::DirectDraw*>(4);
    view.deviceCaps = {4096, 4096};
    view.textureFormat = 4;
    view.surfaceDithering = false;
  }

  int Load(const std::vector<uint8_t>& jpeg, uint32_t* edge, uint32_t* imageWidth = nullptr,
           uint32_t* imageHeight = nullptr) {
    FILE* stream = std::tmpfile();
    const char lead[5] = "LEAD";  // the image starts inside the stream
    std::fwrite(lead, 1, 4, stream);
    if (!jpeg.empty()) std::fwrite(jpeg.data(), 1, jpeg.size(), stream);
    std::fwrite(lead, 1, 4, stream);  // and something follows it
    std::fseek(stream, 4, SEEK_SET);
    rnd::Texture* texture = nullptr;
    uint32_t height = 0;
    *edge = 0;
    const int result = view.LoadBitmap(stream, static_cast<long>(4 + jpeg.size()), false,
                                       &texture, edge, &height, imageWidth, imageHeight);
    std::fclose(stream);
    if (result == 0) {
      EXPECT_EQ(height, *edge);
    }
    return result;
  }

  View360 view;
};

TEST_F(LoadBitmapTest, TextureEdgeIsTheSmallestPowerOfTwoHoldingTheImage) {
  const struct {
    int width, height;
    uint32_t edge;
  } cases[] = {{500, 300, 512}, {1, 1, 2}, {256, 256, 256}, {3, 257, 512}};
  for (const auto& c : cases) {
    fake::Reset();
    uint32_t edge = 0, width = 0, height = 0;
    ASSERT_EQ(Load(MakeJpeg(c.width, c.height), &edge, &width, &height), 0) << c.width;
    EXPECT_EQ(edge, c.edge) << c.width << "x" << c.height;
    EXPECT_EQ(width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(height, static_cast<uint32_t>(c.height));
    char line[64];
    std::snprintf(line, sizeof line, "CreateSurface %ux%u 16 bits 0 levels", c.edge, c.edge);
    EXPECT_EQ(fake::Count(line), 1) << line;
    std::snprintf(line, sizeof line, "D3DXLoadTextureFromMemory 0 0 1 %ux%u 1", c.edge, c.edge);
    EXPECT_EQ(fake::Count(line), 1) << line;
    ASSERT_EQ(fake::Get().textures.size(), 1u);
    EXPECT_TRUE(fake::Get().textures[0].colorKey);
  }
}

TEST_F(LoadBitmapTest, TwentyFourBitFormatAndImageSizeOnlyWhenAsked) {
  view.textureFormat = 1;
  uint32_t edge = 0;
  ASSERT_EQ(Load(MakeJpeg(20, 10), &edge), 0);
  EXPECT_EQ(edge, 32u);
  EXPECT_EQ(fake::Count("CreateSurface 32x32 24 bits"), 1);
}

TEST_F(LoadBitmapTest, DamagedOrAbsurdImagesGiveMinusOneAndNoTexture) {
  std::vector<uint8_t> truncated = MakeJpeg(64, 64);
  truncated.resize(truncated.size() / 2);
  std::vector<uint8_t> huge = MakeJpeg(16, 16, TJSAMP_420);
  PatchFrameSize(huge, 60000, 60000);
  std::vector<uint8_t> beyondDevice = MakeJpeg(600, 8);  // edge 1024 above a 512 limit
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t deviceLimit;
  } cases[] = {
      {"truncated", truncated, 4096},
      {"60000 x 60000 in a small file", huge, 4096},
      {"larger than the device's textures", beyondDevice, 512},
      {"CMYK", MakeJpeg(32, 32, TJSAMP_444, 0, {1, 2, 3}, {4, 5, 6}, TJPF_CMYK), 4096},
      {"nothing", {}, 4096},
  };
  for (const auto& c : cases) {
    fake::Reset();
    view.deviceCaps = {c.deviceLimit, c.deviceLimit};
    uint32_t edge = 0;
    EXPECT_EQ(Load(c.bytes, &edge), -1) << c.name;
    EXPECT_TRUE(fake::Get().textures.empty()) << c.name;
    EXPECT_TRUE(fake::Get().calls.empty()) << c.name;
  }
}

TEST_F(LoadBitmapTest, AShortStreamFails) {
  const std::vector<uint8_t> jpeg = MakeJpeg(8, 8);
  FILE* stream = std::tmpfile();
  std::fwrite(jpeg.data(), 1, jpeg.size(), stream);
  std::rewind(stream);
  rnd::Texture* texture = nullptr;
  uint32_t width = 0, height = 0;
  EXPECT_EQ(view.LoadBitmap(stream, static_cast<long>(jpeg.size() + 10), false, &texture, &width,
                            &height, nullptr, nullptr),
            -1);
  std::fclose(stream);
  EXPECT_EQ(texture, nullptr);
}

}  // namespace
