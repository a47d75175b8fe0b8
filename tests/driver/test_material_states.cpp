// Material application: the states an engine material puts on the device.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kwD3D8Camera.h"
#include "kwD3D8Material.h"
#include "kwD3D8Texture.h"
#include "kwEngineStatics.h"
#include "kwMaterial.h"
#include "kwPalette.h"
#include "kwRenderDevice.h"
#include "kwTexture.h"
#include "test_display_fixture.h"

namespace {

// Channels scale by 1/256, not 1/255: a channel of 128 gives exactly 0.5 and 64 gives 0.25, so the
// brightest channel, 255, stops just short of 1.
constexpr float kFull = 255.0f / 256.0f;  // a full channel in a Direct3D colour

// One state as the device should hold it after an application.
struct Expected {
  // Picks the getter that expectStates reads with. A render state has no stage, so rs() stores 0
  // there and nothing reads it.
  bool isStage;
  DWORD stage;
  // Holds either a render state or a texture stage state. The two enumerations overlap in number,
  // so this field means nothing without isStage.
  DWORD type;
  DWORD value;
};
Expected rs(D3DRENDERSTATETYPE state, DWORD value) { return {false, 0, DWORD(state), value}; }
Expected tss(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) { return {true, stage, DWORD(type), value}; }

// Tests build an engine material and pass it to apply(), which pushes it through the device
// material and the context to the device. They then check either the final device state, read back
// with stageState and renderState, or the log of calls that d3d8test keeps. The first shows what a
// draw would use; the second shows how often and in what order states were sent. Effect verdicts,
// the opacity override, the fog weight and the map are static and outlive a single application, so
// rows and tests have to set them back.
class MaterialStatesTest : public DriverDeviceTest {
 protected:
  // The base set-up and the windowed device come first, because the later lines work on the
  // context. The log is cleared last, so that calls made while the device was created don't count
  // as calls of the test.
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    kwCRenderDevice::setActiveContext(context);
    // A verdict is kept once the device has been asked, so one left by an earlier test would stop
    // the reflection or gloss effect from being validated here.
    secondTextureValidation[0] = secondTextureValidation[1] = kwEffectValidation::untested;
    hardwareVertexProcessing = deviceGlobals.hardwareVertexProcessing;
    // With the flag down and no camera in place, an application has no world matrix to send, so
    // tests that count transforms start from zero.
    kwCD3D8Camera::worldChanged = false;
    d3d8test::clearCalls();
  }

  // The context must let go of the fixture's material and camera before they are destroyed, so
  // both pointers are cleared before the delete. Deleting a null camera does nothing, which covers
  // the tests that never make one.
  void TearDown() override {
    deviceGlobals.hardwareVertexProcessing = hardwareVertexProcessing;
    context->currentMaterial = nullptr;
    context->currentCamera = nullptr;
    delete camera;
    kwCRenderDevice::setActiveContext(nullptr);
    DriverDeviceTest::TearDown();
  }

  // As the engine does it: the device material takes the engine material's
  // changes and is made current; then the states are applied.
  void apply(kwCMaterial& engine) {
    // The update must come before clearStateChanges, because it works from the engine material's
    // recorded changes. What becomes current is the fixture's device material, so an engine
    // material that is local to a loop may go away afterwards.
    material.update(&engine);
    engine.clearStateChanges();
    context->currentMaterial = &material;
    context->applyMaterialStates();
  }

  // An engine material with both textures and the given second-texture
  // effect.
  void setTwoTextures(kwCMaterial& engine, int effect) {
    // The effect comes in as a plain integer so that tests can also pass a number the driver has
    // no effect for, such as 7.
    engine.setTexturingMode(kwTexturing1);
    engine.setTexture(&first);
    engine.setTexture2(&second);
    engine.setTexturingMode2(static_cast<kwTexturingMode2>(effect));
  }

  // The fixture owns the camera and deletes it in TearDown. Call this at most once per test, since
  // the single pointer can hold only one camera.
  kwCD3D8Camera& makeCamera() {
    camera = new kwCD3D8Camera(context, kwCName("camera"));
    context->currentCamera = camera;
    return *camera;
  }

  // Reads the states back from the device, so it judges only the values left at the end and not
  // how they were reached. A mismatch does not stop the loop, and the remaining states are still
  // reported.
  void expectStates(const std::vector<Expected>& states) const {
    for (const Expected& e : states) {
      if (e.isStage)
        EXPECT_EQ(stageState(e.stage, D3DTEXTURESTAGESTATETYPE(e.type)), e.value)
            << "stage " << e.stage << " state " << e.type;
      else
        EXPECT_EQ(renderState(D3DRENDERSTATETYPE(e.type)), e.value) << "render state " << e.type;
    }
  }

