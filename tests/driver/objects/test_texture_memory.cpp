// The texture memory manager: banded free lists that merge, first-fit
// allocation, use counting and least-used eviction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "kwD3D8Texture.h"
#include "kwD3D8TextureMemoryManager.h"
#include "kwRenderRecords.h"

namespace {

using Span = std::pair<uint32_t, uint32_t>;  // offset, size

// Spans come out in the manager's own list order, so comparing the result with an expected vector
// checks the order of the free blocks as well as their offsets and sizes.
std::vector<Span> freeSpans(const kwCTextureMemoryManager& manager) {
  std::vector<Span> spans;
  for (const TextureMemoryBlock* block : manager.freeBlocks) spans.emplace_back(block->offset, block->size);
  return spans;
}

// The two spans touch at 0x200000 yet stay separate, because that offset is a band boundary.
// Together they make up the default arena of 0x200008 bytes.
const std::vector<Span> kFreshArena = {{0, 0x200000}, {0x200000, 8}};

class TextureMemoryTest : public ::testing::Test {
 protected:
  // The fixture keeps ownership and the caller gets a borrowed pointer. It stays valid when the
  // vector grows, since only the unique_ptrs move, not the textures.
  kwCD3D8Texture* texture(uint32_t byteSize) {
    textures.push_back(std::make_unique<kwCD3D8Texture>(nullptr, kwCName("t"), false));
    textures.back()->byteSize = byteSize;
    return textures.back().get();
  }

  // An arena of `size` bytes, empty.
  void useArena(int32_t size) {
    manager.setRequestedSize(size);
    manager.reset();
  }

  std::vector<kwCD3D8Texture*> resident() const {
    return std::vector<kwCD3D8Texture*>(manager.residentTextures.begin(), manager.residentTextures.end());
  }

  // A texture without a block gives ~0u, which matches no offset used here, so a missing block
  // fails the comparison instead of crashing the test.
  static uint32_t offsetOf(const kwCD3D8Texture* t) { return t->memoryBlock ? t->memoryBlock->offset : ~0u; }

  // Declared first so the textures outlive the manager, whose teardown
  // reaches their memoryBlock fields.
  std::vector<std::unique_ptr<kwCD3D8Texture>> textures;
  kwCTextureMemoryManager manager;
};

TEST_F(TextureMemoryTest, NewManagerHasTheDefaultArenaInTwoBands) {
  EXPECT_EQ(freeSpans(manager), kFreshArena);
  EXPECT_EQ(manager.getRequestedSize(), -1);
  EXPECT_EQ(manager.arenaSize, 0x200008);
  EXPECT_TRUE(manager.residentTextures.isEmpty());
}

TEST_F(TextureMemoryTest, RequestedSizeIsRoundedAndOnlyShrinksTheArena) {
  const struct {
    int32_t asked;
    // Positive sizes round up to a multiple of 8, so 5 becomes 8. Zero and negatives become -1,
    // the value a new manager reports. INT32_MAX is the exception: rounding it up would overflow,
    // so it goes down to 0x7FFFFFF8.
    int32_t stored;
  } cases[] = {{5, 8}, {8, 8}, {0, -1}, {-20, -1}, {0x300000, 0x300000}, {INT32_MAX, INT32_MAX & ~7}};
  for (const auto& c : cases) {
    manager.setRequestedSize(c.asked);
    EXPECT_EQ(manager.getRequestedSize(), c.stored) << c.asked;
  }

  useArena(0x300000);
  EXPECT_EQ(manager.arenaSize, 0x200008);
  EXPECT_EQ(freeSpans(manager), kFreshArena);

  // 0x1001 rounds up to 0x1008, and as that ends below the band boundary, the arena is a single
  // block.
  useArena(0x1001);
  EXPECT_EQ(manager.arenaSize, 0x1008);
  EXPECT_EQ(freeSpans(manager), (std::vector<Span>{{0, 0x1008}}));
}

TEST_F(TextureMemoryTest, AllocationSplitsTheFrontAndGivingBackRestoresTheBand) {
  TextureMemoryBlock* block = manager.allocateBlock(0x1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->offset, 0u);
  EXPECT_EQ(block->size, 0x1000u);
  EXPECT_EQ(freeSpans(manager), (std::vector<Span>{{0x1000, 0x1FF000}, {0x200000, 8}}));

  manager.insertFreeBlock(block);
  EXPECT_EQ(freeSpans(manager), kFreshArena);
}

TEST_F(TextureMemoryTest, FirstFitTakesAnExactBlockWholeAndRefusesWhatNoBlockHolds) {
  // 0x200008 bytes are free in total, but the largest single block is 0x200000, and a request
  // cannot span two blocks.
  EXPECT_EQ(manager.allocateBlock(0x200001), nullptr);

  TextureMemoryBlock* tail = manager.allocateBlock(8);  // first fit: the front of band 0
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->offset, 0u);
  TextureMemoryBlock* rest = manager.allocateBlock(0x200000 - 8);
  ASSERT_NE(rest, nullptr);
  TextureMemoryBlock* last = manager.allocateBlock(8);  // the 8-byte block, taken whole
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->offset, 0x200000u);
  EXPECT_TRUE(manager.freeBlocks.isEmpty());
  EXPECT_EQ(manager.allocateBlock(1), nullptr);

  // tail goes back last, so it has to merge forward with rest, which starts at offset 8, while
  // last must stay apart at 0x200000.
  for (TextureMemoryBlock* block : {rest, last, tail}) manager.insertFreeBlock(block);
  EXPECT_EQ(freeSpans(manager), kFreshArena);
}

