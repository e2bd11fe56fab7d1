// Blocks straight from the system: the pages a load has read go back to it
// while the block lives on, and only whole pages inside the range given.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace {

TEST(ReleasePages, OnlyWholePagesInsideTheRangeGoBack) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t bytes = 4 * page;
  uint8_t* block = static_cast<uint8_t*>(plat::AllocateBlock(bytes));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, bytes);

  // From inside page 0 to inside page 2: page 1 alone lies wholly inside.
  plat::ReleasePages(block + 100, 2 * page + 50);
  unsigned char resident[4];
  ASSERT_EQ(mincore(block, bytes, resident), 0);
  EXPECT_TRUE(resident[0] & 1);
  EXPECT_FALSE(resident[1] & 1);
  EXPECT_TRUE(resident[2] & 1);
  EXPECT_TRUE(resident[3] & 1);
  for (size_t at : {size_t{0}, size_t{100}, page - 1, 2 * page, 2 * page + 150, 4 * page - 1})
    EXPECT_EQ(block[at], 0xAB) << at;

  // Less than a page releases nothing; the block is still whole to free.
  plat::ReleasePages(block + 2 * page + 1, page);
  EXPECT_EQ(block[3 * page], 0xAB);
  plat::FreeBlock(block, bytes);
}

}  // namespace
