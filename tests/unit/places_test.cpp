// The places catalogue, the thumbnail browser's loading, grid and drawing
// order, and the slide show, on folders of place files written here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "content/place_thumbnail.h"
#include "content/places.h"
#include "platform/linux/wildcard.h"
#include "unit/fake_viewer.h"
#include "unit/panorama_item.h"
#include "unit/render_fake.h"

// Last: its macros (None, Status, ...) would reach the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using testitem::Bytes;

Bytes Panorama() {
  testitem::Item item;
  item.images = testitem::SquareImages(6, 32);
  return testitem::PlainItem(item);
}

// A place file: leading bytes standing for the executable, the panorama
// item, a thumbnail and the trailer, whose thumbnail length may lie.
void WritePlace(const std::string& path, const Bytes& thumbnail, int64_t trailerThumbnail = -1) {
  Bytes tail = Panorama();
  tail.insert(tail.end(), thumbnail.begin(), thumbnail.end());
  const int32_t claimed = trailerThumbnail < 0 ? int32_t(thumbnail.size()) : int32_t(trailerThumbnail);
  const Bytes trailer = testitem::MagicAndWords({claimed, int32_t(tail.size())});
  tail.insert(tail.end(), trailer.begin(), trailer.end());
  Bytes bytes(100, 0x7F);
  const Bytes scrambled = testitem::Scrambled(tail);
  bytes.insert(bytes.end(), scrambled.begin(), scrambled.end());
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void WritePlace(const std::string& path) { WritePlace(path, testitem::Jpeg(160, 120)); }

void WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Wildcard, MatchesAsTheWindowsSearchDoes) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"360_A.exe", "360*.*", true},
      {"360_A", "360*.*", true},  // ".*" lets a name without a dot through
      {"360", "360*.*", true},
      {"x360.exe", "360*.*", false},
      {"360_a.tar.gz", "360*.*", true},
      {"a.360", "*.360", true},
      {"A.360", "*.360", true},
      {"a.3601", "*.360", false},
      {"a360", "*.360", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"aXbYbZc", "a*b*c", true},
      {"aXbYbZ", "a*b*c", false},
      {"anything", "*", true},
      {"", "*", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

// A viewer with a context, working in a folder of its own.
class Places : public FakeViewerTest {
 protected:
  void SetUp() override {
    FakeViewerTest::SetUp();
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = (fs::path(::testing::TempDir()) / ("places_" + test + "_" + std::to_string(getpid())))
                 .string() + "/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    previous = fs::current_path();
    fs::current_path(folder);
    std::memcpy(savedModulePath, modulePath, sizeof modulePath);
    lastPlaceIndex = -1;
    view.showThumbnails = false;  // the start without a file opened the browser
  }
  void TearDown() override {
    SetPayloadOffsetForTest(0);
    std::memcpy(modulePath, savedModulePath, sizeof modulePath);
    fs::current_path(previous);
    fs::remove_all(folder);
    FakeViewerTest::TearDown();
  }

  // A viewer with a payload standing in folder (sub "" or a subfolder).
  void RunAsViewerIn(const std::string& sub, const char* name) {
    std::snprintf(modulePath, sizeof modulePath, "%s%s%s", folder.c_str(), sub.c_str(), name);
    SetPayloadOffsetForTest(4096);
  }

  std::vector<std::string> Paths(int32_t count) {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < count; ++i) paths.push_back(view.places.placeRecords[i].path);
    return paths;
  }

  // Browser frames: the catalogue without the check, one thumbnail each.
  void BrowserFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      view.ScanPlaces(true);
      view.UpdateThumbnails();
    }
  }

  std::string folder;
  fs::path previous;
  char savedModulePath[260];
};

TEST_F(Places, ListFilesKeepsFilesThatEndWithTheEnding) {
  for (const char* name : {"a.360", "B.360", "a.3601", "a360", "c.pan"}) WriteBytes(name, {1});
  fs::create_directory("folder.360");
  EXPECT_EQ(Sorted(ListFiles("", "*", ".360")), (std::vector<std::string>{"B.360", "a.360"}));
  EXPECT_EQ(Sorted(ListFiles(folder, "a*", ".*")),
            (std::vector<std::string>{folder + "a.360", folder + "a.3601", folder + "a360"}));
  EXPECT_TRUE(ListFiles(folder + "missing/", "*", ".360").empty());
}

