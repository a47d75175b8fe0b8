// The state stack: clipping, the camera's plane mask and its world matrix
// saved and restored around groups of draws, with the engine told of an
// overflow or an underflow.
#include <string>
#include <vector>

#include "kwD3D8Camera.h"
#include "test_display_fixture.h"

namespace {

// Checks that state pushed on the context's stack comes back as the flags ask, and that an
// overflow or underflow is reported and leaves the depth in range. The tests change clipping and
// the camera after saving, then restore and compare. The clipping flag covers both the clipping
// switch and the plane mask held by the camera, so SetUp creates and selects a camera first.
// Reports arrive through a plain function pointer, which cannot carry the fixture, so they collect
// in this shared list, and SetUp empties it.
std::vector<std::string> messages;
void collectMessage(const char* text) { messages.emplace_back(text); }

// The shift ends up in row 0, column 3, where worldX reads it back.
kwCMatrix4d moved(float x) { return kwCMatrix4d::translation(kwCVector3d(x, 0, 0)); }

class StateStackTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    messages.clear();
    context->setMessageCallback(collectMessage);
    camera = static_cast<kwCD3D8Camera*>(context->createCamera(kwCName("camera")));
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(context->selectCamera(camera));
  }

  float worldX() { return camera->getWorldMatrix().at(0, 3); }

  kwCD3D8Camera* camera = nullptr;
};

TEST_F(StateStackTest, PopRestoresClippingPlaneMaskAndWorld) {
  context->setClipping(1, 0x21);
  camera->setWorldMatrix(moved(4));
  context->pushState(StateStackEntry::kSavedWorld | StateStackEntry::kSavedClipping);

  context->setClipping(0, 0x3);
  camera->setWorldMatrix(moved(9));
  EXPECT_EQ(renderState(D3DRS_CLIPPING), DWORD{FALSE});
  context->popState();

  EXPECT_EQ(context->getClipping(), 1);
  EXPECT_EQ(camera->getPlaneMask(), 0x21u);
  EXPECT_EQ(camera->getWorldMatrix(), moved(4));
  // Restoring goes through to the device, not just to the context's own field.
  EXPECT_EQ(renderState(D3DRS_CLIPPING), DWORD{TRUE});
  EXPECT_TRUE(messages.empty());
}