  // Turning off the two operations is not enough: a texture transform flag left by an earlier
  // effect would still be set, so the coordinate states have to be back to plain values too.
  void expectStageOneDisabled() const {
    expectStates({tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE), tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
                  tss(1, D3DTSS_TEXCOORDINDEX, 0), tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)});
  }

  D3DMATRIX transform(D3DTRANSFORMSTATETYPE type) const {
    D3DMATRIX matrix = {};
    device()->GetTransform(type, &matrix);
    return matrix;
  }

  // Counts from the last clearCalls. Other transforms, such as texture matrices, go through the
  // same device method and are filtered out by their type.
  static int worldTransformsSent() {
    int sent = 0;
    for (const auto& call : d3d8test::calls("SetTransform"))
      if (call.args[0] == D3DTS_WORLD) ++sent;
    return sent;
  }

  D3DMATERIAL8 deviceMaterial() const {
    D3DMATERIAL8 applied = {};
    device()->GetMaterial(&applied);
    return applied;
  }

  // State calls that passed the caches: every call but AMBIENT and the
  // mip-map bias, which are always sent directly.
  static std::vector<std::string> cachedStateCalls() {
    // Each entry names the state without its value, for example "render 22" for the cull mode.
    // Sending one state twice with different values therefore gives two equal entries, which is
    // how a repeated send is found.
    std::vector<std::string> sent;
    for (const auto& call : d3d8test::calls("SetRenderState"))
      if (call.args[0] != D3DRS_AMBIENT) sent.push_back("render " + std::to_string(call.args[0]));
    for (const auto& call : d3d8test::calls("SetTextureStageState"))
      if (call.args[1] != D3DTSS_MIPMAPLODBIAS)
        sent.push_back("stage " + std::to_string(call.args[0]) + " " + std::to_string(call.args[1]));
    return sent;
  }

  // The device material that apply() fills and makes current. It is reused by each application in
  // a test, so it must live until TearDown has cleared the context's pointer.
  kwCD3D8Material material{nullptr, kwCName("material")};
  kwCTexture first{false};
  kwCTexture second{false};
  // Null until makeCamera is called.
  kwCD3D8Camera* camera = nullptr;
  // The value found before the test, which TearDown puts back because some tests switch it.
  bool hardwareVertexProcessing = false;
};

// Relies on SetUp having emptied the log, as the whole log must still be empty after the
// application.
TEST_F(MaterialStatesTest, WithoutACurrentMaterialNothingReachesTheDevice) {
  context->currentMaterial = nullptr;
  context->applyMaterialStates();
  EXPECT_TRUE(d3d8test::calls().empty());
}