// The Windows search also finds "a.3601" for "*.360", by its short name
// (A~1.360); only names that really end with the ending are kept.
TEST(NamesWithEnding, LeavesOutTheLooserMatchesOfTheSearch) {
  const std::vector<std::string> found = {"a.360", "a.3601", "B.360", "a.360x"};
  EXPECT_EQ(NamesWithEnding(found, "d/", ".360"), (std::vector<std::string>{"d/a.360", "d/B.360"}));
  for (const char* ending : {".*", ""})
    EXPECT_EQ(NamesWithEnding(found, "", ending), found) << ending;
}

TEST_F(Places, TheCatalogueIsSortedAndKeepsOnlyValidPlaces) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.exe");
  // Sorted by case, "360_C" would come before "360_b", and "360_D" before
  // "360_c".
  for (const char* name : {"360_C.scr", "360_b.exe", "360_A.exe", "360_D.exe", "360_c.exe"})
    WritePlace(folder + name);
  WriteBytes(folder + "360x180\xC2\xB0 Vorit.exe", Bytes(300, 1));  // the browser: no trailer
  WriteBytes(folder + "360_short.exe", {1, 2, 3});
  WriteBytes(folder + "Other.exe", Bytes(300, 1));  // not a "360" name
  fs::create_directory(folder + "360x.exe");

  view.ScanPlaces(false);
  ASSERT_EQ(view.places.placeCount, 5);
  EXPECT_EQ(Paths(5), (std::vector<std::string>{folder + "360_A.exe", folder + "360_b.exe",
                                                folder + "360_c.exe", folder + "360_C.scr",
                                                folder + "360_D.exe"}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view.places.placeRecords[i].panoramaOffset, 100) << i;

  view.ScanPlaces(true);  // built already: nothing changes
  EXPECT_EQ(view.places.placeCount, 5);

  view.places.Release();
  view.ScanPlaces(true);
  EXPECT_EQ(Paths(view.places.placeCount),
            (std::vector<std::string>{folder + "360_A.exe", folder + "360_b.exe",
                                      folder + "360_c.exe", folder + "360_C.scr",
                                      folder + "360_D.exe", folder + "360_short.exe",
                                      folder + "360x180\xC2\xB0 Vorit.exe"}));
}

TEST_F(Places, EachRunModeLooksInItsOwnFolder) {
  fs::create_directory(folder + "voritler");
  WritePlace(folder + "360_Beside.exe");
  WritePlace(folder + "voritler/360_Saved.exe");
  WritePlace(folder + "a.360");
  WritePlace(folder + "a.3601");

  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.scr");
  view.screenSaver = true;
  view.ScanPlaces(false);
  EXPECT_EQ(Paths(view.places.placeCount), (std::vector<std::string>{folder + "voritler/360_Saved.exe"}));

  view.places.Release();
  view.screenSaver = false;
  view.ScanPlaces(false);
  EXPECT_EQ(Paths(view.places.placeCount), (std::vector<std::string>{folder + "360_Beside.exe"}));

  view.places.Release();
  SetPayloadOffsetForTest(0);  // loose mode: the working directory's ".360" files
  view.ScanPlaces(false);
  EXPECT_EQ(Paths(view.places.placeCount), (std::vector<std::string>{"a.360"}));
  EXPECT_EQ(view.places.placeRecords[0].panoramaOffset, 100);
}