TEST_F(TextureMemoryTest, NeighboursMergeInAnyOrder) {
  // next_permutation visits all six orders only when it starts from the sorted one.
  std::vector<int> order = {0, 1, 2};
  do {
    kwCTextureMemoryManager fresh;
    TextureMemoryBlock* blocks[3];
    // The blocks land at 0, 0x100 and 0x200, with the remainder from 0x300. In the order 0, 2, 1,
    // block 2 joins the remainder and block 1 then has to close the gap on both sides.
    for (TextureMemoryBlock*& block : blocks) block = fresh.allocateBlock(0x100);
    for (int i : order) fresh.insertFreeBlock(blocks[i]);
    EXPECT_EQ(freeSpans(fresh), kFreshArena) << order[0] << order[1] << order[2];
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(TextureMemoryTest, BlocksNeverMergeAcrossABandBoundary) {
  manager.clear();
  // The manager takes over these heap blocks; the test does not delete them.
  manager.insertFreeBlock(new TextureMemoryBlock{0x200000, 0x1000, nullptr, 0});
  // This block ends exactly at 0x200000, where the other begins, so only the boundary keeps them
  // apart.
  manager.insertFreeBlock(new TextureMemoryBlock{0x1FF000, 0x1000, nullptr, 0});
  EXPECT_EQ(freeSpans(manager), (std::vector<Span>{{0x1FF000, 0x1000}, {0x200000, 0x1000}}));

  // Within the band the same block still joins its predecessor.
  manager.insertFreeBlock(new TextureMemoryBlock{0x1FE000, 0x1000, nullptr, 0});
  EXPECT_EQ(freeSpans(manager), (std::vector<Span>{{0x1FE000, 0x2000}, {0x200000, 0x1000}}));
}

TEST_F(TextureMemoryTest, UsesOrderTheResidentListAndStatisticsAreTaken) {
  kwCD3D8Texture* a = texture(0x100);
  kwCD3D8Texture* b = texture(0x100);
  kwCD3D8Texture* often = texture(0x100);
  manager.touch(a);
  manager.touch(b);
  manager.touch(often);
  EXPECT_EQ(resident(), (std::vector<kwCD3D8Texture*>{often, b, a}));  // newcomers at the front

  manager.touch(often);
  manager.touch(often);
  ASSERT_NE(often->memoryBlock, nullptr);
  EXPECT_EQ(often->memoryBlock->uses, 3u);
  EXPECT_EQ(often->memoryBlock->owner, often);
  // With three uses, often moves behind b and a, which have one each. The front therefore holds
  // the least-used texture.
  EXPECT_EQ(resident(), (std::vector<kwCD3D8Texture*>{b, a, often}));

  FrameStats stats = {};
  // A marker value, to show that taking statistics leaves the neighbouring counter alone.
  stats.counters[6] = 77;
  manager.takeStatistics(&stats);
  EXPECT_EQ(stats.counters[6], 77u);
  EXPECT_EQ(stats.counters[7], 5u);  // requests
  EXPECT_EQ(stats.counters[8], 2u);  // hits
  EXPECT_EQ(stats.counters[9], 3u);  // misses
  // The second call must overwrite the old values with zeros, which shows that the first one reset
  // the manager's counts.
  manager.takeStatistics(&stats);
  EXPECT_EQ(stats.counters[7] + stats.counters[8] + stats.counters[9], 0u);
}

TEST_F(TextureMemoryTest, EvictionPrefersTheFirstTextureWhoseBlockIsLargeEnough) {
  useArena(0x400);
  kwCD3D8Texture* a = texture(0x100);
  kwCD3D8Texture* big = texture(0x200);
  kwCD3D8Texture* c = texture(0x100);
  // The second touch gives big two uses and sends it to the back, so use order alone would evict c
  // and then a before it.
  for (kwCD3D8Texture* t : {a, big, c, big}) manager.touch(t);
  ASSERT_TRUE(manager.freeBlocks.isEmpty());
  ASSERT_EQ(resident(), (std::vector<kwCD3D8Texture*>{c, a, big}));

  kwCD3D8Texture* incoming = texture(0x200);
  manager.touch(incoming);
  EXPECT_EQ(big->memoryBlock, nullptr);
  EXPECT_EQ(offsetOf(incoming), 0x100u);  // the evicted texture's place
  EXPECT_EQ(resident(), (std::vector<kwCD3D8Texture*>{incoming, c, a}));
}

TEST_F(TextureMemoryTest, EvictionOtherwiseReleasesFromTheFrontUntilTheRequestFits) {
  // Each block is 0x100, so no single eviction can satisfy the 0x200 request below.
  useArena(0x400);
  kwCD3D8Texture* t[4];
  for (kwCD3D8Texture*& each : t) {
    each = texture(0x100);
    manager.touch(each);  // offsets 0, 0x100, 0x200, 0x300; t[3] at the front
  }
  kwCD3D8Texture* incoming = texture(0x200);
  manager.touch(incoming);
  // t[3] alone frees 0x300-0x3FF, which does not fit; t[2] joins it.
  EXPECT_EQ(offsetOf(incoming), 0x200u);
  EXPECT_EQ(t[3]->memoryBlock, nullptr);
  EXPECT_EQ(t[2]->memoryBlock, nullptr);
  EXPECT_EQ(resident(), (std::vector<kwCD3D8Texture*>{incoming, t[1], t[0]}));
}

TEST_F(TextureMemoryTest, RequestsThatCanNeverFitMissWithoutEvicting) {
  useArena(0x400);
  kwCD3D8Texture* small = texture(0x100);
  manager.touch(small);
  // The sizes are one byte over this arena, one byte over the largest default block, and the
  // 32-bit maximum, which would wrap to a small number if rounded up.
  for (uint32_t size : {0x401u, 0x200001u, 0xFFFFFFFFu}) {
    kwCD3D8Texture* huge = texture(size);
    manager.touch(huge);
    EXPECT_EQ(huge->memoryBlock, nullptr) << size;
  }
  EXPECT_EQ(resident(), (std::vector<kwCD3D8Texture*>{small}));
  // One miss from small's first touch and one from each of the three oversized requests.
  EXPECT_EQ(manager.missCount, 4u);

  // After clear there is no arena at all: the request ends without a block.
  manager.clear();
  EXPECT_EQ(small->memoryBlock, nullptr);
  kwCD3D8Texture* late = texture(0x10);
  manager.touch(late);
  EXPECT_EQ(late->memoryBlock, nullptr);
}

TEST_F(TextureMemoryTest, ReleaseAndResetGiveEveryBlockBack) {
  kwCD3D8Texture* a = texture(0x1000);
  kwCD3D8Texture* b = texture(0x2000);
  manager.release(a);  // no block: nothing happens
  EXPECT_EQ(freeSpans(manager), kFreshArena);

  manager.touch(a);
  manager.touch(b);
  manager.release(a);
  EXPECT_EQ(a->memoryBlock, nullptr);
  EXPECT_EQ(resident(), (std::vector<kwCD3D8Texture*>{b}));
  // b occupies 0x1000 to 0x2FFF, so a's returned space cannot reach the remainder, which is
  // 0x200000 - 0x3000 = 0x1FD000 bytes.
  EXPECT_EQ(freeSpans(manager), (std::vector<Span>{{0, 0x1000}, {0x3000, 0x1FD000}, {0x200000, 8}}));

  manager.reset();
  EXPECT_EQ(b->memoryBlock, nullptr);
  EXPECT_TRUE(manager.residentTextures.isEmpty());
  EXPECT_EQ(freeSpans(manager), kFreshArena);
}

TEST_F(TextureMemoryTest, DestroyingTheManagerLeavesNoTextureHoldingABlock) {
  kwCD3D8Texture* a = texture(0x100);
  {
    // The inner scope destroys this manager while the fixture still owns a, so its memoryBlock can
    // be checked afterwards.
    kwCTextureMemoryManager local;
    local.touch(a);
    ASSERT_NE(a->memoryBlock, nullptr);
  }
  EXPECT_EQ(a->memoryBlock, nullptr);
}

}  // namespace
