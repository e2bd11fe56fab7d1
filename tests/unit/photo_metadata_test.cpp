// Where photo-sphere metadata places a picture, and what it refuses.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "imaging/equirect.h"
#include "imaging/photo_metadata.h"

namespace {

// Keeps the lowest count bytes, highest first: 512 in two bytes is 02 00. Higher bytes are dropped
// silently, so the caller must choose a count that fits.
std::string BigEndian(uint32_t value, int count) {
  std::string bytes;
  for (int i = count - 1; i >= 0; --i) bytes += char(value >> (8 * i));
  return bytes;
}

std::string Rdf(const std::string& description) {
  // The wrapper lines and the run of spaces lie around the XML element, as in packets that leave
  // room for editing in place.
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
         description + "</rdf:RDF></x:xmpmeta>\n" + std::string(200, ' ') +
         "<?xpacket end='w'?>";
}

// A JPEG's markers up to the first scan: a JFIF segment, then the XMP.
std::string Jpeg(const std::string& xmp) {
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  const std::string jfif = std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
  // The zero that ends the signature is added as a character of its own, since the literal's
  // terminator is not copied.
  const std::string app1 = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xmp;
  // A segment's length field counts its own two bytes, so the 14-byte JFIF body is announced as
  // 16. The additional 0xFF before the second segment's marker is a fill byte, which a reader has
  // to skip.
  return "\xFF\xD8\xFF\xE0" + BigEndian(uint32_t(jfif.size() + 2), 2) + jfif + "\xFF\xFF\xE1" +
         BigEndian(uint32_t(app1.size() + 2), 2) + app1 + "\xFF\xDA\0\2\xFF\xD9";
}

std::string PngChunk(const std::string& type, const std::string& data) {
  // The checksum covers type and data but not the length, and the length counts the data alone.
  const std::string body = type + data;
  return BigEndian(uint32_t(data.size()), 4) + body +
         BigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))), 4);
}

// A PNG whose XMP text chunk follows the image data, deflated or not.
std::string Png(const std::string& xmp, bool deflated) {
  std::string text = xmp;
  if (deflated) {
    // compress needs room for the worst case and then sets size to what it used; the second resize
    // cuts the text to that. Without it the chunk would end in unused bytes.
    uLongf size = compressBound(uLong(xmp.size()));
    text.resize(size);
    compress(reinterpret_cast<Bytef*>(text.data()), &size,
             reinterpret_cast<const Bytef*>(xmp.data()), uLong(xmp.size()));
    text.resize(size);
  }
  // Width 1024 and height 512, then bit depth 8, colour type 2 and three zero bytes for the
  // remaining settings.
  const std::string header = BigEndian(1024, 4) + BigEndian(512, 4) + std::string("\x08\x02\0\0\0", 5);
  // The image data is filler and not a picture, so these files pass only if metadata is read
  // without decoding the image. The text chunk holds the keyword with its terminator, the
  // compression flag and method, two empty strings for language and translated keyword, and the
  // text.
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
         PngChunk("IDAT", std::string(40, 'x')) +
         PngChunk("iTXt", std::string("XML:com.adobe.xmp\0", 18) + char(deflated) + '\0' +
                              std::string("\0\0", 2) + text) +
         PngChunk("IEND", "");
}

// Attribute form, all fields on one element. The crop's top has a unit behind its number, which
// makes it a field that is there but cannot be used.
constexpr char kAttributes[] =
    "<rdf:Description rdf:about='' xmlns:GPano='http://ns.google.com/photos/1.0/panorama/' "
    "GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='8192' "
    "GPano:CroppedAreaTopPixels='12px' GPano:InitialViewPitchDegrees='-12.5'/>";
// Element form, pretty-printed, under another prefix, beside a structure.
constexpr char kElements[] =
    "<rdf:Description rdf:about='' xmlns:p='http://ns.google.com/photos/1.0/panorama/'>\n"
    "  <p:ProjectionType>equirectangular</p:ProjectionType>\n"
    "  <p:FullPanoWidthPixels>\n    8192\n  </p:FullPanoWidthPixels>\n"
    "  <p:CroppedAreaTopPixels>12px</p:CroppedAreaTopPixels>\n"
    "  <p:Extra rdf:parseType='Resource'><p:InitialViewHeadingDegrees>9</p:InitialViewHeadingDegrees></p:Extra>\n"
    "  <p:InitialViewPitchDegrees>-12.5</p:InitialViewPitchDegrees>\n"
    "</rdf:Description>";