TEST_F(Places, TheFirstPlaceIsRandomAndTheNextOnesFollowTheCatalogue) {
  RunAsViewerIn("", "360_Viewer.exe");
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
  for (const char* name : names) WritePlace(folder + "360_" + name + ".exe");
  // The upper half of the generator's next state, read as a signed number
  // and then as an unsigned one, modulo 7. With 7 places (9 and 11 too,
  // unlike 3 or 6) a negative half gives another place than its unsigned
  // reading would: 0xFFFE gives 2, not 0, and 0x8000 gives 3, not 1.
  const struct {
    uint32_t state;
    int32_t first;
  } seeds[] = {{0x00000001, 1}, {0x0000FFFE, 2}, {0x00010000, 0}, {0x00008000, 3},
               {0x0000C001, 1}};
  for (const auto& seed : seeds) {
    lastPlaceIndex = -1;
    view.randomState = seed.state;
    EXPECT_EQ(view.NextPlace(), 100);
    EXPECT_EQ(lastPlaceIndex, seed.first) << seed.state;
  }
  lastPlaceIndex = -1;
  view.randomState = 0x0000FFFE;
  std::vector<std::string> shown;
  for (int i = 0; i < 8; ++i) {
    view.NextPlace();
    shown.push_back(std::string(view.currentFile).substr(folder.size()));
    EXPECT_EQ(view.panoramaOffset, 100);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"360_c.exe", "360_d.exe", "360_e.exe", "360_f.exe",
                                             "360_g.exe", "360_a.exe", "360_b.exe", "360_c.exe"}));
}

TEST_F(Places, NextPlaceWithoutPlacesChangesNothing) {
  RunAsViewerIn("", "360_Viewer.exe");
  std::snprintf(view.currentFile, sizeof view.currentFile, "shown.360");
  view.panoramaOffset = 7;
  EXPECT_EQ(view.NextPlace(), -1);
  EXPECT_STREQ(view.currentFile, "shown.360");
  EXPECT_EQ(view.panoramaOffset, 7);
  EXPECT_EQ(lastPlaceIndex, -1);
}

// The trailer's panorama length must lead back into the file, to an offset
// that a record's 32 bits hold.
TEST_F(Places, APlaceTrailerMustLeadBackIntoTheFile) {
  const auto place = [&](int64_t leading, uint32_t panoramaLength) {
    const std::string path = folder + "place.360";
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    // A file of gigabytes stays sparse: only its trailer is written.
    EXPECT_EQ(std::fseek(file, long(leading), SEEK_SET), 0);
    const Bytes trailer = testitem::Scrambled(testitem::MagicAndWords({10, int32_t(panoramaLength)}));
    std::fwrite(trailer.data(), 1, trailer.size(), file);
    std::fclose(file);
    return PlaceOffset(path.c_str());
  };
  EXPECT_EQ(place(100, 40), 60);
  EXPECT_EQ(place(100, 100), 0);
  EXPECT_EQ(place(100, 101), -1);
  EXPECT_EQ(place(100, 0xFFFFFFFF), -1);
  EXPECT_EQ(place(int64_t(INT32_MAX) + 40, 40), INT32_MAX);
  EXPECT_EQ(place(int64_t(INT32_MAX) + 40, 39), -1);  // beyond 32 bits
  EXPECT_EQ(place(int64_t(3) << 30, 100), -1);
}

// A record holds a path of 259 bytes and its terminator; a longer one
// would run past it, and a cut one would name another file.
TEST_F(Places, PathsTooLongForARecordAreLeftOut) {
  const std::string sub = std::string(245 - folder.size() - 1, 'd') + "/";
  ASSERT_EQ(folder.size() + sub.size(), 245u);
  fs::create_directory(folder + sub);
  RunAsViewerIn(sub, "v.exe");
  WritePlace(folder + sub + "360_aaaaaa.exe");   // 259 bytes
  WritePlace(folder + sub + "360_aaaaaaa.exe");  // 260
  WritePlace(folder + sub + "360_b.exe");
  for (bool check : {false, true}) {
    view.places.Release();
    view.ScanPlaces(check);
    EXPECT_EQ(Paths(view.places.placeCount),
              (std::vector<std::string>{folder + sub + "360_aaaaaa.exe", folder + sub + "360_b.exe"}));
  }
}

