// vorit-pack panorama: tile JPEGs to ".360" files, read back by the viewer's
// own loader through the recording backend; and the panorama and interface
// images that build adds to a viewer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/interface_images.h"
#include "content/payload.h"
#include "content/scramble.h"
#include "unit/panorama_item.h"
#include "unit/render_fake.h"

namespace {

namespace fs = std::filesystem;
using testitem::Bytes;

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows only
// in what the caller checks afterwards.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A horizontal gradient, so a mirrored or misplaced thumbnail would show.
Bytes Gradient(int edge) {
  // Three bytes a pixel, rows packed without padding. The edge must be at least 2, since the ramp
  // divides by edge - 1.
  std::vector<uint8_t> pixels(size_t(edge) * edge * 3);
  for (int y = 0; y < edge; ++y)
    for (int x = 0; x < edge; ++x) {
      uint8_t* p = &pixels[(size_t(y) * edge + x) * 3];
      // Red climbs from 0 to 255 while blue falls by the same amount: with an edge of 128, x = 0
      // gives red 0, x = 64 gives 128 and x = 127 gives 255. Green stays at 40, so no pixel of the
      // gradient is grey.
      p[0] = uint8_t(x * 255 / (edge - 1));
      p[1] = 40;
      p[2] = uint8_t(255 - x * 255 / (edge - 1));
    }
  return testitem::EncodeJpeg(pixels, edge, edge);
}

// Reads four bytes, lowest first, whatever the host's byte order: 01 02 00 00 gives 0x0201. Each
// byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not run into
// the sign bit of an int.
uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Gives each test a directory named after it and a view set up on the recording backend. Pack runs
// the real tool as a separate process, while the loading happens in this process, where the
// textures can be counted.
class PackPanorama : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          (std::string("pack_panorama_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The backend's record is cleared before InitD3DX, and firstTexture is taken after it.
    // Textures made during initialisation are therefore left out of the panorama counts.
    fake::Reset();
    view.windowRect = {0, 0, 800, 600};
    app = &view;
    view.InitD3DX();
    ASSERT_TRUE(view.d3dXReady);
    firstTexture = fake::Get().textures.size();
  }
  void TearDown() override {
    // The view, the message queue and the globals set here outlive a single test or refer to the
    // fixture, so all are put back. A leftover payload offset or module path would make a later
    // test look for items in a deleted file.
    view.ReleaseD3DX();
    plat::Message m;
    while (plat::PeekMessage(&m, true)) {
    }
    app = nullptr;
    SetPayloadOffsetForTest(0);
    modulePath[0] = 0;
    fs::remove_all(dir);
  }

  int Pack(const std::string& arguments) {
    // The command runs inside the test's directory, so arguments can use bare file names, and the
    // messages quote those same names. The shell splits the arguments, which means names in them
    // must contain no spaces.
    const std::string command = "cd '" + dir.string() + "' && '" VORIT_PACK "' " + arguments +
                                " > pack.out 2> pack.err";
    const int status = std::system(command.c_str());
    // err holds the messages of the latest run only; each call replaces it.
    const Bytes e = ReadBytes(dir / "pack.err");
    err.assign(e.begin(), e.end());
    // Both capture files go away again because one test counts the files left in the directory.
    fs::remove(dir / "pack.out");
    fs::remove(dir / "pack.err");
    // A tool killed by a signal gives -1, which differs from every exit status the tests compare
    // for equality.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Writes tiles t0.jpg ... and returns their names for the command line.
  std::string Tiles(const std::vector<Bytes>& images) {
    // Each name gets a leading space, so the result can be appended straight after an option.
    // Numbering restarts at t0 on each call, and a later call overwrites the files of an earlier
    // one.
    std::string names;
    for (size_t i = 0; i < images.size(); ++i) {
      const std::string name = "t" + std::to_string(i) + ".jpg";
      WriteBytes(dir / name, images[i]);
      names += " " + name;
    }
    return names;
  }

  size_t PanoramaTextures() const { return fake::Get().textures.size() - firstTexture; }
  // Counts from the first texture made after SetUp: with firstTexture at 3, backend texture 5 is
  // panorama texture 2. A texture the backend does not know stays -1.
  int PanoramaIndex(const rnd::Texture* texture) const {
    const int i = fake::TextureIndex(texture);
    return i < 0 ? -1 : i - int(firstTexture);
  }

  // The trailer as PlaceOffset reads it: thumbnail length and panorama offset.
  void Trailer(const fs::path& path, uint32_t* thumbnailLength, int64_t* panoramaOffset) {
    // A failed assertion leaves only this helper, not the calling test, and the results keep the
    // values the caller gave them. The last word is a distance back from the trailer's start: in a
    // file of 1012 bytes the trailer starts at 1000, and a distance of 1000 gives offset 0.
    Bytes file = ReadBytes(path);
    ASSERT_GE(file.size(), 12u);
    uint8_t* trailer = &file[file.size() - 12];
    scramble::DescrambleBody(trailer, 12);
    ASSERT_EQ(std::string(trailer, trailer + 4), "360\xB0");
    *thumbnailLength = Word(trailer + 4);
    *panoramaOffset = int64_t(file.size()) - 12 - Word(trailer + 8);
  }

  fs::path dir;
  std::string err;
  View360 view;
  size_t firstTexture = 0;
};

TEST_F(PackPanorama, SixFacesMakeTheBasicFormWithAThumbnailAndTrailer) {
  std::vector<Bytes> faces = testitem::SquareImages(6, 128);
  faces[0] = Gradient(128);
  ASSERT_EQ(Pack("panorama --faces" + Tiles(faces) + " --out cube.360"), 0) << err;

  // The plain item starts with the basic form's zero word and its offsets.
  Bytes plain = ReadBytes(dir / "cube.360");
  // Only the copy in memory is descrambled; the loader below reads the file as it was written.
  scramble::DescrambleBody(plain.data(), plain.size());
  EXPECT_EQ(Word(&plain[4]), 0u);
  EXPECT_EQ(Word(&plain[8]), faces[0].size());
  // The word at 28 is the length of the image data that follows the 32-byte header; the size check
  // further down depends on it.
  const size_t body = Word(&plain[28]);

  const std::string path = (dir / "cube.360").string();
  ASSERT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);
  EXPECT_EQ(PanoramaTextures(), 6u);
  EXPECT_EQ(view.tileCount, 6);
  EXPECT_EQ(view.firstTilesCount, 1);
  EXPECT_EQ(view.tileBorder, 2);
  EXPECT_EQ(view.tileImageSize, 128);
  // Index of the texture each tile must show, in order of creation: tile 0 shows the fourth one
  // made, tile 4 the first.
  const int slots[6] = {3, 1, 5, 4, 0, 2};
  for (int tile = 0; tile < 6; ++tile) EXPECT_EQ(PanoramaIndex(view.tileTextures[tile]), slots[tile]);

  // The thumbnail, 160 x 120 from the front face, lies between body and trailer.
  uint32_t thumbnailLength = 0;
  // Starts at -1 so that a trailer that could not be read does not pass for the expected offset 0.
  int64_t offset = -1;
  Trailer(dir / "cube.360", &thumbnailLength, &offset);
  EXPECT_EQ(offset, 0);
  // Header, images, thumbnail and trailer must fill the file exactly. This has to hold before the
  // thumbnail is decoded, since it keeps the pointer and length below inside the buffer.
  ASSERT_EQ(plain.size(), 32 + body + thumbnailLength + 12);
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const uint8_t* thumbnail = &plain[32 + body];
  ASSERT_EQ(tjDecompressHeader3(decoder, thumbnail, thumbnailLength, &width, &height, &subsampling,
                                &colorspace), 0);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
  std::vector<uint8_t> pixels(160 * 120 * 3);
  ASSERT_EQ(tjDecompress2(decoder, thumbnail, thumbnailLength, pixels.data(), 160, 0, 120, TJPF_RGB, 0), 0);
  tjDestroy(decoder);
  // A row is 160 * 3 = 480 bytes, so these look at row 60, halfway down. Column 151 is the last
  // one before the 8-pixel strip, which begins at 152. The bounds leave room for JPEG loss and
  // scaling.
  EXPECT_LT(pixels[60 * 480 + 0], 30);             // red rises to the right
  EXPECT_GT(pixels[60 * 480 + 151 * 3 + 0], 215);  // up to the picture's edge
  // The right and bottom 8 pixels are the drop shadow's grey strips.
  for (const int at : {60 * 480 + 155 * 3, 115 * 480 + 80 * 3}) {
    // One point lies in the right strip (155, 60), the other in the bottom one (80, 115).
    // Near-equal channels rule out the gradient, whose green is far from its red or blue, and the
    // limit of 240 rules out plain white.
    EXPECT_LT(pixels[at], 240) << at;
    EXPECT_NEAR(pixels[at], pixels[at + 1], 12) << at;
    EXPECT_NEAR(pixels[at], pixels[at + 2], 12) << at;
  }
}

TEST_F(PackPanorama, TwentySixTilesShareTheTriangleTexturesAndCarryTheViewArea) {
  // The text is columns and rows, then a first and last column for each row, then a first and last
  // row for each column. Here 4 x 2 takes 2 + 2 * 2 + 4 * 2 = 14 numbers.
  WriteBytes(dir / "area.txt",
             Bytes{'4', ' ', '2', '\n', '0', ' ', '3', ' ', '1', ' ', '2', '\n', '0', ' ', '1', ' ',
                   '0', ' ', '1', ' ', '0', ' ', '0', ' ', '1', ' ', '0', '\n'});
  ASSERT_EQ(Pack("panorama --tiles" + Tiles(testitem::SquareImages(22, 64)) +
                 " --layout 26 --border 3 --first 6 --area area.txt --out p.360"),
            0)
      << err;
  const std::string path = (dir / "p.360").string();
  ASSERT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);
  EXPECT_EQ(PanoramaTextures(), 22u);
  EXPECT_EQ(view.tileCount, 26);
  EXPECT_EQ(view.surfaceCount, 22);
  EXPECT_EQ(view.firstTilesCount, 6);
  EXPECT_EQ(view.tileBorder, 3);
  for (int tile = 0; tile < 26; ++tile) {
    // Tiles 0 to 15 have their own textures, 16 to 19 use 0 to 3 again, and 20 to 25 continue with
    // 16 to 21. So tile 17 shows texture 1 and tile 20 texture 16.
    const int texture = tile < 16 ? tile : tile < 20 ? tile - 16 : tile - 4;
    EXPECT_EQ(view.slotTable[tile], texture) << tile;
    EXPECT_EQ(PanoramaIndex(view.tileTextures[tile]), texture) << tile;
  }
  ASSERT_FALSE(view.viewArea.unrestricted);
  EXPECT_EQ(view.viewArea.columns, 4);
  EXPECT_EQ(view.viewArea.rows, 2);
  EXPECT_EQ(view.viewArea.rowSpans[1].first, 1);
  EXPECT_EQ(view.viewArea.rowSpans[1].last, 2);
  EXPECT_EQ(view.viewArea.columnSpans[3].first, 1);
  EXPECT_EQ(view.viewArea.columnSpans[3].last, 0);  // an empty column
}

