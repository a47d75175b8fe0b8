// The render-state and texture-stage-state caches: what reaches the device.
#include <string>

#include "test_display_fixture.h"

namespace {

// Checks which state changes pass through the context's two caches to the device. A set whose
// value equals the recorded one is dropped; a new value, or the first after an invalidation, is
// sent and recorded. The tests count the recorded device calls, clearing the record where earlier
// calls would blur the count.
class StateCacheTest : public WindowedDriverTest {};

TEST_F(StateCacheTest, ARenderStateSetTwiceReachesTheDeviceOnceUntilTheCachesAreInvalidated) {
  context->setRenderStateCached(D3DRS_ZENABLE, TRUE);
  context->setRenderStateCached(D3DRS_ZENABLE, TRUE);
  EXPECT_EQ(d3d8test::renderStateSets(D3DRS_ZENABLE).size(), 1u);

  context->setRenderStateCached(D3DRS_ZENABLE, FALSE);
  EXPECT_EQ(d3d8test::renderStateSets(D3DRS_ZENABLE).size(), 2u);

  context->createDeviceBuffers();  // invalidates both caches
  d3d8test::clearCalls();
  // FALSE was the last value sent, so this call reaches the device only because the entry was
  // invalidated.
  context->setRenderStateCached(D3DRS_ZENABLE, FALSE);
  EXPECT_EQ(d3d8test::renderStateSets(D3DRS_ZENABLE).size(), 1u);
}

// 0xFFFFFFFF is a real value (white fog, an opaque white texture factor):
// after an invalidation its first setting must reach the device.
TEST_F(StateCacheTest, AllOnesValuesAreSentOnceAfterInvalidation) {
  context->invalidateStateCaches();
  for (D3DRENDERSTATETYPE state : {D3DRS_FOGCOLOR, D3DRS_TEXTUREFACTOR}) {
    SCOPED_TRACE(state);
    // Each entry has a separate set flag, so no value has to stand for unknown. With all ones as
    // that mark, this first call would be dropped.
    context->setRenderStateCached(state, 0xFFFFFFFFu);
    context->setRenderStateCached(state, 0xFFFFFFFFu);
    EXPECT_EQ(d3d8test::renderStateSets(state), std::vector<DWORD>{0xFFFFFFFFu});
    EXPECT_EQ(renderState(state), 0xFFFFFFFFu);
  }

  context->invalidateStateCaches();
  context->setTextureStageStateCached(2, D3DTSS_BORDERCOLOR, 0xFFFFFFFFu);
  context->setTextureStageStateCached(2, D3DTSS_BORDERCOLOR, 0xFFFFFFFFu);
  EXPECT_EQ(d3d8test::stageStateSets(2, D3DTSS_BORDERCOLOR).size(), 1u);
}

TEST_F(StateCacheTest, AFailedSetIsRecordedAndNotRetried) {
  d3d8test::Failure failure;
  failure.method = "SetRenderState";
  failure.argIndex = 0;
  failure.argValue = D3DRS_FOGDENSITY;
  d3d8test::injectFailure(failure);
  w32test::clearDebugOutput();

  context->setRenderStateCached(D3DRS_FOGDENSITY, 0x3F000000u);
  context->setRenderStateCached(D3DRS_FOGDENSITY, 0x3F000000u);

  // The first call recorded the value although the device refused it, so the second finds it
  // unchanged and is dropped.
  EXPECT_EQ(d3d8test::callCount("SetRenderState"), 1);
  const std::string output = w32test::debugOutput();
  EXPECT_FALSE(output.empty());
  EXPECT_EQ(output.back(), '\n');
}

TEST_F(StateCacheTest, StagesKeepSeparateEntriesForTheSameStageState) {
  context->setTextureStageStateCached(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  // The same value on purpose: if the stages shared an entry, this call would be dropped and stage
  // 1 would count none.
  context->setTextureStageStateCached(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  context->setTextureStageStateCached(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  context->setTextureStageStateCached(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  EXPECT_EQ(d3d8test::stageStateSets(0, D3DTSS_MAGFILTER).size(), 1u);
  EXPECT_EQ(d3d8test::stageStateSets(1, D3DTSS_MAGFILTER).size(), 1u);
  EXPECT_EQ(stageState(1, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
}

// A stage above 7 must neither wrap onto a lower stage's entry nor be
// cached: it goes to the device every time, which refuses it.
TEST_F(StateCacheTest, NumbersBeyondTheCachesBypassThem) {
  context->setTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_ADD);
  d3d8test::clearCalls();
  // 9 - 8 = 1, so an index wrapped at eight stages would meet the entry just filled for stage 1
  // and send nothing.
  context->setTextureStageStateCached(9, D3DTSS_COLOROP, D3DTOP_ADD);
  context->setTextureStageStateCached(9, D3DTSS_COLOROP, D3DTOP_ADD);
  EXPECT_EQ(d3d8test::callCount("SetTextureStageState"), 2);
  // Still dropped, which shows that the two calls for stage 9 left the entry of stage 1 intact.
  context->setTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_ADD);
  EXPECT_EQ(d3d8test::callCount("SetTextureStageState"), 2);

  d3d8test::clearCalls();
  const auto beyond = static_cast<D3DRENDERSTATETYPE>(kwCD3D8Context::kRenderStateCount);
  context->setRenderStateCached(beyond, 1);
  context->setRenderStateCached(beyond, 1);
  EXPECT_EQ(d3d8test::callCount("SetRenderState"), 2);
}

TEST_F(StateCacheTest, WithoutADeviceNothingIsSentOrRecorded) {
  context->shutdown();
  d3d8test::clearCalls();
  context->setRenderStateCached(D3DRS_ZBIAS, 3);
  context->setTextureStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  // Recording a value that no device received would make a later set of it be dropped.
  EXPECT_FALSE(context->renderStateCache[D3DRS_ZBIAS].set);
  EXPECT_FALSE(context->textureStageStateCache[0][D3DTSS_ADDRESSU].set);
  EXPECT_TRUE(d3d8test::calls().empty());
}

}  // namespace