TEST(ScrollToSelection, KeepsARowOfMarginAroundTheSelectedRow) {
  const struct {
    int32_t selected, columns, rows, first, expected;
  } cases[] = {
      {9, 4, 3, -4, 4},   // the row below the selected one comes into view
      {0, 4, 3, 8, -4},   // back to the empty row above the first place
      {5, 4, 3, 0, 0},    // already visible with its margins
      {9, 4, 2, 0, 8},    // two rows: the row below wins
      {3, 0, 3, 8, 8},    // no grid yet
  };
  for (const auto& c : cases) {
    PlaceCatalogue catalogue;
    catalogue.thumbSelected = c.selected;
    catalogue.thumbColumns = c.columns;
    catalogue.thumbRows = c.rows;
    catalogue.thumbFirstIndex = c.first;
    catalogue.ScrollToSelection();
    EXPECT_EQ(catalogue.thumbFirstIndex, c.expected) << c.selected << " " << c.first;
  }
}

TEST(ThumbnailGrid, FillsTheViewportWithCellsOfTheLargestThumbnail) {
  PlaceCatalogue catalogue;
  catalogue.thumbMaxWidth = 160;
  catalogue.thumbMaxHeight = 120;
  catalogue.LayOutGrid(1024, 768);
  EXPECT_EQ(catalogue.thumbColumns, 6);
  EXPECT_EQ(catalogue.thumbRows, 6);
  EXPECT_EQ(catalogue.CellLeft(0, 1024), 26);
  EXPECT_EQ(catalogue.CellLeft(7, 1024), 26 + 164);
  catalogue.thumbScrollPos = -6;
  EXPECT_DOUBLE_EQ(catalogue.CellTop(0), 4 + 124);
  EXPECT_DOUBLE_EQ(catalogue.CellTop(7), 4 + 2 * 124);
  catalogue.thumbScrollPos = -3;  // half way between two rows
  EXPECT_DOUBLE_EQ(catalogue.CellTop(0), 4 + 62);

  // Viewports that hold no cell: no columns or no rows, and no division.
  for (const auto& size : {std::pair{100u, 768u}, {1024u, 100u}, {3u, 2u}, {0u, 0u}}) {
    catalogue.LayOutGrid(size.first, size.second);
    EXPECT_TRUE(catalogue.thumbColumns == 0 || catalogue.thumbRows == 0)
        << size.first << "x" << size.second;
    EXPECT_GE(catalogue.thumbColumns, 0);
    EXPECT_GE(catalogue.thumbRows, 0);
  }
}

TEST_F(Places, TheBrowserLoadsOneThumbnailPerFrameAndKeepsThemTogether) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.exe");
  view.viewport.width = 1024;
  view.viewport.height = 768;
  WritePlace(folder + "360_a.exe");
  WriteBytes(folder + "360_b.exe", Bytes(300, 1));                // no trailer
  WritePlace(folder + "360_c.exe", testitem::Jpeg(330, 120));     // wider: two columns fewer

  BrowserFrames(1);
  EXPECT_EQ(view.places.thumbCount, 1);
  EXPECT_EQ(view.places.thumbColumns, 6);
  EXPECT_EQ(view.places.thumbFirstIndex, -6);
  EXPECT_EQ(view.places.thumbScrollPos, -6);
  BrowserFrames(1);
  EXPECT_EQ(view.places.thumbCount, 1);
  EXPECT_EQ(view.places.thumbNextToLoad, 2);
  BrowserFrames(1);
  ASSERT_EQ(view.places.thumbCount, 2);
  EXPECT_EQ(Paths(2), (std::vector<std::string>{folder + "360_a.exe", folder + "360_c.exe"}));
  EXPECT_EQ(view.places.placeRecords[1].panoramaOffset, 100);
  EXPECT_EQ(view.places.placeRecords[1].imageWidth, 330u);
  EXPECT_EQ(view.places.placeRecords[1].textureWidth, 512u);
  EXPECT_EQ(view.places.thumbColumns, 3);  // (1024 - 4) / 334
  EXPECT_EQ(view.places.thumbFirstIndex, -6);  // set by the first thumbnail only
  EXPECT_EQ(view.places.placeCount, 3);
  BrowserFrames(3);  // nothing more to load
  EXPECT_EQ(view.places.thumbCount, 2);
}

