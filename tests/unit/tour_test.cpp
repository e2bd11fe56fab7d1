// Tour lines, area names, bounded line reading and ReadTour in loose mode.
#include "content/tour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "app/view360.h"
#include "content/payload.h"
#include "content/scramble.h"
#include "platform/platform.h"

namespace {

// Follows a tour from text to usable links. ReadTourLine cuts bounded lines from a stream,
// ParseTourLine turns a line into a record, ReadTourLinks appends the records to a growing array,
// and the lookups find links by area names cut out of paths. ReadTour is then checked as a whole
// on a viewer, first with loose files and then with an item inside a payload behind the viewer's
// own bytes. The payload tests change the global module path and payload offset, so their fixture
// has to put both back.
const std::string kDegree = plat::kDegreeSign;

// The arrival angle is compared only for lines that make a link; a rejected line is checked
// against a marker value instead.
struct LineCase {
  const char* what;
  std::string line;
  bool isLink;
  double arrivalFov;
};

TEST(TourLine, AcceptsEightOrNineFieldsAndSkipsTheRest) {
  // A name field holds 260 bytes with its terminator, so 259 characters are the longest name
  // accepted; one more rejects the line instead of cutting the name.
  const std::string n259(259, 'n');
  const std::string n260(260, 'n');
  const LineCase cases[] = {
      {"eight fields", "\"a\" 1 2 3 \"b\" 4 5 6", true, 0},
      {"nine fields", "\"a\" 1 2 3 \"b\" 4 5 6 (7)", true, 7},
      {"closing parenthesis missing", "\"a\" 1 2 3 \"b\" 4 5 6 (7", true, 7},
      {"no white space at all", "\"a\"1 2 3\"b\"4 5 6(7)", true, 7},
      {"white space of every kind", "\"a\"\t 1  \v2 3\r \"b\"4 5 6 \t(\t 7 )\r\n", true, 7},
      {"parentheses without number", "\"a\" 1 2 3 \"b\" 4 5 6 ()", true, 0},
      {"text before the parenthesis", "\"a\" 1 2 3 \"b\" 4 5 6 x (7)", true, 0},
      {"259-character names", "\"" + n259 + "\" 1 2 3 \"" + n259 + "\" 4 5 6", true, 0},
      {"white space before the first quote", " \"a\" 1 2 3 \"b\" 4 5 6", false, 0},
      {"empty from-name", "\"\" 1 2 3 \"b\" 4 5 6 (7)", false, 0},
      {"empty to-name", "\"a\" 1 2 3 \"\" 4 5 6 (7)", false, 0},
      {"seven numbers", "\"a\" 1 2 \"b\" 4 5 6 (7)", false, 0},
      {"only seven fields", "\"a\" 1 2 3 \"b\" 4 5", false, 0},
      {"quote missing", "\"a 1 2 3 \"b\" 4 5 6", false, 0},
      {"to-name unclosed", "\"a\" 1 2 3 \"b 4 5 6", false, 0},
      {"260-character from-name", "\"" + n260 + "\" 1 2 3 \"b\" 4 5 6", false, 0},
      {"260-character to-name", "\"a\" 1 2 3 \"" + n260 + "\" 4 5 6", false, 0},
      {"comment", "# \"a\" 1 2 3 \"b\" 4 5 6", false, 0},
      {"empty line", "\n", false, 0},
      {"infinite number", "\"a\" inf 2 3 \"b\" 4 5 6", false, 0},
      {"number beyond single precision", "\"a\" 1 2 3 \"b\" 4 5 1e39", false, 0},
      {"not a number as ninth", "\"a\" 1 2 3 \"b\" 4 5 6 (nan)", false, 0},
  };
  for (const LineCase& c : cases) {
    TourLink link{};
    // The marker has two uses: a rejected line must leave it alone, and an accepted line with only
    // eight fields must overwrite it with 0.
    link.arrivalFov = -99;
    bool isLink = ParseTourLine(c.line.c_str(), &link);
    EXPECT_EQ(isLink, c.isLink) << c.what;
    if (isLink) {
      EXPECT_EQ(link.arrivalFov, c.arrivalFov) << c.what;
    } else {
      EXPECT_EQ(link.arrivalFov, -99) << c.what << ": record written";
    }
  }
}

TEST(TourLine, FillsTheRecordInFieldOrder) {
  TourLink link{};
  ASSERT_TRUE(ParseTourLine("\"360_Old Town.360\" -10.5 20 30 \" Harbour \" 40 -50 60 (70)\n",
                            &link));
  EXPECT_STREQ(link.fromName, "360_Old Town.360");
  EXPECT_STREQ(link.toName, " Harbour ");  // everything inside the quotes belongs to it
  // The order in the line is three numbers for the link's place, three for the starting view, and
  // the optional arrival angle last.
  const double numbers[] = {link.linkYaw,    link.linkPitch,  link.linkFov,
                            link.startYaw,   link.startPitch, link.startFov,
                            link.arrivalFov};
  const double expected[] = {-10.5, 20, 30, 40, -50, 60, 70};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(numbers[i], expected[i]) << "number " << i;
}

TEST(TourLine, NumbersTakeFloatSyntaxInSinglePrecision) {
  // The texts are different spellings of a few values. The hexadecimal one, for example, is
  // 1.09375 times 2 to the power 5, which is 35.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"35", 35},          {"35.0", 35},         {"3.5e1", 35},   {"+35", 35},
      {"350E-1", 35},      {"0x1.18p5", 35},     {".5", 0.5},     {"-0", 0},
      {"0.1", 0.10000000149011612},  // the float nearest to 0.1
      {"16777217", 16777216},        // 2^24 + 1 has no float
  };
  for (const auto& c : cases) {
    // Each spelling is tried in all seven positions, so no field can follow a number rule of its
    // own; the other six hold plain valid numbers.
    for (int field = 0; field < 7; ++field) {
      std::string numbers[7] = {"1", "2", "3", "4", "5", "6", "7"};
      numbers[field] = c.text;
      std::string line = "\"a\" " + numbers[0] + " " + numbers[1] + " " + numbers[2] +
                         " \"b\" " + numbers[3] + " " + numbers[4] + " " + numbers[5] + " (" +
                         numbers[6] + ")";
      TourLink link{};
      ASSERT_TRUE(ParseTourLine(line.c_str(), &link)) << line;
      const double read[] = {link.linkYaw,    link.linkPitch,  link.linkFov,
                             link.startYaw,   link.startPitch, link.startFov,
                             link.arrivalFov};
      // An exact comparison is right here: the value is read as a float and then widened, so 0.1
      // has to come out as the nearest float and not as the double 0.1.
      EXPECT_EQ(read[field], c.value) << c.text << " in field " << field;
    }
  }
}

