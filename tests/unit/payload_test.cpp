// The payload readers against container files the tests lay out byte by
// byte, independently of vorit-pack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "content/scramble.h"

namespace {

constexpr uint32_t kImageSize = 64;  // the "executable" bytes before the payload

struct Item {
  std::string name;
  std::string body;
  // Name, terminator and tail share one 260-byte field, so together they must not exceed it.
  std::string tail = "";  // bytes stored after the name's terminator
};

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

// An executable image, then count, sizes, names and scrambled bodies.
std::vector<uint8_t> PayloadFile(const std::vector<Item>& items) {
  std::vector<uint8_t> file(kImageSize, 'x');
  PutU32(&file, uint32_t(items.size()));
  // All sizes come before all names, so the directory is two arrays and not a list of records.
  for (const Item& item : items) PutU32(&file, uint32_t(item.body.size()));
  for (const Item& item : items) {
    // The zero filling supplies the name's terminator, and it has to be in place before the field
    // is scrambled.
    uint8_t field[260] = {};
    std::memcpy(field, item.name.data(), item.name.size());
    std::memcpy(field + item.name.size() + 1, item.tail.data(), item.tail.size());
    scramble::NameField(field);
    file.insert(file.end(), field, field + 260);
  }
  for (const Item& item : items) {
    size_t start = file.size();
    file.insert(file.end(), item.body.begin(), item.body.end());
    // The pointer is taken after the insert, which may have moved the vector's storage.
    scramble::ScrambleBody(file.data() + start, item.body.size());
  }
  return file;
}

// Absolute offset of a body: image, count, 264 directory bytes for each item, then the bodies
// before it. For index 1 of two items whose first body has 5 bytes this is 64 + 4 + 528 + 5 = 601.
int64_t BodyOffset(const std::vector<Item>& items, size_t index) {
  int64_t offset = kImageSize + 4 + 264 * int64_t(items.size());
  for (size_t i = 0; i < index; ++i) offset += int64_t(items[i].body.size());
  return offset;
}

// Points the viewer's globals at a file named after the test. Tests lay out the bytes and call
// Write before they use a reader.
class PayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = ::testing::TempDir() + "payload_test_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe";
    std::snprintf(modulePath, sizeof modulePath, "%s", path.c_str());
    SetPayloadOffsetForTest(kImageSize);
  }
  void TearDown() override {
    // Both globals outlive the test, so they go back to the state without a payload.
    SetPayloadOffsetForTest(0);
    modulePath[0] = 0;
    std::remove(path.c_str());
  }
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string path;
};

TEST_F(PayloadTest, EightZerosMeanNoPayloadAndNothingIsRead) {
  Write(PayloadFile({{"p.360", "pano"}}));
  // The file on disk is valid, so the zero offset alone must cause the failures below.
  SetPayloadOffsetForTest(0);
  EXPECT_FALSE(HasPayload());
  EXPECT_EQ(PayloadOffset(), 0);
  // Old text in the buffer shows that the name is cleared on failure too.
  char name[260] = "stale";
  EXPECT_EQ(ScanPayload(name), -1);
  EXPECT_STREQ(name, "");
  int32_t end = 0;
  EXPECT_EQ(OpenItem("p.360", &end), nullptr);

  // This offset lies far beyond the 336-byte file, so both answers come from the number and not
  // from the file's content.
  SetPayloadOffsetForTest(528384);
  EXPECT_TRUE(HasPayload());
  EXPECT_EQ(PayloadOffset(), 528384);
}

TEST_F(PayloadTest, CountOutsideOneToThousandFailsSilently) {
  for (uint32_t count : {0u, 1001u}) {
    std::vector<Item> items(count, Item{"n", ""});
    // A real panorama at the end leaves the count as the only reason to fail. With zero items
    // there is no last element to replace.
    if (count > 0) items.back() = {"p.360", "pano"};
    Write(PayloadFile(items));
    char name[260];
    EXPECT_EQ(ScanPayload(name), -1) << count;
    int32_t end = 0;
    EXPECT_EQ(OpenItem("p.360", &end), nullptr) << count;
  }
}

TEST_F(PayloadTest, ThousandItemsAreAccepted) {
  std::vector<Item> items(1000, Item{"n", "b"});
  items.back() = {"p.360", "pano"};
  Write(PayloadFile(items));
  char name[260];
  // 999 one-byte bodies come first: 64 + 4 + 264000 + 999 = 265067.
  EXPECT_EQ(ScanPayload(name), BodyOffset(items, 999));
  EXPECT_STREQ(name, "p.360");
}

