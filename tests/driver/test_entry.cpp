// The driver's export hands out one driver object and destroys it on
// request; an allocation failure leaves nothing behind and is retried.
#include <gtest/gtest.h>

#include "kwD3D8Context.h"
#include "kwDriverEntry.h"
#include "kwDriverTesting.h"

namespace {

// The driver object outlives the test that created it, since the entry point keeps handing out the
// same one. TearDown therefore destroys it after each test, so the next starts with none; the call
// is harmless when the test has already destroyed its object, because destroying nothing just
// answers null.
class DriverEntry : public ::testing::Test {
 protected:
  void TearDown() override {
    kwDriverEntry(false);
    kwDriverTesting::reset();
  }
};

TEST_F(DriverEntry, CreateTwiceGivesTheSameObjectAndFalseDestroysIt) {
  kwCRenderContext* first = kwDriverEntry(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kwDriverEntry(true), first);

  EXPECT_EQ(kwDriverEntry(false), nullptr);
  EXPECT_EQ(kwDriverTesting::currentDriverObject(), nullptr);
  EXPECT_EQ(kwDriverEntry(false), nullptr) << "destroying when nothing exists";

  kwCRenderContext* second = kwDriverEntry(true);
  ASSERT_NE(second, nullptr);
  // The new object is compared with the driver's current one, not with the first pointer: the
  // allocator may reuse the freed address, so the two pointers could be equal.
  EXPECT_EQ(static_cast<kwCRenderContext*>(kwDriverTesting::currentDriverObject()), second);
}

TEST_F(DriverEntry, AllocationFailureAnswersNullAndTheNextCallRetries) {
  // One failure is armed: the next creation uses it up, and the one after that succeeds without
  // any reset in between.
  kwDriverTesting::failContextAllocations(1);
  EXPECT_EQ(kwDriverEntry(true), nullptr);
  EXPECT_EQ(kwDriverTesting::currentDriverObject(), nullptr);

  kwCRenderContext* context = kwDriverEntry(true);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(kwDriverEntry(true), context);
}

TEST_F(DriverEntry, NewObjectStartsWithTheDocumentedSettings) {
  // The cast reaches the concrete fields; a null result stays null through it, so the assertion
  // below still catches a failed creation.
  auto* context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
  ASSERT_NE(context, nullptr);

  EXPECT_EQ(context->clearMode, 3);
  EXPECT_EQ(context->storedMode, 3);
  EXPECT_EQ(context->depthMode, 9);
  EXPECT_EQ(context->filtering, 2);
  EXPECT_EQ(context->storedFlag, 2);
  EXPECT_EQ(context->fog, 2);
  EXPECT_EQ(context->drawMode, 4);
  EXPECT_EQ(context->lineMode, 2);
  EXPECT_EQ(context->backBufferFormat, kwPixelFormatNone);
  EXPECT_EQ(context->currentPalette, -1);
  EXPECT_TRUE(context->stateDirty);
  EXPECT_FALSE(context->insideFrame);
  EXPECT_EQ(context->stateStackDepth, 0);
  // Alpha is the top byte, so this is opaque black and the two colours below are opaque white.
  EXPECT_EQ(context->backgroundColour.getValue(), 0xFF000000u);
  EXPECT_EQ(context->drawColour.getValue(), 0xFFFFFFFFu);
  EXPECT_EQ(context->cursorColour.getValue(), 0xFFFFFFFFu);
  EXPECT_EQ(context->scaleX, 1.0f);
  EXPECT_EQ(context->scaleY, 1.0f);
  EXPECT_GT(context->screenWidth, 0);
  EXPECT_GT(context->screenHeight, 0);

  // Every cached state is unset, so its first setting reaches the device.
  for (int state = 0; state < kwCD3D8Context::kRenderStateCount; ++state) {
    // Each entry carries its own index as its state number, so entry 47 describes state 47.
    EXPECT_EQ(context->renderStateCache[state].state, static_cast<uint32_t>(state));
    EXPECT_EQ(context->renderStateCache[state].value, StateCacheEntry::kUnset);
  }
  for (const auto& stage : context->textureStageStateCache)
    for (int type = 0; type < kwCD3D8Context::kStageStateCount; ++type) {
      EXPECT_EQ(stage[type].state, static_cast<uint32_t>(type));
      EXPECT_EQ(stage[type].value, StateCacheEntry::kUnset);
    }
  // The stack depth is 0 here, so this slot has its identity matrix before anything is pushed.
  EXPECT_EQ(context->stateStack[99].world, kwCMatrix4d::identity());
}

TEST_F(DriverEntry, BeforeInitialiseTheDeviceQueriesAnswerNoDevice) {
  kwCRenderContext* context = kwDriverEntry(true);
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(context->isFullscreen());
  EXPECT_EQ(context->getMaxTextureSize(), 0);
  // Caching a value that no device received would make a later setting of the same value look
  // redundant and be skipped.
  context->resetDepthBias();
  EXPECT_EQ(static_cast<kwCD3D8Context*>(context)->renderStateCache[47].value, StateCacheEntry::kUnset)
      << "without a device nothing is cached";
}

}  // namespace