// Engine materials start solid, culled counter-clockwise, Gouraud lit,
// untextured, opaque and in alpha mode 0; each row changes a few flags.
TEST_F(MaterialStatesTest, MaterialFlagsDecideTheStatesOnTheDevice) {
  struct Case {
    const char* name;
    // A std::function rather than a plain function pointer, because some rows capture the fixture
    // to reach its textures and context.
    std::function<void(kwCMaterial&)> setUp;
    // Only the states that matter to the row are listed; the others go unchecked.
    std::vector<Expected> states;
  };
  // The rows run one after another on the same device, so each also shows that states left by the
  // row before are replaced. The first row spells out the baseline against which the shorter ones
  // can be read.
  const Case cases[] = {
      {"opaque lit untextured",
       [](kwCMaterial&) {},
       {rs(D3DRS_FILLMODE, D3DFILL_SOLID),
        rs(D3DRS_CULLMODE, D3DCULL_CCW),
        rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD),
        rs(D3DRS_LIGHTING, TRUE),
        tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
        tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
        rs(D3DRS_ALPHATESTENABLE, FALSE),
        rs(D3DRS_ALPHABLENDENABLE, FALSE),
        rs(D3DRS_SRCBLEND, D3DBLEND_ONE),
        rs(D3DRS_DESTBLEND, D3DBLEND_ZERO),
        rs(D3DRS_SPECULARENABLE, TRUE),
        rs(D3DRS_COLORVERTEX, TRUE),
        rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL),
        rs(D3DRS_ALPHAREF, 4),
        rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
        tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
        tss(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
        tss(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
        tss(0, D3DTSS_TEXCOORDINDEX, 0),
        tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
        rs(D3DRS_FOGENABLE, FALSE),
        rs(D3DRS_FOGTABLEMODE, D3DFOG_NONE),
        rs(D3DRS_NORMALIZENORMALS, TRUE),
        rs(D3DRS_CLIPPING, TRUE),
        tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
        tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
      {"constant colour, points",
       [](kwCMaterial& m) {
         // Stage 0 has the texture as its first argument and the diffuse colour as its second.
         // Constant shading without a texture therefore selects the second, while lighting stays
         // on.
         m.setShadingMode(kwShadingConstant);
         m.setGeometryMode(kwGeometryPoints);
       },
       {rs(D3DRS_FILLMODE, D3DFILL_POINT), rs(D3DRS_CULLMODE, D3DCULL_NONE), tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2),
        rs(D3DRS_SHADEMODE, D3DSHADE_FLAT), rs(D3DRS_LIGHTING, TRUE)}},
      {"constant colour textured, unculled wireframe",
       [this](kwCMaterial& m) {
         // With a texture the same shading mode selects the first argument instead, so the texture
         // replaces the colour and is not modulated by it.
         m.setShadingMode(kwShadingConstant);
         m.setTexturingMode(kwTexturing1);
         m.setTexture(&first);
         m.setGeometryMode(kwGeometryWireframeUnculled);
       },
       {rs(D3DRS_FILLMODE, D3DFILL_WIREFRAME), rs(D3DRS_CULLMODE, D3DCULL_NONE),
        tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1)}},
      {"flat lit, culled clockwise wireframe",
       [](kwCMaterial& m) {
         // The culled wireframe mode honours the material's culling mode, unlike the unculled one
         // above. Flat lit shading shares the flat shade mode with constant shading but still
         // modulates the texture with the diffuse colour.
         m.setShadingMode(kwShadingFlatLit);
         m.setGeometryMode(kwGeometryWireframeCulled);
         m.setCullingMode(kwCullClockwise);
       },
       {rs(D3DRS_FILLMODE, D3DFILL_WIREFRAME), rs(D3DRS_CULLMODE, D3DCULL_CW), rs(D3DRS_SHADEMODE, D3DSHADE_FLAT),
        tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE)}},
      {"alpha mode 0 at opacity 0.5 is drawn as alpha mode 1",
       [](kwCMaterial& m) { m.setOpacity(0.5f); },
       {rs(D3DRS_ALPHATESTENABLE, TRUE), rs(D3DRS_ALPHABLENDENABLE, TRUE), rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), rs(D3DRS_COLORVERTEX, FALSE), rs(D3DRS_SPECULARENABLE, FALSE),
        tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)}},
      {"an opacity override below 1 does the same",
       [](kwCMaterial&) { kwCMaterial::setOpacityOverride(0.5f); },
       {rs(D3DRS_ALPHATESTENABLE, TRUE), rs(D3DRS_ALPHABLENDENABLE, TRUE)}},
      {"alpha mode 1, unlit and opaque, takes the texture's alpha",
       [](kwCMaterial& m) {
         // At full opacity there is nothing to multiply the texture's alpha with, so the first
         // argument is selected. The diffuse source stays the material here, whereas the next row,
         // unlit in alpha mode 0, takes it from the vertices.
         m.setShadingMode(kwShadingGouraudUnlit);
         m.setAlphaMode(kwAlpha1);
       },
       {rs(D3DRS_LIGHTING, FALSE), rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
        rs(D3DRS_ALPHATESTENABLE, TRUE), rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL)}},
      {"unlit alpha mode 0 colours from the vertices",
       [](kwCMaterial& m) { m.setShadingMode(kwShadingGouraudUnlit); },
       {rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1), rs(D3DRS_ALPHABLENDENABLE, FALSE)}},
      {"additive texturing in alpha mode 2",
       [](kwCMaterial& m) {
         // The destination factor ONE adds the source, weighted by its alpha, to what is already
         // there. The alpha comes from the diffuse argument alone, and the alpha test is off
         // although blending is on.
         m.setTexturingMode(kwTexturingAdditive);
         m.setAlphaMode(kwAlpha2);
       },
       {rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), rs(D3DRS_DESTBLEND, D3DBLEND_ONE),
        tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2), rs(D3DRS_ALPHATESTENABLE, FALSE), rs(D3DRS_ALPHABLENDENABLE, TRUE),
        rs(D3DRS_COLORVERTEX, TRUE), rs(D3DRS_SPECULARENABLE, FALSE)}},
      {"alpha mode 3",
       [](kwCMaterial& m) {
         // Shows that vertex colours are not tied to unlit shading: this material is lit and still
         // takes its diffuse colour from the vertices.
         m.setShadingMode(kwShadingFlatLit);
         m.setAlphaMode(kwAlpha3);
       },
       {rs(D3DRS_ALPHATESTENABLE, TRUE), tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE), rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1),
        rs(D3DRS_ALPHABLENDENABLE, TRUE)}},
      {"clamped addressing",
       [](kwCMaterial& m) { m.setClampMode(kwClampClamp); },
       {tss(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), tss(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP)}},
      {"fogged under fog setting 1",
       [this](kwCMaterial& m) {
         // Fog needs both the context's setting and a fogged material. The next row leaves out the
         // second and gets no fog.
         context->setFog(1);
         m.setFoggingMode(kwFoggingFogged);
       },
       {rs(D3DRS_FOGENABLE, TRUE), rs(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR)}},
      {"fog setting 1 without a fogged material",
       [this](kwCMaterial&) { context->setFog(1); },
       {rs(D3DRS_FOGENABLE, FALSE), rs(D3DRS_FOGTABLEMODE, D3DFOG_NONE)}},
      {"reflection-mapped texture",
       [this](kwCMaterial& m) {
         // The coordinates are generated from the camera-space reflection vector and not read from
         // the vertices, and two of them pass through the texture matrix. Both stages lose their
         // mip filter.
         m.setTexturingMode(kwTexturing1);
         m.setTexture(&first);
         m.setEnvMapMode(kwEnvMapReflection);
       },
       {tss(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR),
        tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2), tss(0, D3DTSS_MIPFILTER, D3DTEXF_NONE),
        tss(1, D3DTSS_MIPFILTER, D3DTEXF_NONE)}},
      {"reflection mapping needs a texture",
       [](kwCMaterial& m) {
         // No texture is set on purpose: the mode alone must leave stage 0 on the vertices' first
         // coordinate set with no transform.
         m.setTexturingMode(kwTexturing1);
         m.setEnvMapMode(kwEnvMapReflection);
       },
       {tss(0, D3DTSS_TEXCOORDINDEX, 0), tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)}},
      {"clipping off", [this](kwCMaterial&) { context->clipping = 0; }, {rs(D3DRS_CLIPPING, FALSE)}},
  };
  // The override is static, and the fog and clipping settings live in the context, so all three
  // are reset before each row. Otherwise the half-opaque override, for one, would turn blending on
  // in the rows after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwCMaterial::setOpacityOverride(1.0f);
    context->setFog(0);
    context->clipping = 1;
    kwCMaterial engine(false);
    c.setUp(engine);
    apply(engine);
    expectStates(c.states);
  }
}

// Runs the fixture on an adapter that lacks only the table fog capability; the other capabilities
// keep their default values.
class MaterialStatesWithoutTableFogTest : public MaterialStatesTest {
  void configureAdapters() override {
    d3d8test::AdapterConfig adapter = d3d8test::defaultAdapter();
    adapter.caps.RasterCaps &= ~DWORD(D3DPRASTERCAPS_FOGTABLE);
    d3d8test::setAdapters({adapter});
  }
};

// The same fog setting and fogging mode turn linear fog on with the default adapter, so the
// difference here comes from the missing capability alone.
TEST_F(MaterialStatesWithoutTableFogTest, AFoggedMaterialIsNotFogged) {
  context->setFog(1);
  kwCMaterial engine(false);
  engine.setFoggingMode(kwFoggingFogged);
  apply(engine);
  expectStates({rs(D3DRS_FOGENABLE, FALSE), rs(D3DRS_FOGTABLEMODE, D3DFOG_NONE)});
}

