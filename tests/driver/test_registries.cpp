// Device-object registries: the default objects, lookup by name, lookup by
// index, the material free list, selection, and destroy operations that
// never free what they do not hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "d3d8_testing.h"
#include "kwCoreTesting.h"
#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Image.h"
#include "kwD3D8Material.h"
#include "kwD3D8SheetFont.h"
#include "kwD3D8TrueTypeFont.h"
#include "kwD3D8Window.h"
#include "kwDriverEntry.h"
#include "kwEngineStatics.h"
#include "win32_testing.h"

// Every operator new of this program is counted, so that a test can see
// the driver object give back what it took.
namespace {
// Checks how the driver's registries create, find, count, select and destroy device objects. Each
// fixture test gets a new driver from kwDriverEntry(true) and gives it back in TearDown. Checks
// shared by the registries run over the table from families(), while materials, selection, cameras
// and fonts have tests of their own. The replaced allocation operators keep a count of live
// blocks, which the last test compares before and after a driver's whole life.
std::atomic<long> liveAllocationCount{0};
long liveAllocations() { return liveAllocationCount.load(); }
// Shared by the throwing and the nothrow forms, so failure is answered with null and not counted.
// A request for 0 bytes takes 1, because malloc(0) may return null and operator new would then
// report a failure that did not happen.
void* countedAllocation(std::size_t bytes) {
  void* block = std::malloc(bytes ? bytes : 1);
  if (block) ++liveAllocationCount;
  return block;
}
// Deleting null is legal and must not lower the count, which would hide one leaked block for each
// such delete.
void countedFree(void* block) {
  if (!block) return;
  --liveAllocationCount;
  std::free(block);
}
}  // namespace

