// Damaged downloads: panorama items and payload directories with bytes
// changed at random must give one of the readers' results, never a crash
// or a read outside what they hold (run under AddressSanitizer to see the
// latter).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "app/view360.h"
#include "content/payload.h"
#include "content/scramble.h"
#include "unit/panorama_item.h"
#include "unit/fake_viewer.h"
#include "unit/render_fake.h"

namespace {

using testitem::Bytes;

class HostileItems : public FakeViewerTest {
 protected:
  void SetUp() override {
    FakeViewerTest::SetUp();
    path = ::testing::TempDir() + "hostile_" + std::to_string(getpid()) + ".360";
  }
  void TearDown() override {
    FakeViewerTest::TearDown();
    std::remove(path.c_str());
  }

  std::string path;
};

testitem::Item TwentySixWithArea() {
  testitem::Item item;
  item.basic = false;
  item.tileCount = 26;
  item.firstTiles = 4;
  item.slotTable.clear();
  for (int i = 0; i < 26; ++i) item.slotTable.push_back(i < 16 ? i : i < 20 ? i - 16 : i - 4);
  item.hasArea = true;
  item.area.columns = 5;
  item.area.rows = 3;
  item.area.rowSpans = {{1, 3}, {0, 4}, {2, 2}};
  item.area.columnSpans = {{1, 1}, {0, 2}, {0, 2}, {0, 1}, {1, 1}};
  item.images = testitem::SquareImages(22, 16);
  return item;
}

TEST_F(HostileItems, ChangedBytesGiveAResultAndKeepTheViewerWhole) {
  const Bytes plain = testitem::PlainItem(TwentySixWithArea());
  std::mt19937 random(20261218);
  for (int round = 0; round < 120; ++round) {
    Bytes damaged = plain;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes; ++c) {
      // Mostly the header and the record, where the counts and offsets are.
      const size_t limit = random() % 4 ? std::min<size_t>(damaged.size(), 400) : damaged.size();
      damaged[random() % limit] = static_cast<uint8_t>(random());
    }
    if (round % 10 == 0) damaged.resize(random() % damaged.size());
    testitem::WriteFile(path, damaged);
    const int result = view.LoadSurfaces_360(path.c_str(), 0);
    EXPECT_TRUE(result == 0 || result == 1 || result == -1) << "round " << round;
    ASSERT_TRUE(view.d3dXReady) << "round " << round;
    EXPECT_LE(view.surfaceCount, 26);
    EXPECT_LE(view.tileCount, 26);
    double yaw = 123.4, pitch = -56.7;
    view.viewArea.Constrain(yaw, pitch);
    view.RenderFrame();
  }
}

class HostileDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    path = ::testing::TempDir() + "hostile_dir_" + std::to_string(getpid()) + ".exe";
    std::snprintf(modulePath, sizeof modulePath, "%s", path.c_str());
  }
  void TearDown() override {
    std::remove(path.c_str());
    modulePath[0] = 0;
    SetPayloadOffsetForTest(0);
  }
  std::string path;
};

// A directory of three items after a stand-in executable of 64 bytes.
Bytes Container() {
  Bytes file(64, 0x90);
  const char* names[3] = {"ui.jpg", "360.pan", "x.360"};
  const int32_t sizes[3] = {10, 20, 30};
  testitem::AppendWord(file, 3);
  for (int32_t size : sizes) testitem::AppendWord(file, size);
  for (const char* name : names) {
    uint8_t field[260] = {};
    std::snprintf(reinterpret_cast<char*>(field), sizeof field, "%s", name);
    scramble::NameField(field);
    file.insert(file.end(), field, field + 260);
  }
  file.resize(file.size() + 60, 0x11);
  return file;
}

TEST_F(HostileDirectory, ChangedDirectoriesAreReadSafely) {
  const Bytes plain = Container();
  std::mt19937 random(7029);
  SetPayloadOffsetForTest(64);
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = plain;
    // Counts and sizes, then anywhere in the names.
    damaged[64 + random() % 16] = static_cast<uint8_t>(random());
    if (round % 2) damaged[80 + random() % 780] = static_cast<uint8_t>(random());
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(damaged.data(), 1, damaged.size(), file);
    std::fclose(file);
    // The length check itself ends the process; here only what leads to it.
    char item[260];
    int64_t offset = -1;
    const PayloadLength length = ScanPayloadFile(path.c_str(), 64, item, &offset);
    if (length != PayloadLength::kUnreadable) {
      EXPECT_LT(std::strlen(item), 260u);
      EXPECT_GE(offset, 0);
    }
    int32_t end = 0;
    if (FILE* opened = OpenItem("360.pan", &end)) {
      EXPECT_LE(std::ftell(opened), end);
      std::fclose(opened);
    }
  }
}

}  // namespace