TEST(PhotoMetadata, GPanoFieldsFromJpegAndPngInBothForms) {
  // Both forms carry the same values, so one set of expectations holds for each container and
  // spelling.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"JPEG, attributes", Jpeg(Rdf(kAttributes))},
      {"JPEG, elements", Jpeg(Rdf(kElements))},
      {"PNG, attributes", Png(Rdf(kAttributes), false)},
      {"PNG, deflated elements", Png(Rdf(kElements), true)},
      {"JPEG, packet padded with 0 bytes", Jpeg(Rdf(kAttributes) + std::string(16, '\0'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + "metadata_read.pic";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(c.file.data(), 1, c.file.size(), file);
    std::fclose(file);
    // A new object for each case, so that no field can survive from the case before.
    PanoramaMetadata m;
    std::string error;
    ASSERT_TRUE(ReadPanoramaMetadata(path, &m, &error));
    EXPECT_TRUE(m.present);
    EXPECT_EQ(m.projection, "equirectangular");
    EXPECT_TRUE(m.fullWidth.present);
    EXPECT_EQ(m.fullWidth.value, 8192);
    EXPECT_FALSE(m.croppedTop.present);  // "12px" is no number
    EXPECT_FALSE(m.initialHeading.present);  // inside a structure: not the field
    EXPECT_TRUE(m.initialPitch.present);
    EXPECT_EQ(m.initialPitch.value, -12.5);
    std::remove(path.c_str());
  }
}

TEST(PhotoMetadata, PicturesWithoutReadableGPanoHaveNone) {
  std::string truncated = Rdf(kAttributes);
  // Half the packet ends before its elements are closed, which makes the XML malformed.
  truncated.resize(truncated.size() / 2);
  // The two overlong cases announce far more than they hold: a segment of 0xFFFF bytes and a chunk
  // of 0x7F000000. Their explicit string lengths keep the embedded zeros.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"no XMP", "\xFF\xD8\xFF\xDA\0\2\xFF\xD9"},
      {"damaged XML", Jpeg(truncated)},
      {"another namespace",
       Jpeg(Rdf("<rdf:Description xmlns:GPano='http://example.com/pano/' GPano:FullPanoWidthPixels='8'/>"))},
      {"a segment longer than the file", std::string("\xFF\xD8\xFF\xE1\xFF\xFFhttp://ns.adobe.com/xap/1.0/\0<x", 37)},
      {"a PNG chunk longer than the file", std::string("\x89PNG\r\n\x1A\n\x7F\0\0\0iTXtXML", 19)},
      {"neither JPEG nor PNG", Rdf(kAttributes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + "metadata_none.pic";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(c.file.data(), 1, c.file.size(), file);
    std::fclose(file);
    PanoramaMetadata m;
    std::string error;
    // A file that can be read but has no usable metadata is a success with present left false.
    // Only the file that cannot be opened, after the loop, returns false with an error.
    EXPECT_TRUE(ReadPanoramaMetadata(path, &m, &error));
    EXPECT_FALSE(m.present);
    std::remove(path.c_str());
  }
  PanoramaMetadata m;
  std::string error;
  EXPECT_FALSE(ReadPanoramaMetadata(::testing::TempDir() + "no such picture.jpg", &m, &error));
  EXPECT_EQ(error.rfind("cannot read: ", 0), 0u) << error;
}

PanoramaMetadata::Number N(double value) { return {true, value}; }

// The arguments are the full panorama's size, the crop's size, then the crop's left and top
// offset, in pixels of the full panorama.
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
  // Without a projection or any sizes, the picture counts as the whole sphere and only its heading
  // is used.
  PanoramaMetadata headed;
  headed.present = true;
  headed.poseHeading = N(90);
  headed.initialHeading = N(120);  // 30 degrees right of the middle
  // The expected angles are those of the crop's middle. For the right half, column 2048 + 1024 =
  // 3072 of 4096 is 270 degrees from the left edge, so yaw 90; row 512 of 2048 is 45 degrees from
  // the top, so pitch 45. In the scaled case the metadata's pixels count and not the picture's:
  // 4000 of 8000 is 180 degrees, though the file is 1000 wide.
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
  // Each case breaks one rule, and the reason names it. The crop past the edge ends at 3000 + 2048
  // = 5048 of 4096; the tiny one spans 1000 / 1000000 * 360 = 0.36 degrees.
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
  // The crop's middle is row 256 of 2048, 22.5 degrees below the top of the sphere, so the view
  // starts at 90 - 22.5.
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
  // A pitch beyond 90 and a field of view of 0 are dropped without failing the placement. start
  // still has both flags set from the first call, so the second call must clear them.
  m.initialPitch = N(95);
  m.initialFov = N(0);
  ASSERT_TRUE(PlacePanorama(m, 4096, 2048, &coverage, &start, &error));
  EXPECT_FALSE(start.hasPitch || start.hasFov);
}

// Headings of any size turn the picture by their angle modulo 360, exactly,
// and keep its middle inside -180 ... 180, where the view area's grid can
// take it.
TEST(PhotoPlacement, HugeHeadingsWrapExactly) {
  // With the largest double and its negative, initial minus pose would overflow to infinity, so
  // the angles must be reduced before they are subtracted.
  const double huge = std::numeric_limits<double>::max();
  const struct {
    double initial, pose, yaw;
  } cases[] = {
      {1e17, 0, 80},      // 10^17 = 280 modulo 360
      {-1e17, 0, -80},
      {1e20, 0, 80},
      {1e17, 1e17, 0},
      {huge, huge, 0},
      {huge, -huge, NAN},  // inside the range, whatever it is
      {3600 + 30, -720, -30},
  };
  for (const auto& c : cases) {
    // The crop's middle is column 1536 + 512 = 2048, straight ahead, so the yaw that comes out is
    // the heading difference turned round. For 10^17 that is -280, which wraps to 80.
    PanoramaMetadata m = Cropped(4096, 2048, 1024, 2048, 1536, 0);  // 90 degrees ahead
    m.initialHeading = N(c.initial);
    m.poseHeading = N(c.pose);
    Coverage coverage;
    StartView start;
    std::string error;
    ASSERT_TRUE(PlacePanorama(m, 1024, 2048, &coverage, &start, &error)) << c.initial;
    EXPECT_GE(coverage.yaw, -180) << c.initial << " " << c.pose;
    EXPECT_LE(coverage.yaw, 180) << c.initial << " " << c.pose;
    // NAN marks the case without a predicted yaw; it equals nothing, so the comparison has to be
    // left out.
    if (!std::isnan(c.yaw)) EXPECT_EQ(coverage.yaw, c.yaw) << c.initial << " " << c.pose;
    // A view of 1 degree: nearly all the picture's middle row is allowed.
    const AreaSpan row = CoveredArea(coverage, 1).rowSpans[90];
    // Columns run from 0 at yaw -180 to 360 at yaw 180, and a span outside them would index past
    // the grid.
    EXPECT_GE(row.first, 0);
    EXPECT_LE(row.last, 360);
    EXPECT_GE(row.last - row.first, 42);  // at least the half on its middle's side of the seam
  }
}

TEST(PhotoPlacement, CoveredAreaStopsAtTheSeam) {
  Coverage coverage;
  coverage.horizontal = 100;
  coverage.vertical = 60;
  coverage.yaw = 150;  // 100 ... 200 degrees: past +180
  coverage.pitch = 20;
  const ViewAreaRecord area = CoveredArea(coverage, 1);  // a view of 1 degree
  // One row for each whole degree of pitch, both ends included: row = 90 - pitch and column = yaw
  // + 180.
  ASSERT_EQ(area.rows, 181);
  const AreaSpan middle = area.rowSpans[70];  // pitch 20
  // The picture begins at yaw 100, column 280, and half of the 1-degree view keeps the middle
  // about half a degree inside. The part beyond +180 is left out and does not reappear at column
  // 0.
  EXPECT_NEAR(middle.first, 281, 1);
  EXPECT_EQ(middle.last, 360);
  // A first greater than the last stands for an empty span.
  EXPECT_GT(area.rowSpans[10].first, area.rowSpans[10].last);  // pitch 80: outside
  // Column 300 is yaw 120. The picture's pitch of -10 to 50 gives rows 40 to 100, again narrowed
  // by half a degree at both ends.
  EXPECT_NEAR(area.columnSpans[300].first, 41, 1);
  EXPECT_NEAR(area.columnSpans[300].last, 99, 1);
}

// Direction (yaw, pitch) in degrees of the point (a, b) of the view's
// picture plane at distance 1, the view looking at yaw, pitch.
void Direction(double yaw, double pitch, double a, double b, double* outYaw, double* outPitch) {
  // Turns the vector (a, b, -1) by the pitch and then by the yaw; at yaw 0 and pitch 0 the view
  // looks along -z. The order matters, since the pitch is taken about the view's own horizontal
  // axis.
  const double d = 3.14159265358979323846 / 180, p = pitch * d, w = yaw * d;
  const double y = b * std::cos(p) + std::sin(p), z1 = b * std::sin(p) - std::cos(p);
  const double x = a * std::cos(w) - z1 * std::sin(w), z = a * std::sin(w) + z1 * std::cos(w);
  *outYaw = std::atan2(x, -z) / d;
  *outPitch = std::atan2(y, std::hypot(x, z)) / d;
}

// Wherever the view area lets the view's middle go, the view at the start
// field of view on screens from 16:9 to 5:4 shows the picture to its edges
// and corners, and shows none of the grey beyond.
TEST(PhotoPlacement, CoveredAreaKeepsTheViewsEdgesOnThePicture) {
  const struct {
    double horizontal, vertical, yaw, pitch;
    // Guards against an area that passes only because it is empty. 361 * 15, for example, asks for
    // the full circle of columns over 15 rows.
    int minimumCells;  // the view keeps some room to move
  } cases[] = {
      {360, 90, 0, 0, 361 * 15},    // a phone's panorama: pitch about -10 ... 10
      {360, 120, 0, 20, 361 * 40},  // lying above the horizon
      {180, 90, 0, 0, 60},
      {175.78, 109.69, 66.09, 0, 1000},
      {100, 180, 150, 0, 300},      // full height, across the seam
      {60, 40, -30, 0, 1},          // smaller than the view: its middle alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.horizontal);
    Coverage coverage;
    coverage.horizontal = c.horizontal;
    coverage.vertical = c.vertical;
    coverage.yaw = c.yaw;
    coverage.pitch = c.pitch;
    const ViewAreaRecord area = CoveredArea(coverage, kStartFieldOfView);
    int cells = 0;
    for (int r = 0; r < area.rows; ++r) {
      const AreaSpan span = area.rowSpans[size_t(r)];
      // An empty span, with first beyond last, runs no rounds and adds no cells.
      for (int col = span.first; col <= span.last; ++col) {
        ++cells;
        // Row and column spans describe the same set of cells, so a cell allowed by its row must
        // be allowed by its column too.
        EXPECT_TRUE(area.columnSpans[size_t(col)].first <= r && r <= area.columnSpans[size_t(col)].last);
        // The picture is smaller than the view here, so grey at the edges cannot be avoided and
        // only the cell count is checked.
        if (c.minimumCells == 1) continue;  // the middle shows what it can
        // The cell's corners: the farthest the view's middle gets.
        for (double yaw : {col - 180.0, col - 179.0 - 1e-9})
          for (double pitch : {90.0 - r, 89.0 - r + 1e-9})
            for (double aspect : {0.5625, 0.75, 0.8}) {
              // aspect is height over width, from 9/16 to 4/5. The vertical angle is aspect times
              // the field of view, t is half the view's height on the plane at distance 1, and t /
              // aspect is half its width.
              const double t = std::tan(aspect * kStartFieldOfView / 2 * 3.14159265358979323846 / 180);
              for (int k = 0; k <= 20; ++k) {
                // Runs from -1 to 1 in 21 steps, so both corners and the middle of each edge are
                // among the points.
                const double s = k / 10.0 - 1;
                // One point on each of the top, bottom, right and left edges.
                for (const auto& point : {std::make_pair(s * t / aspect, t), std::make_pair(s * t / aspect, -t),
                                          std::make_pair(t / aspect, s * t), std::make_pair(-t / aspect, s * t)}) {
                  double seenYaw, seenPitch;
                  Direction(yaw, pitch, point.first, point.second, &seenYaw, &seenPitch);
                  // Takes the shorter way round the circle: yaw -170 seen from a middle of 150 is
                  // 40 degrees off, not -320.
                  double offset = std::remainder(seenYaw - c.yaw, 360.0);
                  // A full circle has no left or right edge to cross.
                  if (c.horizontal < 360) EXPECT_LE(std::fabs(offset), c.horizontal / 2) << r << " " << col;
                  EXPECT_LE(std::fabs(seenPitch - c.pitch), c.vertical / 2 + 1e-9) << r << " " << col;
                }
              }
            }
      }
    }
    EXPECT_GE(cells, c.minimumCells);
  }
}

}  // namespace
