// vorit-pack's container commands, read back through the viewer's own
// payload readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "unit/panorama_item.h"

namespace {

namespace fs = std::filesystem;

// An unreadable or absent file gives an empty string, not an error, so a command that wrote
// nothing fails at the comparison that follows. Binary mode keeps the bytes of packed files as
// they are.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next command reads it. An existing file is replaced.
void WriteText(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Repeatable filler. The i >> 5 term stops the pattern from repeating every 256 bytes, so a body
// read from a wrong offset does not match by luck. With seed 1, byte 0 is 7, byte 32 is 104, and
// byte 256 is 15, not 7 again.
std::string Bytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 131 + seed * 7 + (i >> 5)) & 0xFF);
  return bytes;
}

// Gives each test a directory of its own, named after the test, so that tests running side by side
// do not meet. Commands run inside it and use bare file names.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          (std::string("pack_test_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An aborted run skips TearDown and can leave files here, which would spoil the checks on
    // Files().
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A stand-in executable: some bytes, the marker with eight zeros, more bytes.
    viewerBytes = "\x7f" "ELF" + Bytes(200, 1) + PayloadMarkerPattern() + "00000000" + Bytes(100, 2);
    // The literal is split after \x7f because a hex escape would otherwise swallow the E. The
    // image is 4 + 200 + 8 + 8 + 100 = 320 bytes long, with the marker at 204 and its digits at
    // 212.
    WriteText(dir / "viewer", viewerBytes);
  }
  void TearDown() override {
    // The payload offset and modulePath are global to the process; left set, they would point a
    // later test at this deleted file.
    SetPayloadOffsetForTest(0);
    modulePath[0] = 0;
    fs::remove_all(dir);
  }

  // Runs vorit-pack in dir; returns its exit code, keeps its output.
  int Pack(const std::string& arguments) {
    // The arguments reach the shell unquoted, so spaces separate them and shell characters would
    // take effect. Since cd comes first, the tool's path must not depend on the directory the test
    // was started in.
    std::string command = "cd '" + dir.string() + "' && '" VORIT_PACK "' " + arguments +
                          " > pack.out 2> pack.err";
    int status = std::system(command.c_str());
    out = ReadText(dir / "pack.out");
    err = ReadText(dir / "pack.err");
    // Both captures go away before the test looks at the directory, so Files() shows only what the
    // command itself left.
    fs::remove(dir / "pack.out");
    fs::remove(dir / "pack.err");
    // A shell that did not exit normally gives -1, which equals none of the statuses 0, 1 and 2
    // the tests compare with.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Everything in dir, to see that nothing half-written is left.
  std::vector<std::string> Files() {
    // Directory order is unspecified; sorting lets the tests compare with a fixed list.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Reads an item the way the viewer does. The caller says whether the kind is stored scrambled,
  // and a wrong answer shows as a differing body.
  std::string ItemBody(const char* name, bool scrambled) {
    int32_t end = 0;
    FILE* file = OpenItem(name, &end);
    if (!file) return "(missing)";
    // OpenItem leaves the file at the body's first byte and sets end to the offset just past its
    // last, so the difference is the length.
    std::string body(size_t(end - std::ftell(file)), '\0');
    size_t got = scrambled ? ReadScrambled(body.data(), 1, body.size(), file)
                           : std::fread(body.data(), 1, body.size(), file);
    std::fclose(file);
    // A short read shortens the result, so missing bytes fail the comparison and are not hidden by
    // the zero filling.
    return body.substr(0, got);
  }

  fs::path dir;
  std::string viewerBytes;
  std::string out, err;
};

TEST_F(PackTest, BuildListExtractRoundTrip) {
  testitem::Item item;
  // Item's defaults give the basic form, which needs exactly six images.
  item.images = testitem::SquareImages(6, 16);
  const testitem::Bytes plainItem = testitem::PlainItem(item);
  const std::string image = Bytes(3000, 3), tour = "\"a\" 1 2 3 \"b\" 4 5 6\n",
                    pano(plainItem.begin(), plainItem.end());
  WriteText(dir / "ui.jpg", image);
  WriteText(dir / "tour.txt", tour);
  WriteText(dir / "pano.bin", pano);
  // A bare argument is stored under its file name, while NAME=FILE stores the file's bytes under
  // another name. The three items cover an interface image, a tour and a panorama.
  ASSERT_EQ(Pack("build --viewer viewer --out out.exe ui.jpg 360.pan=tour.txt x.360=pano.bin"), 0)
      << err;
  struct stat info;
  ASSERT_EQ(stat((dir / "out.exe").c_str(), &info), 0);
  // The viewer file was written as plain data without the execute bit, so the build has to set it.
  EXPECT_TRUE(info.st_mode & S_IXUSR);

  // The image is untouched except for the digits, which name its length.
  const std::string built = ReadText(dir / "out.exe");
  char digits[9];
  // 320 becomes "00000320", eight characters and the terminator.
  std::snprintf(digits, sizeof digits, "%08zu", viewerBytes.size());
  std::string expected = viewerBytes;
  // The digits follow the eight-byte pattern directly. Replacing eight characters by eight moves
  // nothing, so the rest can be compared byte for byte.
  expected.replace(viewerBytes.find(PayloadMarkerPattern()) + 8, 8, digits);
  EXPECT_EQ(built.substr(0, viewerBytes.size()), expected);

  // The viewer's readers find every item, scrambled or plain by its kind.
  std::snprintf(modulePath, sizeof modulePath, "%s", (dir / "out.exe").c_str());
  // The readers run inside the test program, not inside out.exe, so the offset that out.exe holds
  // in its digits has to be set by hand.
  SetPayloadOffsetForTest(uint32_t(viewerBytes.size()));
  char name[260];
  // A 4-byte count, then for each item a 4-byte size and a 260-byte name: 320 + 4 + 792 = 1116,
  // where the first body starts.
  int64_t first = int64_t(viewerBytes.size()) + 4 + 3 * 264;
  EXPECT_EQ(ScanPayload(name), first + 3000 + int64_t(tour.size()));
  EXPECT_STREQ(name, "x.360");
  EXPECT_EQ(ItemBody("ui.jpg", true), image);
  // The tour is stored plain; the image and the panorama around it are scrambled.
  EXPECT_EQ(ItemBody("360.pan", false), tour);
  EXPECT_EQ(ItemBody("x.360", true), pano);

  ASSERT_EQ(Pack("list out.exe"), 0) << err;
  // The columns are index, name, size and absolute offset, separated by tabs. The 20-byte tour
  // starts at 4116 and the panorama at 4136.
  EXPECT_EQ(out, "0\tui.jpg\t3000\t" + std::to_string(first) + "\n1\t360.pan\t" +
                     std::to_string(tour.size()) + "\t" + std::to_string(first + 3000) +
                     "\n2\tx.360\t" + std::to_string(pano.size()) + "\t" + std::to_string(first + 3000 + tour.size()) + "\n");

  struct Extract {
    const char* name;
    const std::string& body;
  } extracts[] = {{"ui.jpg", image}, {"360.pan", tour}, {"x.360", pano}};
  for (const Extract& e : extracts) {
    // The same output name serves each round, so extract must also replace an existing file
    // completely.
    ASSERT_EQ(Pack(std::string("extract out.exe ") + e.name + " got"), 0) << err;
    EXPECT_EQ(ReadText(dir / "got"), e.body) << e.name;
  }
  fs::remove(dir / "got");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.exe", "pano.bin", "tour.txt", "ui.jpg", "viewer"}));
}

TEST_F(PackTest, ThousandItemsAndLongestNameAreAccepted) {
  WriteText(dir / "f", "b");
  // One item is an interface image, so that no built-in ones are added.
  std::string items = std::string(259, 'n') + "=f ui.jpg=f";
  // i2 to i999 are 998 items; with the two before them the count is exactly 1000.
  for (int i = 2; i < 1000; ++i) items += " i" + std::to_string(i) + "=f";
  ASSERT_EQ(Pack("build --viewer viewer --out out.exe " + items), 0) << err;
  ASSERT_EQ(Pack("list out.exe"), 0) << err;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1000);
  // The first two characters are the index and its tab, then the name must follow uncut.
  EXPECT_EQ(out.substr(0, 2 + 259), "0\t" + std::string(259, 'n'));
}