// Every cached state is sent once per application, with its final value;
// applying the same material again sends only the calls that bypass the
// caches.
TEST_F(MaterialStatesTest, ASecondApplicationSendsOnlyTheDirectCalls) {
  struct Case {
    const char* name;
    std::function<void(kwCMaterial&)> setUp;
  };
  // The rows are chosen to make several steps of one application want the same state: scaling,
  // clamping, reflection mapping, effects, translucency and the fog blend.
  const Case cases[] = {
      {"opaque", [](kwCMaterial&) {}},
      {"detail texture, scaled",
       [this](kwCMaterial& m) {
         setTwoTextures(m, 4);
         m.setTexGen(2.0f);
       }},
      {"reflection-mapped, clamped",
       [this](kwCMaterial& m) {
         m.setTexturingMode(kwTexturing2);
         m.setTexture(&first);
         m.setEnvMapMode(kwEnvMapReflection);
         m.setClampMode(kwClampClamp);
       }},
      {"reflection effect", [this](kwCMaterial& m) { setTwoTextures(m, 1); }},
      {"gloss effect", [this](kwCMaterial& m) { setTwoTextures(m, 2); }},
      {"scrolling effect, translucent",
       [this](kwCMaterial& m) {
         setTwoTextures(m, 5);
         m.setOpacity(0.5f);
       }},
      {"fog blend",
       [this](kwCMaterial& m) {
         setTwoTextures(m, 4);
         kwCMaterial::fog_override = 100;
       }},
  };
  static kwCMap map;  // the engine keeps this pointer past the test
  kwCMap::current_map = &map;
  kwCMap::detail_level = 4.0f;  // makes stage 0's mip filter change within the application
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Static, so it is cleared before each row, and only the row that sets a weight is drawn with
    // one.
    kwCMaterial::fog_override = 0;
    kwCMaterial engine(false);
    c.setUp(engine);
    // Cleared after the row's set-up, so that the counts below cover exactly one application.
    d3d8test::clearCalls();
    apply(engine);

    // A state that one step sets and a later step overrides must still reach the device once. With
    // effect 5, for instance, a write by the effect followed by one from the material's blending
    // would give a count of 2 if each went straight through.
    std::map<std::string, int> sends;
    for (const std::string& call : cachedStateCalls()) ++sends[call];
    for (const auto& entry : sends) EXPECT_EQ(entry.second, 1) << entry.first << " sent more than once";

    // Applies again without updating the material, so nothing differs from what the caches hold.
    // The Direct3D material and the ambient light are still sent once each, and no effect is
    // validated a second time because its verdict was kept.
    d3d8test::clearCalls();
    context->applyMaterialStates();
    EXPECT_EQ(cachedStateCalls(), std::vector<std::string>{});
    EXPECT_EQ(d3d8test::callCount("ValidateDevice"), 0);
    EXPECT_EQ(d3d8test::callCount("SetMaterial"), 1);
    EXPECT_EQ(d3d8test::renderStateSets(D3DRS_AMBIENT).size(), 1u);
  }
}

// D3DRS_CULLMODE 0 is no D3DCULL value.
TEST_F(MaterialStatesTest, AMaterialNeverGivenACullingModeDrawsBothSides) {
  for (kwGeometryMode geometry : {kwGeometryWireframeCulled, kwGeometrySolidCulled}) {
    SCOPED_TRACE(geometry);
    // Leaves clockwise culling on the device first, so that the check below can pass only if the
    // second material really changes the state.
    kwCMaterial culled(false);
    culled.setCullingMode(kwCullClockwise);
    apply(culled);
    ASSERT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_CW));

    // This device material never goes through update(), so its culling mode keeps the value it was
    // constructed with. Only the geometry mode is set, to reach the path that uses the culling
    // mode.
    kwCD3D8Material fresh(nullptr, kwCName("fresh"));
    fresh.geometryMode = geometry;
    context->currentMaterial = &fresh;
    context->applyMaterialStates();
    // The material is local to this loop pass, so the context must not keep pointing at it.
    context->currentMaterial = nullptr;
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
  }
  // The log has not been cleared since SetUp, so this covers each cull mode sent in both passes,
  // including any that was soon overwritten.
  for (DWORD value : d3d8test::renderStateSets(D3DRS_CULLMODE)) EXPECT_NE(value, 0u);
}

