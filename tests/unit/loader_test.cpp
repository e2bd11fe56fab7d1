// Panorama items to textures: the two forms, damaged and hostile items, the
// view-area record, early stops, the link switch and loads abandoned when
// the context is rebuilt underneath them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/view360.h"
#include "unit/panorama_item.h"
#include "unit/fake_viewer.h"
#include "unit/render_fake.h"

namespace {

using testitem::Bytes;

class Loader : public FakeViewerTest {
 protected:
  void SetUp() override {
    FakeViewerTest::SetUp();
    firstPanoramaTexture = fake::Get().textures.size();
  }
  void TearDown() override {
    FakeViewerTest::TearDown();
    for (const std::string& path : written) std::remove(path.c_str());
  }

  std::string Write(const std::string& name, const Bytes& plain) {
    // Tests run side by side: each writes files of its own.
    const std::string path = ::testing::TempDir() + "loader_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             "_" + name;
    testitem::WriteFile(path, plain);
    written.push_back(path);
    return path;
  }

  // Textures the panorama loads made (the interface images come before).
  std::vector<fake::TextureRecord> PanoramaTextures() const {
    const auto& all = fake::Get().textures;
    return std::vector<fake::TextureRecord>(all.begin() + long(firstPanoramaTexture), all.end());
  }
  int PanoramaIndex(const rnd::Texture* texture) const {
    const int i = fake::TextureIndex(texture);
    return i < 0 ? -1 : i - int(firstPanoramaTexture);
  }
  int Unreleased() const {
    int n = 0;
    for (const fake::TextureRecord& t : PanoramaTextures()) n += !t.released;
    return n;
  }

  size_t firstPanoramaTexture = 0;
  std::vector<std::string> written;
};

testitem::Item Basic(int edge = 60) {
  testitem::Item item;
  item.images = testitem::SquareImages(6, edge);
  return item;
}

testitem::Item Extended(int tiles, int textures, int firstTiles, int edge = 32) {
  testitem::Item item;
  item.basic = false;
  item.tileCount = tiles;
  item.firstTiles = firstTiles;
  item.slotTable.clear();
  for (int i = 0; i < tiles; ++i)
    item.slotTable.push_back(i < 16 || i > 19 ? i % textures : i - 16);
  item.images = testitem::SquareImages(textures, edge);
  return item;
}

TEST_F(Loader, BasicItemWithAnEmptyFirstImageGivesABlankTextureAndFiveTiles) {
  testitem::Item item = Basic();
  item.images[0].clear();
  const std::string path = Write("basic.360", testitem::PlainItem(item));
  EXPECT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);

  const auto textures = PanoramaTextures();
  ASSERT_EQ(textures.size(), 6u);
  EXPECT_EQ(textures[0].width, 64u);
  EXPECT_EQ(textures[0].height, 64u);
  EXPECT_EQ(textures[0].loads, 0);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(textures[i].width, 64u) << i;  // 60-pixel tiles in 64-texel textures
    EXPECT_GE(textures[i].loads, 1) << i;
  }
  EXPECT_EQ(view.tileCount, 6);
  EXPECT_EQ(view.surfaceCount, 6);
  EXPECT_EQ(view.firstTilesCount, 1);
  EXPECT_EQ(view.tileBorder, 2);
  EXPECT_EQ(view.tileImageSize, 60);
  EXPECT_EQ(view.tileTextureSize, 64);
  EXPECT_EQ(view.textureSize, -1);
  EXPECT_EQ(view.loadPercent, 100);
  EXPECT_STREQ(view.currentFile, path.c_str());
  const int slots[6] = {3, 1, 5, 4, 0, 2};
  for (int tile = 0; tile < 6; ++tile) {
    EXPECT_EQ(view.slotTable[tile], slots[tile]);
    EXPECT_EQ(PanoramaIndex(view.tileTextures[tile]), slots[tile]) << tile;
  }
  // One frame after every texture; the first one already shows a tile.
  EXPECT_EQ(fake::Count("UpdateFrame"), 6);
}

