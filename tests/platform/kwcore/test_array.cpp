// The growable array: growth 1, 2, 4, ..., order-keeping removal, exact
// reserve, and growth that fails safely instead of overflowing.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "kwArray.h"
#include "kwCoreTesting.h"

namespace {

// Tests here compare allocator counters with absolute numbers, so the shared kwCoreTesting state
// is reset on both sides of every test.
class GrowableArray : public ::testing::Test {
 protected:
  void SetUp() override { kwCoreTesting::reset(); }
  void TearDown() override { kwCoreTesting::reset(); }

  static std::vector<int> contents(const kwCArray<int>& array) { return std::vector<int>(array.begin(), array.end()); }
  // ASSERT_TRUE leaves only this helper when an append fails. The calling test carries on with a
  // shorter array, and its own checks then report the difference.
  static void fill(kwCArray<int>& array, std::initializer_list<int> values) {
    for (int v : values) ASSERT_TRUE(array.append(v));
  }
};

TEST_F(GrowableArray, FirstGrowthIsOneElementThenDoubling) {
  kwCArray<int> array;
  EXPECT_EQ(array.items, nullptr);
  // Entry i is the capacity after i + 1 appends. The block grows only when it is full, at appends
  // 1, 2, 3, 5 and 9, which gives the five allocations counted below.
  const int expectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(array.append(i));
    EXPECT_EQ(array.capacity, expectedCapacity[i]) << "after append " << i + 1;
  }
  EXPECT_EQ(kwCoreTesting::allocatorStats().newCalls, 5u) << "one block per growth";
  EXPECT_EQ(contents(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(GrowableArray, AppendingAnElementOfItselfSurvivesTheMove) {
  kwCArray<int> array;
  fill(array, {41});
  // One element fills the block of one, so this append must move to a block of two. The argument
  // refers into the old block, so its value has to be read before that block is released.
  ASSERT_TRUE(array.append(array[0]));  // the block moves while the value is read
  EXPECT_EQ(contents(array), (std::vector<int>{41, 41}));
}

TEST_F(GrowableArray, ReserveSetsTheCapacityExactlyOrDoesNothing) {
  struct Case {
    int request;
    int expectedCapacity;
    bool newBlock;
  };
  // Three elements in a block of four.
  const Case cases[] = {{0, 4, false}, {-5, 4, false}, {2, 4, false}, {4, 4, true}, {3, 3, true}, {10, 10, true}};
  // Requests below the count of 3, including zero and negative ones, change nothing. From 3
  // upwards the request becomes the capacity, even when that shrinks the block (3) or equals the
  // present capacity (4), which still costs a new block.
  for (const Case& c : cases) {
    kwCArray<int> array;
    fill(array, {1, 2, 3});
    const int* before = array.items;
    // Taken after fill, whose own growth also calls the allocator, so that only reserve can change
    // the counter.
    const auto callsBefore = kwCoreTesting::allocatorStats().newCalls;
    array.reserve(c.request);
    EXPECT_EQ(array.capacity, c.expectedCapacity) << "reserve " << c.request;
    EXPECT_EQ(kwCoreTesting::allocatorStats().newCalls != callsBefore, c.newBlock) << "reserve " << c.request;
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3})) << "reserve " << c.request;
    if (!c.newBlock) {
      EXPECT_EQ(array.items, before);
    }
  }
}

TEST_F(GrowableArray, RemovalKeepsTheOrderOfTheRest) {
  kwCArray<int> array;
  fill(array, {7, 1, 7, 2, 7, 3});
  EXPECT_EQ(array.indexOf(7), 0) << "lowest index of a duplicate";
  // One call removes every match, not just the first: 7 1 7 2 7 3 becomes 1 2 3.
  array.remove(7);
  EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3}));
  array.remove(9);
  EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3})) << "absent value";
  array.removeAt(1);
  EXPECT_EQ(contents(array), (std::vector<int>{1, 3}));
  // Two elements are left, so index 2 is one past the end. It and -1 must be ignored.
  array.removeAt(2);
  array.removeAt(-1);
  EXPECT_EQ(contents(array), (std::vector<int>{1, 3})) << "index out of range";
  array.clear();
  EXPECT_EQ(array.count, 0);
  // Six appends grew the block through 1, 2 and 4 to 8, and neither the removals nor clear gave
  // any of it back.
  EXPECT_EQ(array.capacity, 8) << "clear keeps the block";

  kwCArray<int> empty;
  empty.remove(1);
  empty.removeAt(0);
  EXPECT_EQ(empty.indexOf(1), -1);
  EXPECT_EQ(empty.count, 0);
}

TEST_F(GrowableArray, PointerElementsAreNeverOwned) {
  int target = 5;
  {
    kwCArray<int*> array;
    ASSERT_TRUE(array.append(&target));
    // The element points at a local variable, so an array that deleted what it removes would
    // corrupt memory here.
    array.remove(&target);
  }
  EXPECT_EQ(target, 5);
  EXPECT_EQ(kwCoreTesting::allocatorStats().liveBlocks, 0) << "the block went back to the allocator";
  { kwCArray<int*> neverGrown; }
  // The single delete call is still the one from the first array, since this one held no block.
  EXPECT_EQ(kwCoreTesting::allocatorStats().deleteCalls, 1u) << "an array that never grew frees nothing";
}

TEST_F(GrowableArray, GrowthWithoutABlockStoresNothing) {
  kwCArray<int> array;
  fill(array, {1, 2});
  // The next two allocations fail. The append needs a block because 2 of 2 slots are used and
  // takes the first failure, reserve takes the second, and the last append succeeds.
  kwCoreTesting::failAllocations(0, 2);
  EXPECT_FALSE(array.append(3));
  EXPECT_EQ(contents(array), (std::vector<int>{1, 2}));
  EXPECT_EQ(array.capacity, 2);
  array.reserve(8);
  EXPECT_EQ(array.capacity, 2) << "a failed reserve keeps the old block";
  EXPECT_TRUE(array.append(3)) << "the allocator delivers again";
}

TEST_F(GrowableArray, GrowthStopsBeforeTheCapacityOverflows) {
  kwCArray<int> array;
  fill(array, {1});
  int* realItems = array.items;
  // Pretend the block is full at a capacity whose double is not a signed
  // 32-bit number; nothing may be allocated or written.
  array.count = array.capacity = INT_MAX / 2 + 1;
  const auto callsBefore = kwCoreTesting::allocatorStats().newCalls;
  // The faked capacity is 1073741824, and its double, 2147483648, is one more than INT_MAX. The
  // refusal has to come before the allocator is called, as the real block holds one int.
  EXPECT_FALSE(array.append(2));
  EXPECT_EQ(kwCoreTesting::allocatorStats().newCalls, callsBefore);
  EXPECT_EQ(array.count, INT_MAX / 2 + 1);
  // The true count, capacity and block must be back before the destructor runs, because it
  // releases what these fields describe.
  array.count = array.capacity = 1;
  array.items = realItems;
}

}  // namespace
