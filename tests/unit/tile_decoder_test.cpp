// The decoding pool of a load: tiles come out in order, each with its own
// picture, however many threads decode them; a stopped pool hands out none.
#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "imaging/tile_decoder.h"
#include "unit/panorama_item.h"

namespace {

struct Body {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> offsets = {0};
};

// Tile i is a solid JPEG whose red channel is 20 * i.
Body Tiles(int count, int edge) {
  Body body;
  for (int i = 0; i < count; ++i) {
    const testitem::Bytes jpeg = testitem::Jpeg(edge, edge, uint8_t(20 * i), 100, 50);
    body.bytes.insert(body.bytes.end(), jpeg.begin(), jpeg.end());
    body.offsets.push_back(int32_t(body.bytes.size()));
  }
  return body;
}

TEST(TileDecoderPool, HandsOutTilesInOrderWithTheirOwnPictures) {
  const Body body = Tiles(10, 96);
  for (int workers : {1, 3, 8}) {
    for (double share : {2.0 / 3, 0.0}) {  // 0: one buffer at a time
      TileDecoder decoder({body.bytes.data(), body.offsets.data(), 10}, {}, workers, share);
      for (int i = 0; i < 10; ++i) {
        DecodedTile* tile = decoder.Take(i);
        ASSERT_NE(tile, nullptr) << workers << " " << i;
        ASSERT_EQ(tile->result, DecodedTile::kImage) << workers << " " << i;
        EXPECT_EQ(tile->edge, 96);
        EXPECT_EQ(tile->image.width, 128);  // the texture's edge
        EXPECT_NEAR(tile->image.pixels[2], 20 * i, 3) << workers << " " << i;  // red of B, G, R
        decoder.GiveBack(tile);
      }
    }
  }
}

// Every tile claims 16384 x 16384 pixels (768 MiB each) over a few bytes of
// data: the pool hands them out in turn as failed decodes, one large buffer
// at a time beside the tile taken next, and never stalls.
TEST(TileDecoderPool, TilesClaimingHugeEdgesFailInTurn) {
  Body body;
  testitem::Bytes jpeg = testitem::Jpeg(64, 64);
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = 0x40;  // 16384 = 0x4000
      jpeg[i + 6] = jpeg[i + 8] = 0x00;
      break;
    }
  }
  for (int i = 0; i < 6; ++i) {
    body.bytes.insert(body.bytes.end(), jpeg.begin(), jpeg.end());
    body.offsets.push_back(int32_t(body.bytes.size()));
  }
  TileDecoder decoder({body.bytes.data(), body.offsets.data(), 6}, {}, 4, 2.0 / 3);
  for (int i = 0; i < 6; ++i) {
    DecodedTile* tile = decoder.Take(i);
    ASSERT_NE(tile, nullptr) << i;
    EXPECT_EQ(tile->result, DecodedTile::kUnreadable) << i;
    decoder.GiveBack(tile);
  }
}

TEST(TileDecoderPool, AStoppedPoolHandsOutNothing) {
  const Body body = Tiles(12, 256);
  TileDecoder decoder({body.bytes.data(), body.offsets.data(), 12}, {}, 4, 1.0);
  DecodedTile* tile = decoder.Take(0);
  ASSERT_NE(tile, nullptr);
  decoder.GiveBack(tile);
  decoder.Stop();
  EXPECT_EQ(decoder.Take(1), nullptr);
}

// Packing on the decoding thread only where the texture will have one level
// of the buffer's edge; dithering comes first wherever the tile is not halved.
// A process held to two cores decodes on two threads, not on one per core
// of the machine, and never on more threads than there are tiles.
TEST(TileDecoderPool, TakesOneThreadPerCoreTheProcessMayUse) {
  cpu_set_t saved, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "needs two cores";
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &saved)) continue;
    CPU_SET(cpu, &two);
    ++taken;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int32_t forMany = TileDecoder::WorkersFor(22), forOne = TileDecoder::WorkersFor(1);
  sched_setaffinity(0, sizeof saved, &saved);
  EXPECT_EQ(forMany, 2);
  EXPECT_EQ(forOne, 1);
}

TEST(PrepareTile, PacksOnlyTilesTheirTextureTakesAsTheyAre) {
  struct Case {
    const char* name;
    bool pack, mipmapsKept;
    int32_t textureEdge;
    uint32_t deviceLimit;
    bool packed, dithered;
  } cases[] = {
      {"own edge", true, false, -1, 0, true, true},
      {"own edge within the device", true, false, -1, 64, true, true},
      {"renderer takes no texels", false, false, -1, 0, false, true},
      {"mip-maps kept", true, true, -1, 0, false, true},
      {"forced larger", true, false, 128, 0, false, true},
      {"forced smaller", true, false, 32, 0, false, false},
      {"device smaller", true, false, -1, 32, false, false},
  };
  const Body body = Tiles(1, 64);
  for (const Case& c : cases) {
    DecodedTile tile;
    DecodeTile(body.bytes.data(), body.offsets[1], &tile);
    ASSERT_EQ(tile.result, DecodedTile::kImage);
    TilePreparation preparation;
    preparation.dither = true;
    preparation.pack = c.pack;
    preparation.mipmapsKept = c.mipmapsKept;
    preparation.surfaceCount = 6;
    preparation.textureEdge = c.textureEdge;
    preparation.deviceLimit = c.deviceLimit;
    PrepareTile(preparation, &tile);
    EXPECT_EQ(tile.image.packed565, c.packed) << c.name;
    EXPECT_EQ(tile.image.dithered, c.dithered) << c.name;
  }
}

}  // namespace