// Where a number ends decides what the next field reads. A dangling
// exponent belongs to its number; a bare "0x" is none.
TEST(TourLine, NumbersEndWhereTheCLibrarysScanEndsThem) {
  TourLink link{};
  // "0E" is taken whole as 0, which leaves 60 for the next field. Had the number ended before the
  // E, the last field would have met the letter and failed.
  ASSERT_TRUE(ParseTourLine("\"B\" -170 5.5 25 \"A\" 30 0E 60", &link));
  EXPECT_EQ(link.startPitch, 0);
  EXPECT_EQ(link.startFov, 60);
  // Without a number in "0x" only seven fields are left, one short of a link.
  EXPECT_FALSE(ParseTourLine("\"B\" -100 0 25 \"A\" 0 0 0x", &link));

  // Against the C library's own scan of the line's format: the same lines
  // make links, with the same numbers.
  const char* numbers[] = {"0E",   "60e",   "1e+",   "1e-x",   "1ex",    "1.e",   "-.5e",
                           "0x",   "0X",    "-0x",   "0xg",    "0x.",    "0x.8",  "0x1p",
                           "0xAp", "0x1e+1", "00x1", "0e0x",   ".",      "-.",    ".e1",
                           "e5",   "+",     "--1",   "1e++1",  "0x1.p1", "inf",   "infin",
                           "nan(1)", "1.5e3z"};
  for (const char* number : numbers) {
    // Position 5 is the last required number and position 6 the optional one in parentheses. Each
    // is followed by more text, so a scan that stops too early or too late shows up.
    for (int field = 5; field < 7; ++field) {
      const std::string line = field == 5 ? std::string("\"a\" 1 2 3 \"b\" 4 5 ") + number + " (7)"
                                           : std::string("\"a\" 1 2 3 \"b\" 4 5 6 (") + number + " 8)";
      char from[260], to[260];
      // A field that the scan does not reach stays 0, which is also what the parser stores for a
      // missing ninth number.
      float f[9] = {};
      // The widths of 259 leave room for the terminator in the two buffers of 260.
      const int fields = std::sscanf(line.c_str(), "\"%259[^\"]\" %f %f %f \"%259[^\"]\" %f %f %f (%f)",
                                     from, &f[0], &f[1], &f[2], to, &f[3], &f[4], &f[5], &f[6]);
      // The library's scan accepts infinities and NaN but the parser does not, so they are taken
      // out of the expected result.
      bool finite = true;
      for (float v : f) finite = finite && std::isfinite(v);
      TourLink parsed{};
      const bool isLink = ParseTourLine(line.c_str(), &parsed);
      // Eight fields are enough, since a ninth that cannot be read is simply left out.
      EXPECT_EQ(isLink, fields >= 8 && finite) << line;
      if (isLink) {
        EXPECT_EQ(parsed.startFov, f[5]) << line;
        EXPECT_EQ(parsed.arrivalFov, f[6]) << line;
      }
    }
  }
}

