// Saving as screen saver: the place copy, the viewer without its last item,
// once per run, and the failure paths that must leave good files whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "install/places_folder.h"
#include "install/screen_saver.h"
#include "unit/fake_viewer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void PutU32(Bytes* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

uint32_t U32At(const Bytes& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// An executable image of imageSize bytes with the payload marker at
// markerAt, then the payload of items of the given sizes (names and bodies
// filled with recognisable bytes).
Bytes Viewer(size_t imageSize, size_t markerAt, const std::vector<uint32_t>& sizes) {
  Bytes file(imageSize);
  for (size_t i = 0; i < imageSize; ++i) file[i] = uint8_t('a' + i % 23);
  char marker[17];
  std::snprintf(marker, sizeof marker, "%s%08zu", PayloadMarkerPattern(), imageSize);
  std::memcpy(&file[markerAt], marker, 16);
  PutU32(&file, uint32_t(sizes.size()));
  for (uint32_t size : sizes) PutU32(&file, size);
  for (size_t i = 0; i < sizes.size(); ++i) file.insert(file.end(), 260, uint8_t(0x40 + i));
  for (size_t i = 0; i < sizes.size(); ++i) file.insert(file.end(), sizes[i], uint8_t(0x80 + i));
  return file;
}

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A home and data folder of the test's own; no display, so that a failed
// save's message goes to standard error only.
class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorit-save-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "PATH"}) {
      const char* value = std::getenv(name);
      saved.push_back({name, value ? value : "", value != nullptr});
    }
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    system = root + "/share/vorit";
    places = system + "/voritler";
    fs::create_directories(root + "/dl");
    firstSave = true;
  }
  void TearDown() override {
    for (const Saved& s : saved) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
    fs::remove_all(root);
    firstSave = true;
  }
  std::string Download(const std::string& name, const Bytes& bytes) {
    const std::string path = root + "/dl/" + name;
    Write(path, bytes);
    return path;
  }
  std::string ScreenSaver() const { return system + "/" + InstallName() + ".scr"; }
  std::string Browser() const { return places + "/" + InstallName() + ".exe"; }

  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved;
  std::string root, system, places;
};

TEST_F(ScreenSaverTest, CopyWithoutLastItemDropsThePanoramaWhereverTheMarkerLies) {
  const size_t image = 9000;
  // The marker inside the first block, cut by the first and the second
  // block boundary at every split, and wholly in a later block.
  for (size_t at : {0ul, 100ul, 4079ul, 4081ul, 4088ul, 4095ul, 4096ul, 8185ul, 8900ul}) {
    const Bytes viewer = Viewer(image, at, {1000, 2000, 3000});
    const std::string source = Download("360_Harbour.exe", viewer);
    const std::string copy = root + "/copy.scr";
    ASSERT_TRUE(CopyWithoutLastItem(source.c_str(), copy.c_str())) << at;
    const Bytes made = Read(copy);
    ASSERT_EQ(made.size(), image + 4 + 264 * 2 + 3000) << at;
    EXPECT_TRUE(std::equal(viewer.begin(), viewer.begin() + image, made.begin())) << at;
    EXPECT_EQ(U32At(made, image), 2u);
    EXPECT_EQ(U32At(made, image + 4), 1000u);
    EXPECT_EQ(U32At(made, image + 8), 2000u);
    EXPECT_EQ(made[image + 12], 0x40);                 // the first name field, as stored
    EXPECT_EQ(made[image + 12 + 260], 0x41);           // the second
    EXPECT_EQ(made[image + 12 + 520], 0x80);           // then the first body
    EXPECT_EQ(made[image + 12 + 520 + 1000], 0x81);    // and the second, to the end
    EXPECT_EQ(made.back(), 0x81);
  }
}

