// Render settings and draw modes, observed on the device.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kwD3D8Window.h"
#include "kwPalette.h"
#include "test_display_fixture.h"

namespace {

// Changes settings on the context and checks what reached the device, reading states back through
// renderState and stageState and counting traffic with stateCalls. A typical test sets a value,
// clears the recorded calls, sets it again and expects silence, so the context has to remember
// what it sent. stateDirty links the two halves of the context: setters raise it when a value
// changes, and setDrawMode lowers it when it sets the states of a 2D mode. The base fixture
// supplies the driver, its window and the device.
class SettingsTest : public WindowedDriverTest {
 protected:
  D3DGAMMARAMP gammaRamp() const {
    D3DGAMMARAMP ramp = {};
    device()->GetGammaRamp(&ramp);
    return ramp;
  }
};

TEST_F(SettingsTest, EnteringTheSameDrawModeAgainIsFreeUntilASetterMakesItDirty) {
  context->setDrawMode(2);
  EXPECT_GT(stateCalls(), 0);
  EXPECT_FALSE(context->stateDirty);

  // Drops the calls of the first switch, so that the checks below see the repeated one alone.
  d3d8test::clearCalls();
  context->setDrawMode(2);
  EXPECT_EQ(stateCalls(), 0);
  EXPECT_TRUE(d3d8test::calls().empty());

  // A new colour makes the states dirty: the switch runs again (its default
  // states put the colour back to white), sending only what differs.
  context->setColour(kwCColour(10, 20, 30, 255));
  EXPECT_TRUE(context->stateDirty);
  context->setDrawMode(2);
  EXPECT_FALSE(context->stateDirty);
  EXPECT_EQ(context->getColour().getValue(), 0xFFFFFFFFu);
}

TEST_F(SettingsTest, FlatAndTextured2dSetTheirStatesAndThreeDOnlyMarksThemDirty) {
  context->setDrawMode(0);
  EXPECT_EQ(context->drawMode, 0);
  EXPECT_EQ(renderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
  EXPECT_EQ(renderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
  EXPECT_EQ(stageState(0, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_DIFFUSE));
  EXPECT_EQ(stageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  // Mode 0 prepares the scratch vertices as well as the states: they carry the draw colour and a
  // rhw of 1, which leaves screen coordinates undivided.
  EXPECT_EQ(context->scratchVertices[0].diffuse, context->drawColour.getValue());
  EXPECT_EQ(context->scratchVertices[2].rhw, 1.0f);

  context->setDrawMode(2);
  EXPECT_EQ(stageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_EQ(renderState(D3DRS_ALPHAREF), 1u);
  IDirect3DIndexBuffer8* indices = nullptr;
  UINT base = 1;
  device()->GetIndices(&indices, &base);
  EXPECT_EQ(indices, context->quadIndexBuffer);
  // GetIndices adds a reference to the buffer it returns; without this release the buffer would
  // outlive the driver's own release.
  if (indices) indices->Release();

  d3d8test::clearCalls();
  context->setDrawMode(1);
  EXPECT_EQ(stateCalls(), 0);
  EXPECT_TRUE(context->stateDirty);
  EXPECT_EQ(context->drawMode, 1);

  context->setDrawMode(7);
  EXPECT_EQ(context->drawMode, 7);
}

// A row enters the mode before, then mode, and lists what must follow. storedMode differs from
// mode only for 8, which is replaced by the mode it resolves to.
struct DepthCase {
  uint32_t before;
  uint32_t mode;
  int32_t storedMode;
  DWORD zFunc;
  DWORD zEnable;
  DWORD zWrite;
};

TEST_F(SettingsTest, DepthModesSetTheirThreeStates) {
  const DepthCase cases[] = {
      {3, 0, 0, D3DCMP_ALWAYS, FALSE, FALSE},  // mode 0 leaves the comparison
      {3, 1, 1, D3DCMP_LESSEQUAL, TRUE, FALSE},
      {3, 2, 2, D3DCMP_GREATER, TRUE, FALSE},
      {5, 3, 3, D3DCMP_ALWAYS, TRUE, TRUE},
      {3, 4, 4, D3DCMP_LESSEQUAL, TRUE, TRUE},
      {3, 5, 5, D3DCMP_LESS, TRUE, TRUE},
      {3, 6, 6, D3DCMP_GREATER, TRUE, TRUE},
      {3, 7, 7, D3DCMP_GREATEREQUAL, TRUE, TRUE},
      {4, 8, 6, D3DCMP_GREATER, TRUE, TRUE},  // 8 inverts the comparison in force
      {6, 8, 4, D3DCMP_LESSEQUAL, TRUE, TRUE},
      {1, 8, 2, D3DCMP_GREATER, TRUE, FALSE},
      {2, 8, 1, D3DCMP_LESSEQUAL, TRUE, FALSE},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " after " << c.before);
    // Puts a known comparison in force, so a row does not depend on the one above it. After 4
    // (less or equal, writing), mode 8 gives 6 (greater, writing); after 1 it gives 2, and writing
    // stays off.
    context->setDepthMode(c.before);
    context->setDepthMode(c.mode);
    EXPECT_EQ(context->getDepthMode(), c.storedMode);
    EXPECT_EQ(renderState(D3DRS_ZFUNC), c.zFunc);
    EXPECT_EQ(renderState(D3DRS_ZENABLE), c.zEnable);
    EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), c.zWrite);
  }
}

TEST_F(SettingsTest, DepthModesWithoutPresetStoreTheModeAndSendNothing) {
  // After mode 3, which compares with "always", 8 has no opposite to switch to. It is stored as 8
  // and sends nothing, just like the unknown modes 9 and 100.
  for (uint32_t mode : {8u, 9u, 100u}) {
    context->setDepthMode(3);
    d3d8test::clearCalls();
    context->setDepthMode(mode);
    EXPECT_EQ(context->getDepthMode(), static_cast<int32_t>(mode));
    EXPECT_EQ(stateCalls(), 0) << mode;
  }
}

TEST_F(SettingsTest, DepthModeOneSetsTheCurrentWindowsViewportClampedToTheSurface) {
  // No window is current yet, so there is no area to take a viewport from.
  context->setDepthMode(1);
  EXPECT_EQ(d3d8test::callCount("SetViewport"), 0);

  kwCD3D8Window area(context, "area");
  area.setPosition(-10, 20, false);
  area.setSize(100, 500, false);
  context->currentWindow = &area;
  context->setDepthMode(1);
  // area lives on this test's stack, so the context must not keep its address past the end of the
  // test.
  context->currentWindow = nullptr;

  D3DVIEWPORT8 viewport = {};
  device()->GetViewport(&viewport);
  EXPECT_EQ(viewport.X, 0u);
  EXPECT_EQ(viewport.Y, 20u);
  // The window spans x from -10 to 90. Moving the left edge to 0 takes 10 off the width, giving
  // 90; keeping 100 would shift the right edge. The height is cut at the bottom of the surface.
  EXPECT_EQ(viewport.Width, 90u);
  EXPECT_EQ(viewport.Height, static_cast<DWORD>(kWindowHeight - 20));
  EXPECT_EQ(viewport.MinZ, 0.0f);
  EXPECT_EQ(viewport.MaxZ, 1.0f);
}

TEST_F(SettingsTest, FilteringSwitchesBothStagesAndRepeatsAreFree) {
  context->setFiltering(0);
  for (DWORD stage : {0u, 1u}) {
    EXPECT_EQ(stageState(stage, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(stageState(stage, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  }
  context->setFiltering(1);
  for (DWORD stage : {0u, 1u}) {
    EXPECT_EQ(stageState(stage, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(stageState(stage, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  }
  d3d8test::clearCalls();
  context->setFiltering(1);
  EXPECT_EQ(stateCalls(), 0);
}

TEST_F(SettingsTest, ClippingAndLineModes) {
  context->setClipping(0, 7);
  EXPECT_EQ(context->getClipping(), 0);
  EXPECT_EQ(renderState(D3DRS_CLIPPING), static_cast<DWORD>(FALSE));
  context->setClipping(2, 255);
  EXPECT_EQ(renderState(D3DRS_CLIPPING), static_cast<DWORD>(TRUE));

  d3d8test::clearCalls();
  context->setLineMode(1);
  // Line mode 1 is only stored, while mode 0 sends blend, address and stage states.
  EXPECT_EQ(stateCalls(), 0);
  EXPECT_EQ(context->lineMode, 1);
  context->setLineMode(0);
  EXPECT_EQ(renderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(stageState(0, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(stageState(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
}

TEST_F(SettingsTest, FogParametersReachTheDeviceAndNullIsIgnored) {
  FogParameters parameters = {1, kwCColour(255, 128, 0, 16), 0.25f, 0, 10.0f, 90.0f};
  context->setFogParameters(&parameters);
  EXPECT_EQ(context->getFog(), 1);
  // The colour is kept opaque here, whereas the device receives the given alpha of 16, hence 0x10
  // in the next check.
  EXPECT_EQ(context->fogColour, 0xFFFF8000u);
  EXPECT_EQ(renderState(D3DRS_FOGCOLOR), 0x10FF8000u);  // with its own alpha
  float start = 0, end = 0;
  // Direct3D takes these floats as raw bits in a DWORD. Copying the bytes gets the number back; a
  // cast would convert the bit pattern as an integer.
  const DWORD startBits = renderState(D3DRS_FOGSTART), endBits = renderState(D3DRS_FOGEND);
  std::memcpy(&start, &startBits, sizeof start);
  std::memcpy(&end, &endBits, sizeof end);
  EXPECT_EQ(start, 10.0f);
  EXPECT_EQ(end, 90.0f);
  EXPECT_EQ(renderState(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_LINEAR));

  d3d8test::clearCalls();
  context->setFogParameters(nullptr);
  EXPECT_TRUE(d3d8test::calls().empty());
}

class SettingsWithoutTableFogTest : public SettingsTest {
 protected:
  // Removes the table fog capability from an otherwise default adapter, so the driver meets
  // hardware that cannot do this fog.
  void configureAdapters() override {
    d3d8test::AdapterConfig adapter = d3d8test::defaultAdapter();
    adapter.caps.RasterCaps &= ~static_cast<DWORD>(D3DPRASTERCAPS_FOGTABLE);
    d3d8test::setAdapters({adapter});
  }
};

TEST_F(SettingsWithoutTableFogTest, FogParametersChangeNothing) {
  // The values are compared with what was there before, so the test does not depend on the
  // driver's initial fog settings.
  const int32_t fogBefore = context->getFog();
  const uint32_t colourBefore = context->fogColour;
  FogParameters parameters = {1, kwCColour(255, 255, 255, 255), 1.0f, 0, 1.0f, 2.0f};
  context->setFogParameters(&parameters);
  EXPECT_EQ(context->getFog(), fogBefore);
  EXPECT_EQ(context->fogColour, colourBefore);
  EXPECT_EQ(stateCalls(), 0);
}

struct GammaCase {
  float step;
  std::vector<std::pair<int, WORD>> entries;  // index, expected value
};

TEST_F(SettingsTest, GammaRampIsBuiltFromTheStepAndSetAtOnce) {
  // An entry is index * step * 256, limited to 0 to 65535. With step 2, index 127 gives 65024, and
  // 128 would give 65536, one more than a WORD holds, so it stays at 65535 instead of wrapping to
  // 0. Negative results and NaN become 0; converting them to an integer unchecked would be
  // undefined.
  const GammaCase cases[] = {
      {1.0f, {{0, 0}, {1, 256}, {128, 32768}, {255, 65280}}},
      {2.0f, {{0, 0}, {1, 512}, {2, 1024}, {127, 65024}, {128, 65535}, {255, 65535}}},
      {-1.0f, {{0, 0}, {1, 0}, {255, 0}}},
      {std::numeric_limits<float>::quiet_NaN(), {{0, 0}, {100, 0}, {255, 0}}},
  };
  for (const GammaCase& c : cases) {
    SCOPED_TRACE(c.step);
    context->setGamma(c.step);
    const D3DGAMMARAMP ramp = gammaRamp();
    for (const auto& [index, value] : c.entries) {
      EXPECT_EQ(ramp.red[index], value) << index;
      EXPECT_EQ(ramp.green[index], value) << index;
      EXPECT_EQ(ramp.blue[index], value) << index;
    }
  }
  // Setting a ramp does not by itself turn the applied flag on.
  EXPECT_FALSE(context->isGammaApplied());
}

TEST_F(SettingsTest, SettersMarkTheStatesDirtyOnlyWhenTheValueChanges) {
  // Leaves the states in step with the device, so a raised flag below can only come from one of
  // the setters.
  context->setDrawMode(0);
  ASSERT_FALSE(context->stateDirty);
  context->setFog(context->getFog());
  context->setClearMode(context->getClearMode());
  context->setStoredMode(context->getStoredMode());
  context->setStoredFlag(context->getStoredFlag());
  context->setBackgroundColour(context->getBackgroundColour());
  EXPECT_FALSE(context->stateDirty);
  context->setStoredFlag(context->getStoredFlag() + 1);
  EXPECT_TRUE(context->stateDirty);
}

TEST_F(SettingsTest, FlagsAndBounds) {
  context->setFlags(0x5);
  EXPECT_EQ(context->testFlags(0x2), 0);
  // One shared bit is enough: 0x5 and 0x6 have only 0x4 in common, and the answer is 1, not the
  // bit itself.
  EXPECT_EQ(context->testFlags(0x6), 1);
  context->clearFlags(0x4);
  EXPECT_EQ(context->testFlags(0x4), 0);
  EXPECT_EQ(context->testFlags(0x1), 1);
  EXPECT_EQ(context->reservedD(), 0);
  EXPECT_EQ(context->testBounds(kwCVector3d(0, 0, 0), kwCVector3d(1, 1, 1)), 256u);
}

TEST_F(SettingsTest, PaletteVariantsAreCopiedAndSelectedWithinRange) {
  // With no palette added there is nothing to select, so 0 and 3 give -1 just like negative
  // indices.
  for (int32_t index : {-5, -1, 0, 3}) {
    context->selectPalette(index);
    EXPECT_EQ(context->getPaletteIndex(), -1) << index;
  }

  kwCPalette palette(16);
  for (int i = 0; i < 16; ++i) palette.setColour(i, kwCColour(i, 2 * i, 3 * i, 200));
  context->addPalette(&palette);
  // The same palette added twice makes two entries, and null adds none. Entry 7 of the second copy
  // holds (7, 14, 21, 200).
  context->addPalette(&palette);
  context->addPalette(nullptr);
  ASSERT_EQ(context->palettes.getCount(), 2);
  EXPECT_EQ(context->palettes[1]->entries[7].red, 7);
  EXPECT_EQ(context->palettes[1]->entries[7].blue, 21);
  EXPECT_EQ(context->palettes[1]->entries[7].alpha, 200);

  // Too large an index is held at the last palette, 1 of 2, while a negative one means none.
  context->selectPalette(5);
  EXPECT_EQ(context->getPaletteIndex(), 1);
  context->selectPalette(-3);
  EXPECT_EQ(context->getPaletteIndex(), -1);
  context->selectPalette(0);
  // The selection has to go with the palettes; index 0 would otherwise point into an empty list.
  context->clearPalettes();
  EXPECT_EQ(context->palettes.getCount(), 0);
  EXPECT_EQ(context->getPaletteIndex(), -1);
}

TEST_F(SettingsTest, FailedCallsAreWrittenToTheDebuggerOutput) {
  w32test::clearDebugOutput();
  EXPECT_EQ(context->logResult(D3D_OK), D3D_OK);
  EXPECT_TRUE(w32test::debugOutput().empty());
  // The result is passed through unchanged, so a call can be wrapped in logResult without losing
  // its answer. A failure writes two messages, the text and then a line break.
  EXPECT_EQ(context->logResult(D3DERR_INVALIDCALL), D3DERR_INVALIDCALL);
  const std::vector<std::string> messages = w32test::debugMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FALSE(messages[0].empty());
  EXPECT_EQ(messages[1], "\n");
}

}  // namespace