TEST_F(PayloadTest, LengthCheckSeesOneByteEitherWay) {
  std::vector<Item> items = {{"ui.jpg", "image"}, {"p.360", "panorama"}};
  struct Case {
    int delta;
    PayloadLength expected;
  } cases[] = {{-1, PayloadLength::kShort}, {+1, PayloadLength::kLong}, {0, PayloadLength::kExact}};
  // The exact case must stay last, because its file is the one the check after the loop reads.
  for (const Case& c : cases) {
    std::vector<uint8_t> file = PayloadFile(items);
    if (c.delta < 0) file.pop_back();
    if (c.delta > 0) file.push_back(0);
    Write(file);
    char name[260];
    int64_t offset = -1;
    EXPECT_EQ(ScanPayloadFile(path.c_str(), kImageSize, name, &offset), c.expected) << c.delta;
    // The panorama's offset is reported even when the length is wrong.
    EXPECT_EQ(offset, BodyOffset(items, 1));
  }
  // The exact length passes the real entry point without a message.
  char name[260];
  EXPECT_EQ(ScanPayload(name), BodyOffset(items, 1));
}

TEST_F(PayloadTest, SizesThatWrapIn32BitsDoNotPassAsExactLength) {
  // 0xFFFFFFFF + 2 is 1 in 32-bit arithmetic: the one body byte present.
  std::vector<uint8_t> file = PayloadFile({{"a", ""}, {"b", "z"}});
  // The size array starts after the 4-byte count. The second size was 1, so its upper three bytes
  // are already zero and setting the lowest makes it 2. The true sum is 4294967297, far more than
  // the one byte stored.
  size_t sizes = kImageSize + 4;
  file[sizes + 0] = file[sizes + 1] = file[sizes + 2] = file[sizes + 3] = 0xFF;
  file[sizes + 4] = 2;
  Write(file);
  char name[260];
  int64_t offset;
  EXPECT_EQ(ScanPayloadFile(path.c_str(), kImageSize, name, &offset), PayloadLength::kShort);
}

TEST_F(PayloadTest, FileCutInsideTheDirectoryFailsSilently) {
  std::vector<Item> items = {{"ui.jpg", "image"}, {"p.360", "panorama"}};
  // The cuts fall inside the count, inside the second size, and 40 bytes into the second name.
  const size_t cuts[] = {kImageSize + 2, kImageSize + 4 + 6, kImageSize + 4 + 8 + 300};
  for (size_t cut : cuts) {
    std::vector<uint8_t> file = PayloadFile(items);
    file.resize(cut);
    Write(file);
    char name[260];
    EXPECT_EQ(ScanPayload(name), -1) << cut;
    // The buffer was not initialised, so the empty string must come from ScanPayload.
    EXPECT_STREQ(name, "") << cut;
    int32_t end;
    EXPECT_EQ(OpenItem("p.360", &end), nullptr) << cut;
  }
}

TEST_F(PayloadTest, FirstNameContainingDot360IsThePanorama) {
  std::vector<Item> items = {{"a.jpg", "abc"}, {"x.360.jpg", "first"}, {"b.360", "second"}};
  Write(PayloadFile(items));
  char name[260];
  // Order decides, and the text may stand anywhere in the name: "x.360.jpg" wins over the later
  // "b.360".
  EXPECT_EQ(ScanPayload(name), BodyOffset(items, 1));
  EXPECT_STREQ(name, "x.360.jpg");
}

TEST_F(PayloadTest, PayloadWithoutPanoramaGivesZero) {
  Write(PayloadFile({{"ui.jpg", "image"}, {"360.pan", "tour"}}));
  char name[260] = "stale";
  // Zero means a readable payload without a panorama, as against -1 for one that cannot be read.
  // "360.pan" does not contain ".360".
  EXPECT_EQ(ScanPayload(name), 0);
  EXPECT_STREQ(name, "");
}

TEST_F(PayloadTest, OpenItemMatchesWholeNamesExactly) {
  std::vector<Item> items = {
      {"ui.jpg", "interface", "garbage after the terminator"}, {"ui_mask.jpg", "mask"}};
  Write(PayloadFile(items));
  int32_t end = 0;
  // The misses differ in case, stop early, run on past the terminator, or lack the last letter.
  for (const char* miss : {"UI.JPG", "ui", "ui.jpg garbage", "ui_mask.jp"})
    EXPECT_EQ(OpenItem(miss, &end), nullptr) << miss;

  FILE* file = OpenItem("ui.jpg", &end);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::ftell(file), BodyOffset(items, 0));
  // The end is an absolute file offset, one past the nine bytes of the body.
  EXPECT_EQ(end, BodyOffset(items, 0) + 9);
  char body[16] = {};
  EXPECT_EQ(ReadScrambled(body, 1, 9, file), 9u);
  EXPECT_STREQ(body, "interface");
  std::fclose(file);

  file = OpenItem("ui_mask.jpg", &end);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(end, BodyOffset(items, 1) + 4);
  std::fclose(file);
}