// An effect that sets nothing must not leave stage 1 combining with an
// earlier material's operations.
TEST_F(MaterialStatesTest, StageOneIsDisabledWhenASecondTextureEffectIsSkipped) {
  struct Case {
    const char* name;
    int effect;
    // Takes no material, because these rows change driver-wide values and not the material.
    std::function<void()> setUp;
  };
  // The set-ups add up: once the third row has turned hardware vertex processing on, it stays on
  // for the rows below. TearDown puts that switch back, and the next SetUp resets the verdicts.
  const Case cases[] = {
      {"unknown effect", 7, [] {}},
      {"no effect", 0, [] {}},
      {"additive effect under hardware vertex processing", 3, [] { deviceGlobals.hardwareVertexProcessing = true; }},
      {"reflection effect found invalid", 1, [] { secondTextureValidation[0] = kwEffectValidation::invalid; }},
      {"gloss effect found invalid", 2, [] { secondTextureValidation[1] = kwEffectValidation::invalid; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scrolling effect runs first to leave stage 1 modulating with a two-coordinate transform.
    // The assertion confirms this, since a stage 1 that was never in use would make the later
    // check meaningless.
    kwCMaterial scrolling(false);
    setTwoTextures(scrolling, 5);
    apply(scrolling);
    ASSERT_EQ(stageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));

    // Comes after the scrolling application, so that only the second material is affected by it.
    c.setUp();
    kwCMaterial skipped(false);
    setTwoTextures(skipped, c.effect);
    apply(skipped);
    expectStageOneDisabled();
    EXPECT_EQ(stageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
  }
}

// Direct3D stops at the first stage whose colour operation is DISABLE, so most rows also check
// that stage 2 is off and earlier effects cannot add a further stage.
TEST_F(MaterialStatesTest, SecondTextureEffectsCombineTheStages) {
  struct Case {
    const char* name;
    int effect;
    bool hardwareVertexProcessing;
    std::vector<Expected> states;
  };
  // In the gloss row, ALPHAREPLICATE copies the texture's alpha into its colour channels, so ADD
  // brightens by a grey amount. The two detail rows differ only in vertex processing: in software
  // stage 1 reads the second coordinate set, in hardware it uses the reflection vector.
  const Case cases[] = {
      {"gloss",
       2,
       true,
       {tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR),
        tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2), tss(1, D3DTSS_COLOROP, D3DTOP_ADD),
        tss(1, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE), tss(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2),
        tss(2, D3DTSS_COLOROP, D3DTOP_DISABLE)}},
      {"additive in software vertex processing",
       3,
       false,
       {tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE), tss(1, D3DTSS_COLOROP, D3DTOP_ADD),
        tss(1, D3DTSS_COLORARG1, D3DTA_CURRENT), tss(2, D3DTSS_COLOROP, D3DTOP_DISABLE)}},
      {"detail in software vertex processing",
       4,
       false,
       {tss(1, D3DTSS_TEXCOORDINDEX, 1), tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
        tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2), tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
        tss(1, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA), tss(2, D3DTSS_COLOROP, D3DTOP_DISABLE)}},
      {"detail in hardware vertex processing",
       4,
       true,
       {tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR),
        tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2)}},
      // The material's own blending comes after the effect: alpha mode 0
      // ends with stage 0's ALPHAOP MODULATE.
      {"scrolling",
       5,
       true,
       {tss(1, D3DTSS_TEXCOORDINDEX, 0), tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2),
        tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE), tss(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), tss(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before the application, which chooses the effect's coordinates by it. TearDown
    // restores it after the last row.
    deviceGlobals.hardwareVertexProcessing = c.hardwareVertexProcessing;
    kwCMaterial engine(false);
    setTwoTextures(engine, c.effect);
    apply(engine);
    expectStates(c.states);
    // Both stages filter linearly and wrap while two textures are combined;
    // the effects leave stage 0's alpha to the material's blending.
    expectStates({tss(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR), tss(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                  tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)});
  }
}

// The swapped blend factors weight the source by one minus its alpha: an alpha of 0.25 keeps three
// quarters of the source and one quarter of the background. The alpha reference falls from the
// usual 4 to 0.
TEST_F(MaterialStatesTest, AValidatedReflectionEffectReplacesShadingAndBlending) {
  kwCMaterial engine(false);
  setTwoTextures(engine, 1);
  apply(engine);

  expectStates({tss(2, D3DTSS_COLOROP, D3DTOP_MODULATECOLOR_ADDALPHA), tss(3, D3DTSS_COLOROP, D3DTOP_DISABLE),
                tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT), rs(D3DRS_TEXTUREFACTOR, 0x00FFFFFF),
                rs(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA), rs(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA), rs(D3DRS_ALPHAREF, 0),
                tss(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE4X)});
  // The device validated the effect's states, not those before it.
  const auto calls = d3d8test::calls();
  // The size of the log stands for "not found". A missing validation fails the assertion below,
  // and a missing stage 2 call fails the order check.
  size_t validation = calls.size(), stageTwo = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].method == "ValidateDevice") validation = i;
    if (calls[i].method == "SetTextureStageState" && calls[i].args[0] == 2 && calls[i].args[1] == D3DTSS_COLOROP)
      stageTwo = i;
  }
  ASSERT_LT(validation, calls.size());
  EXPECT_LT(stageTwo, validation);
  EXPECT_EQ(secondTextureValidation[0], kwEffectValidation::valid);

  // A plain material in between takes the effect off the device, so the second application has to
  // set it up again. The count of 1 covers the whole test and shows that the stored verdict was
  // used.
  kwCMaterial other(false);
  apply(other);
  apply(engine);
  EXPECT_EQ(d3d8test::callCount("ValidateDevice"), 1);
}

// The device accepts the states but asks for two passes. The driver counts that as invalid, since
// the effect is meant for a single pass, and remembers it.
TEST_F(MaterialStatesTest, AReflectionEffectNeedingTwoPassesIsDrawnOnceAndThenSkipped) {
  d3d8test::setValidateDeviceAnswer(D3D_OK, 2);
  w32test::clearDebugOutput();
  kwCMaterial engine(false);
  setTwoTextures(engine, 1);
  apply(engine);

  // This draw keeps the effect's stages but takes the material's own
  // shading and blending.
  expectStates({tss(2, D3DTSS_COLOROP, D3DTOP_MODULATECOLOR_ADDALPHA), rs(D3DRS_SRCBLEND, D3DBLEND_ONE),
                rs(D3DRS_DESTBLEND, D3DBLEND_ZERO), rs(D3DRS_ALPHAREF, 4), tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)});
  EXPECT_EQ(secondTextureValidation[0], kwEffectValidation::invalid);
  EXPECT_EQ(w32test::debugOutput(), "");  // the call itself succeeded

  // Now the verdict is known beforehand, so the effect is skipped without asking the device again.
  apply(engine);
  expectStageOneDisabled();
  EXPECT_EQ(d3d8test::callCount("ValidateDevice"), 1);
}