TEST_F(ScreenSaverTest, AFailedCopyLeavesTheEarlierOneWhole) {
  const std::string copy = root + "/copy.scr";
  const Bytes earlier = {'g', 'o', 'o', 'd'};
  Bytes noMarker(5000, 'x');
  Bytes cut = Viewer(5000, 10, {1000, 2000});
  cut.resize(cut.size() - 2500);  // the first body is short
  Bytes beforeMarker = Viewer(5000, 4000, {10, 20});
  std::memcpy(&beforeMarker[4008], "00000100", 8);  // an offset inside the image's start
  for (const Bytes& bad : {noMarker, cut, beforeMarker}) {
    Write(copy, earlier);
    const std::string source = Download("bad.exe", bad);
    EXPECT_FALSE(CopyWithoutLastItem(source.c_str(), copy.c_str()));
    EXPECT_EQ(Read(copy), earlier);
  }
  EXPECT_FALSE(CopyWithoutLastItem((root + "/missing.exe").c_str(), copy.c_str()));
  EXPECT_EQ(Read(copy), earlier);
  EXPECT_FALSE(fs::exists(copy + ".part"));
}

TEST_F(ScreenSaverTest, FirstSaveMakesScreenSaverBrowserAndShortcutOnce) {
  const Bytes viewer = Viewer(6000, 300, {100, 200, 3000});
  const std::string source = Download("360_Harbour.exe", viewer);
  ASSERT_EQ(InstallCopy(source.c_str(), true), 0);
  EXPECT_EQ(Read(places + "/360_Harbour.exe"), viewer);
  EXPECT_EQ(fs::file_size(ScreenSaver()), 6000u + 4 + 264 * 2 + 300);
  EXPECT_EQ(Read(Browser()), Read(ScreenSaver()));
  EXPECT_TRUE(fs::exists(root + "/Desktop/" + InstallName() + ".desktop"));
  EXPECT_FALSE(firstSave);

  // The second save of the run copies the place only.
  fs::remove(ScreenSaver());
  const std::string other = Download("360_Bay.exe", Viewer(6000, 300, {100, 200, 50}));
  ASSERT_EQ(InstallCopy(other.c_str(), true), 0);
  EXPECT_TRUE(fs::exists(places + "/360_Bay.exe"));
  EXPECT_FALSE(fs::exists(ScreenSaver()));
}

// A source without a payload marker copies as a place, but gives no screen
// saver and no browser: nothing is registered for the one, and no launcher
// made for the other.
TEST_F(ScreenSaverTest, RegistrationAndLauncherOnlyForCopiesThatWereMade) {
  const std::string settings = root + "/.xscreensaver";
  const Bytes before = {'m', 'o', 'd', 'e', ':', ' ', 'r', 'a', 'n', 'd', 'o', 'm', '\n'};
  Write(settings, before);
  const std::string source = Download("360_Harbour.exe", Bytes(5000, 'x'));
  ASSERT_EQ(InstallCopy(source.c_str(), true), 0);
  EXPECT_TRUE(fs::exists(places + "/360_Harbour.exe"));
  EXPECT_FALSE(fs::exists(ScreenSaver()));
  EXPECT_FALSE(fs::exists(Browser()));
  EXPECT_EQ(Read(settings), before);
  EXPECT_FALSE(fs::exists(root + "/Desktop/" + InstallName() + ".desktop"));

  // With them, both are done.
  firstSave = true;
  const std::string viewer = Download("360_Bay.exe", Viewer(6000, 300, {100, 200}));
  ASSERT_EQ(InstallCopy(viewer.c_str(), true), 0);
  EXPECT_NE(Read(settings), before);
  EXPECT_TRUE(fs::exists(root + "/Desktop/" + InstallName() + ".desktop"));
}

// The marker's eight places are digits, all of them: "+", blanks or a
// letter make another string that merely begins like it, and the search
// goes on to the real marker.
TEST_F(ScreenSaverTest, OnlyAMarkerWithEightDigitsCounts) {
  for (const char* decoy : {"+0000100", " 0000100", "0000100x", "-0000100", "0x000100"}) {
    Bytes viewer = Viewer(9000, 5000, {1000, 2000});
    std::memcpy(&viewer[200], PayloadMarkerPattern(), 8);
    std::memcpy(&viewer[208], decoy, 8);
    const std::string source = Download("360_Harbour.exe", viewer);
    const std::string copy = root + "/copy.scr";
    ASSERT_TRUE(CopyWithoutLastItem(source.c_str(), copy.c_str())) << decoy;
    EXPECT_EQ(fs::file_size(copy), 9000u + 4 + 264 + 1000) << decoy;
  }
}