// A thumbnail whose frame header claims width x height: its data then
// falls far short of the picture.
Bytes ClaimingSize(Bytes jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = height >> 8, jpeg[i + 6] = height & 0xFF;
      jpeg[i + 7] = width >> 8, jpeg[i + 8] = width & 0xFF;
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// A good thumbnail followed by padding up to a thumbnail length of bytes.
Bytes PaddedTo(Bytes jpeg, size_t bytes) {
  jpeg.resize(bytes, 0);
  return jpeg;
}

TEST_F(Places, BadPlacesGetNoThumbnail) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.exe");
  WritePlace(folder + "360_a.exe");
  WritePlace(folder + "360_b_claims.exe", ClaimingSize(testitem::Jpeg(160, 120), 12000, 9000));
  WritePlace(folder + "360_b_long.exe", PaddedTo(testitem::Jpeg(160, 120), kMaxThumbnailBytes + 1));
  WritePlace(folder + "360_b_lies.exe", testitem::Jpeg(160, 120), 100000000);
  WritePlace(folder + "360_c_zero.exe", testitem::Jpeg(160, 120), 0);
  WritePlace(folder + "360_d_notjpeg.exe", Bytes(500, 0x55));
  WritePlace(folder + "360_e_truncated.exe");
  fs::resize_file(folder + "360_e_truncated.exe", fs::file_size(folder + "360_e_truncated.exe") - 5);
  WriteBytes(folder + "360_f_empty.360", {});
  WritePlace(folder + "360_g_huge.exe", testitem::Jpeg(2000, 100));  // wider than the viewport
  fs::create_directory(folder + "360x.exe");
  WritePlace(folder + "360_z.exe");

  BrowserFrames(12);
  EXPECT_TRUE(view.d3dXReady);
  EXPECT_EQ(view.places.placeCount, 10);
  EXPECT_EQ(view.places.thumbColumns, 4);  // 800 pixels wide, 164 a cell
  ASSERT_EQ(view.places.thumbCount, 2);
  EXPECT_EQ(Paths(2), (std::vector<std::string>{folder + "360_a.exe", folder + "360_z.exe"}));
  EXPECT_NE(view.places.placeRecords[1].thumbnail, nullptr);
  // A picture too large for the viewport is refused by its header, before
  // it is decoded: no texture is ever made for it.
  for (const fake::TextureRecord& t : fake::Get().textures) EXPECT_LT(t.width, 2048u);
}

TEST_F(Places, TheShownPlaceIsSelectedOnceItsThumbnailIsThere) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.exe");
  view.viewport.width = 340;  // two columns
  view.viewport.height = 260;  // two rows
  for (const char* name : {"360_a.exe", "360_b.exe", "360_c.exe", "360_d.exe", "360_e.exe"})
    WritePlace(folder + name);
  std::snprintf(view.currentFile, sizeof view.currentFile, "elsewhere/360x180\xC2\xB0 D.exe");

  BrowserFrames(3);
  EXPECT_EQ(view.places.thumbSelected, -1);  // not loaded yet
  BrowserFrames(1);
  EXPECT_EQ(view.places.thumbSelected, 3);
  EXPECT_EQ(view.places.thumbFirstIndex, 2);  // two rows: the one below the selection shows

  view.places.thumbSelected = -1;  // F9 again, with nothing shown
  view.currentFile[0] = 0;
  BrowserFrames(1);
  EXPECT_EQ(view.places.thumbSelected, 0);
}

TEST_F(Places, EveryThumbnailGetsItsShadowAndOnlyTheSelectedOneTheFrame) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.exe");
  view.viewport.width = 1024;
  view.viewport.height = 768;
  view.aspect = 0.75;
  for (const char* name : {"360_a.exe", "360_b.exe", "360_c.exe"}) WritePlace(folder + name);
  BrowserFrames(3);
  view.places.thumbSelected = 1;
  const int a = fake::TextureIndex(view.places.placeRecords[0].thumbnail);
  const int b = fake::TextureIndex(view.places.placeRecords[1].thumbnail);
  const int c = fake::TextureIndex(view.places.placeRecords[2].thumbnail);

  fake::Get().calls.clear();
  view.DrawThumbnails();
  std::vector<std::string> textures;
  for (const std::string& call : fake::Get().calls)
    if (call.rfind("SetTexture 0 ", 0) == 0) textures.push_back(call.substr(13));
  const auto s = [](int i) { return std::to_string(i); };
  EXPECT_EQ(textures, (std::vector<std::string>{s(a), s(a), s(b), "-1", s(b), s(c), s(c)}));
  EXPECT_EQ(fake::Count("DrawPrimitive"), 7);
}

