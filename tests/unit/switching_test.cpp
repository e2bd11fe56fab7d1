// Opening panoramas by name, the nearest tour link and its destination
// files, and the next ".360" file of loose mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/view360.h"
#include "unit/panorama_item.h"
#include "unit/fake_viewer.h"
#include "unit/render_fake.h"

namespace {

namespace fs = std::filesystem;

// Runs the viewer's loading and area switching on real files in a scratch folder that serves as
// the working directory, so the names passed in and handed back are relative to it. A test writes
// panoramas, damaged stubs or tour text there, gives the viewer links by hand or through a tour
// file, and then compares the shown file, the returned link index and the view values. The fixture
// must leave the folder before deleting it, and the links it adds live in the viewer's own array.
testitem::Bytes Panorama() {
  testitem::Item item;
  item.images = testitem::SquareImages(6, 32);
  return testitem::PlainItem(item);
}

// A viewer with a context, working in a folder of its own.
class Switching : public FakeViewerTest {
 protected:
  void SetUp() override {
    FakeViewerTest::SetUp();
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name and the process id keep tests that run at the same time out of each other's
    // folder; leftovers under the same name are cleared before use.
    folder = fs::path(::testing::TempDir()) /
             ("switching_" + test + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    previous = fs::current_path();
    fs::current_path(folder);
  }
  void TearDown() override {
    // The old directory comes back first, so that the process does not stand in a folder that is
    // being removed.
    fs::current_path(previous);
    fs::remove_all(folder);
    FakeViewerTest::TearDown();
  }

  void AddLink(const char* from, double yaw, double pitch, const char* to) {
    // The count is both the old length and the new record's index. The array may move when it
    // grows, so a reference to an earlier link does not survive another call.
    view.tourLinks = static_cast<TourLink*>(
        std::realloc(view.tourLinks, sizeof(TourLink) * size_t(view.tourLinkCount + 1)));
    TourLink& link = view.tourLinks[view.tourLinkCount++];
    // Grown memory is uninitialised; zeroing also leaves arrivalFov at 0, as for a tour line
    // without its ninth field.
    link = {};
    std::snprintf(link.fromName, sizeof link.fromName, "%s", from);
    std::snprintf(link.toName, sizeof link.toName, "%s", to);
    link.linkYaw = yaw;
    link.linkPitch = pitch;
    link.linkFov = 20;
    link.startFov = 80;
  }

  fs::path folder, previous;
};

TEST_F(Switching, TheNameDecidesWhatIsOpened) {
  testitem::WriteFile("damaged.360", {1, 2, 3});
  const struct {
    const char* name;
    int32_t offset;
    int32_t result;
  } cases[] = {
      {".pan", 0, -1},          // four characters: nothing is read
      {"", 0, -1},
      {"x.jpg", 0, -1},
      {"none.pan", 0, -1},      // no tour, and no panorama by its ending
      {"none.360", 0, 1},
      {"damaged.360", 0, 1},
      {"DAMAGED.360", 0, 1},
      {"none.txt", 12, 1},      // an offset leaves the ending aside
  };
  for (const auto& c : cases) {
    // The waiting state is set again for each case, so a mode left by the case before cannot
    // satisfy the check below.
    view.rotateMode = 0;
    EXPECT_EQ(view.LoadPanorama(c.name, true, c.offset), c.result) << c.name;
    // A failed load must still end at 100 percent and in the chosen mode, or the viewer would go
    // on waiting.
    EXPECT_EQ(view.loadPercent, 100) << c.name;
    EXPECT_EQ(view.rotateMode, view.chosenRotateMode) << c.name;
  }
}

TEST_F(Switching, AFreshLoadStartsAtTheStartViewAndATourOpensItsFirstArea) {
  testitem::WriteFile("360_Hall.360", Panorama());
  FILE* tour = std::fopen("walk.pan", "w");
  std::fputs("\"360_Hall.360\" 10 0 20 \"Yard\" 0 0 80\n", tour);
  std::fclose(tour);
  view.startYaw = 40;
  view.startPitch = -20;
  // Yaw and zoom are moved off their starting values so that the reset by the load shows.
  view.yaw = 100;
  view.zoomStep = 6;
  const uint32_t state = view.randomState;
  EXPECT_EQ(view.LoadPanorama("walk.pan", true, 0), 0);
  EXPECT_STREQ(view.currentFile, "360_Hall.360");
  EXPECT_EQ(view.tourLinkCount, 1);
  EXPECT_DOUBLE_EQ(view.yaw, 40);
  EXPECT_DOUBLE_EQ(view.pitch, -20);
  EXPECT_DOUBLE_EQ(view.autoYawTarget, 40);
  EXPECT_EQ(view.zoomStep, view.defaultZoomStep);
  EXPECT_EQ(view.rotateMode, 7);
  EXPECT_NE(view.surfaces[0], nullptr);
  // One load advances the random state by one step. From 0x12345, for example, the low part is
  // (0x12000 ^ 0x2468) >> 12 = 0x10 and the high part 0x23450000; bit 16 of 0x23450010 is 1, which
  // gives autoReverse true.
  const uint32_t next = (((state & 0x1FFFF000u) ^ (state >> 3)) >> 12) | (state << 16);
  EXPECT_EQ(view.randomState, next);
  EXPECT_EQ(view.autoReverse, ((next >> 16) & 1) != 0);
}

TEST_F(Switching, ATourOpensItsOwnFirstAreaBesideIt) {
  // Links read before (the tour beside the viewer) do not choose the area.
  AddLink("Elsewhere", 0, 0, "Hall");
  fs::create_directories("tours");
  testitem::WriteFile("tours/Hall.360", Panorama());
  testitem::WriteFile("tours/360_Yard.360", Panorama());
  FILE* tour = std::fopen("tours/walk.pan", "w");
  std::fputs("\"Hall\" 10 0 20 \"Yard\" 0 0 80\n", tour);
  std::fclose(tour);
  EXPECT_EQ(view.LoadPanorama("tours/walk.pan", true, 0), 0);
  EXPECT_STREQ(view.currentFile, "tours/Hall.360");
  EXPECT_EQ(view.tourLinkCount, 2);
  char file[260] = {};
  int32_t offset = -1;
  // The index counts the link added by hand, so the tour's own line is link 1.
  EXPECT_EQ(view.NearestLink(10, 0, file, &offset), 1);
  EXPECT_STREQ(file, "tours/360_Yard.360");
}

TEST_F(Switching, NearestLinkWithADestinationWinsAndTiesGoToTheEarlier) {
  const std::string degree = plat::kDegreeSign;
  testitem::WriteFile("360_Tie1.360", Panorama());
  testitem::WriteFile("360_Tie2.360", Panorama());
  testitem::WriteFile("360" + degree + " Wrap.360", Panorama());
  testitem::WriteFile("360_Far.360", Panorama());
  // A viewer-like file without a trailer does not count; the screen saver
  // after it, with a valid trailer, does.
  testitem::WriteFile("360x180" + degree + " Place.exe", Panorama());
  const int32_t placeOffset =
      testitem::WritePlace("360_Place.scr", testitem::Bytes(300, 7), Panorama());
  // The shown area is set by name alone; no panorama is loaded for these searches.
  std::snprintf(view.currentFile, sizeof view.currentFile, "360_Here.360");

  AddLink("360_Here", 3, 0, "Missing");  // nearest of all, but nowhere to go
  AddLink("360_Here", 10, 0, "Tie1");
  AddLink("360_Here", -10, 0, "Tie2");
  AddLink("Elsewhere", 0, 0, "Far");     // another area's link
  AddLink("360_Here", -170, 0, "Wrap");
  AddLink("360_Here", 145, 0, "Far");
  AddLink("360_Here", 60, 40, "Place");

  char file[260] = {};
  // A value no search should return shows that the offset is really written, even when it is 0.
  int32_t offset = -5;
  // Link 0 is 3 degrees away but has no file. Links 1 and 2 are both 10 degrees away, and the
  // lower index wins.
  EXPECT_EQ(view.NearestLink(0, 0, file, &offset), 1);
  EXPECT_STREQ(file, "360_Tie1.360");
  EXPECT_EQ(offset, 0);
  // Without the wrap the distance to -170 would be 340 degrees, and link 5 at yaw 145, only 25
  // away, would win.
  EXPECT_EQ(view.NearestLink(170, 0, file, &offset), 4);  // 20 degrees through 180
  EXPECT_EQ(file, "360" + degree + " Wrap.360");
  EXPECT_EQ(view.NearestLink(60, 40, file, &offset), 6);
  EXPECT_STREQ(file, "360_Place.scr");
  EXPECT_EQ(offset, placeOffset);

  // No link starts from this area, so there is nothing to choose.
  std::snprintf(view.currentFile, sizeof view.currentFile, "Nowhere.360");
  EXPECT_EQ(view.NearestLink(0, 0, file, &offset), -1);

  // Loose destinations lie beside the shown file, the area's bare name last.
  fs::create_directories("sub");
  testitem::WriteFile("sub/Tie2.360", Panorama());
  testitem::WriteFile("sub/360_Tie2.360", Panorama());
  testitem::WriteFile("sub/Far.360", Panorama());
  std::snprintf(view.currentFile, sizeof view.currentFile, "sub/360_Here.360");
  // Tie1 has a file in the working folder but none in "sub", so it drops out. Of Tie2's two files
  // there, the prefixed one is preferred to the bare name.
  EXPECT_EQ(view.NearestLink(0, 0, file, &offset), 2);
  EXPECT_STREQ(file, "sub/360_Tie2.360");
  EXPECT_EQ(view.NearestLink(145, 0, file, &offset), 5);
  EXPECT_STREQ(file, "sub/Far.360");
}

TEST_F(Switching, FollowingTheNearestLinkOpensItsDestinationThroughTheSwitch) {
  testitem::WriteFile("360_Here.360", Panorama());
  testitem::WriteFile("360_Next.360", Panorama());
  ASSERT_EQ(view.LoadPanorama("360_Here.360", true, 0), 0);
  AddLink("360_Here", 0, 0, "Next");
  view.rotateMode = 0;  // waiting: the click is ignored
  view.NextArea(true);
  EXPECT_STREQ(view.currentFile, "360_Here.360");

  view.rotateMode = 7;
  view.NextArea(true);
  EXPECT_STREQ(view.currentFile, "360_Next.360");
  // The link gives no arrival angle, so it is derived from the start angle of 80. The figure of
  // 24.14 below corresponds to a fade time of 0.4, as 0.05 to the power 0.4 is about 0.3017.
  EXPECT_NEAR(view.arrivalFov, 80 * std::pow(0.05, view.fadeTime), 1e-9);
  EXPECT_NEAR(view.arrivalFov, 24.14, 0.01);
  EXPECT_DOUBLE_EQ(view.startFov, 80);
  EXPECT_EQ(view.rotateMode, 7);
  EXPECT_EQ(view.transitionTime, 0);
}

TEST_F(Switching, LooseModeOpensTheNextFileThatLoads) {
  testitem::WriteFile("a.360", Panorama());
  testitem::WriteFile("b.360", {1, 2, 3, 4});
  testitem::WriteFile("c.360", Panorama());
  // An ending that merely begins with ".360" must not count as a panorama.
  testitem::WriteFile("c.3600", Panorama());
  ASSERT_EQ(view.LoadPanorama("a.360", true, 0), 0);
  view.startYaw = 50;
  // Whatever the listing order, b fails and c is the only other that loads.
  view.NextArea(false);
  EXPECT_STREQ(view.currentFile, "c.360");
  EXPECT_EQ(view.startYaw, 0);  // the next file opens at the default view
}

TEST_F(Switching, LooseModeTriesEveryFileWhenTheShownOneIsNotListed) {
  testitem::WriteFile("only.360", Panorama());
  // The shown name is not in the folder, so the search has no place in the listing to go on from.
  std::snprintf(view.currentFile, sizeof view.currentFile, "gone.360");
  view.NextArea(false);
  EXPECT_STREQ(view.currentFile, "only.360");
}

TEST_F(Switching, LooseModeKeepsTheShownPanoramaWhenNoOtherLoads) {
  testitem::WriteFile("a.360", Panorama());
  testitem::WriteFile("b.360", {1, 2, 3, 4});
  ASSERT_EQ(view.LoadPanorama("a.360", true, 0), 0);
  view.NextArea(false);
  EXPECT_STREQ(view.currentFile, "a.360");
  // After the failed try of b, all six textures of the shown panorama must be there, not just its
  // name.
  for (int i = 0; i < 6; ++i) EXPECT_NE(view.surfaces[i], nullptr) << i;
}

}  // namespace