TEST_F(Loader, ATileThatCannotBeShownStopsTheLoadQuietly) {
  struct Case {
    const char* name;
    Bytes image3;
  };
  const Case cases[] = {
      {"non-square", testitem::Jpeg(64, 32)},
      {"not a JPEG", Bytes(100, 0x41)},
  };
  for (const Case& c : cases) {
    view.ReleaseSurfaces();
    firstPanoramaTexture = fake::Get().textures.size();
    testitem::Item item = Basic(64);
    item.images[3] = c.image3;
    const std::string path = Write("stop.360", testitem::PlainItem(item));
    EXPECT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0) << c.name;
    EXPECT_EQ(PanoramaTextures().size(), 3u) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PanoramaIndex(view.surfaces[i]), i) << c.name;
    for (int i = 3; i < 6; ++i) EXPECT_EQ(view.surfaces[i], nullptr) << c.name;
    EXPECT_EQ(view.loadPercent, 50) << c.name;
  }
}

TEST_F(Loader, WrongMagicChangesNothingAndAShortHeaderOnlyResetsTheViewArea) {
  view.tileCount = 26;
  view.surfaceCount = 3;
  view.viewArea.unrestricted = false;
  std::snprintf(view.currentFile, sizeof view.currentFile, "shown.360");

  Bytes wrong = testitem::PlainItem(Basic());
  wrong[3] = '!';
  EXPECT_EQ(view.LoadSurfaces_360(Write("magic.360", wrong).c_str(), 0), 1);
  EXPECT_FALSE(view.viewArea.unrestricted);
  EXPECT_EQ(view.tileCount, 26);
  EXPECT_EQ(view.surfaceCount, 3);
  EXPECT_STREQ(view.currentFile, "shown.360");

  const std::string shortHeader = Write("short.360", testitem::MagicAndWords({26, 4}));
  EXPECT_EQ(view.LoadSurfaces_360(shortHeader.c_str(), 0), 1);
  EXPECT_TRUE(view.viewArea.unrestricted);
  EXPECT_EQ(view.tileCount, 26);
  EXPECT_EQ(view.surfaceCount, 3);
  EXPECT_STREQ(view.currentFile, "shown.360");
  EXPECT_TRUE(PanoramaTextures().empty());
  EXPECT_EQ(view.LoadSurfaces_360(Write("absent.360", {}).c_str(), 0), 1);
  EXPECT_EQ(view.LoadSurfaces_360((::testing::TempDir() + "no such file.360").c_str(), 0), 1);
}

// An extended header with a view-area record, written word by word.
Bytes AreaHeader(std::initializer_list<int32_t> record) {
  Bytes bytes = testitem::MagicAndWords({6, 0});
  for (int32_t w : record) testitem::AppendWord(bytes, w);
  return bytes;
}

