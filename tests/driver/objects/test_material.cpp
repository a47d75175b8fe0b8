// The device material: what update copies from the engine material.
#include <gtest/gtest.h>

#include <d3d8.h>

#include <functional>
#include <string>

#include "kwCoreTesting.h"
#include "kwD3D8Material.h"
#include "kwMaterial.h"
#include "kwTexture.h"

namespace {

// Checks how a device material takes over state from an engine material through update. The
// engine's setters record which groups of state changed, and update copies the reported groups,
// converting colours and cull modes to Direct3D values on the way. A copy also raises the device
// material's own changed mark, which takeChanged reads and clears. The opacity override is static
// on kwCMaterial, so it is shared by the materials in a test and has to be set before the update
// that depends on it.
constexpr float kFull = 255.0f / 256.0f;  // 0.99609375

class DeviceMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override { kwCoreTesting::reset(); }

  // The engine material with only the groups set after this call marked
  // changed.
  static void forgetChanges(kwCMaterial& engine) { engine.clearStateChanges(); }

  // No device is passed: construction and update work on plain members here, so these tests need
  // no Direct3D.
  kwCD3D8Material material{nullptr, kwCName("material")};
  kwCMaterial engine{false};
};

void expectRgba(const D3DCOLORVALUE& colour, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(colour.r, r);
  EXPECT_FLOAT_EQ(colour.g, g);
  EXPECT_FLOAT_EQ(colour.b, b);
  EXPECT_FLOAT_EQ(colour.a, a);
}

TEST_F(DeviceMaterialTest, ANewMaterialIsOpaqueUnscaledWithEveryModeZeroAndNoCullMode) {
  EXPECT_EQ(material.getName().getString(), std::string("material"));
  EXPECT_EQ(material.opacity, 1.0f);
  EXPECT_EQ(material.texCoordScale, 1.0f);
  // The modes have different enum types; casting each to int32_t lets one list hold them.
  for (int32_t mode :
       {int32_t(material.geometryMode), int32_t(material.texturingMode), int32_t(material.texturingMode2),
        int32_t(material.shadingMode), int32_t(material.maskingMode), int32_t(material.alphaMode),
        int32_t(material.clampMode), int32_t(material.envMapMode), int32_t(material.foggingMode)})
    EXPECT_EQ(mode, 0);
  // Zero is none of Direct3D's cull values, which start at D3DCULL_NONE = 1, so a new material
  // differs from one told to cull nothing.
  EXPECT_EQ(material.cullMode, 0u);
  EXPECT_EQ(material.texture, nullptr);
  EXPECT_EQ(material.texture2, nullptr);
  EXPECT_EQ(material.changed, 0);
  expectRgba(material.d3dMaterial.Diffuse, 0, 0, 0, 0);
  EXPECT_EQ(material.d3dMaterial.Power, 0.0f);
  EXPECT_TRUE(material.queuedDraws.isEmpty());
}