TEST_F(PackPanorama, DefaultsAndTheExtendedCube) {
  // The cases cover what is filled in when options are left out: a first count of 1 for the cube
  // and 4 for 26 tiles, and a border of 2 for both. All three Tiles calls run before the loop and
  // share file names, which works only because every image is 32 pixels wide.
  struct Case {
    std::string options;
    int tiles, textures, first, border;
    bool area;
  } cases[] = {
      {"--tiles" + Tiles(testitem::SquareImages(6, 32)) + " --layout cube", 6, 6, 1, 2, false},
      {"--faces" + Tiles(testitem::SquareImages(6, 32)) + " --first 3 --area-grid 8 4", 6, 6, 3, 2, true},
      {"--tiles" + Tiles(testitem::SquareImages(22, 32)) + " --layout 26", 26, 22, 4, 2, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Pack("panorama " + c.options + " --out p.360"), 0) << c.options << ": " << err;
    const std::string path = (dir / "p.360").string();
    ASSERT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0) << c.options;
    EXPECT_EQ(view.tileCount, c.tiles) << c.options;
    EXPECT_EQ(view.surfaceCount, c.textures) << c.options;
    EXPECT_EQ(view.firstTilesCount, c.first) << c.options;
    EXPECT_EQ(view.tileBorder, c.border) << c.options;
    EXPECT_EQ(view.viewArea.unrestricted, !c.area) << c.options;
    if (c.area) {
      // A grid given by its size alone allows every column: with 8 columns the last row ends at 7.
      EXPECT_EQ(view.viewArea.rowSpans[3].last, 7);
    }
    // The same view loads each case, so the surfaces of one are released before the next.
    view.ReleaseSurfaces();
  }
}