// The gloss effect keeps its verdict in slot 1, apart from the reflection effect's slot 0. Unlike
// the two-pass answer above, the call itself fails here, and that is what writes to the debug
// output.
TEST_F(MaterialStatesTest, AFailedGlossValidationIsLogged) {
  d3d8test::setValidateDeviceAnswer(D3DERR_UNSUPPORTEDTEXTUREFILTER, 0);
  w32test::clearDebugOutput();
  kwCMaterial engine(false);
  setTwoTextures(engine, 2);
  apply(engine);
  EXPECT_EQ(secondTextureValidation[1], kwEffectValidation::invalid);
  EXPECT_NE(w32test::debugOutput(), "");
  expectStates({tss(1, D3DTSS_COLOROP, D3DTOP_ADD)});  // the states stay for this draw
}

// The fog weight blends the fog colour over the result on the stage after
// the textures; the weight is clamped to a byte.
TEST_F(MaterialStatesTest, AFogWeightBlendsTheFogColourInPlaceOfTheSecondTexture) {
  struct Case {
    int32_t weight;
    DWORD factor;
  };
  // The weight replaces the alpha byte of the fog colour: 128 is 0x80 and gives 0x80336699, while
  // 300 is limited to 255 and gives 0xFF336699. Stage 1 uses that alpha to mix, so a weight of 128
  // takes about half of the fog colour.
  const Case cases[] = {{128, 0x80336699u}, {300, 0xFF336699u}, {1, 0x01336699u}};
  context->fogColour = 0xFF336699u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    kwCMaterial::fog_override = c.weight;
    kwCMaterial engine(false);
    setTwoTextures(engine, 4);
    apply(engine);
    expectStates({rs(D3DRS_TEXTUREFACTOR, c.factor), tss(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA),
                  tss(1, D3DTSS_COLORARG1, D3DTA_TFACTOR), tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
                  tss(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), tss(1, D3DTSS_TEXCOORDINDEX, 0),
                  tss(2, D3DTSS_COLOROP, D3DTOP_DISABLE), tss(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE)});
  }

  // A negative weight is not clamped up into a fog blend of strength zero; it leaves stage 1 to
  // the detail effect.
  kwCMaterial::fog_override = -5;  // no weight: the effect is drawn
  kwCMaterial engine(false);
  setTwoTextures(engine, 4);
  apply(engine);
  expectStates({tss(1, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA), tss(2, D3DTSS_COLOROP, D3DTOP_DISABLE)});
}

TEST_F(MaterialStatesTest, TextureMatricesFollowTheScaleAndTheEffect) {
  struct Case {
    const char* name;
    int effect;
    float scale;
    // The expected scale on both texture axes, checked as _11 and _22.
    float expected;
  };
  // A scale other than 1 replaces the detail effect's own factor of 72 and does not multiply it:
  // scale 2 gives 2, not 144. The last row shows that scaling works without any effect.
  const Case cases[] = {{"detail, unscaled", 4, 1.0f, 72.0f},
                        {"detail, scale 2", 4, 2.0f, 2.0f},
                        {"no effect, scale 0.5", 0, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwCMaterial engine(false);
    setTwoTextures(engine, c.effect);
    engine.setTexGen(c.scale);
    apply(engine);
    const D3DMATRIX matrix = transform(D3DTS_TEXTURE0);
    EXPECT_FLOAT_EQ(matrix._11, c.expected);
    EXPECT_FLOAT_EQ(matrix._22, c.expected);
    EXPECT_FLOAT_EQ(matrix._33, 1.0f);
    EXPECT_EQ(stageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT2));
  }

  // Unscaled coordinates without an effect leave the stage-0 matrix alone.
  d3d8test::clearCalls();
  // Comes after scaled materials, so the flags have to go from COUNT2 back to DISABLE. The old
  // matrix may stay on the device because a disabled transform doesn't use it.
  kwCMaterial plain(false);
  apply(plain);
  EXPECT_EQ(d3d8test::callCount("SetTransform"), 0);
  EXPECT_EQ(stageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
}

// The matrix is worked out from the engine clock at application time, so the clock is fixed first.
// The effect moves stage 1's texture, which is why TEXTURE1 is read and not TEXTURE0.
TEST_F(MaterialStatesTest, TheScrollingEffectFollowsTheEngineClock) {
  kwCoreTesting::setTime(250);  // a quarter cycle across, a whole number of wobbles along
  kwCMaterial engine(false);
  setTwoTextures(engine, 5);
  apply(engine);
  const D3DMATRIX matrix = transform(D3DTS_TEXTURE1);
  EXPECT_FLOAT_EQ(matrix._11, 0.625f);
  EXPECT_FLOAT_EQ(matrix._22, 0.501f);
}

TEST_F(MaterialStatesTest, TheMipFilterFollowsTheSwitchTheMaskingModeAndTheMapDetail) {
  struct Case {
    const char* name;
    bool mipMapping;
    kwMaskingMode masking;
    bool map;
    float detail;
    DWORD stage0;
    DWORD stage1;
  };
  // The detail level is rounded to the nearest whole number, ties to even: 4.2 and 3.5 both become
  // 4 and make stage 0 linear, while 3.0 stays below. The 3.5 row shows that this beats the
  // masking mode on stage 0. Stage 1 ignores the map and follows the switch and the masking mode.
  const Case cases[] = {
      {"mip-mapped", true, kwMaskingNone, false, 4.0f, D3DTEXF_POINT, D3DTEXF_POINT},
      {"no mip filter for masking mode 2", true, kwMaskingNoMipFilter, false, 4.0f, D3DTEXF_NONE, D3DTEXF_NONE},
      {"mip-mapping off", false, kwMaskingNone, false, 4.0f, D3DTEXF_NONE, D3DTEXF_NONE},
      {"finest map detail", true, kwMaskingNone, true, 4.2f, D3DTEXF_LINEAR, D3DTEXF_POINT},
      {"half a step rounds to even", true, kwMaskingNoMipFilter, true, 3.5f, D3DTEXF_LINEAR, D3DTEXF_NONE},
      {"coarser map detail", true, kwMaskingNone, true, 3.0f, D3DTEXF_POINT, D3DTEXF_POINT},
      {"no detail without a map", true, kwMaskingNone, false, 4.2f, D3DTEXF_POINT, D3DTEXF_POINT},
  };
  const bool mipMapping = deviceGlobals.mipMapping;
  // Local to the test, so current_map has to be reset before the function ends.
  kwCMap map;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deviceGlobals.mipMapping = c.mipMapping;
    kwCMap::current_map = c.map ? &map : nullptr;
    kwCMap::detail_level = c.detail;
    kwCMaterial engine(false);
    engine.setTexturingMode(kwTexturing1);
    engine.setMaskingMode(c.masking);
    // Cleared in each pass because the bias checks compare the whole list: exactly one call with 0
    // for each stage in each application.
    d3d8test::clearCalls();
    apply(engine);
    EXPECT_EQ(stageState(0, D3DTSS_MIPFILTER), c.stage0);
    EXPECT_EQ(stageState(1, D3DTSS_MIPFILTER), c.stage1);
    EXPECT_EQ(d3d8test::stageStateSets(0, D3DTSS_MIPMAPLODBIAS), std::vector<DWORD>{0});
    EXPECT_EQ(d3d8test::stageStateSets(1, D3DTSS_MIPMAPLODBIAS), std::vector<DWORD>{0});
  }
  // The checks in the loop don't leave the function when they fail, so the switch and the map
  // pointer are put back in that case too.
  deviceGlobals.mipMapping = mipMapping;
  kwCMap::current_map = nullptr;
}

