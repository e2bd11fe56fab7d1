// The places folder under the XDG data folder and a viewer's copy in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/view360.h"
#include "install/places_folder.h"

namespace {

// Checks where a viewer's copy goes and whether that copy is found, against a real temporary
// directory. Each test starts with XDG_DATA_HOME pointing into a fresh directory. Since modulePath
// is shared by the whole test program, its bytes are saved before a test and put back after it.
class PlacesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorit-places-XXXXXX";
    // mkdtemp writes the final name into pattern, so data can only be taken from it afterwards.
    ASSERT_TRUE(mkdtemp(pattern));
    data = pattern;
    setenv("XDG_DATA_HOME", (data + "/share").c_str(), 1);
    std::memcpy(savedModulePath, modulePath, sizeof modulePath);
  }
  void TearDown() override {
    std::memcpy(modulePath, savedModulePath, sizeof modulePath);
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
  }
  std::string data;
  char savedModulePath[260];
};

TEST_F(PlacesFolder, CopyKeepsTheFileNameAndTheFolderIsMade) {
  const std::string system = data + "/share/vorit";
  // The name starts after the last backslash, slash or drive colon; dots in folder names do not
  // matter.
  const struct {
    const char* source;
    const char* name;
  } cases[] = {
      {"C:\\Downloads\\360_Harbour.exe", "360_Harbour.exe"},
      {"C:\\my.files\\360_Harbour.exe", "360_Harbour.exe"},
      {"/home/u/my.files/360_Bay (1).exe", "360_Bay (1).exe"},
      {"D:Harbour.scr", "Harbour.scr"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    char s[260], destination[260];
    ASSERT_TRUE(PlacesPath(c.source, s, destination)) << c.source;
    EXPECT_EQ(std::string(s), system);
    EXPECT_EQ(std::string(destination), system + "/voritler/" + c.name);
  }
  EXPECT_TRUE(std::filesystem::is_directory(system + "/voritler"));
}

TEST_F(PlacesFolder, WithoutXdgDataHomeTheHomeFolderServes) {
  unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  setenv("HOME", data.c_str(), 1);
  char s[260], destination[260];
  const bool made = PlacesPath("/x/360_Harbour.exe", s, destination);
  // Put back before the assertion, which would leave the test on failure with HOME still changed.
  if (home) setenv("HOME", home, 1);
  ASSERT_TRUE(made);
  EXPECT_EQ(std::string(destination), data + "/.local/share/vorit/voritler/360_Harbour.exe");
}

TEST_F(PlacesFolder, TooLongAPathGivesNothing) {
  char s[260], destination[260];
  // 24 bytes of temporary directory, 22 of "/share/vorit/voritler/" and 250 of name make 296, too
  // many for 260.
  const std::string name(250, 'n');
  EXPECT_FALSE(PlacesPath(name.c_str(), s, destination));
  EXPECT_STREQ(destination, "");
}

TEST_F(PlacesFolder, InPlacesOnceTheCopyExists) {
  std::snprintf(modulePath, sizeof modulePath, "%s/dl/360_Harbour.exe", data.c_str());
  EXPECT_FALSE(IsInPlaces());
  // An ofstream makes no folders, so this write relies on the IsInPlaces call above having made
  // voritler.
  std::ofstream(data + "/share/vorit/voritler/360_Harbour.exe") << "copy";
  EXPECT_TRUE(IsInPlaces());
  // A viewer running from the places folder itself.
  std::snprintf(modulePath, sizeof modulePath, "%s/share/vorit/voritler/360_Harbour.exe",
                data.c_str());
  EXPECT_TRUE(IsInPlaces());
}

}  // namespace