TEST_F(Loader, HostileItemsAreDamagedBeforeAnythingIsMade) {
  Bytes pastTheEnd = testitem::MagicAndWords({26, 26, 1});
  for (int i = 0; i < 26; ++i) testitem::AppendWord(pastTheEnd, i);
  testitem::AppendWord(pastTheEnd, 2);
  for (int i = 0; i <= 26; ++i) testitem::AppendWord(pastTheEnd, i * 0x4000000);
  Bytes decreasing = testitem::MagicAndWords({0, 100, 200, 150, 300, 400, 500});
  decreasing.resize(decreasing.size() + 500);
  const struct {
    const char* name;
    Bytes plain;
  } cases[] = {
      {"offsets past the end", pastTheEnd},
      {"1000 textures", testitem::MagicAndWords({6, 1000, 1, 0, 1, 2, 3, 4, 5, 2, 0})},
      {"27 tiles", testitem::MagicAndWords({27, 6, 1})},
      {"negative tiles", testitem::MagicAndWords({-6, 6, 1})},
      {"decreasing offsets", decreasing},
      {"second texture count 0", AreaHeader({1, 0})},
      {"huge grid", AreaHeader({0, 0x10000000, 0x10000000})},
      {"one row", AreaHeader({0, 4, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"row span beyond the grid", AreaHeader({0, 2, 2, 0, 2, 0, 1, 0, 1, 0, 1, 6})},
      {"column span below the grid", AreaHeader({0, 2, 2, 0, 1, 0, 1, -1, 1, 0, 1, 6})},
  };
  view.tileCount = 6;
  for (const auto& c : cases) {
    EXPECT_EQ(view.LoadSurfaces_360(Write("hostile.360", c.plain).c_str(), 0), 1) << c.name;
    EXPECT_EQ(view.tileCount, 6) << c.name;
    EXPECT_EQ(view.viewArea.rowSpans, nullptr) << c.name;
    EXPECT_TRUE(view.viewArea.unrestricted) << c.name;
  }
  EXPECT_TRUE(PanoramaTextures().empty());
}

TEST_F(Loader, ViewAreaRecordRestrictsAndGivesTheAutomaticRectangle) {
  testitem::Item item = Extended(6, 6, 1);
  item.hasArea = true;
  // Rows 1 and 2 of four allow columns 1 ... 6 of eight; columns 1 ... 6
  // allow rows 1 ... 2. Row 0, row 3 and columns 0 and 7 are empty.
  item.area.columns = 8;
  item.area.rows = 4;
  item.area.rowSpans = {{0, -1}, {1, 6}, {1, 6}, {5, 2}};
  item.area.columnSpans = {{0, -1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {3, 0}};
  EXPECT_EQ(view.LoadSurfaces_360(Write("area.360", testitem::PlainItem(item)).c_str(), 0), 0);
  const ViewArea& a = view.viewArea;
  EXPECT_FALSE(a.unrestricted);
  EXPECT_EQ(a.firstRow, 1);
  EXPECT_EQ(a.lastRow, 2);
  EXPECT_EQ(a.firstColumn, 1);
  EXPECT_EQ(a.lastColumn, 6);
  EXPECT_EQ(a.autoLeft, 1);
  EXPECT_EQ(a.autoRight, 6);
  EXPECT_EQ(a.autoTop, 1);
  EXPECT_EQ(a.autoBottom, 2);
  EXPECT_EQ(view.autoMinFov, 22.5);
  EXPECT_EQ(PanoramaTextures().size(), 6u);

  // One allowed row 2 over columns 4 ... 9, each of them allowing only row
  // 2: every rectangle has area 0, so the automatic one stays empty.
  item.area.columns = 12;
  item.area.rows = 5;
  item.area.rowSpans = {{0, -1}, {0, -1}, {4, 9}, {0, -1}, {0, -1}};
  item.area.columnSpans.assign(12, CellSpan{0, -1});
  for (int c = 4; c <= 9; ++c) item.area.columnSpans[c] = {2, 2};
  EXPECT_EQ(view.LoadSurfaces_360(Write("line.360", testitem::PlainItem(item)).c_str(), 0), 0);
  EXPECT_EQ(a.firstRow, 2);
  EXPECT_EQ(a.lastRow, 2);
  EXPECT_EQ(a.autoLeft + a.autoRight + a.autoTop + a.autoBottom, 0);

  item.area = {};
  item.area.unrestricted = true;
  EXPECT_EQ(view.LoadSurfaces_360(Write("whole.360", testitem::PlainItem(item)).c_str(), 0), 0);
  EXPECT_TRUE(a.unrestricted);
  EXPECT_EQ(view.autoMinFov, 45);
}

// The first panorama, read and decoding while the window and context are
// made, serves its own load whole (the file is not read again: it is gone
// by then) with the view area of its record in place; a load of another
// item drops it and reads its own; a name that is no panorama item is not
// read ahead.
TEST_F(Loader, APanoramaReadAheadServesItsOwnLoadAndNoOther) {
  testitem::Item item = Extended(6, 6, 1);
  item.hasArea = true;
  item.area.columns = 4;
  item.area.rows = 2;
  item.area.rowSpans = {{0, 3}, {0, 3}};
  item.area.columnSpans = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  const std::string ahead = Write("ahead.360", testitem::PlainItem(item));
  view.ReadPanoramaAhead(ahead.c_str(), 0);
  ASSERT_NE(view.panoramaAhead, nullptr);
  std::remove(ahead.c_str());
  EXPECT_EQ(view.LoadSurfaces_360(ahead.c_str(), 0), 0);
  EXPECT_EQ(view.panoramaAhead, nullptr);
  EXPECT_FALSE(view.viewArea.unrestricted);
  EXPECT_EQ(view.autoMinFov, 22.5);
  EXPECT_EQ(view.loadPercent, 100);
  ASSERT_EQ(PanoramaTextures().size(), 6u);
  for (int tile = 0; tile < 6; ++tile) {
    EXPECT_GE(PanoramaTextures()[size_t(tile)].loads, 1) << tile;
    EXPECT_EQ(PanoramaIndex(view.tileTextures[tile]), tile) << tile;
  }

  const std::string first = Write("first.360", testitem::PlainItem(Extended(6, 6, 1)));
  const std::string other = Write("other.360", testitem::PlainItem(Basic()));
  view.ReadPanoramaAhead(first.c_str(), 0);
  ASSERT_NE(view.panoramaAhead, nullptr);
  EXPECT_EQ(view.LoadSurfaces_360(other.c_str(), 0), 0);
  EXPECT_EQ(view.panoramaAhead, nullptr);
  EXPECT_STREQ(view.currentFile, other.c_str());
  EXPECT_EQ(view.tileImageSize, 60);

  view.ReadPanoramaAhead(Write("photo.jpg", testitem::PlainItem(Basic())).c_str(), 0);
  EXPECT_EQ(view.panoramaAhead, nullptr);
}

// The keyboard pictures (a megapixel each at full size) are made after a
// context's first panorama, which so comes on screen sooner; asked for
// while it loads, they are made for the next frame.
TEST_F(Loader, KeyboardPicturesComeAfterTheFirstPanoramaUnlessAskedForSooner) {
  const std::string path = Write("first.360", testitem::PlainItem(Extended(6, 6, 1)));
  for (bool help : {false, true}) {
    SCOPED_TRACE(help);
    view.ReleaseD3DX();
    const size_t before = fake::Get().textures.size();
    std::snprintf(view.currentFile, sizeof view.currentFile, "%s", path.c_str());
    view.showHelp = help;
    ASSERT_GE(view.InitD3DX(), 0);
    std::vector<size_t> keyboard, panorama;
    for (size_t i = before; i < fake::Get().textures.size(); ++i) {
      const fake::TextureRecord& t = fake::Get().textures[i];
      if (t.width == 32) panorama.push_back(i);
      else if (i >= before + 2) keyboard.push_back(i);  // after the sprite sheet and its mask
    }
    ASSERT_EQ(panorama.size(), 6u);
    ASSERT_EQ(keyboard.size(), 2u);
    EXPECT_NE(view.uiTextures[2], nullptr);
    EXPECT_NE(view.uiTextures[3], nullptr);
    if (help)
      EXPECT_LT(keyboard.back(), panorama.back());
    else
      EXPECT_GT(keyboard.front(), panorama.back());
  }
}

TEST_F(Loader, FirstTilesOnlyEndsAfterTheFrameThatShowsTheFirstTiles) {
  view.firstTilesOnly = true;
  const std::string path = Write("first.360", testitem::PlainItem(Extended(26, 22, 4)));
  EXPECT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);
  EXPECT_EQ(PanoramaTextures().size(), 4u);
  EXPECT_EQ(fake::Count("UpdateFrame"), 4);
  for (int tile = 0; tile < 26; ++tile) {
    const int slot = tile >= 16 && tile <= 19 ? view.slotTable[tile - 16] : view.slotTable[tile];
    EXPECT_EQ(view.tileTextures[tile] != nullptr, slot < 4) << tile;
  }
  EXPECT_EQ(view.loadPercent, 4 * 100 / 22);
}

TEST_F(Loader, QuitBeforeTheLoadStopsItAtOnce) {
  plat::PostQuitMessage(0);
  const std::string path = Write("quit.360", testitem::PlainItem(Basic()));
  EXPECT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);
  EXPECT_TRUE(view.quitReceived);
  EXPECT_TRUE(PanoramaTextures().empty());
  EXPECT_EQ(view.tileCount, 6);  // the header was read
}

TEST_F(Loader, TextureCreationFailureIsFatal) {
  fake::Get().createTextureResult = rnd::kOutOfMemory;
  const std::string path = Write("fatal.360", testitem::PlainItem(Basic()));
  EXPECT_EQ(view.LoadSurfaces_360(path.c_str(), 0), -1);
  EXPECT_FALSE(view.d3dXReady);
  plat::Message m;
  ASSERT_TRUE(plat::PeekMessage(&m, true));
  EXPECT_EQ(m.message, plat::kWmQuit);
  EXPECT_EQ(static_cast<intptr_t>(m.wParam), -1);
}

// A panorama on screen, then a link followed to a second one.
class LinkSwitch : public Loader {
 protected:
  void ShowFirst() {
    const std::string path = Write("old.360", testitem::PlainItem(Basic(64)));
    ASSERT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);
    for (int i = 0; i < 6; ++i) old[i] = view.surfaces[i];
    view.rotateMode = 1;
    view.linkYaw = 10;
    view.linkPitch = 5;
    view.linkFov = 20;
    view.startFov = 80;
    view.arrivalFov = 30;
  }
  rnd::Texture* old[6] = {};
};