TEST_F(PayloadTest, ShortReadDescramblesOnlyWhatArrived) {
  const std::string plain = "abcde";
  std::vector<uint8_t> stored(plain.begin(), plain.end());
  scramble::ScrambleBody(stored.data(), stored.size());
  Write(stored);
  struct Case {
    // Five bytes are stored. Eight elements of one byte give five; four elements of two bytes give
    // two whole ones, or four bytes.
    size_t elementSize, elementCount, elementsRead, bytesRead;
  } cases[] = {{1, 8, 5, 5}, {2, 4, 2, 4}};
  for (const Case& c : cases) {
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(ReadScrambled(buffer, c.elementSize, c.elementCount, file), c.elementsRead);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, buffer + c.bytesRead), plain.substr(0, c.bytesRead));
    // Starts at the fifth byte's successor: the odd byte of an incomplete element may or may not
    // have been written.
    for (size_t i = plain.size(); i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
  }
}

TEST(PayloadNames, LooseImagesArePlainOnlyWithJpgEnding) {
  // The ending is compared without regard to case and needs at least one character before it, so
  // ".jpg" alone counts as scrambled.
  struct Case {
    const char* name;
    bool scrambled;
  } cases[] = {{"ui.JPG", false}, {"ui.jpg", false}, {"a.Jpg", false}, {"ui.bmp", true},
               {".jpg", true},    {"x.jpeg", true},  {"jpg", true},    {"", true}};
  for (const Case& c : cases) EXPECT_EQ(LooseItemScrambled(c.name), c.scrambled) << c.name;
}

TEST(PayloadNames, ModuleDirectoryEndsAtTheLastSeparator) {
  // Slash, backslash and colon all end the directory, and the separator stays in the result. A
  // path that ends in a slash gives an empty directory.
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {{"C:\\Program Files\\v.exe", "C:\\Program Files\\"},
               {"/home/u/bin/vorit", "/home/u/bin/"},
               {"C:v.exe", "C:"},
               {"a/b\\c", "a/b\\"},
               {"vorit", ""},
               {"dir/", ""},
               {"/", ""},
               {"", ""}};
  for (const Case& c : cases) {
    std::snprintf(modulePath, sizeof modulePath, "%s", c.path);
    EXPECT_EQ(ModuleDirectory(), c.directory) << c.path;
  }
  // No fixture restores the global here.
  modulePath[0] = 0;
}

TEST(PayloadScrambling, BodyTableIsAPermutationTheBuilderInverts) {
  const uint8_t* table = scramble::BodyTable();
  const uint8_t* inverse = scramble::InverseBodyTable();
  bool seen[256] = {};
  int fixed = 0;
  for (int s = 0; s < 256; ++s) {
    // 256 values without a repeat reach every byte once, which is what makes an inverse possible.
    EXPECT_FALSE(seen[table[s]]) << s;
    seen[table[s]] = true;
    EXPECT_EQ(inverse[table[s]], s);
    fixed += table[s] == s;
  }
  EXPECT_LT(fixed, 16);  // the table does scramble

  uint8_t field[260];
  for (int i = 0; i < 260; ++i) field[i] = uint8_t(i);
  scramble::NameField(field);
  EXPECT_NE(field[0], 0);
  // A second pass restores the field, so one function serves both for writing and for reading
  // names.
  scramble::NameField(field);
  for (int i = 0; i < 260; ++i) ASSERT_EQ(field[i], uint8_t(i));
}

TEST(PayloadMarker, ViewerHoldsExactlyOneMarkerWithEightZeros) {
  std::ifstream in(VORIT_VIEWER, std::ios::binary);
  ASSERT_TRUE(in) << VORIT_VIEWER;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string pattern = PayloadMarkerPattern();
  // The digits are looked for eight bytes after the pattern's start, so its length must not
  // change.
  ASSERT_EQ(pattern.size(), 8u);
  size_t first = bytes.find(pattern);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(bytes.substr(first + 8, 8), "00000000");
  // Searching from the next byte also finds a second copy that overlaps the first. A second marker
  // would leave it open which digits to fill in.
  EXPECT_EQ(bytes.find(pattern, first + 1), std::string::npos);
}

}  // namespace