TEST_F(ScreenSaverTest, ASourceThatIsItsOwnPlaceCopyWritesNothing) {
  fs::create_directories(places);
  const std::string source = places + "/360_Harbour.exe";
  Write(source, Viewer(6000, 300, {100, 200}));
  EXPECT_EQ(InstallCopy(source.c_str(), true), 0);
  EXPECT_FALSE(fs::exists(ScreenSaver()));
  EXPECT_FALSE(fs::exists(Browser()));
  EXPECT_TRUE(firstSave);
}

TEST_F(ScreenSaverTest, FailedPlaceCopiesAreReportedAndKeepEarlierFiles) {
  const Bytes viewer = Viewer(6000, 300, {100, 200});
  const std::string source = Download("360_Harbour.exe", viewer);
  ASSERT_EQ(InstallCopy(source.c_str(), false), 0);

  // A missing or unreadable source (a folder opens, but does not read)
  // leaves the earlier copy as it was.
  saveNotes = SaveNotes();
  EXPECT_EQ(InstallCopy((root + "/dl/360_Gone.exe").c_str(), true), -1);
  // Each failure says what failed and the system's reason.
  EXPECT_EQ(saveNotes.failed, root + "/dl/360_Gone.exe: No such file or directory\n");
  fs::create_directory(root + "/dl/360_Harbour.exe.d");
  EXPECT_EQ(InstallCopy((root + "/dl/360_Harbour.exe.d").c_str(), true), -1);
  EXPECT_EQ(Read(places + "/360_Harbour.exe"), viewer);
  EXPECT_FALSE(fs::exists(places + "/360_Harbour.exe.d"));
  EXPECT_TRUE(firstSave);

  // A places folder that is a file, and a system folder that cannot be written.
  fs::remove_all(places);
  Write(places, {'f'});
  saveNotes = SaveNotes();
  EXPECT_EQ(InstallCopy(source.c_str(), true), -1);
  EXPECT_EQ(Read(places), Bytes{'f'});
  EXPECT_EQ(saveNotes.failed.rfind(places + ": ", 0), 0u) << saveNotes.failed;
  saveNotes = SaveNotes();
  fs::remove(places);
  if (geteuid() != 0) {
    chmod(system.c_str(), 0555);
    EXPECT_EQ(InstallCopy(source.c_str(), true), -1);
    chmod(system.c_str(), 0755);
  }
}

TEST_F(ScreenSaverTest, TheLauncherGoesToTheNamedDesktopOnceHoweverOftenItIsMade) {
  // A desktop folder of another name, as translated desktops have it.
  fs::create_directories(root + "/config");
  std::ofstream(root + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  const std::string browser = Browser();
  fs::create_directories(places);
  std::string written, problem;
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(CreateDesktopShortcut(browser.c_str(), system.c_str(), &written, &problem), 0);
  EXPECT_EQ(problem, "");
  const std::string desktop = root + "/Schreibtisch";
  EXPECT_EQ(written, desktop + "/" + InstallName() + ".desktop");
  ASSERT_EQ(std::distance(fs::directory_iterator(desktop), fs::directory_iterator()), 1);
  const std::string launcher = desktop + "/" + InstallName() + ".desktop";
  EXPECT_NE(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_FALSE(fs::exists(root + "/Desktop"));
}

class SaveCurrentPlaceTest : public FakeViewerTest {};

TEST_F(SaveCurrentPlaceTest, AShownScreenSaverCannotBeSaved) {
  char pattern[] = "/tmp/vorit-save-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  setenv("XDG_DATA_HOME", pattern, 1);
  unsetenv("DISPLAY");
  SetPayloadOffsetForTest(1234);
  std::snprintf(view.currentFile, sizeof view.currentFile, "/somewhere/360x180%s Vorit.scr",
                plat::kDegreeSign);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(view.SaveCurrentPlace(true, true), -1);
  const std::string text = ::testing::internal::GetCapturedStderr();
  SetPayloadOffsetForTest(0);
  unsetenv("XDG_DATA_HOME");
  fs::remove_all(pattern);
  EXPECT_EQ(text.rfind(" - Error - Unable to copy.\n\nHata - kopyalanamadı.", 0), 0u) << text;
  EXPECT_FALSE(view.d3dXReady);  // released before the message
}

}  // namespace