TEST_F(LinkSwitch, WithAStartViewOtherThanStraightAheadTheSwitchWaitsForTheLastTexture) {
  ShowFirst();
  view.startYaw = 30;
  testitem::Item next = Basic(64);
  next.images[3] = testitem::Jpeg(64, 32);  // the load stops after three textures
  EXPECT_EQ(view.LoadSurfaces_360(Write("next.360", testitem::PlainItem(next)).c_str(), 0), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(view.surfaces[i], old[i]) << i;
  EXPECT_EQ(view.rotateMode, 1);  // no switch ran
  // The three textures that never got shown are released.
  const auto textures = PanoramaTextures();
  ASSERT_EQ(textures.size(), 9u);
  for (int i = 6; i < 9; ++i) EXPECT_TRUE(textures[i].released) << i;
  EXPECT_EQ(Unreleased(), 6);
}

TEST_F(LinkSwitch, StraightAheadSwitchesWithTheFirstTiles) {
  ShowFirst();
  testitem::Item next = Basic(64);
  next.images[3] = testitem::Jpeg(64, 32);
  EXPECT_EQ(view.LoadSurfaces_360(Write("next.360", testitem::PlainItem(next)).c_str(), 0), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PanoramaIndex(view.surfaces[i]), 6 + i) << i;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(view.surfaces[i], old[i]) << i;
  EXPECT_EQ(view.yaw, 0);
  EXPECT_EQ(view.pitch, 0);
  EXPECT_EQ(view.transitionTime, 0);
  EXPECT_EQ(view.yawRate, 0);
  EXPECT_EQ(Unreleased(), 6);
}

TEST_F(LinkSwitch, CompleteSwitchTurnsZoomsSwapsAndFades) {
  ShowFirst();
  view.startYaw = 30;
  view.startPitch = -10;
  view.slideInterval = 300;
  EXPECT_EQ(view.LoadSurfaces_360(Write("next.360", testitem::PlainItem(Basic(64))).c_str(), 0), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PanoramaIndex(view.surfaces[i]), 6 + i) << i;
  EXPECT_EQ(Unreleased(), 6);
  EXPECT_NEAR(view.yaw, 30, 1e-9);
  EXPECT_NEAR(view.pitch, -10, 1e-9);
  EXPECT_EQ(view.transitionTime, 0);
  EXPECT_GT(view.fov, 30);  // eased from the arrival toward the start view
  EXPECT_LE(view.fov, 80);
  EXPECT_EQ(view.rotateMode, 0);
  EXPECT_EQ(view.slideInterval, 300);
  EXPECT_GT(view.lastSlideTime, 0);
}

TEST_F(LinkSwitch, ALinkBeyondThePoleDoesNotHangTheSwitch) {
  ShowFirst();
  view.linkPitch = 120;  // the view is held at 90 and never gets there
  view.linkFov = 0;
  EXPECT_EQ(view.LoadSurfaces_360(Write("next.360", testitem::PlainItem(Basic(64))).c_str(), 0), 0);
  EXPECT_EQ(PanoramaIndex(view.surfaces[0]), 6);
  EXPECT_EQ(view.transitionTime, 0);
}

// The frame after the first texture reports lost surfaces: the context is
// rebuilt, which opens the panorama again inside the load.
TEST_F(Loader, ALoadAbandonedForARebuiltContextLeavesTheNewLoadAlone) {
  fake::Get().updateFrameResult = rnd::kSurfaceLost;
  fake::Get().createContext = [](const fake::ContextRequest&) {
    fake::Get().updateFrameResult = rnd::kOk;
    return rnd::kOk;
  };
  const std::string path = Write("rebuilt.360", testitem::PlainItem(Basic(64)));
  EXPECT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);
  ASSERT_TRUE(view.d3dXReady);
  // Each texture is released at most once, and the six of the nested load
  // are the ones in use.
  std::vector<int> releases(fake::Get().textures.size());
  for (const std::string& call : fake::Get().calls) {
    int index = -1;
    if (std::sscanf(call.c_str(), "Release texture %d", &index) == 1 && index >= 0)
      ++releases[size_t(index)];
  }
  for (size_t i = 0; i < releases.size(); ++i) EXPECT_LE(releases[i], 1) << i;
  // The abandoned load made its first texture only; the six shown are the
  // nested load's, the last made.
  std::vector<int> tiles;
  for (size_t i = 0; i < fake::Get().textures.size(); ++i)
    if (fake::Get().textures[i].width == 64) tiles.push_back(int(i));
  ASSERT_EQ(tiles.size(), 7u);
  for (int i = 0; i < 6; ++i) {
    const int index = fake::TextureIndex(view.surfaces[i]);
    EXPECT_EQ(index, tiles[size_t(i) + 1]) << i;
    EXPECT_FALSE(fake::Get().textures[size_t(index)].released) << i;
  }
}