TEST_F(PackTest, FailuresExplainThemselvesAndLeaveNoFile) {
  WriteText(dir / "f", "body");
  WriteText(dir / "nomarker", Bytes(500, 5));
  WriteText(dir / "notes", "shopping: bread, milk\n");
  WriteText(dir / "words", "# a tour to come\n");
  WriteText(dir / "typo", "# harbour to market\n\"a\" 1 2 3 \"b\" 4 5 6\n\"b\" 1 2 \"a\" 4 5 6\n");
  // A valid container, needed as input by the cases about a second payload and an unknown item
  // name.
  ASSERT_EQ(Pack("build --viewer viewer --out packed f"), 0) << err;
  std::string thousandAndOne;
  for (int i = 0; i < 1001; ++i) thousandAndOne += " i" + std::to_string(i) + "=f";
  // Old content under the output name shows whether a failing build touches the file before it has
  // checked its input.
  WriteText(dir / "out.exe", "old");

  struct Case {
    std::string arguments, message;
  } cases[] = {
      {"build --viewer nomarker --out out.exe f", "no payload marker"},
      {"build --viewer packed --out out.exe f", "already carries a payload"},
      {"build --viewer viewer --out out.exe" + thousandAndOne, "1001 items"},
      {"build --viewer viewer --out out.exe " + std::string(260, 'n') + "=f", "longer than 259"},
      {"build --viewer viewer --out out.exe a=f a=f", "given twice"},
      {"build --viewer viewer --out out.exe missing", "cannot read missing"},
      {"build --viewer missing --out out.exe f", "cannot read missing"},
      {"build --viewer viewer --out out.exe notes.360=notes",
       "notes.360 is not a panorama item: no panorama"},
      {"build --viewer viewer --out out.exe 360.pan=words", "360.pan holds no tour line"},
      {"build --viewer viewer --out out.exe 360.pan=typo", "360.pan: line 3 is no tour line"},
      {"list viewer", "no payload"},
      {"list nomarker", "no payload marker"},
      {"extract packed nothing got", "no item named nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pack(c.arguments), 1) << c.arguments;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.arguments << ": " << err;
    // Exactly one line: these failures print no usage text.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_EQ(ReadText(dir / "out.exe"), "old");
  EXPECT_EQ(Files(), (std::vector<std::string>{"f", "nomarker", "notes", "out.exe", "packed",
                                               "typo", "viewer", "words"}));
}

// A places browser: a viewer without a panorama, carrying only the
// interface pictures.
// Wrong options in a command: the message, then that command's usage on
// standard error and status 2; files that cannot be read stay status 1.
TEST_F(PackTest, OptionErrorsShowTheCommandsUsage) {
  WriteText(dir / "f", "body");
  // An empty usage marks the cases where only the message may follow.
  struct Case {
    std::string arguments;
    int status;
    std::string message, usage;
  } cases[] = {
      {"build --bogus", 2, "unknown or incomplete option --bogus", "build --viewer VIEWER"},
      {"build --viewer viewer f", 2, "--viewer and --out are required", "build --viewer VIEWER"},
      {"build --viewer viewer --out", 2, "incomplete option --out", "build --viewer VIEWER"},
      {"panorama --equirect", 2, "incomplete option --equirect", "panorama --faces"},
      {"panorama --equirect f --out x.360 --layout 7", 2, "--layout wants cube or 26", "panorama --faces"},
      {"panorama --equirect f --out x.360 --tile 100", 2, "not a power of two", "panorama --faces"},
      {"panorama --equirect f --out x.360 --quality", 2, "--quality wants a number", "panorama --faces"},
      {"panorama --cube-faces f f --out x.360", 2, "wants 6 pictures, got 2", "panorama --faces"},
      {"panorama --tiles f f --layout cube --out x.360", 2, "cube wants 6 images", "panorama --faces"},
      {"panorama --faces f --out", 2, "incomplete option --out", "panorama --faces"},
      {"panorama --out x.360", 2, "give either --faces or --tiles", "panorama --faces"},
      {"list", 2, "list: wants one FILE", "list FILE"},
      {"extract f", 2, "extract: wants FILE NAME OUT", "extract FILE NAME OUT"},
      {"info", 2, "info: wants one FILE", "info FILE|FOLDER"},
      {"tiles f", 2, "tiles: wants FILE DIR", "tiles FILE DIR"},
      {"tour --viewer viewer --out t", 2, "tour: wants", "tour --viewer VIEWER"},
      {"tour --bogus", 2, "unknown or incomplete option --bogus", "tour --viewer VIEWER"},
      {"link f", 2, "link: wants FROM and TO", "link FROM TO"},
      {"link f f", 2, "--spot YAW PITCH FOV is required", "link FROM TO"},
      {"link f f --spot 1 2", 2, "incomplete option --spot", "link FROM TO"},
      {"link f f --spot 1 x 3", 2, "wants three numbers", "link FROM TO"},
      {"link f f --spot 1 95 30", 2, "pitch must lie within", "link FROM TO"},
      {"panorama --equirect missing.jpg --out x.360", 1, "missing.jpg", ""},
      {"link missing f --spot 1 2 3", 1, "missing", ""},
      {"info missing", 1, "missing", ""},
      {"tiles missing d", 1, "missing", ""},
      {"panorama --repack missing --out x.360", 1, "missing", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pack(c.arguments), c.status) << c.arguments << ": " << err;
    EXPECT_EQ(out, "") << c.arguments;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(err.rfind("vorit-pack: ", 0), 0u) << c.arguments << ": " << err;
    const std::string first = err.substr(0, err.find('\n'));
    EXPECT_NE(first.find(c.message), std::string::npos) << c.arguments << ": " << err;
    // The rest keeps the newline that ends the first line, so a lone message leaves "\n" here.
    const std::string rest = err.substr(first.size());
    if (c.usage.empty())
      EXPECT_EQ(rest, "\n") << c.arguments << ": " << err;
    else
      EXPECT_EQ(rest.rfind("\nusage: vorit-pack " + c.usage, 0), 0u) << c.arguments << ": " << err;
  }
  // No failing panorama command may leave its output behind, even a partial one.
  EXPECT_FALSE(fs::exists(dir / "x.360"));
}

TEST_F(PackTest, BuildWithoutItemsCarriesTheInterfaceImagesAlone) {
  ASSERT_EQ(Pack("build --viewer viewer --out browser.exe"), 0) << err;
  ASSERT_EQ(Pack("list browser.exe"), 0) << err;
  // The tabs on both sides make the whole name column match, not a part of a longer name.
  for (const char* name : {"\tui.jpg\t", "\tui_mask.jpg\t", "\tui_keyboard.jpg\t",
                           "\tui_keyboard_mask.jpg\t"})
    EXPECT_NE(out.find(name), std::string::npos) << name << " in " << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
}

TEST_F(PackTest, ListRejectsAWrongLength) {
  WriteText(dir / "f", "body");
  ASSERT_EQ(Pack("build --viewer viewer --out packed f"), 0) << err;
  // One byte too many, then a cut at 320 + 270 = 590: the directory takes 4 + 264 = 268 bytes, so
  // only two of the four body bytes remain.
  for (const std::string& changed : {ReadText(dir / "packed") + "x",
                                     ReadText(dir / "packed").substr(0, viewerBytes.size() + 270)}) {
    WriteText(dir / "changed", changed);
    EXPECT_NE(Pack("list changed"), 0);
    EXPECT_FALSE(err.empty());
  }
}

}  // namespace
