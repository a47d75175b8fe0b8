// The engine calls the driver by virtual-table slot: every operation must sit
// in its slot, and the driver must override each one.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kwD3D8Context.h"

namespace {

// Under the Itanium C++ ABI a pointer to a virtual member function holds
// 1 + the byte offset of its virtual-table entry.
template <typename Class, typename Member>
int slotOf(Member Class::*member) {
  // Two words of a member-function pointer: the function address or encoded table offset, then the
  // adjustment applied to this, which slotOf does not use.
  struct Representation {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } raw;
  // Stops the build where member-function pointers have another size, since the copy below would
  // then read the wrong bytes.
  static_assert(sizeof(member) == sizeof(raw), "Itanium member-function pointer");
  std::memcpy(&raw, &member, sizeof(raw));
  // Table offsets are multiples of the pointer size, so adding 1 makes them odd, while a plain
  // function address is expected to be even. The -1 matches no slot, so such an entry fails the
  // comparison below.
  if ((raw.pointer & 1) == 0) return -1;  // not virtual
  // With 8-byte pointers, the third entry lies at offset 16 and is held as 17: (17 - 1) / 8 = slot
  // 2.
  return static_cast<int>((raw.pointer - 1) / sizeof(void*));
}

// The class a member pointer names: kwCD3D8Context only when the driver
// declares the operation itself rather than inheriting the default.
template <typename Class, typename Member>
constexpr bool declaredByDriver(Member Class::*) {
  // Taking the address of an inherited member yields a pointer to a member of the class that
  // declares it, so Class is then deduced as the base. The name must not be overloaded, or
  // deduction fails to compile.
  return std::is_same<Class, kwCD3D8Context>::value;
}

struct SlotEntry {
  const char* name;
  int slot;
  // Kept beside the slot because an operation that is merely inherited still reports the right
  // slot.
  bool overridden;
};

// The slots six to a line, in slot order.
// clang-format off
#define KW_SLOT(op) SlotEntry{#op, slotOf(&kwCD3D8Context::op), declaredByDriver(&kwCD3D8Context::op)}

TEST(RenderContextSlots, EveryOperationSitsInItsSlotAndIsOverridden) {
  // Position in this list is the expected slot: createWindow opens the fourth row, so it must be
  // slot 3 * 6 = 18. A virtual operation inserted in the interface moves each one after it by one,
  // and a virtual destructor ahead of setDrawMode would move the list by two, since it takes two
  // entries in this ABI.
  const std::vector<SlotEntry> expected = {
      KW_SLOT(setDrawMode), KW_SLOT(reservedA), KW_SLOT(getMaxTextureSize), KW_SLOT(setMessageCallback), KW_SLOT(initialise), KW_SLOT(shutdown),
      KW_SLOT(isGammaApplied), KW_SLOT(applyGamma), KW_SLOT(restoreGamma), KW_SLOT(beginFrame), KW_SLOT(beginScene3d), KW_SLOT(endFrame),
      KW_SLOT(endScene3d), KW_SLOT(getFrameStats), KW_SLOT(getWidth), KW_SLOT(getHeight), KW_SLOT(getPixelFormat), KW_SLOT(getWindowCount),
      KW_SLOT(createWindow), KW_SLOT(destroyWindow), KW_SLOT(selectWindow), KW_SLOT(findWindow), KW_SLOT(getWindow), KW_SLOT(getCameraCount),
      KW_SLOT(createCamera), KW_SLOT(destroyCamera), KW_SLOT(selectCamera), KW_SLOT(findCamera), KW_SLOT(getCamera), KW_SLOT(getTextureCount),
      KW_SLOT(createTexture), KW_SLOT(destroyTexture), KW_SLOT(selectTexture), KW_SLOT(findTexture), KW_SLOT(getTexture), KW_SLOT(getFontCount),
      KW_SLOT(createFont), KW_SLOT(destroyFont), KW_SLOT(selectFont), KW_SLOT(findFont), KW_SLOT(getFont), KW_SLOT(getMaterialCount),
      KW_SLOT(createMaterial), KW_SLOT(destroyMaterial), KW_SLOT(selectMaterial), KW_SLOT(findMaterial), KW_SLOT(getMaterial), KW_SLOT(getMeshCount),
      KW_SLOT(createMesh), KW_SLOT(destroyMesh), KW_SLOT(findMesh), KW_SLOT(getMesh), KW_SLOT(getVertexBufferCount), KW_SLOT(createVertexBuffer),
      KW_SLOT(destroyVertexBuffer), KW_SLOT(findVertexBuffer), KW_SLOT(getVertexBuffer), KW_SLOT(getImageCount), KW_SLOT(createImage), KW_SLOT(destroyImage),
      KW_SLOT(findImage), KW_SLOT(getImage), KW_SLOT(getWindowWidth), KW_SLOT(getWindowHeight), KW_SLOT(getBackgroundColour), KW_SLOT(setBackgroundColour),
      KW_SLOT(getColour), KW_SLOT(setColour), KW_SLOT(getClearMode), KW_SLOT(setClearMode), KW_SLOT(getDepthMode), KW_SLOT(setDepthMode),
      KW_SLOT(getFiltering), KW_SLOT(setFiltering), KW_SLOT(getStoredFlag), KW_SLOT(setStoredFlag), KW_SLOT(getClipping), KW_SLOT(setClipping),
      KW_SLOT(getFog), KW_SLOT(setFog), KW_SLOT(setFogParameters), KW_SLOT(getStoredMode), KW_SLOT(setStoredMode), KW_SLOT(resetStateStack),
      KW_SLOT(pushState), KW_SLOT(popState), KW_SLOT(drawPoint), KW_SLOT(drawPoints), KW_SLOT(drawLine), KW_SLOT(drawRectangle),
      KW_SLOT(drawImageQuad), KW_SLOT(drawTriangle), KW_SLOT(drawImage), KW_SLOT(drawImagePart), KW_SLOT(drawCircle), KW_SLOT(drawEllipse),
      KW_SLOT(print), KW_SLOT(renderPoint), KW_SLOT(renderLine), KW_SLOT(reservedB), KW_SLOT(reservedC), KW_SLOT(addFan),
      KW_SLOT(addTriangle), KW_SLOT(addTriangleVertices), KW_SLOT(beginTriangles), KW_SLOT(endTriangles), KW_SLOT(renderQuad), KW_SLOT(renderQuadVertices),
      KW_SLOT(renderMesh), KW_SLOT(renderParticles), KW_SLOT(renderSprite), KW_SLOT(testBounds), KW_SLOT(setCursorPosition), KW_SLOT(setCursor),
      KW_SLOT(getCursor), KW_SLOT(setStoredVector), KW_SLOT(setGamma), KW_SLOT(clear), KW_SLOT(testFlags), KW_SLOT(clearFlags),
      KW_SLOT(setFlags), KW_SLOT(reservedD), KW_SLOT(reservedE), KW_SLOT(getPaletteIndex), KW_SLOT(selectPalette), KW_SLOT(clearPalettes),
      KW_SLOT(addPalette), KW_SLOT(reservedF), KW_SLOT(setWindowHandle), KW_SLOT(isFullscreen), KW_SLOT(resetDepthBias), KW_SLOT(reservedG),
      KW_SLOT(unlockTriangles), KW_SLOT(selectAdapter), KW_SLOT(applyDisplayMode), KW_SLOT(beginIndexedFans), KW_SLOT(flushFans), KW_SLOT(getAdapterCount),
      KW_SLOT(getAdapterName), KW_SLOT(getDescription), KW_SLOT(isAdapterFlagA), KW_SLOT(isAdapterFlagB), KW_SLOT(isAdapterFlagC), KW_SLOT(flushFonts),
      KW_SLOT(setLineMode), KW_SLOT(playVideo), KW_SLOT(updateVideo), KW_SLOT(closeVideo), KW_SLOT(setCursorColour), KW_SLOT(reservedH),
      KW_SLOT(flushQueuedMeshes), KW_SLOT(addMaskedFan), KW_SLOT(renderMaskedFans), KW_SLOT(resetMaskedFans),
  };
  // clang-format on
  ASSERT_EQ(expected.size(), 154u);
  // The checks go on after a failure, so one run names each operation that moved.
  for (size_t i = 0; i < expected.size(); ++i) {
    // A changed signature in the driver would hide the interface's operation instead of overriding
    // it. It would still pass as declared by the driver, but its slot would come out as a later
    // entry, or as -1 if it is not virtual.
    EXPECT_EQ(expected[i].slot, static_cast<int>(i)) << expected[i].name;
    EXPECT_TRUE(expected[i].overridden) << expected[i].name << " keeps the interface's body";
  }
}

#undef KW_SLOT

}  // namespace