// A JPEG whose frame header claims edge x edge pixels.
Bytes ClaimingEdge(Bytes jpeg, int edge) {
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = uint8_t(edge >> 8);
      jpeg[i + 6] = jpeg[i + 8] = uint8_t(edge);
      break;
    }
  }
  return jpeg;
}

// Tile 3 of 22 cannot be decoded while the decoding threads are busy with
// the tiles after it: the load stops there as after any failed decode, and
// the tiles decoded ahead are thrown away with their buffers.
TEST_F(Loader, AHostileTileStopsTheLoadWhileLaterTilesDecode) {
  Bytes truncated = testitem::Jpeg(256, 256);
  truncated.resize(truncated.size() / 2);
  const struct {
    const char* name;
    Bytes image3;
  } cases[] = {
      {"truncated", truncated},
      {"claims 60000 x 60000", ClaimingEdge(testitem::Jpeg(256, 256), 60000)},
      {"not a JPEG", Bytes(4000, 0xFF)},
  };
  for (const auto& c : cases) {
    view.ReleaseSurfaces();
    firstPanoramaTexture = fake::Get().textures.size();
    testitem::Item item = Extended(26, 22, 1, 256);
    item.images[3] = c.image3;
    EXPECT_EQ(view.LoadSurfaces_360(Write("hostile.360", testitem::PlainItem(item)).c_str(), 0), 0)
        << c.name;
    EXPECT_EQ(PanoramaTextures().size(), 3u) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PanoramaIndex(view.surfaces[i]), i) << c.name;
    EXPECT_EQ(view.surfaces[3], nullptr) << c.name;
    EXPECT_EQ(view.loadPercent, 3 * 100 / 22) << c.name;
    EXPECT_EQ(view.tileDecoder, nullptr) << c.name;
  }
}

// The rebuild after the first frame abandons the load while its threads
// still decode the other 21 tiles; the nested load shows the panorama.
// Under AddressSanitizer this also shows that no thread writes a buffer
// after the abandoned load released it.
TEST_F(Loader, ALoadAbandonedWhileItsTilesDecodeLeavesTheNewLoadWhole) {
  fake::Get().updateFrameResult = rnd::kSurfaceLost;
  fake::Get().createContext = [](const fake::ContextRequest&) {
    fake::Get().updateFrameResult = rnd::kOk;
    return rnd::kOk;
  };
  const std::string path = Write("abandoned.360", testitem::PlainItem(Extended(26, 22, 1, 512)));
  EXPECT_EQ(view.LoadSurfaces_360(path.c_str(), 0), 0);
  ASSERT_TRUE(view.d3dXReady);
  EXPECT_EQ(view.loadPercent, 100);
  for (int i = 0; i < 22; ++i) {
    const int index = fake::TextureIndex(view.surfaces[i]);
    ASSERT_GE(index, 0) << i;
    EXPECT_FALSE(fake::Get().textures[size_t(index)].released) << i;
  }
  EXPECT_EQ(view.tileDecoder, nullptr);
}

}  // namespace
