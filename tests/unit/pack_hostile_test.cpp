// vorit-pack fed hostile files: headers that promise huge pictures in a few
// bytes, tile images of such headers inside a ".360", fields whose
// arithmetic overflows. Each is refused with one line and no output, and
// costs the child process no more memory than it would take to read a small
// file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "unit/panorama_item.h"

namespace {

namespace fs = std::filesystem;
using testitem::Bytes;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// A JPEG that is all header: frame (baseline unless told) and scan headers
// for a 4:2:0 colour picture of width x height pixels, no tables, no data.
Bytes JpegHeaderOnly(uint16_t width, uint16_t height, uint8_t frame = 0xC0) {
  Bytes b = {0xFF, 0xD8, 0xFF, frame};
  Put16(b, 17);
  b.push_back(8);
  Put16(b, height);
  Put16(b, width);
  b.insert(b.end(), {3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
  b.insert(b.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void PngChunk(Bytes& b, const char* type, const Bytes& data) {
  Put32(b, uint32_t(data.size()));
  const size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  Put32(b, Crc32(&b[start], b.size() - start));
}

// A PNG header for an 8-bit RGB picture with a few bytes of image data.
Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32(header, width);
  Put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PngChunk(b, "IHDR", header);
  PngChunk(b, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  PngChunk(b, "IEND", {});
  return b;
}

// 49 bytes: a PNG whose one IDAT chunk declares 4 GiB and holds 8 bytes.
Bytes PngWithClaimingChunk(uint32_t width, uint32_t height) {
  Bytes b = PngHeaderOnly(width, height);
  b.resize(33);  // signature and IHDR
  Put32(b, 0xFFFFFFFF);
  b.insert(b.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00});
  return b;
}

// A real picture of width x height pixels with photo-sphere metadata: the
// GPano attributes given.
Bytes PngWithGPano(uint32_t width, uint32_t height, const std::string& attributes) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32(header, width);
  Put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PngChunk(b, "IHDR", header);
  Bytes rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);  // no filter
    for (uint32_t x = 0; x < width; ++x) rows.insert(rows.end(), {uint8_t(4 * x), 100, uint8_t(200 * y)});
  }
  uLongf size = compressBound(uLong(rows.size()));
  Bytes deflated(size);
  compress(deflated.data(), &size, rows.data(), uLong(rows.size()));
  deflated.resize(size);
  PngChunk(b, "IDAT", deflated);
  const std::string xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:GPano='http://ns.google.com/photos/1.0/panorama/' " +
      attributes + "/></rdf:RDF></x:xmpmeta>";
  Bytes text = {'X', 'M', 'L', ':', 'c', 'o', 'm', '.', 'a', 'd', 'o', 'b', 'e', '.', 'x', 'm', 'p', 0, 0, 0, 0, 0};
  text.insert(text.end(), xmp.begin(), xmp.end());
  PngChunk(b, "iTXt", text);
  PngChunk(b, "IEND", {});
  return b;
}

// 64 x 2 pixels claiming to be a crop of one degree by one of the sphere.
Bytes PngClaimingOneDegree() {
  return PngWithGPano(64, 2,
                      "GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='23040' "
                      "GPano:FullPanoHeightPixels='360' GPano:CroppedAreaImageWidthPixels='64' "
                      "GPano:CroppedAreaImageHeightPixels='2' GPano:CroppedAreaLeftPixels='11488' "
                      "GPano:CroppedAreaTopPixels='179'");
}

// A header-only JPEG padded to size bytes.
Bytes Padded(Bytes b, size_t size) {
  b.resize(size, 0);
  return b;
}

struct PackRun {
  int status = -1;
  long peakKilobytes = 0;
  std::string err, out;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PackHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          (std::string("pack_hostile_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir / name).string();
  }

  // Runs vorit-pack in a child of its own, so that its peak resident memory
  // is its own alone.
  PackRun Pack(const std::vector<std::string>& arguments) {
    std::vector<char*> argv = {const_cast<char*>(VORIT_PACK)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string outPath = (dir / "pack.out").string(), errPath = (dir / "pack.err").string();
    const pid_t child = fork();
    if (child == 0) {
      dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execv(VORIT_PACK, argv.data());
      _exit(127);
    }
    PackRun run;
    struct rusage usage {};
    int status = 0;
    if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.peakKilobytes = usage.ru_maxrss;
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
  }

  // The peak of vorit-pack printing its usage (the sanitizers' shadow memory
  // makes that hundreds of megabytes in their build) and room to spare for
  // reading a small file; the hostile files below asked for 1.5 to 12.9 GB
  // before they were mended.
  long SmallFileKilobytes() {
    static const long idle = Pack({}).peakKilobytes;
    return idle + 64 * 1024;
  }

  fs::path dir;
};

TEST_F(PackHostile, PictureHeadersPromisingMoreThanTheirFileAreRefusedBeforeAllocating) {
  const struct {
    const char* what;
    std::string file;
    const char* expected;
  } cases[] = {
      {"JPEG beyond the pixel limit", Write("tall.jpg", JpegHeaderOnly(19237, 57637)), "at most"},
      {"JPEG at the largest edges", Write("huge.jpg", JpegHeaderOnly(65500, 65500)), "at most"},
      {"JPEG within the limit, no data", Write("empty.jpg", JpegHeaderOnly(16384, 8192)), "cannot hold"},
      {"arithmetic-coded JPEG within the limit", Write("arith.jpg", JpegHeaderOnly(30000, 15000, 0xCA)),
       "arithmetic"},
      {"PNG beyond the pixel limit", Write("wide.png", PngHeaderOnly(65536, 21845)), "at most"},
      {"PNG within the limit, no data", Write("empty.png", PngHeaderOnly(16384, 8192)), "cannot hold"},
      {"PNG whose chunk declares more than the file holds",
       Write("claims.png", PngWithClaimingChunk(32768, 16384)), "cannot hold"},
      // One bit for each chroma block alone would let 256 kB through: every
      // block of every component counts.
      {"JPEG of 256 kB promising 2^29 pixels",
       Write("floor.jpg", Padded(JpegHeaderOnly(32768, 16384), 262144)), "cannot hold"},
      {"sequential JPEG of 2 MB promising 2^29 pixels",  // two bits a block
       Write("floor3.jpg", Padded(JpegHeaderOnly(32768, 16384), 2 << 20)), "cannot hold"},
      {"progressive JPEG of 1 MB promising 2^29 pixels",
       Write("floor2.jpg", Padded(JpegHeaderOnly(32768, 16384, 0xC2), 1 << 20)), "cannot hold"},
  };
  for (const auto& c : cases) {
    const PackRun run = Pack({"panorama", "--equirect", c.file, "--layout", "cube", "--out",
                          (dir / "out.360").string()});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_LT(run.peakKilobytes, SmallFileKilobytes()) << c.what;
    EXPECT_FALSE(fs::exists(dir / "out.360")) << c.what;
  }
}

// The tiles' resolution follows the pixels the photo has, not the degrees
// its metadata claims: 22 textures of 4096 texels took 1.07 GB and 34 s.
TEST_F(PackHostile, APhotoClaimingATinyCropGetsTilesForItsPixels) {
  const Bytes png = PngClaimingOneDegree();
  const std::string photo = Write("crop.png", png);
  const PackRun info = Pack({"info", photo});
  ASSERT_EQ(info.status, 0) << info.err;
  const PackRun run = Pack({"panorama", "--equirect", photo, "--layout", "26", "--out",
                            (dir / "out.360").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peakKilobytes, SmallFileKilobytes());
  EXPECT_LT(fs::file_size(dir / "out.360"), 200000u);
}

// Text from the file is printed escaped: a line break in the projection
// type makes no field line of its own, nor a refusal of two lines.
TEST_F(PackHostile, InfoPrintsTheFilesTextEscaped) {
  const std::string photo = Write(
      "lines.png", PngWithGPano(64, 32, "GPano:ProjectionType='cylindrical&#10;InitialViewHeadingDegrees: 5'"));
  const PackRun run = Pack({"info", photo});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  ProjectionType: cylindrical\\nInitialViewHeadingDegrees: 5\n"),
            std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\nInitialViewHeadingDegrees"), std::string::npos) << run.out;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("\"cylindrical\\nInitialViewHeadingDegrees: 5\" panorama"), std::string::npos)
      << run.err;
}

TEST_F(PackHostile, RepackRefusesHostileTilesAndBordersBeforeDecoding) {
  testitem::Item headers;
  headers.images.assign(6, JpegHeaderOnly(16384, 16384));
  testitem::Item wideBorder;
  wideBorder.basic = false;
  wideBorder.border = 1900000000;  // 2 * border overflows 32 bits
  wideBorder.images = testitem::SquareImages(6, 32);
  testitem::Item negativeBorder = wideBorder;
  negativeBorder.border = -5;
  const struct {
    const char* what;
    testitem::Item item;
    const char* expected;
  } cases[] = {
      {"tiles of bare headers", headers, "cannot hold"},
      {"border beyond the tile", wideBorder, "border of 1900000000"},
      {"negative border", negativeBorder, "border of -5"},
  };
  for (const auto& c : cases) {
    const std::string source = (dir / "source.360").string();
    testitem::WriteFile(source, testitem::PlainItem(c.item));
    const PackRun run = Pack({"panorama", "--repack", source, "--layout", "cube", "--out",
                          (dir / "out.360").string()});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.what << ": " << run.err;
    EXPECT_LT(run.peakKilobytes, SmallFileKilobytes()) << c.what;
    EXPECT_FALSE(fs::exists(dir / "out.360")) << c.what;
  }
}

// Spans of a damaged view-area record reaching far outside the grid count
// only the cells inside it.
TEST_F(PackHostile, InfoCountsOnlyTheGridsCellsOfADamagedViewArea) {
  testitem::Item item;
  item.basic = false;
  item.images = testitem::SquareImages(6, 32);
  item.hasArea = true;
  item.area.columns = 4;
  item.area.rows = 3;
  item.area.rowSpans = {{-2147483647 - 1, 2147483647}, {2, 1}, {1, 2}};
  item.area.columnSpans = {{0, 2}, {0, 2}, {0, 2}, {0, 2}};
  const std::string path = (dir / "area.360").string();
  testitem::WriteFile(path, testitem::PlainItem(item));
  const PackRun run = Pack({"info", path});
  EXPECT_NE(run.out.find("view area: 4 x 3 cells, 6 allowed (rows with cells: 0 ... 2)"),
            std::string::npos)
      << run.out << run.err;
}

}  // namespace