TEST_F(Places, EnterGoesRoundThePlacesAndPassesOverUncheckedOnes) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.exe");
  WritePlace(folder + "360_a.exe");
  WriteBytes(folder + "360_b.exe", Bytes(300, 1));
  WritePlace(folder + "360_c.exe");
  WritePlace(folder + "360_d.exe");
  // The browser's catalogue: a and c moved together, d not loaded yet, a
  // selected.
  BrowserFrames(3);
  ASSERT_EQ(view.places.thumbSelected, 0);

  std::vector<std::string> opened;
  for (int i = 0; i < 4; ++i) {
    view.NextArea(false);
    opened.push_back(view.currentFile);
    EXPECT_EQ(view.panoramaOffset, 100);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{folder + "360_c.exe", folder + "360_d.exe",
                                              folder + "360_a.exe", folder + "360_c.exe"}));
}

// Enter in the browser opens the selected thumbnail's place, only once it
// has loaded, and nothing while a panorama loads.
TEST_F(Places, EnterInTheBrowserOpensOnlyALoadedThumbnail) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.exe");
  WritePlace(folder + "360_a.exe", Bytes(500, 0x55));  // a panorama, but no thumbnail
  view.showThumbnails = true;
  BrowserFrames(1);
  ASSERT_EQ(view.places.thumbSelected, 0);  // nothing shown: the first, though none has loaded
  ASSERT_EQ(view.places.thumbCount, 0);
  view.yaw = 77;
  WindowProc(view.window, plat::kWmKeyDown, 0x0D, 1);
  EXPECT_FALSE(view.showThumbnails);
  EXPECT_EQ(view.yaw, 77);  // no load began: it would have turned to the start view
  EXPECT_STREQ(view.currentFile, "");

  WritePlace(folder + "360_b.exe");
  view.places.Release();
  view.showThumbnails = true;
  BrowserFrames(2);
  ASSERT_EQ(view.places.thumbCount, 1);
  view.loadPercent = 50;
  WindowProc(view.window, plat::kWmKeyDown, 0x0D, 1);
  EXPECT_TRUE(view.showThumbnails);
  view.loadPercent = 100;
  WindowProc(view.window, plat::kWmKeyDown, 0x0D, 1);
  EXPECT_FALSE(view.showThumbnails);
  EXPECT_EQ(std::string(view.currentFile), folder + "360_b.exe");
}

// A screen-saver preview without a panorama of its own shows the places
// five seconds each, with textures of 128 texels in a pane under 256
// pixels wide.
TEST_F(Places, APreviewPaneUnder256PixelsWideTakesTexturesOf128) {
  // The connection and its panes live as long as the test program:
  // destroyed, the panes would close the viewer that adopted them.
  static Display* const display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "needs an X display";
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.scr");  // its payload is not there: no panorama
  for (const auto& [width, size] : {std::pair{200, 128}, {255, 128}, {256, 1024}, {300, 1024}}) {
    const Window pane = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                            unsigned(width), 150, 0, 0, 0);
    XSync(display, False);
    view.places.Release();
    view.screenSaver = true;
    view.textureSize = 1024;
    view.slideInterval = 300;
    view.SelectContent(plat::WindowFromHandleValue(long(pane)));
    EXPECT_EQ(view.textureSize, size) << width;
    EXPECT_EQ(view.slideInterval, 5) << width;
  }
}

TEST_F(Places, EnterWithoutPlacesDoesNothing) {
  RunAsViewerIn("", "360_Viewer.exe");
  std::snprintf(view.currentFile, sizeof view.currentFile, "shown");
  view.NextArea(false);
  EXPECT_STREQ(view.currentFile, "shown");
}