std::string Area(const std::string& path) {
  AreaRange area = AreaName(path.c_str());
  // The area ends before the extension and not at a terminator, so it has to be copied by its
  // length.
  return std::string(area.start, area.length);
}

TEST(AreaName, DropsFolderExtensionAndOnePrefix) {
  // The folder goes first, then the extension, then one prefix. "/tours/360_Hall.360" would become
  // "360_Hall.360", "360_Hall" and at last "Hall"; with "360_.360" nothing is left. A prefix with
  // the degree sign includes the blank after it, so without the blank the name stays whole.
  const struct {
    std::string path, area;
  } cases[] = {
      {"C:\\tours\\360x180" + kDegree + " Harbour.exe", "Harbour"},
      {"360_harbour.360", "harbour"},
      {"HARBOUR", "HARBOUR"},
      {"360" + kDegree + " Harbour.pan", "Harbour"},
      {"/tours/360X180" + kDegree + " Harbour", "Harbour"},  // prefixes ignore case
      {"360_360_Harbour", "360_Harbour"},                    // one prefix only
      {"360" + kDegree + " 360_Harbour", "360_Harbour"},
      {"360x180" + kDegree + "Harbour", "360x180" + kDegree + "Harbour"},  // blank missing
      {"a:b/c\\d.e", "d"},
      {"old.town.360", "old.town"},
      {"tours/.pan", ""},  // starts with its only dot
      {".pan", ""},
      {"360_.360", ""},
      {"folder/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Area(c.path), c.area) << c.path;
}

TEST(AreaName, MatchesByLengthAndAtoZCase) {
  auto same = [](const std::string& a, const std::string& b) {
    // The ranges are used within this one expression, while the strings behind them still exist.
    return SameArea(AreaName(a.c_str()), AreaName(b.c_str()));
  };
  const std::string harbour[] = {"C:\\tours\\360x180" + kDegree + " Harbour.exe",
                                 "360_harbour.360", "HARBOUR"};
  // Each spelling is compared with each one, itself included, so the order of the arguments must
  // not matter.
  for (const std::string& a : harbour) {
    for (const std::string& b : harbour) EXPECT_TRUE(same(a, b)) << a << " / " << b;
  }
  // Only one prefix is dropped, which leaves "360_Harbour" on the left.
  EXPECT_FALSE(same("360_360_Harbour", "Harbour"));
  EXPECT_FALSE(same("Harbour", "Harbours"));
  EXPECT_FALSE(same("Harbour", "Harbout"));
  // Only A-Z fold: bytes that differ by 0x20 elsewhere stay different.
  EXPECT_FALSE(same("a@", "a`"));
  EXPECT_FALSE(same("a[", "a{"));
  EXPECT_FALSE(same("\xC4", "\xE4"));
  EXPECT_TRUE(same("\xC4rhus", "\xC4RHUS"));
  EXPECT_TRUE(same(".pan", "360_"));  // two empty areas
}

// A scratch file holding text, rewound.
struct TextFile {
  // A temporary file is open for both writing and reading and disappears when it is closed.
  FILE* file = std::tmpfile();
  explicit TextFile(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
    // The stream has to be repositioned between writing and reading, and the tests read from the
    // start.
    std::rewind(file);
  }
  ~TextFile() { std::fclose(file); }
};

// Owns the array that the reader grows, and frees it with the matching C function. Repeated reads
// into the same object add to what is there.
struct Links {
  TourLink* array = nullptr;
  int32_t count = 0;
  ~Links() { std::free(array); }
  int Read(FILE* file, long end) { return ReadTourLinks(file, end, &array, &count); }
};

TEST(TourReading, StopsExactlyAtTheItemsEnd) {
  // An item between two others: its last line has no line break and the
  // next item continues it, as bodies lie back to back in the payload.
  const std::string before = "\"x\" 1 2 3 \"y\" 4 5 6\n";
  const std::string item = "\"a\" 1 2 3 \"b\" 4 5 6\r\n# note\n\"c\" 1 2 3 \"d\" 4 5 6";
  const std::string after = " (7)\n\"e\" 1 2 3 \"f\" 4 5 6\n";
  TextFile text(before + item + after);
  // Reading starts at the stream's current position, so the caller has to place it at the item's
  // first byte.
  std::fseek(text.file, static_cast<long>(before.size()), SEEK_SET);
  // The end is a position in the file and not a length, so the bytes before the item count as
  // well.
  long end = static_cast<long>(before.size() + item.size());

  Links links;
  ASSERT_EQ(links.Read(text.file, end), 0);
  ASSERT_EQ(links.count, 2);
  EXPECT_STREQ(links.array[0].fromName, "a");
  EXPECT_STREQ(links.array[1].fromName, "c");
  EXPECT_EQ(links.array[1].arrivalFov, 0);  // " (7)" lies beyond the item
  // The stream stops right at the end, without having taken a byte of the next item.
  EXPECT_EQ(std::ftell(text.file), end);
}

TEST(TourReading, ReadsLineByLineLikeFgets) {
  TextFile text("\"a\"  1 2 3 \"b\" 4 5 6\n");
  char line[kTourLineSize];
  // An end of -1 sets no limit but the end of the file.
  ASSERT_TRUE(ReadTourLine(text.file, -1, line));
  EXPECT_STREQ(line, "\"a\"  1 2 3 \"b\" 4 5 6\n");
  EXPECT_FALSE(ReadTourLine(text.file, -1, line));
  // At the end of the file the buffer is emptied too, so a caller cannot take the previous line
  // for a new one.
  EXPECT_STREQ(line, "");
}

TEST(TourReading, SplitsLinesLongerThan2999Characters) {
  const std::string link = "\"a\" 1 2 3 \"b\" 4 5 6";
  // Padded to 2999 characters: its parenthesised number is cut off into a
  // line of its own, which is no link.
  std::string cut = link + std::string(2999 - link.size(), ' ') + "(7)\n";
  // 2999 characters of junk: the rest is a link line of its own.
  std::string tail = std::string(2999, 'x') + "\"c\" 1 2 3 \"d\" 4 5 6 (8)\n";
  // The text is read in four pieces: the padded link of 2999 characters, "(7)" with its line
  // break, 2999 characters of junk, and the second link. Only the first and the last make records.
  TextFile text(cut + tail);

  Links links;
  ASSERT_EQ(links.Read(text.file, -1), 0);
  ASSERT_EQ(links.count, 2);
  EXPECT_STREQ(links.array[0].fromName, "a");
  EXPECT_EQ(links.array[0].arrivalFov, 0);
  EXPECT_STREQ(links.array[1].fromName, "c");
  EXPECT_EQ(links.array[1].arrivalFov, 8);
}

TEST(TourReading, AppendsManyLinksInOrderToEarlierOnes) {
  std::string tour;
  for (int i = 0; i < 1000; ++i) {
    // The index goes into the name and the yaw, so a lost, doubled or displaced record shows in
    // either.
    tour += "\"from" + std::to_string(i) + "\" " + std::to_string(i) + " 0 0 \"to\" 0 0 0\n";
  }
  Links links;
  TextFile first("\"start\" 1 2 3 \"b\" 4 5 6\n");
  ASSERT_EQ(links.Read(first.file, -1), 0);
  TextFile second(tour);
  // The second read gets the same array and count, so its records go behind the first one: 1 +
  // 1000 in all.
  ASSERT_EQ(links.Read(second.file, -1), 0);
  ASSERT_EQ(links.count, 1001);
  EXPECT_STREQ(links.array[0].fromName, "start");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_STREQ(links.array[i + 1].fromName, ("from" + std::to_string(i)).c_str());
    ASSERT_EQ(links.array[i + 1].linkYaw, i);
  }
}

TEST(TourLookups, FindLinksOfAnAreaAndBetweenAreas) {
  TourLink links[5] = {};
  const char* names[5][2] = {{"360_Harbour.360", "Market"},
                             {"Market", "Harbour"},
                             {"harbour", "360_market.360"},
                             {"HARBOUR", "Tower"},
                             {"Harbour", "Market"}};
  for (int i = 0; i < 5; ++i) {
    std::snprintf(links[i].fromName, 260, "%s", names[i][0]);
    std::snprintf(links[i].toName, 260, "%s", names[i][1]);
  }
  std::string here = "C:\\tours\\360x180" + kDegree + " Harbour.exe";
  std::vector<int32_t> found;
  // All links of an area are found by starting again one past the last hit, until -1 ends the
  // walk. Starting at the hit itself would never end.
  for (int32_t i = FindAreaLink(links, 5, here.c_str(), 0); i >= 0;
       i = FindAreaLink(links, 5, here.c_str(), i + 1)) {
    found.push_back(i);
  }
  EXPECT_EQ(found, (std::vector<int32_t>{0, 2, 3, 4}));
  // Tower appears only as a destination, and only the starting area counts here.
  EXPECT_EQ(FindAreaLink(links, 5, "Tower", 0), -1);

  // Links 0, 2 and 4 all lead from Harbour to Market, and the first in the array is returned.
  EXPECT_EQ(FindLinkBetween(links, 5, here.c_str(), "360_Market.exe"), &links[0]);
  EXPECT_EQ(FindLinkBetween(links, 5, "market", "harbour"), &links[1]);
  // Links have a direction: the one from Harbour to Tower does not serve the way back.
  EXPECT_EQ(FindLinkBetween(links, 5, "Tower", "Harbour"), nullptr);
  EXPECT_EQ(FindLinkBetween(links, 0, here.c_str(), "Market"), nullptr);
}

// ReadTour of a viewer without payload: loose files.
class ReadTourLoose : public ::testing::Test {
 protected:
  std::unique_ptr<View360> view = std::make_unique<View360>();
  std::string folder;

  void SetUp() override {
    // The call writes the final name over the X characters, so this has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/vorit-tour-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The folder can be removed only when empty. A test that writes a file under another name has
    // to delete it before this runs, as the payload fixture does with its viewer file.
    for (const char* name : {"empty.pan", "tour.pan"}) std::remove((folder + "/" + name).c_str());
    rmdir(folder.c_str());
  }
  std::string Write(const char* name, const std::string& text) {
    std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    // Closing writes out the buffered text, so the reader that opens the path next sees all of it.
    std::fclose(file);
    return path;
  }
};

TEST_F(ReadTourLoose, CountsLinksOfEarlierReads) {
  std::string empty = Write("empty.pan", "");
  // The second line has an empty from-name and is no link, so a read of this file adds one.
  std::string tour = Write("tour.pan", "\"a\" 1 2 3 \"b\" 4 5 6\n\"\" 1 2 3 \"b\" 4 5 6\n");

  EXPECT_EQ(view->ReadTour((folder + "/missing.pan").c_str()), -1);
  EXPECT_EQ(view->ReadTour(empty.c_str()), -1);
  EXPECT_EQ(view->tourLinkCount, 0);

  EXPECT_EQ(view->ReadTour(tour.c_str()), 0);
  EXPECT_EQ(view->tourLinkCount, 1);
  // The same empty file gave -1 before. Now links from an earlier read exist, and the result
  // depends on the total and not on what this file added.
  EXPECT_EQ(view->ReadTour(empty.c_str()), 0);
  // A file that cannot be opened is a failure even when there are links already.
  EXPECT_EQ(view->ReadTour((folder + "/missing.pan").c_str()), -1);
  EXPECT_EQ(view->ReadTour(tour.c_str()), 0);  // read twice, counted twice
  ASSERT_EQ(view->tourLinkCount, 2);
  EXPECT_STREQ(view->tourLinks[1].fromName, "a");
}

// ReadTour of a viewer with payload: only the item, up to its end.
class ReadTourPayload : public ReadTourLoose {
 protected:
  char savedModulePath[260];

  void SetUp() override {
    ReadTourLoose::SetUp();
    // The module path is global and outlives the test, so it is saved before a test can point it
    // at its own viewer file.
    std::memcpy(savedModulePath, modulePath, sizeof modulePath);
  }
  void TearDown() override {
    // The globals are put back so that later tests in this process do not look for a payload in a
    // file that is gone.
    SetPayloadOffsetForTest(0);
    std::memcpy(modulePath, savedModulePath, sizeof modulePath);
    // This has to come before the base class's cleanup, which can remove only an empty folder.
    std::remove((folder + "/viewer.exe").c_str());
    ReadTourLoose::TearDown();
  }

  // A viewer file: an image part, then the payload directory and bodies.
  void WriteViewer(const std::vector<std::pair<std::string, std::string>>& items) {
    const uint32_t payloadOffset = 100;
    // The filler in front makes every position depend on the payload offset. With three items the
    // directory takes 4 + 12 + 780 bytes, so the first body starts at byte 896.
    std::string file(payloadOffset, 'M');
    auto put32 = [&file](uint32_t value) {
      // The shift is applied before the mask, and the lowest byte is written first.
      for (int i = 0; i < 4; ++i) file += char(value >> (8 * i) & 0xFF);
    };
    put32(uint32_t(items.size()));
    for (const auto& item : items) put32(uint32_t(item.second.size()));
    for (const auto& item : items) {
      uint8_t field[260] = {};
      // The copy includes the terminator, so a name may have at most 259 characters.
      std::memcpy(field, item.first.c_str(), item.first.size() + 1);
      // Names are stored scrambled, and the whole field of 260 bytes is handled at once, after the
      // plain name has been put in.
      scramble::NameField(field);
      file.append(reinterpret_cast<const char*>(field), sizeof field);
    }
    // The bodies follow in the order of their sizes with nothing between them, so an item's place
    // is found only by adding up the sizes before it.
    for (const auto& item : items) file += item.second;
    std::string path = folder + "/viewer.exe";
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    std::snprintf(modulePath, sizeof modulePath, "%s", path.c_str());
    SetPayloadOffsetForTest(payloadOffset);
  }
};

TEST_F(ReadTourPayload, ReadsOnlyTheNamedItemUpToItsEnd) {
  WriteViewer({{"ui.jpg", "\"x\" 1 2 3 \"y\" 4 5 6\n"},
               {"360.pan", "\"a\" 1 2 3 \"b\" 4 5 6\r\n\"c\" 1 2 3 \"d\" 4 5 6"},
               {"360_Harbour.360", " (7)\n\"e\" 1 2 3 \"f\" 4 5 6\n"}});
  ASSERT_TRUE(HasPayload());
  // A loose file of the same name is not looked at.
  std::string loose = Write("tour.pan", "\"g\" 1 2 3 \"h\" 4 5 6\n");
  EXPECT_EQ(view->ReadTour(loose.c_str()), -1);

  EXPECT_EQ(view->ReadTour("360.pan"), 0);
  // Two links, and neither "x" nor "e", show that reading began after the first body and stopped
  // before the third.
  ASSERT_EQ(view->tourLinkCount, 2);
  EXPECT_STREQ(view->tourLinks[0].fromName, "a");
  EXPECT_STREQ(view->tourLinks[1].fromName, "c");
  EXPECT_EQ(view->tourLinks[1].arrivalFov, 0);  // " (7)" belongs to the next item
}

}  // namespace