// The replaced forms have to share one malloc and free pair: a block from one allocator released
// through another would corrupt the heap as well as the count.
void* operator new(std::size_t bytes) {
  if (void* block = countedAllocation(bytes)) return block;
  throw std::bad_alloc();
}
// Goes through the single-object form, so an array counts as one block and fails with the same
// exception.
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocation(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocation(bytes); }
void operator delete(void* block) noexcept { countedFree(block); }
void operator delete[](void* block) noexcept { countedFree(block); }
// The size is not needed, since free knows its block. Without the sized forms being replaced too,
// the count would depend on which delete the compiler picks.
void operator delete(void* block, std::size_t) noexcept { countedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { countedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { countedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { countedFree(block); }

namespace {

class Registries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resets come before the driver is made, because its construction already uses the device,
    // the windows and the engine's allocations.
    d3d8test::reset();
    w32test::reset();
    kwCoreTesting::reset();
    context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    kwDriverEntry(false);
    // Runs after the driver is gone, so that a forced name collision or a planned allocation
    // failure does not reach the next test.
    kwCoreTesting::reset();
  }

  kwCD3D8Context* context = nullptr;
};

TEST_F(Registries, ConstructionMakesTheDefaultWindowAndMaterial) {
  ASSERT_NE(context->defaultWindow, nullptr);
  ASSERT_NE(context->defaultMaterial, nullptr);
  EXPECT_EQ(context->getWindowCount(), 1);
  EXPECT_EQ(context->getMaterialCount(), 1);
  EXPECT_EQ(context->findWindow(kwCName("_DEFAULTWINDOW")), context->defaultWindow);
  EXPECT_EQ(context->findMaterial(kwCName("_DEFAULTMATERIAL")), context->defaultMaterial);
  EXPECT_EQ(context->getWindow(-1), nullptr) << "no window is current before the first selection";
}

// One family's operations, so that the shared pattern is checked the same
// way for every registry.
struct Family {
  const char* name;
  // Objects travel as void pointers so that one table serves unrelated classes. destroy has to
  // cast back to the very type that create returned; going through another class of the hierarchy
  // could change the address.
  std::function<void*(kwCD3D8Context*, const char*)> create;
  std::function<bool(kwCD3D8Context*, void*)> destroy;
  std::function<void*(kwCD3D8Context*, const char*)> find;
  std::function<void*(kwCD3D8Context*, int32_t)> get;
  std::function<int32_t(kwCD3D8Context*)> count;
};

// Materials have no entry: a destroyed material is handed out again under its old name and
// unregistered, so the checks on find and count below would not hold for them.
std::vector<Family> families() {
  return {
      {"window", [](kwCD3D8Context* c, const char* n) -> void* { return c->createWindow(kwCName(n)); },
       [](kwCD3D8Context* c, void* o) { return c->destroyWindow(static_cast<kwCDeviceWindow*>(o)); },
       [](kwCD3D8Context* c, const char* n) -> void* { return c->findWindow(kwCName(n)); },
       [](kwCD3D8Context* c, int32_t i) -> void* { return c->getWindow(i); },
       [](kwCD3D8Context* c) { return c->getWindowCount(); }},
      {"camera", [](kwCD3D8Context* c, const char* n) -> void* { return c->createCamera(kwCName(n)); },
       [](kwCD3D8Context* c, void* o) { return c->destroyCamera(static_cast<kwCDeviceCamera*>(o)); },
       [](kwCD3D8Context* c, const char* n) -> void* { return c->findCamera(kwCName(n)); },
       [](kwCD3D8Context* c, int32_t i) -> void* { return c->getCamera(i); },
       [](kwCD3D8Context* c) { return c->getCameraCount(); }},
      {"texture", [](kwCD3D8Context* c, const char* n) -> void* { return c->createTexture(kwCName(n), true); },
       [](kwCD3D8Context* c, void* o) { return c->destroyTexture(static_cast<kwCDeviceTexture*>(o)); },
       [](kwCD3D8Context* c, const char* n) -> void* { return c->findTexture(kwCName(n)); },
       [](kwCD3D8Context* c, int32_t i) -> void* { return c->getTexture(i); },
       [](kwCD3D8Context* c) { return c->getTextureCount(); }},
      {"font", [](kwCD3D8Context* c, const char* n) -> void* { return c->createFont(kwCName(n)); },
       [](kwCD3D8Context* c, void* o) { return c->destroyFont(static_cast<kwCDeviceFont*>(o)); },
       [](kwCD3D8Context* c, const char* n) -> void* { return c->findFont(kwCName(n)); },
       [](kwCD3D8Context* c, int32_t i) -> void* { return c->getFont(i); },
       [](kwCD3D8Context* c) { return c->getFontCount(); }},
      {"mesh", [](kwCD3D8Context* c, const char* n) -> void* { return c->createMesh(kwCName(n)); },
       [](kwCD3D8Context* c, void* o) { return c->destroyMesh(static_cast<kwCDeviceMesh*>(o)); },
       [](kwCD3D8Context* c, const char* n) -> void* { return c->findMesh(kwCName(n)); },
       [](kwCD3D8Context* c, int32_t i) -> void* { return c->getMesh(i); },
       [](kwCD3D8Context* c) { return c->getMeshCount(); }},
      {"vertex buffer", [](kwCD3D8Context* c, const char* n) -> void* { return c->createVertexBuffer(kwCName(n)); },
       [](kwCD3D8Context* c, void* o) { return c->destroyVertexBuffer(static_cast<kwCDeviceVertexBuffer*>(o)); },
       [](kwCD3D8Context* c, const char* n) -> void* { return c->findVertexBuffer(kwCName(n)); },
       [](kwCD3D8Context* c, int32_t i) -> void* { return c->getVertexBuffer(i); },
       [](kwCD3D8Context* c) { return c->getVertexBufferCount(); }},
      {"image", [](kwCD3D8Context* c, const char* n) -> void* { return c->createImage(kwCName(n)); },
       [](kwCD3D8Context* c, void* o) { return c->destroyImage(static_cast<kwCImage*>(o)); },
       [](kwCD3D8Context* c, const char* n) -> void* { return c->findImage(kwCName(n)); },
       [](kwCD3D8Context* c, int32_t i) -> void* { return c->getImage(i); },
       [](kwCD3D8Context* c) { return c->getImageCount(); }},
  };
}

TEST_F(Registries, FindReturnsTheEarliestOfEqualNamesAndTellsCollidingNamesApart) {
  // Gives both names one identifier, so a lookup that compares identifiers alone cannot tell them
  // apart and has to compare the text as well.
  kwCoreTesting::forceNameCollision("twin", "ship");
  ASSERT_EQ(kwCName("twin").getId(), kwCName("ship").getId());
  for (const Family& family : families()) {
    SCOPED_TRACE(family.name);
    // Made before the twins on purpose of the lookup order: a search by identifier alone would
    // meet ship first and return it for "twin".
    void* ship = family.create(context, "ship");
    void* first = family.create(context, "twin");
    void* second = family.create(context, "twin");
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(family.find(context, "ship"), ship) << "same identifier, different text";
    EXPECT_EQ(family.find(context, "twin"), first);
    EXPECT_EQ(family.find(context, "Twin"), nullptr) << "names are case-sensitive";

    // With the earliest twin gone the later one becomes visible, which shows that the second
    // creation was registered and did not replace the first.
    EXPECT_TRUE(family.destroy(context, first));
    EXPECT_EQ(family.find(context, "twin"), second);
    EXPECT_TRUE(family.destroy(context, second));
    EXPECT_TRUE(family.destroy(context, ship));
    EXPECT_EQ(family.find(context, "twin"), nullptr);
  }
}

TEST_F(Registries, DestroyAnswersFalseForNullTwiceDestroyedAndForeignObjects) {
  // The address of a plain int, cast to a device class by destroy. The call can answer false only
  // by comparing addresses, before anything is read through the pointer.
  int foreign = 0;
  for (const Family& family : families()) {
    SCOPED_TRACE(family.name);
    // Not always 0: the window registry already holds the default window.
    const int32_t before = family.count(context);
    void* object = family.create(context, "once");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(family.count(context), before + 1);

    EXPECT_FALSE(family.destroy(context, nullptr));
    EXPECT_FALSE(family.destroy(context, &foreign)) << "never made by this driver";
    EXPECT_TRUE(family.destroy(context, object));
    // The pointer dangles here, so this too has to be settled by comparing addresses with the
    // registry.
    EXPECT_FALSE(family.destroy(context, object)) << "a second destroy frees nothing";
    EXPECT_EQ(family.count(context), before);
  }
}

TEST_F(Registries, GetByIndexAnswersWithinRangeAndTheCurrentObjectForNegatives) {
  for (const Family& family : families()) {
    SCOPED_TRACE(family.name);
    void* object = family.create(context, "indexed");
    // New objects go to the end. For windows the count is 2 with the default one, so index 1 is
    // the new window and index 2 is out of range.
    const int32_t last = family.count(context) - 1;
    EXPECT_EQ(family.get(context, last), object);
    EXPECT_EQ(family.get(context, last + 1), nullptr);
    family.destroy(context, object);  // the engine destroys what it made
  }
  // Families without a current object answer null for negative indices.
  EXPECT_EQ(context->getMesh(-1), nullptr);
  EXPECT_EQ(context->getVertexBuffer(-1), nullptr);
  EXPECT_EQ(context->getImage(-1), nullptr);

  // Index 0 is the default window, made with the driver. Index -1 answers it only after the
  // selection on the next line.
  kwCDeviceWindow* window = context->getWindow(0);
  context->selectWindow(window);
  EXPECT_EQ(context->getWindow(-1), window);
}

TEST_F(Registries, DestroyedMaterialComesBackWithItsNameWithoutBeingRegistered) {
  kwCDeviceMaterial* a = context->createMaterial(kwCName("A"));
  // Two here, the default material and A. Destroying A leaves one, and the recycled object handed
  // out for "B" does not raise it again.
  const int32_t count = context->getMaterialCount();

  EXPECT_TRUE(context->destroyMaterial(a));
  EXPECT_EQ(context->getMaterialCount(), count - 1);
  kwCDeviceMaterial* b = context->createMaterial(kwCName("B"));
  ASSERT_EQ(b, a) << "the last destroyed material is handed back";
  // The requested name is ignored on this path: the object keeps "A". As it is not registered
  // either, neither name finds it below.
  EXPECT_STREQ(static_cast<kwCD3D8Material*>(b)->getName().getString(), "A");
  EXPECT_EQ(context->getMaterialCount(), count - 1);
  EXPECT_EQ(context->findMaterial(kwCName("A")), nullptr);
  EXPECT_EQ(context->findMaterial(kwCName("B")), nullptr);

  EXPECT_TRUE(context->selectMaterial(b)) << "a recycled material is still the driver's";
  // The registry does not hold this material, so destroy cannot rely on the registry alone to
  // recognise it; the object goes back to the free list, where "C" picks it up.
  EXPECT_TRUE(context->destroyMaterial(b)) << "and it can be destroyed again";
  EXPECT_EQ(context->createMaterial(kwCName("C")), a);
  EXPECT_TRUE(context->destroyMaterial(a));
}

TEST_F(Registries, MaterialDestroyedTwiceEntersTheFreeListOnce) {
  kwCDeviceMaterial* a = context->createMaterial(kwCName("A"));
  EXPECT_TRUE(context->destroyMaterial(a));
  EXPECT_FALSE(context->destroyMaterial(a));
  // Two entries for one address would hand the same material to both "B" and "C" below.
  EXPECT_EQ(context->freeMaterials.getCount(), 1);

  EXPECT_EQ(context->createMaterial(kwCName("B")), a);
  // The free list is empty again after "B", so this one is newly made and, unlike a recycled one,
  // can be found by its name.
  kwCDeviceMaterial* fresh = context->createMaterial(kwCName("C"));
  EXPECT_NE(fresh, a) << "no second owner for one material";
  EXPECT_EQ(context->findMaterial(kwCName("C")), fresh);
  context->destroyMaterial(a);
  context->destroyMaterial(fresh);
  // Both materials are on the free list by now. After this call neither pointer may be used again.
  context->releaseFreeMaterials();
  EXPECT_EQ(context->freeMaterials.getCount(), 0);
}

TEST_F(Registries, DestroyingTheCurrentObjectLeavesNoneCurrent) {
  kwCDeviceMaterial* material = context->createMaterial(kwCName("m"));
  ASSERT_TRUE(context->selectMaterial(material));
  EXPECT_EQ(context->getMaterial(-1), material);
  context->destroyMaterial(material);
  // A current pointer left in place would dangle, and index -1 would hand it to the caller.
  EXPECT_EQ(context->getMaterial(-1), nullptr);

  kwCDeviceFont* font = context->createFont(kwCName("f"));
  ASSERT_TRUE(context->selectFont(font));
  EXPECT_EQ(context->getFont(-1), font);
  context->destroyFont(font);
  EXPECT_EQ(context->getFont(-1), nullptr);

  kwCDeviceWindow* window = context->createWindow(kwCName("w"));
  context->selectWindow(window);
  context->destroyWindow(window);
  // Null and not the default window: falling back to that one takes an explicit
  // selectWindow(nullptr) or a camera without a window.
  EXPECT_EQ(context->getWindow(-1), nullptr);

  kwCDeviceTexture* texture = context->createTexture(kwCName("t"), false);
  ASSERT_TRUE(context->selectTexture(texture));
  EXPECT_EQ(context->getTexture(-1), texture);
  context->destroyTexture(texture);
  EXPECT_EQ(context->getTexture(-1), nullptr);
}

TEST_F(Registries, SelectingNoneAnswersPerFamily) {
  EXPECT_FALSE(context->selectTexture(nullptr));
  EXPECT_EQ(context->currentTexture, nullptr);
  // Null is a valid choice for a font and for a window, where it means the default one; textures,
  // materials and cameras answer false to it.
  EXPECT_TRUE(context->selectFont(nullptr));
  EXPECT_FALSE(context->selectMaterial(nullptr));
  EXPECT_FALSE(context->selectCamera(nullptr));
  EXPECT_TRUE(context->selectWindow(nullptr));
  EXPECT_EQ(context->getWindow(-1), context->defaultWindow);
}

TEST_F(Registries, TheDefaultWindowCannotBeDestroyed) {
  EXPECT_FALSE(context->destroyWindow(context->defaultWindow));
  // The refusal must leave the window registered, not just return false.
  EXPECT_EQ(context->findWindow(kwCName("_DEFAULTWINDOW")), context->defaultWindow);
}

TEST_F(Registries, DestroyingAWindowUnbindsItFromEveryCamera) {
  kwCDeviceWindow* window = context->createWindow(kwCName("view"));
  kwCDeviceCamera* first = context->createCamera(kwCName("one"));
  kwCDeviceCamera* second = context->createCamera(kwCName("two"));
  // Two cameras share the window, so destroying it has to visit all cameras and not stop at the
  // first match. A binding left behind would be a dangling pointer, used at the camera's next
  // selection.
  first->setWindow(window);
  second->setWindow(window);

  ASSERT_TRUE(context->destroyWindow(window));
  EXPECT_EQ(first->getWindow(), nullptr);
  EXPECT_EQ(second->getWindow(), nullptr);
  ASSERT_TRUE(context->selectCamera(first));
  EXPECT_EQ(context->getWindow(-1), context->defaultWindow) << "a camera without a window draws into the default one";
}

TEST_F(Registries, SelectingTheCurrentCameraChangesNothing) {
  kwCDeviceCamera* camera = context->createCamera(kwCName("c"));
  kwCDeviceWindow* window = context->createWindow(kwCName("w"));
  camera->setWindow(window);
  ASSERT_TRUE(context->selectCamera(camera));
  // Selecting a camera also makes its window current, which is what the second half of this test
  // must not see happen again.
  EXPECT_EQ(context->getWindow(-1), window);
  EXPECT_EQ(static_cast<kwCD3D8Camera*>(camera)->getPlaneMask(), 255u);

  // The mask and the window are both changed behind the camera's back. If selecting it again ran
  // the full selection, w would be current once more instead of the default window.
  camera->setPlaneMask(3);
  context->selectWindow(nullptr);
  EXPECT_TRUE(context->selectCamera(camera));
  EXPECT_EQ(static_cast<kwCD3D8Camera*>(camera)->getPlaneMask(), 3u);
  EXPECT_EQ(context->getWindow(-1), context->defaultWindow);
}

// The scale is window size over virtual size, per axis: 1280 / 640 = 2 and 960 / 480 = 2, while a
// virtual width of 1280 gives 1. Without a fixed resolution it stays 1.
TEST_F(Registries, SelectingAWindowSetsTheVirtualScreenScale) {
  kwCDeviceWindow* window = context->createWindow(kwCName("w"));
  window->setSize(1280, 960, false);
  struct Case {
    bool fixed;
    int32_t width, height;
    float scaleX, scaleY;
  } cases[] = {
      {true, 640, 480, 2.0f, 2.0f},
      {true, 1280, 480, 1.0f, 2.0f},
      {false, 640, 480, 1.0f, 1.0f},
      {true, 0, -480, 1.0f, 1.0f},  // no usable virtual size: unscaled, never infinite
  };
  for (const Case& c : cases) {
    context->fixedResolution = c.fixed;
    context->virtualWidth = c.width;
    context->virtualHeight = c.height;
    // The scale is worked out during the selection, so the three fields have to be set first, and
    // selecting the window that is already current must compute it anew.
    EXPECT_TRUE(context->selectWindow(window));
    EXPECT_EQ(context->scaleX, c.scaleX) << c.width << "x" << c.height;
    EXPECT_EQ(context->scaleY, c.scaleY) << c.width << "x" << c.height;
  }
}

TEST_F(Registries, FontsAreMadeAndDestroyedAsTheirOwnClass) {
  // A static switch read when a font is created; it decides the class of the new font and says
  // nothing about existing ones.
  kwCScene::useTrueType = true;
  kwCDeviceFont* trueType = context->createFont(kwCName("tt"));
  kwCScene::useTrueType = false;
  kwCDeviceFont* sheet = context->createFont(kwCName("sheet"));
  EXPECT_NE(dynamic_cast<kwCD3D8TrueTypeFont*>(trueType), nullptr);
  EXPECT_NE(dynamic_cast<kwCD3D8SheetFont*>(sheet), nullptr);
  EXPECT_EQ(context->findFont(kwCName("tt")), trueType);
  EXPECT_EQ(context->findFont(kwCName("sheet")), sheet);

  kwCScene::useTrueType = true;  // changed while fonts exist
  // The switch says TrueType while this is a sheet font, so destruction has to go by the object
  // itself and not by the switch.
  EXPECT_TRUE(context->destroyFont(sheet));
  EXPECT_TRUE(context->destroyFont(trueType));
  EXPECT_EQ(context->getFontCount(), 0);
}

TEST_F(Registries, DestroyingTheCursorImageClearsIt) {
  kwCImage* image = context->createImage(kwCName("pointer"));
  context->cursorImage = static_cast<kwCD3D8Image*>(image);
  // One image serves as both cursors, so a single destroy has to clear both pointers; either one
  // left would refer to a freed image.
  context->handCursorImage = static_cast<kwCD3D8Image*>(image);
  EXPECT_TRUE(context->destroyImage(image));
  EXPECT_EQ(context->cursorImage, nullptr);
  EXPECT_EQ(context->handCursorImage, nullptr);
}

TEST_F(Registries, CreationFailingToRegisterAnswersNull) {
  kwCoreTesting::failAllocations(0, 1);  // the registry cannot grow
  // A mesh that cannot be registered could never be found or destroyed by the engine, so the
  // caller gets null and the count stays 0.
  EXPECT_EQ(context->createMesh(kwCName("m")), nullptr);
  EXPECT_EQ(context->getMeshCount(), 0);
}

// The driver object's whole life with a window, a camera and two materials
// on the free list, none of them destroyed by the engine.
void makeAndDestroyDriverWithLeftovers() {
  // The ASSERT macros return from the function they stand in, which therefore has to be void; a
  // failure here ends this helper but not the test that called it.
  auto* context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->createWindow(kwCName("left")), nullptr);
  ASSERT_NE(context->createCamera(kwCName("eye")), nullptr);
  kwCDeviceMaterial* material = context->createMaterial(kwCName("gone"));
  ASSERT_NE(material, nullptr);
  EXPECT_TRUE(context->destroyMaterial(material));
  // The default material can be destroyed like any other. It joins "gone" on the free list, while
  // the window and the camera stay registered until the driver goes.
  EXPECT_TRUE(context->destroyMaterial(context->defaultMaterial));
  kwDriverEntry(false);
}

// A plain test without the fixture: a driver made in SetUp would still be alive and blur the
// count, so the resets are done here by hand.
TEST(RegistriesLifetime, DriverDestructionDestroysWindowsCamerasAndFreeMaterials) {
  d3d8test::reset();
  w32test::reset();
  kwCoreTesting::reset();
  // The first life makes what lasts for the process (names, the stand-ins'
  // tables); a second one must give back every block it takes.
  makeAndDestroyDriverWithLeftovers();
  // Read between the two lives. Taken before the first one, it would report blocks that are meant
  // to stay for the process.
  const long before = liveAllocations();
  makeAndDestroyDriverWithLeftovers();
  EXPECT_EQ(liveAllocations(), before) << "blocks the driver object left behind";
}

}  // namespace