TEST_F(MaterialStatesTest, TheDirect3DMaterialAndAmbientLight) {
  kwCD3D8Camera& viewer = makeCamera();
  // 32 is 0x20, which gives the ambient state 0xFF202020 expected below for the lit material.
  viewer.setAmbientColour(kwCColour(32, 32, 32));
  // Multiplies with the material's own opacity: 0.5 times 0.5 gives the diffuse alpha of 0.25
  // below, and an opaque material ends at 0.5.
  kwCMaterial::setOpacityOverride(0.5f);

  kwCMaterial shaded(false);
  shaded.setDiffuseColour(kwCColour(128, 64, 0));
  // White on purpose: if the material's own ambient colour were used, the green channel would be
  // 255/256 and not the diffuse colour's 0.25.
  shaded.setAmbientColour(kwCColour(255, 255, 255));
  shaded.setSelfIlluminationColour(kwCColour(0, 0, 255, 255));
  shaded.setOpacity(0.5f);
  apply(shaded);
  D3DMATERIAL8 applied = deviceMaterial();
  EXPECT_FLOAT_EQ(applied.Ambient.r, 0.5f);  // the diffuse colour lights the ambient term
  EXPECT_FLOAT_EQ(applied.Ambient.g, 0.25f);
  EXPECT_FLOAT_EQ(applied.Ambient.a, 1.0f);
  EXPECT_FLOAT_EQ(applied.Diffuse.a, 0.25f);  // opacity times the override
  EXPECT_FLOAT_EQ(applied.Emissive.b, kFull);
  EXPECT_EQ(renderState(D3DRS_AMBIENT), 0xFF202020u);

  shaded.setMaskingMode(kwMaskingNoMipFilter);  // keeps the material's own ambient colour
  apply(shaded);
  EXPECT_FLOAT_EQ(deviceMaterial().Ambient.g, kFull);

  // Constant shading must show the colour as it is. The diffuse and emissive terms go black, the
  // colour moves to the ambient term, and the ambient light becomes full white despite the
  // camera's dark grey.
  kwCMaterial constant(false);
  constant.setShadingMode(kwShadingConstant);
  constant.setDiffuseColour(kwCColour(128, 64, 0));
  constant.setSelfIlluminationColour(kwCColour(0, 0, 255, 255));
  apply(constant);
  applied = deviceMaterial();
  EXPECT_FLOAT_EQ(applied.Ambient.r, 0.5f);
  EXPECT_FLOAT_EQ(applied.Diffuse.r, 0.0f);  // only the ambient term is lit
  EXPECT_FLOAT_EQ(applied.Emissive.b, 0.0f);
  EXPECT_FLOAT_EQ(applied.Diffuse.a, 0.5f);  // the override alone
  EXPECT_EQ(renderState(D3DRS_AMBIENT), 0xFFFFFFFFu);

  // Without a camera there is no ambient colour to take, so even a lit material gets full white.
  // The fixture still holds its own pointer and deletes the camera.
  context->currentCamera = nullptr;
  kwCMaterial lit(false);
  apply(lit);
  EXPECT_EQ(renderState(D3DRS_AMBIENT), 0xFFFFFFFFu);
}

// The tint goes into all three terms, including the diffuse and emissive ones that constant
// shading otherwise leaves black.
TEST_F(MaterialStatesTest, ASelectedPaletteVariantTintsTheMaterial) {
  kwCPalette palette;
  palette.setColour(0, kwCColour(255, 0, 0));
  context->addPalette(&palette);
  context->selectPalette(0);

  kwCMaterial constant(false);
  constant.setShadingMode(kwShadingConstant);
  apply(constant);
  D3DMATERIAL8 applied = deviceMaterial();
  for (const D3DCOLORVALUE& colour : {applied.Diffuse, applied.Ambient, applied.Emissive}) {
    EXPECT_FLOAT_EQ(colour.r, kFull);
    EXPECT_FLOAT_EQ(colour.g, 0.0f);
    EXPECT_FLOAT_EQ(colour.a, 1.0f);
  }
  EXPECT_EQ(renderState(D3DRS_AMBIENT), 0xFFFFFFFFu);

  // Written straight into the context to get an index past the single palette that was added. The
  // driver has to give a defined colour here and not read beyond its palettes.
  context->currentPalette = 3;  // a variant that does not exist tints black
  apply(constant);
  EXPECT_FLOAT_EQ(deviceMaterial().Ambient.r, 0.0f);
}