TEST_F(Places, TheSlideShowChangesPlaceAfterItsInterval) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.scr");
  fs::create_directory(folder + "voritler");
  for (const char* name : {"360_a.exe", "360_b.exe", "360_c.exe"})
    WritePlace(folder + "voritler/" + name);
  view.screenSaver = true;
  view.slideInterval = 5;
  view.randomState = 0x00000001;  // the first place is the second one
  view.NextPlace();
  const std::string places = folder + "voritler/";
  EXPECT_EQ(view.currentFile, places + "360_b.exe");

  // Frames drawn while a place loads read the real clock: the times given
  // here lie ahead of it.
  const double start = view.ClockSeconds() + 100;
  double now = start;
  EXPECT_TRUE(view.AdvanceSlideShow(&now));  // starts the clock
  now = start + 4.5;
  EXPECT_TRUE(view.AdvanceSlideShow(&now));
  EXPECT_EQ(view.currentFile, places + "360_b.exe");
  now = start + 5.5;
  view.startYaw = 40;
  EXPECT_TRUE(view.AdvanceSlideShow(&now));
  EXPECT_EQ(view.currentFile, places + "360_c.exe");
  EXPECT_EQ(view.panoramaOffset, 100);
  EXPECT_EQ(view.startYaw, 0);  // no link between them: the default view
  EXPECT_EQ(view.rotateMode, 6);
  EXPECT_NE(view.surfaces[0], nullptr);
  EXPECT_LT(now, start);  // the clock is read again after the load
  EXPECT_EQ(view.lastFrameTime, now);

  double later = view.lastSlideTime + 5.5;
  EXPECT_TRUE(view.AdvanceSlideShow(&later));
  EXPECT_EQ(view.currentFile, places + "360_a.exe");
}

TEST_F(Places, TheSlideShowFollowsATourLinkBetweenTheTwoPlaces) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.scr");
  fs::create_directory(folder + "voritler");
  for (const char* name : {"360_a.exe", "360_b.exe"}) WritePlace(folder + "voritler/" + name);
  view.screenSaver = true;
  view.slideInterval = 5;
  view.randomState = 0x00010000;  // the first place is a
  view.NextPlace();
  view.tourLinks = static_cast<TourLink*>(std::calloc(1, sizeof(TourLink)));
  view.tourLinkCount = 1;
  TourLink& link = view.tourLinks[0];
  std::snprintf(link.fromName, sizeof link.fromName, "360x180\xC2\xB0 A.exe");
  std::snprintf(link.toName, sizeof link.toName, "B");
  link.linkYaw = 30;
  link.linkFov = 20;
  link.startYaw = -60;
  link.startFov = 70;

  const double start = view.ClockSeconds() + 100;
  double now = start;
  view.AdvanceSlideShow(&now);
  now = start + 6;
  EXPECT_TRUE(view.AdvanceSlideShow(&now));
  EXPECT_EQ(view.currentFile, folder + "voritler/360_b.exe");
  EXPECT_EQ(view.linkYaw, 30);
  EXPECT_EQ(view.startFov, 70);
  EXPECT_NEAR(view.arrivalFov, 70 * std::pow(0.05, view.fadeTime), 1e-9);
  EXPECT_NEAR(view.yaw, -60, 1e-6);  // arrived through the switch
  EXPECT_EQ(view.slideInterval, 5);  // paused during the switch, running again
}

TEST_F(Places, WithOnePlaceTheSlideShowStays) {
  RunAsViewerIn("", "360x180\xC2\xB0 Vorit.scr");
  fs::create_directory(folder + "voritler");
  WritePlace(folder + "voritler/360_a.exe");
  view.screenSaver = true;
  view.slideInterval = 5;
  view.NextPlace();
  double now = 10;
  for (int i = 0; i < 4; ++i, now += 6) EXPECT_TRUE(view.AdvanceSlideShow(&now));
  EXPECT_EQ(view.currentFile, folder + "voritler/360_a.exe");
  EXPECT_EQ(view.surfaces[0], nullptr);  // nothing was loaded
}

}  // namespace
