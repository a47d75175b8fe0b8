// Engine objects reach the driver through the active render context:
// selecting a material or texture comes back as selectMaterial or
// selectTexture, and owned device objects are given back on destruction.
#include <gtest/gtest.h>

#include <vector>

#include "kwCoreTesting.h"
#include "kwDeviceMaterial.h"
#include "kwMaterial.h"
#include "kwNullRenderContext.h"
#include "kwRenderDevice.h"
#include "kwTexture.h"

namespace {

// Stands in for the driver's material and logs the change mask that each update call sees.
class RecordingMaterial final : public kwCDeviceMaterial {
 public:
  // The mask is read during the call because it does not last: the second select in the test below
  // reports only what changed since the first.
  void update(kwCMaterial* material) override { updates.push_back(material->getStateChanges()); }
  bool takeChanged() override { return false; }
  void select() override {}
  bool reservedA() override { return false; }
  bool reservedB(uint32_t) override { return false; }
  std::vector<uint32_t> updates;
};

// Logs what the engine objects ask of the driver. It lends out its own material member, so
// destroyMaterial only notes the pointer and must not delete it.
class RecordingContext final : public kwCoreTesting::NullRenderContext {
 public:
  kwCDeviceMaterial* createMaterial(const kwCName&) override {
    ++created;
    return &material;
  }
  bool destroyMaterial(kwCDeviceMaterial* m) override {
    destroyed.push_back(m);
    return true;
  }
  bool selectMaterial(kwCDeviceMaterial* m) override {
    selected.push_back(m);
    return true;
  }
  bool selectTexture(kwCDeviceTexture* t) override {
    selectedTextures.push_back(t);
    // A null texture is still logged, but is answered with false.
    return t != nullptr;
  }

  RecordingMaterial material;
  int created = 0;
  std::vector<kwCDeviceMaterial*> destroyed, selected;
  std::vector<kwCDeviceTexture*> selectedTextures;
};

// The context is a fixture member, so it outlives the engine objects in a test body, whose
// destructors still call it. TearDown also runs before it is destroyed.
class EngineObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    kwCoreTesting::reset();
    kwCRenderDevice::setActiveContext(&context);
  }
  void TearDown() override { kwCoreTesting::reset(); }
  RecordingContext context;
};

TEST_F(EngineObjects, MaterialSelectUpdatesThenSelectsItsDeviceMaterial) {
  {
    // Passing true makes the constructor ask the active context for a device material. Passing
    // false, as in the next test, creates none.
    kwCMaterial material(true);
    ASSERT_EQ(material.getDeviceMaterial(), &context.material);
    material.select();
    material.setShadingMode(kwShadingConstant);
    material.select();
    ASSERT_EQ(context.material.updates.size(), 2u);
    EXPECT_EQ(context.material.updates[0], static_cast<uint32_t>(kwChangeAll)) << "a new material reports everything";
    // Only the shading bit is left, so the first select must have cleared the full mask of the new
    // material.
    EXPECT_EQ(context.material.updates[1], static_cast<uint32_t>(kwChangeShading));
    EXPECT_EQ(context.selected, (std::vector<kwCDeviceMaterial*>{&context.material, &context.material}));
  }
  // Checked after the inner scope, because the destructor of the material is what hands the device
  // material back, exactly once.
  EXPECT_EQ(context.destroyed, (std::vector<kwCDeviceMaterial*>{&context.material}));
}

TEST_F(EngineObjects, TemporaryMaterialMakesNoDeviceMaterial) {
  kwCMaterial temporary(false);
  temporary.setGeometryMode(kwGeometryWireframeUnculled);
  temporary.select();
  EXPECT_EQ(context.created, 0);
  EXPECT_TRUE(context.selected.empty());
  // Without a device material the setting is still kept in the object itself.
  EXPECT_EQ(temporary.getGeometryMode(), kwGeometryWireframeUnculled);
}

TEST_F(EngineObjects, TextureSelectReachesSelectTexture) {
  kwCTexture texture(true);  // the null context makes no device texture
  texture.select();
  // Selecting a texture that has no device texture still reaches the context once, with a null
  // pointer.
  EXPECT_EQ(context.selectedTextures, (std::vector<kwCDeviceTexture*>{nullptr}));
  EXPECT_EQ(texture.getSize(), 0);
  EXPECT_FALSE(texture.load(nullptr, false));
}

}  // namespace