TEST_F(MaterialStatesTest, TheWorldMatrixIsSentOnlyAfterItChanged) {
  kwCD3D8Camera& viewer = makeCamera();
  viewer.setWorldMatrix(kwCMatrix4d::translation({1.0f, 2.0f, 3.0f}));
  // Drops the calls made while the camera was set up, so the count of 1 belongs to the application
  // alone.
  d3d8test::clearCalls();
  kwCMaterial engine(false);
  apply(engine);
  ASSERT_EQ(worldTransformsSent(), 1);
  const D3DMATRIX world = transform(D3DTS_WORLD);
  EXPECT_EQ(world._41, 1.0f);  // transposed: the translation is the last row
  EXPECT_EQ(world._43, 3.0f);

  // The log is not cleared in between, so an unchanged count means that this application sent no
  // world matrix.
  context->applyMaterialStates();
  EXPECT_EQ(worldTransformsSent(), 1);
}

// The engine's own road: its material updates the device material and
// selects it; the next application draws with it.
TEST_F(MaterialStatesTest, AnEngineMaterialSelectedThroughTheDriverIsApplied) {
  {
    // The inner block ends this material's life before the second half of the test, which puts the
    // default material in its place before applying again.
    kwCMaterial engine(true);
    engine.setGeometryMode(kwGeometryWireframeCulled);
    engine.setCullingMode(kwCullClockwise);
    engine.select();
    ASSERT_NE(context->currentMaterial, nullptr);
    // Selecting sends no states by itself; it marks the context so that a later application knows
    // there is something to do.
    EXPECT_TRUE(context->stateDirty);
    EXPECT_FALSE(context->currentMaterial->takeChanged());  // cleared by the selection
    context->applyMaterialStates();
    expectStates({rs(D3DRS_FILLMODE, D3DFILL_WIREFRAME), rs(D3DRS_CULLMODE, D3DCULL_CW)});
  }
  ASSERT_NE(context->defaultMaterial, nullptr);
  context->currentMaterial = context->defaultMaterial;
  context->applyMaterialStates();  // unculled wireframe in a constant colour
  expectStates({rs(D3DRS_FILLMODE, D3DFILL_WIREFRAME), rs(D3DRS_CULLMODE, D3DCULL_NONE),
                rs(D3DRS_SHADEMODE, D3DSHADE_FLAT), tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2)});
}

// Texturing mode 0 empties stage 0, yet the reflection effect selects the
// first texture back and binds the second on stage 1.
TEST_F(MaterialStatesTest, TheReflectionEffectBindsBothTexturesEvenWhenUntextured) {
  kwCTexture base(true, kwCName("base"));
  kwCTexture shine(true, kwCName("shine"));
  // The base texture is selected second, so it is the current one when the application starts and
  // stage 0 has something to give up.
  shine.select();  // makes its Direct3D texture
  base.select();
  const auto* baseDevice = static_cast<kwCD3D8Texture*>(base.getDeviceTexture());
  const auto* shineDevice = static_cast<kwCD3D8Texture*>(shine.getDeviceTexture());
  ASSERT_NE(baseDevice, nullptr);
  ASSERT_NE(shineDevice, nullptr);
  // The call log keeps its arguments as 64-bit integers, so the texture pointers are converted to
  // that form to be compared.
  const uint64_t baseTexture = reinterpret_cast<uintptr_t>(baseDevice->d3dTextures[0]);
  const uint64_t shineTexture = reinterpret_cast<uintptr_t>(shineDevice->d3dTextures[0]);
  ASSERT_NE(baseTexture, 0u);
  ASSERT_NE(shineTexture, 0u);

  // The texturing mode is left at its initial value, which is mode 0. Setting it would hide the
  // case under test, where textures are present but unused until the effect asks for them.
  kwCMaterial engine(false);
  engine.setTexture(&base);
  engine.setTexture2(&shine);
  engine.setTexturingMode2(static_cast<kwTexturingMode2>(1));
  d3d8test::clearCalls();
  apply(engine);

  // Splits the binds while keeping their order; a bind on any stage above 0 lands in stageOne. On
  // stage 0 the first call has to be the null texture and the last the base texture, so the effect
  // runs after the stage was emptied.
  std::vector<uint64_t> stageZero, stageOne;
  for (const auto& call : d3d8test::calls("SetTexture"))
    (call.args[0] == 0 ? stageZero : stageOne).push_back(call.args[1]);
  ASSERT_FALSE(stageZero.empty());
  EXPECT_EQ(stageZero.front(), 0u);
  EXPECT_EQ(stageZero.back(), baseTexture);
  ASSERT_FALSE(stageOne.empty());
  EXPECT_EQ(stageOne.back(), shineTexture);
  EXPECT_EQ(context->currentTexture, baseDevice);
  // The device material was updated from textures that are local to this test, so the context lets
  // go of it before they are destroyed.
  context->currentMaterial = nullptr;
}

TEST_F(MaterialStatesTest, AnUntexturedMaterialEmptiesStageZero) {
  // Made current by hand, so that there is a texture to remove. Both sides have to follow: the
  // context's pointer becomes null, and the device receives a null texture for stage 0.
  kwCD3D8Texture texture(context, kwCName("texture"), true);
  context->currentTexture = &texture;
  kwCMaterial engine(false);
  apply(engine);
  EXPECT_EQ(context->currentTexture, nullptr);
  bool emptied = false;
  for (const auto& call : d3d8test::calls("SetTexture"))
    if (call.args[0] == 0 && call.args[1] == 0) emptied = true;
  EXPECT_TRUE(emptied);
}

}  // namespace