// Channels are divided by 256, not 255.
TEST_F(DeviceMaterialTest, ColoursArriveDividedBy256) {
  kwCMaterial::setOpacityOverride(-1.0f);  // lets the specular colour through
  engine.setAmbientColour(kwCColour(255, 128, 0));
  engine.setDiffuseColour(kwCColour(0, 255, 128));
  engine.setSpecularColour(kwCColour(128, 0, 255));
  engine.setSelfIlluminationColour(kwCColour(255, 0, 128, 64));
  engine.setHighlight(0.25f);
  material.update(&engine);

  const D3DMATERIAL8& d3d = material.d3dMaterial;
  // 255 / 256 = 0.99609375 and 128 / 256 = 0.5. The alpha is exactly 1.0 because it follows the
  // material's opacity, not the alpha of the colour.
  expectRgba(d3d.Ambient, kFull, 0.5f, 0.0f, 1.0f);
  expectRgba(d3d.Diffuse, 0.0f, kFull, 0.5f, 1.0f);
  expectRgba(d3d.Specular, 0.5f, 0.0f, kFull, 0.0f);  // specular alpha is never written
  // Emissive does keep the alpha of its colour: 64 / 256 = 0.25.
  expectRgba(d3d.Emissive, kFull, 0.0f, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(d3d.Power, 4.0f);
}

TEST_F(DeviceMaterialTest, AnUpdateWithoutChangesLeavesEverythingAlone) {
  material.update(&engine);
  // A new engine material already reports changes, so the first update raises the mark. Taking it
  // here clears it; otherwise the check after the second update would see the mark of the first.
  ASSERT_TRUE(material.takeChanged());
  // Remembered instead of written as a constant, because the first update has already replaced the
  // initial scale with the engine's value.
  const float scaleBefore = material.texCoordScale;

  engine.setOpacity(0.25f);
  forgetChanges(engine);  // the change is not reported
  material.update(&engine);

  EXPECT_FALSE(material.takeChanged());
  EXPECT_EQ(material.opacity, 1.0f);
  EXPECT_EQ(material.texCoordScale, scaleBefore);
}

TEST_F(DeviceMaterialTest, AnOpacityChangeSetsBothAlphasReloadsTheScaleAndClearsSpecular) {
  kwCMaterial::setOpacityOverride(-1.0f);
  engine.setSpecularColour(kwCColour(255, 255, 255));
  material.update(&engine);
  // Proves that specular was really there, so that the zeros at the end show a clearing and not a
  // colour that never arrived.
  ASSERT_FLOAT_EQ(material.d3dMaterial.Specular.r, kFull);

  // The scale is read on every update that reports a change, whatever the
  // bits; here it changes without being reported.
  engine.setTexGen(3.0f);
  forgetChanges(engine);
  // The opacity is the one change reported to the next update, yet the scale and the specular
  // colour are expected to move with it.
  engine.setOpacity(0.5f);
  material.update(&engine);

  EXPECT_EQ(material.opacity, 0.5f);
  EXPECT_EQ(material.d3dMaterial.Diffuse.a, 0.5f);
  EXPECT_EQ(material.d3dMaterial.Ambient.a, 0.5f);
  EXPECT_EQ(material.texCoordScale, 3.0f);
  // Specular goes to zero although its own group was not reported: the material is no longer
  // opaque at 0.5.
  expectRgba(material.d3dMaterial.Specular, 0, 0, 0, 0);
}

TEST_F(DeviceMaterialTest, SpecularReachesTheMaterialOnlyForOpaqueMaterialsUnderANegativeOverride) {
  struct Case {
    const char* name;
    float opacityOverride;
    kwAlphaMode alphaMode;
    float expectedRed;
  };
  // The first row is the one that passes both conditions; each other row breaks exactly one of
  // them.
  const Case cases[] = {
      {"negative override, opaque", -1.0f, kwAlpha0, kFull},
      {"override 0", 0.0f, kwAlpha0, 0.0f},
      {"override 1", 1.0f, kwAlpha0, 0.0f},
      {"negative override, alpha mode 2", -1.0f, kwAlpha2, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwCMaterial::setOpacityOverride(c.opacityOverride);
    // A fresh pair for each row, so a specular colour copied by an earlier row cannot be mistaken
    // for a result of this one.
    kwCMaterial source(false);
    source.setSpecularColour(kwCColour(255, 255, 255));
    source.setAlphaMode(c.alphaMode);
    kwCD3D8Material target(nullptr, kwCName("m"));
    target.update(&source);
    EXPECT_FLOAT_EQ(target.d3dMaterial.Specular.r, c.expectedRed);
  }
}

TEST_F(DeviceMaterialTest, CullingModesTranslateAndUnknownOnesKeepThePrevious) {
  struct Case {
    int32_t engineMode;
    uint32_t expected;
  };
  // The order of the rows matters, since one device material runs through them. Modes 3 and -1
  // have no translation and expect D3DCULL_CW only because mode 2 came just before; placed first,
  // they would leave the initial 0.
  const Case cases[] = {{0, D3DCULL_NONE}, {1, D3DCULL_CCW}, {2, D3DCULL_CW}, {3, D3DCULL_CW}, {-1, D3DCULL_CW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engineMode);
    engine.setCullingMode(static_cast<kwCullingMode>(c.engineMode));
    material.update(&engine);
    EXPECT_EQ(material.cullMode, c.expected);
  }
}

// Each change bit copies its own group and nothing else.
TEST_F(DeviceMaterialTest, EachModeGroupIsCopiedOnlyUnderItsOwnBit) {
  kwCTexture first(false), second(false);
  struct Case {
    const char* name;
    std::function<void(kwCMaterial&)> change;
    std::function<bool(const kwCD3D8Material&)> copied;
  };
  // Each value must differ from what a new device material holds, zero for the modes and null for
  // the textures. Otherwise a group that was not copied would look copied.
  const Case cases[] = {
      {"geometry", [](kwCMaterial& m) { m.setGeometryMode(kwGeometryWireframeCulled); },
       [](const kwCD3D8Material& d) { return d.geometryMode == kwGeometryWireframeCulled; }},
      {"shading", [](kwCMaterial& m) { m.setShadingMode(kwShadingGouraudUnlit); },
       [](const kwCD3D8Material& d) { return d.shadingMode == kwShadingGouraudUnlit; }},
      {"masking", [](kwCMaterial& m) { m.setMaskingMode(kwMaskingNoMipFilter); },
       [](const kwCD3D8Material& d) { return d.maskingMode == kwMaskingNoMipFilter; }},
      {"alpha", [](kwCMaterial& m) { m.setAlphaMode(kwAlpha3); },
       [](const kwCD3D8Material& d) { return d.alphaMode == kwAlpha3; }},
      {"environment map", [](kwCMaterial& m) { m.setEnvMapMode(kwEnvMapReflection); },
       [](const kwCD3D8Material& d) { return d.envMapMode == kwEnvMapReflection; }},
      {"fogging", [](kwCMaterial& m) { m.setFoggingMode(kwFoggingFogged); },
       [](const kwCD3D8Material& d) { return d.foggingMode == kwFoggingFogged; }},
      {"texture", [&](kwCMaterial& m) { m.setTexture(&first); },
       [&](const kwCD3D8Material& d) { return d.texture == &first; }},
      {"second texture", [&](kwCMaterial& m) { m.setTexture2(&second); },
       [&](const kwCD3D8Material& d) { return d.texture2 == &second; }},
      {"texturing modes", [](kwCMaterial& m) { m.setTexturingMode2(static_cast<kwTexturingMode2>(4)); },
       [](const kwCD3D8Material& d) { return d.texturingMode2 == 4; }},
      {"clamp", [](kwCMaterial& m) { m.setClampMode(kwClampClamp); },
       [](const kwCD3D8Material& d) { return d.clampMode == kwClampClamp; }},
  };
  for (const Case& target : cases) {
    SCOPED_TRACE(target.name);
    kwCMaterial source(false);
    // The source gets the new value of each group and then forgets the changes, so a group copied
    // without its bit would show up in the device material.
    for (const Case& c : cases) c.change(source);
    source.clearStateChanges();
    // Sets a value the source already holds. The test relies on the setter reporting a change even
    // then.
    target.change(source);

    kwCD3D8Material device(nullptr, kwCName("m"));
    device.update(&source);
    // Comparing addresses picks out the row under test: its group must have arrived and the other
    // nine must not.
    for (const Case& c : cases) EXPECT_EQ(c.copied(device), &c == &target) << c.name;
  }
}

TEST_F(DeviceMaterialTest, BitsWithoutAGroupOnlyMarkTheMaterialChanged) {
  forgetChanges(engine);
  // Mask colour and frame rate have no counterpart in the device material, so the mark is the only
  // trace they leave.
  engine.setMaskColour(kwCColour(1, 2, 3));
  engine.setFrameRate(30.0f);
  material.update(&engine);
  EXPECT_TRUE(material.takeChanged());
  // The second call answers false because the first one cleared the mark.
  EXPECT_FALSE(material.takeChanged());
  EXPECT_EQ(material.d3dMaterial.Diffuse.r, 0.0f);
}

TEST_F(DeviceMaterialTest, TheReservedOperationsAnswerFalse) {
  EXPECT_FALSE(material.reservedA());
  // The smallest, a small and the largest argument give the same answer.
  for (uint32_t value : {0u, 1u, 0xFFFFFFFFu}) EXPECT_FALSE(material.reservedB(value));
}

}  // namespace