TEST_F(StateStackTest, EachFlagSavesOnlyItsPart) {
  struct Case {
    uint32_t flags;
    bool clippingBack;
    bool worldBack;
  };
  // The last row sets each bit except the lowest two, the ones the two flags use, and shows that
  // other bits save nothing.
  const Case cases[] = {{0, false, false},
                        {StateStackEntry::kSavedWorld, false, true},
                        {StateStackEntry::kSavedClipping, true, false},
                        {0xFFFFFFFCu, false, false}};
  for (const Case& c : cases) {
    context->setClipping(1, 0x7);
    camera->setWorldMatrix(moved(1));
    context->pushState(c.flags);
    context->setClipping(0, 0x1);
    camera->setWorldMatrix(moved(2));
    context->popState();
    EXPECT_EQ(context->getClipping(), c.clippingBack ? 1 : 0) << c.flags;
    EXPECT_EQ(camera->getPlaneMask(), c.clippingBack ? 0x7u : 0x1u) << c.flags;
    EXPECT_EQ(worldX(), c.worldBack ? 1.0f : 2.0f) << c.flags;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(StateStackTest, TheHundredAndFirstPushOverflows) {
  for (int i = 0; i < kwCD3D8Context::kStateStackCapacity; ++i) {
    camera->setWorldMatrix(moved(float(i)));
    context->pushState(StateStackEntry::kSavedWorld);
  }
  EXPECT_TRUE(messages.empty());
  // 500 differs from the stored 0 to 99, so an overflowing push that overwrote the top would show
  // up in the pop below.
  camera->setWorldMatrix(moved(500));
  context->pushState(StateStackEntry::kSavedWorld);
  EXPECT_EQ(messages, (std::vector<std::string>{"State stack overflow!!"}));
  EXPECT_EQ(context->stateStackDepth, kwCD3D8Context::kStateStackCapacity);

  context->popState();  // the hundredth entry
  EXPECT_EQ(worldX(), 99.0f);
}

TEST_F(StateStackTest, PopOnAnEmptyStackUnderflowsAndChangesNothing) {
  context->setClipping(1, 0x5);
  camera->setWorldMatrix(moved(3));
  context->popState();
  EXPECT_EQ(messages, (std::vector<std::string>{"State stack underflow!!"}));
  EXPECT_EQ(context->getClipping(), 1);
  EXPECT_EQ(camera->getPlaneMask(), 0x5u);
  EXPECT_EQ(worldX(), 3.0f);

  // Pushes that saved nothing still count.
  context->pushState(0);
  context->pushState(0);
  context->popState();
  context->popState();
  // The two pops matched the two empty pushes, so the one message is still that of the first pop.
  EXPECT_EQ(messages.size(), 1u);
  context->popState();
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(StateStackTest, ResetEmptiesTheStackWithoutRestoring) {
  context->setClipping(1, 0x5);
  context->pushState(StateStackEntry::kSavedClipping);
  context->pushState(StateStackEntry::kSavedClipping);
  context->setClipping(0, 0x2);
  // The two entries hold clipping 1 and mask 0x5; getting 0 and 0x2 afterwards shows that they
  // were dropped, not applied.
  context->resetStateStack();
  EXPECT_EQ(context->getClipping(), 0);
  EXPECT_EQ(camera->getPlaneMask(), 0x2u);
  context->popState();
  EXPECT_EQ(messages, (std::vector<std::string>{"State stack underflow!!"}));
}

TEST_F(StateStackTest, WithoutACameraOnlyTheClippingComesBack) {
  context->destroyCamera(camera);
  camera = nullptr;
  ASSERT_EQ(context->currentCamera, nullptr);
  context->setClipping(1, 0x9);
  context->pushState(StateStackEntry::kSavedWorld | StateStackEntry::kSavedClipping);
  // With no camera to read, the entry is still pushed, with mask 255 and an identity matrix in
  // place of camera state.
  EXPECT_EQ(context->stateStack[0].planeMask, 255);
  EXPECT_EQ(context->stateStack[0].world, kwCMatrix4d::identity());
  context->setClipping(0, 0x1);
  context->popState();
  EXPECT_EQ(context->getClipping(), 1);
}

TEST_F(StateStackTest, CallersEntriesSaveAndRestoreLikeTheStack) {
  StateStackEntry entry;
  context->setClipping(1, 0x11);
  camera->setWorldMatrix(moved(6));
  // The entry belongs to the caller, so the stack's depth stays 0 and its capacity does not limit
  // such saves.
  context->saveState(StateStackEntry::kSavedWorld | StateStackEntry::kSavedClipping, entry);
  context->setClipping(0, 0x1);
  camera->setWorldMatrix(moved(7));
  context->restoreState(entry);
  EXPECT_EQ(context->getClipping(), 1);
  EXPECT_EQ(camera->getPlaneMask(), 0x11u);
  EXPECT_EQ(worldX(), 6.0f);
  EXPECT_EQ(context->stateStackDepth, 0);
}

TEST_F(StateStackTest, MessagesAreDroppedWithoutARoutine) {
  context->setMessageCallback(nullptr);
  context->popState();
  // The loop runs capacity + 1 times, so the last push overflows; the depth stays at capacity and
  // the missing routine is not called.
  for (int i = 0; i <= kwCD3D8Context::kStateStackCapacity; ++i) context->pushState(0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(context->stateStackDepth, kwCD3D8Context::kStateStackCapacity);
}

}  // namespace