TEST_F(PackPanorama, BadTilesAndOptionsFailWithTheirMessageAndNoFile) {
  WriteBytes(dir / "square.jpg", testitem::Jpeg(32, 32));
  WriteBytes(dir / "wide.jpg", testitem::Jpeg(40, 32));
  WriteBytes(dir / "big.jpg", testitem::Jpeg(64, 64));
  WriteBytes(dir / "text.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});
  // Keeping three quarters leaves the header whole, so the file is recognised as a JPEG and fails
  // only in decoding, unlike text.jpg.
  Bytes cut = Gradient(128);
  cut.resize(cut.size() * 3 / 4);
  WriteBytes(dir / "cut.jpg", cut);
  // Holds 4 numbers, where a 2 x 1 grid needs 2 + 1 * 2 + 2 * 2 = 8.
  WriteBytes(dir / "bad_area.txt", Bytes{'2', ' ', '1', ' ', '0', ' ', '5'});
  const std::string five = " square.jpg square.jpg square.jpg square.jpg square.jpg";
  struct Case {
    std::string arguments;
    int status;  // 2: wrong options, followed by the usage; 1: a bad file, one line
    std::string message;
  } cases[] = {
      {"--faces" + five + " wide.jpg", 1, "wide.jpg: 40 x 32 pixels, tiles must be square"},
      {"--faces" + five + " big.jpg", 1, "big.jpg: 64 pixels wide"},
      {"--faces" + five + " text.jpg", 1, "text.jpg: not a JPEG"},
      {"--faces" + five + " cut.jpg", 1, "cut.jpg: damaged JPEG"},
      {"--faces" + five + " missing.jpg", 1, "cannot read missing.jpg"},
      {"--faces" + five, 2, "--faces wants 6 images, got 5"},
      {"--tiles" + five + " square.jpg --layout 26", 2, "26 wants 22 images, got 6"},
      {"--tiles" + five + " square.jpg", 2, "--layout cube or --layout 26"},
      {"--faces" + five + " square.jpg --first 7", 2, "--first 7"},
      {"--faces" + five + " square.jpg --border 16", 1, "border of 16 pixels"},
      {"--faces" + five + " square.jpg --area bad_area.txt", 1, "4 numbers, a 2 x 1 grid needs 8"},
      {"--faces" + five + " square.jpg --area-grid 0 4", 2, "view area of 0 x 4"},
  };
  // An output from an earlier run must survive a failed one, so its old content is compared after
  // the loop.
  WriteBytes(dir / "p.360", Bytes{'o', 'l', 'd'});
  for (const Case& c : cases) {
    EXPECT_EQ(Pack("panorama " + c.arguments + " --out p.360"), c.status) << c.arguments << ": " << err;
    // If there is no line break at all, npos + 1 wraps to 0 and the first line is empty, so the
    // message check fails.
    const std::string first = err.substr(0, err.find('\n') + 1);
    EXPECT_NE(first.find(c.message), std::string::npos) << c.arguments << ": " << err;
    // The 26 characters are the length of the usage line's opening. For status 1 nothing may
    // follow the first line.
    EXPECT_EQ(err.substr(first.size(), 26), c.status == 2 ? "usage: vorit-pack panorama" : "") << err;
  }
  EXPECT_EQ(ReadBytes(dir / "p.360"), (Bytes{'o', 'l', 'd'}));
  // Five JPEG names, bad_area.txt and p.360 make seven; an eighth would be a partial or temporary
  // file left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 7);
}

// A stand-in executable with the payload marker and eight zeros.
void WriteViewer(const fs::path& path) {
  // The literal is split after \x7f because the E of ELF would otherwise be read as another hex
  // digit.
  const std::string bytes = std::string("\x7f" "ELF") + std::string(100, 'x') +
                            PayloadMarkerPattern() + "00000000" + std::string(50, 'y');
  WriteBytes(path, Bytes(bytes.begin(), bytes.end()));
}

TEST_F(PackPanorama, BuildPutsThePanoramaLastAndAddsTheInterfaceImages) {
  WriteViewer(dir / "viewer");
  ASSERT_EQ(Pack("panorama --faces" + Tiles(testitem::SquareImages(6, 32)) + " --out cube.360"), 0) << err;
  const std::string tour = "\"a\" 0 0 30 \"b\" 0 0 80\n";
  WriteBytes(dir / "tour.txt", Bytes(tour.begin(), tour.end()));
  // The panorama is named first on the command line, so finding it last shows that build reorders
  // the items. The form name=file stores a file under another item name.
  ASSERT_EQ(Pack("build --viewer viewer --out out.exe cube.360 360.pan=tour.txt"), 0) << err;

  // The viewer is a place: its trailer points at the panorama item, the last one.
  const fs::path out = dir / "out.exe";
  std::snprintf(modulePath, sizeof modulePath, "%s", out.c_str());
  SetPayloadOffsetForTest(uint32_t(4 + 100 + 16 + 50));
  char name[260];
  const int32_t panoramaOffset = ScanPayload(name);
  EXPECT_STREQ(name, "cube.360");
  uint32_t thumbnailLength = 0;
  int64_t trailerOffset = -1;
  Trailer(out, &thumbnailLength, &trailerOffset);
  EXPECT_EQ(trailerOffset, panoramaOffset);
  ASSERT_EQ(view.LoadSurfaces_360(out.c_str(), panoramaOffset), 0);
  EXPECT_EQ(PanoramaTextures(), 6u);

  // The four interface images are the viewer's built-in pictures, byte for byte.
  const char* images[] = {"ui.jpg", "ui_mask.jpg", "ui_keyboard.jpg", "ui_keyboard_mask.jpg"};
  // In the same order as the names above, since one index walks both arrays.
  const int ids[] = {kSpriteSheet, kSpriteSheetMask, kKeyboardPicture, kKeyboardPictureMask};
  for (int i = 0; i < 4; ++i) {
    int32_t end = 0;
    FILE* file = OpenItem(images[i], &end);
    ASSERT_NE(file, nullptr) << images[i];
    // OpenItem leaves the file at the item's first byte and reports where it ends, so the
    // difference is the item's length.
    Bytes jpeg(size_t(end - std::ftell(file)));
    EXPECT_EQ(ReadScrambled(jpeg.data(), 1, jpeg.size(), file), jpeg.size());
    std::fclose(file);
    const InterfacePicture builtIn = BuiltInInterfacePicture(ids[i]);
    EXPECT_EQ(jpeg, Bytes(builtIn.jpeg, builtIn.jpeg + builtIn.size)) << images[i];
  }

  // Given images are kept as they are; a second panorama is refused.
  ASSERT_EQ(Pack("build --viewer viewer --out two.exe ui.jpg=tour.txt cube.360"), 0) << err;
  std::snprintf(modulePath, sizeof modulePath, "%s", (dir / "two.exe").c_str());
  int32_t end = 0;
  EXPECT_EQ(OpenItem("ui_mask.jpg", &end), nullptr);
  // The copy has another name, so the refusal concerns a second panorama and not a repeated item
  // name.
  fs::copy_file(dir / "cube.360", dir / "other.360");
  EXPECT_NE(Pack("build --viewer viewer --out three.exe cube.360 other.360"), 0);
  EXPECT_NE(err.find("two panorama items"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "three.exe"));
}

}  // namespace
