// The screen saver added to the user's ~/.xscreensaver and the desktop
// launcher: every earlier line kept, the entry once, the file replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/desktop_entry.h"
#include "platform/linux/xscreensaver_settings.h"

namespace {

namespace fs = std::filesystem;

const char* const kName = "360x180\xC2\xB0 Vorit";
const char* const kCommand = "'/h/.local/share/vorit/360x180\xC2\xB0 Vorit.scr' --root";

// As xscreensaver-settings writes it.
const char* const kSettings =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "mode:\t\trandom\n"
    "selected:\t-1\n"
    "\n"
    "programs:\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "  \"Qix (solid)\" \t\tqix --root -solid -segments 100 \\n\\\n"
    "\t\t\t\tflame --root\t\t\t\t    \\n\n"
    "\n"
    "pointerHysteresis:\t10\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether every line of before is in after, in the same order.
bool KeepsLines(const std::string& before, const std::string& after,
                const std::vector<std::string>& changed) {
  const std::vector<std::string> a = Lines(after);
  size_t at = 0;
  for (const std::string& line : Lines(before)) {
    bool skip = false;
    for (const std::string& prefix : changed) skip = skip || line.rfind(prefix, 0) == 0;
    if (skip) continue;
    while (at < a.size() && a[at] != line) ++at;
    if (at == a.size()) return false;
  }
  return true;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(XScreenSaverSettings, EntryIsAddedSelectedAndEveryOtherLineKept) {
  const struct {
    const char* text;
    const char* selected;   // the entry's index
    const char* continued;  // the line continued to take the entry, if any
  } cases[] = {
      {kSettings, "selected:\t3", nullptr},  // before the last line, which stays as it is
      // A list on one line, no mode or selection yet, no final line break.
      {"programs: maze --root\ntimeout: 0:10:00", "selected:\t\t1", "programs: maze"},
      // Continued onto a line of blanks alone: the entry still follows a "\n".
      {"programs: maze --root \\\n\t\nmode: random\n", "selected:\t\t1", "\t"},
      // A value continued past the end of the file ends before what is added.
      {"timeout: 0:01:00\nmode: random\nlock: \\", "selected:\t\t0", nullptr},
      // No list of its own: the host's defaults were in use.
      {"timeout: 0:01:00\n", "selected:\t\t0", nullptr},
      {"", "selected:\t\t0", nullptr},
  };
  for (const auto& c : cases) {
    std::string edited;
    ASSERT_TRUE(plat::SelectScreenSaverProgram(c.text, kName, kCommand, &edited)) << c.text;
    std::vector<std::string> changed = {"mode:", "selected:"};
    if (c.continued) changed.push_back(c.continued);
    EXPECT_TRUE(KeepsLines(c.text, edited, changed)) << edited;
    EXPECT_EQ(Count(edited, std::string("GL: \"") + kName + "\" " + kCommand), 1u) << edited;
    EXPECT_EQ(Count(edited, "mode:"), 1u) << edited;
    EXPECT_NE(edited.find(c.selected), std::string::npos) << edited;
    EXPECT_NE(edited.find("one\n"), std::string::npos) << edited;

    // Saved again: nothing changes, the entry is not added twice.
    std::string again;
    ASSERT_TRUE(plat::SelectScreenSaverProgram(edited, kName, kCommand, &again));
    EXPECT_EQ(again, edited);
  }
}

TEST(XScreenSaverSettings, AnEntryThereAlreadyIsSelectedNotAdded) {
  // Disabled with other blanks, and with more dashes before a visual.
  for (const std::string disabled : {"-\t\t\t\t", "--GL: ", "- -GL: "}) {
    std::string text = kSettings;
    text.insert(text.find("\t\t\t\tmaze"), disabled + kCommand + "\t\\n\\\n");
    std::string edited;
    ASSERT_TRUE(plat::SelectScreenSaverProgram(text, kName, kCommand, &edited));
    EXPECT_EQ(Count(edited, "Vorit.scr"), 1u);
    EXPECT_NE(edited.find("selected:\t0\n"), std::string::npos) << edited;
    // Selected, it is enabled too: its dashes go, and nothing else changes.
    std::string enabled = text;
    const size_t at = enabled.find(disabled + kCommand);
    for (size_t k = at; enabled[k] == '-' || enabled[k] == ' '; ++k) enabled[k] = ' ';
    EXPECT_TRUE(KeepsLines(enabled, edited, {"mode:", "selected:"})) << edited;
    EXPECT_EQ(Count(edited, "\n-"), Count(text, "\n-") - 1) << edited;  // superquadrics stays off
    std::string again;
    ASSERT_TRUE(plat::SelectScreenSaverProgram(edited, kName, kCommand, &again));
    EXPECT_EQ(again, edited) << disabled;
  }
}

// xscreensaver takes the last line of a resource, its name in any case: the
// entry goes into the list that is in use, and that list's index is chosen.
TEST(XScreenSaverSettings, TheLastResourceOfANameInAnyCaseIsEdited) {
  const std::string entry = std::string("GL: \"") + kName + "\" " + kCommand;
  const std::string text =
      "programs: maze --root \\n\\\n  qix --root\n"
      "Mode: random\nselected: 4\n"
      "proGrams: flame --root \\n\\\n  - " + entry + " \\n\n"
      "MODE: blank\nSELECTED: 0\n";
  std::string edited;
  ASSERT_TRUE(plat::SelectScreenSaverProgram(text, kName, kCommand, &edited));
  EXPECT_EQ(edited,
            "programs: maze --root \\n\\\n  qix --root\n"
            "Mode: random\nselected: 4\n"
            "proGrams: flame --root \\n\\\n    " + entry + " \\n\n"
            "MODE: one\nSELECTED: 1\n");
  std::string again;
  ASSERT_TRUE(plat::SelectScreenSaverProgram(edited, kName, kCommand, &again));
  EXPECT_EQ(again, edited);
}

TEST(XScreenSaverSettings, APathThatDiffersInItsBlanksIsAnotherProgram) {
  std::string other = kCommand;
  other.replace(other.find(" Vorit"), 1, "\t");
  std::string text = kSettings;
  text.insert(text.find("\t\t\t\tmaze"), "\t\t\t\t" + other + "\t\\n\\\n");
  std::string edited;
  ASSERT_TRUE(plat::SelectScreenSaverProgram(text, kName, kCommand, &edited));
  EXPECT_EQ(Count(edited, kCommand), 1u) << edited;
  EXPECT_EQ(Count(edited, other), 1u) << edited;
}

TEST(XScreenSaverSettings, UnreadableLinesLeaveTheTextAlone) {
  for (const char* text : {"timeout 0:10:00\n", "mode: random\nstray words\n", "bad name: 1\n"}) {
    std::string edited = "untouched";
    EXPECT_FALSE(plat::SelectScreenSaverProgram(text, kName, kCommand, &edited)) << text;
    EXPECT_EQ(edited, "untouched");
  }
}

TEST(XScreenSaverSettings, CommandQuotesThePathAndRefusesWhatCannotStand) {
  EXPECT_EQ(plat::ScreenSaverCommand("/a b/x.scr"), "'/a b/x.scr' --root");
  EXPECT_EQ(plat::ScreenSaverCommand("/it's/x.scr"), "");
  EXPECT_EQ(plat::ScreenSaverCommand("/a\\b/x.scr"), "");
  EXPECT_EQ(plat::ScreenSaverCommand("/a\nb/x.scr"), "");
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorit-xss-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = pattern;
    path = folder + "/.xscreensaver";
  }
  void TearDown() override { fs::remove_all(folder); }
  void Write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }
  std::string Read(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string folder, path;
};

TEST_F(SettingsFile, ReplacedWholeWithItsPermissionsThroughALink) {
  const std::string target = folder + "/real-settings";
  Write(target, kSettings);
  chmod(target.c_str(), 0640);
  fs::create_symlink(target, path);
  std::string problem;
  plat::RegisterWithXScreenSaver(path.c_str(), kName, "/h/360x180\xC2\xB0 Vorit.scr", &problem);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_NE(Read(target).find("Vorit.scr' --root"), std::string::npos);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// Each is said, naming the file, for the message that follows the save.
TEST_F(SettingsFile, MissingReadOnlyOrUnreadableSettingsStayAsTheyWere) {
  std::string problem;
  plat::RegisterWithXScreenSaver(path.c_str(), kName, "/h/x.scr", &problem);
  EXPECT_FALSE(fs::exists(path));  // opened, never created
  EXPECT_EQ(problem.rfind(path + ": No such file or directory; ", 0), 0u) << problem;

  Write(path, kSettings);
  chmod(path.c_str(), 0444);
  problem.clear();
  plat::RegisterWithXScreenSaver(path.c_str(), kName, "/h/x.scr", &problem);
  EXPECT_EQ(Read(path), kSettings);
  EXPECT_EQ(problem, path + ": not writable; the screen saver was not added to it\n");

  chmod(path.c_str(), 0644);
  Write(path, std::string(kSettings) + "a line of no resource\n");
  problem.clear();
  plat::RegisterWithXScreenSaver(path.c_str(), kName, "/h/x.scr", &problem);
  EXPECT_EQ(Read(path), std::string(kSettings) + "a line of no resource\n");
  EXPECT_EQ(problem, path + ": could not be read; left as it is\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(DesktopEntry, ExecQuotesTheTargetAndTheEntryValidates) {
  const std::string text =
      plat::DesktopEntryText(kName, "/h/a $b \"c\" 100%/360x180\xC2\xB0 Vorit.exe", "/h/a $b",
                             "/h/icon.png");
  EXPECT_NE(text.find("Exec=\"/h/a \\\\$b \\\\\"c\\\\\" 100%%/360x180\xC2\xB0 Vorit.exe\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Path=/h/a $b\n"), std::string::npos);
  if (std::system("command -v desktop-file-validate >/dev/null") != 0)
    GTEST_SKIP() << "desktop-file-validate is not installed";
  char pattern[] = "/tmp/vorit-entry-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string file = std::string(pattern) + "/entry.desktop";
  std::ofstream(file) << text;
  EXPECT_EQ(std::system(("desktop-file-validate '" + file + "'").c_str()), 0);
  fs::remove_all(pattern);
}

}  // namespace
