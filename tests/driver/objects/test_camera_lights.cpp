// The camera turns engine lights into Direct3D lights, keeps at most eight
// switched on, sends a light again only when it changed, and holds two user
// clip planes of which only the first ever clips.
#include <gtest/gtest.h>

#include <d3d8.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kwD3D8Camera.h"
#include "kwD3D8Window.h"
#include "kwLight.h"
#include "test_display_fixture.h"

namespace {

// Each test starts with a windowed device and one camera, and looks at the result from two sides.
// deviceLight and deviceLightOn read the state the device ended up with, while lightsSet and
// lightEnables read the calls recorded since the last clearCalls. State alone can't show a
// needless resend, and calls alone can't show what is shining.
class CameraLights : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    camera = static_cast<kwCD3D8Camera*>(context->createCamera(kwCName("camera")));
    ASSERT_NE(camera, nullptr);
    // The tests compare whole call lists and counts, so whatever set-up recorded has to go first.
    d3d8test::clearCalls();
  }

  void TearDown() override {
    // The message is evaluated only if the expectation fails, so front() is not reached on an
    // empty list. The check comes before the base class takes its fixture down.
    EXPECT_TRUE(violations().empty()) << violations().front();
    DriverDeviceTest::TearDown();
  }

  // The expectation is not fatal: for an index that was never set the test is marked as failed and
  // goes on with the zeroed struct.
  D3DLIGHT8 deviceLight(DWORD index) const {
    D3DLIGHT8 light = {};
    EXPECT_EQ(device()->GetLight(index, &light), D3D_OK) << "light " << index << " was never set";
    return light;
  }

  // The flag starts as FALSE and the call's result is not looked at, so an index the device can't
  // answer for reads as off.
  bool deviceLightOn(DWORD index) const {
    BOOL on = FALSE;
    device()->GetLightEnable(index, &on);
    return on != FALSE;
  }

  // LightEnable calls as (index, enable) pairs, in order.
  static std::vector<std::pair<uint64_t, uint64_t>> lightEnables() {
    std::vector<std::pair<uint64_t, uint64_t>> found;
    for (const auto& call : d3d8test::calls("LightEnable")) found.emplace_back(call.args[0], call.args[1]);
    return found;
  }

  // Indices handed to SetLight, in call order and with repeats kept, so a second send of the same
  // light shows up.
  static std::vector<uint64_t> lightsSet() {
    std::vector<uint64_t> found;
    for (const auto& call : d3d8test::calls("SetLight")) found.push_back(call.args[0]);
    return found;
  }

  // Position and direction are the same for each call, so whatever differs between two calls comes
  // from the light itself.
  void enable(kwCLight& light) { camera->enableLight(&light, kwCVector3d(1, 2, 3), kwCVector3d(0, 0, 1)); }

  kwCD3D8Camera* camera = nullptr;
};

using Enables = std::vector<std::pair<uint64_t, uint64_t>>;

// ---- records ------------------------------------------------------------------------------------

TEST_F(CameraLights, RecordFollowsTheLightsTypeAndRange) {
  // The largest float's square root, about 1.84e19, is the greatest range whose square still fits
  // in a float. It is also Direct3D's upper limit for a light's range.
  const float unlimited = std::sqrt(3.4028235e38f);
  struct Case {
    const char* what;
    int32_t type;
    bool hasRange;
    D3DLIGHTTYPE d3dType;
    bool positioned;
    float range, attenuation0, attenuation1, falloff, phi;
  };
  // With a range, a row expects 50 and attenuation 0 / 0.25; without one, the unlimited range and
  // a constant 1. The directional row has the range flag set and still expects zeros, because the
  // type outranks the flag. The cone of 60 degrees comes out as pi / 3 radians in phi.
  const Case cases[] = {
      {"point", kwLightPoint, false, D3DLIGHT_POINT, true, unlimited, 1, 0, 0, 0},
      {"point with range", kwLightPoint, true, D3DLIGHT_POINT, true, 50, 0, 0.25f, 0, 0},
      {"directional", kwLightDirectional, true, D3DLIGHT_DIRECTIONAL, false, 0, 0, 0, 0, 0},
      {"spot", kwLightSpot, false, D3DLIGHT_SPOT, true, unlimited, 1, 0, 1, 3.14159265f / 3},
      {"second spot type", kwLightSpot2, true, D3DLIGHT_SPOT, true, 50, 0, 0.25f, 1, 3.14159265f / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new light for each row keeps flags and the cleared changed bit from leaking into the next
    // one. All settings are made for each type, so a zero in the table means the camera left the
    // value out.
    kwCLight light;
    light.setType(c.type);
    light.setRange(50);
    light.setAttenuation(0.25f);
    light.setConeAngle(60);
    light.setColour(0, kwCColour(255, 128, 0, 255));
    light.setMultiplier(2);
    // The flag decides, not the stored number: the plain point row also has setRange(50) but
    // expects the unlimited range.
    if (c.hasRange) light.flags |= kwLightHasRange;
    camera->enableLight(&light, kwCVector3d(1, 2, 3), kwCVector3d(0, -1, 0));

    const D3DLIGHT8 sent = deviceLight(0);
    EXPECT_EQ(sent.Type, c.d3dType);
    // Channels are divided by 256: 255 x 2 gives 1.9921875.
    for (const D3DCOLORVALUE& shade : {sent.Diffuse, sent.Specular}) {
      EXPECT_FLOAT_EQ(shade.r, 1.9921875f);
      EXPECT_FLOAT_EQ(shade.g, 1.0f);
      EXPECT_FLOAT_EQ(shade.b, 0.0f);
      // Alpha does not follow the colour sum. 255 would give 1.9921875 with the multiplier and
      // 0.99609375 without it, but 1 is expected.
      EXPECT_FLOAT_EQ(shade.a, 1.0f);
    }
    EXPECT_EQ(sent.Ambient.r + sent.Ambient.g + sent.Ambient.b + sent.Ambient.a, 0.0f);
    // A directional light is enabled with position (1, 2, 3) as well, and its record must still
    // hold zeros there.
    EXPECT_EQ(sent.Position.x, c.positioned ? 1.0f : 0.0f);
    EXPECT_EQ(sent.Position.z, c.positioned ? 3.0f : 0.0f);
    EXPECT_EQ(sent.Direction.y, -1.0f);
    EXPECT_FLOAT_EQ(sent.Range, c.range);
    EXPECT_EQ(sent.Attenuation0, c.attenuation0);
    EXPECT_EQ(sent.Attenuation1, c.attenuation1);
    EXPECT_EQ(sent.Attenuation2, 0.0f);
    EXPECT_EQ(sent.Falloff, c.falloff);
    EXPECT_EQ(sent.Theta, 0.0f);
    EXPECT_FLOAT_EQ(sent.Phi, c.phi);
    EXPECT_TRUE(deviceLightOn(0));
    EXPECT_EQ(light.flags & kwLightChanged, 0u) << "the changed bit is cleared once sent";
    camera->setWindow(camera->getWindow());  // empties the lists: the next light takes index 0 again
  }
}

// ---- indices and resending -----------------------------------------------------------------------

TEST_F(CameraLights, UnchangedLightIsSentOnceAndReusesItsIndex) {
  kwCLight first;
  kwCLight second;
  enable(first);
  enable(second);
  enable(first);  // already on: nothing
  EXPECT_EQ(lightsSet(), (std::vector<uint64_t>{0, 1}));
  // Two pairs for three enable calls: the repeat neither sends the light nor switches it on again.
  EXPECT_EQ(lightEnables(), (Enables{{0, 1}, {1, 1}}));

  d3d8test::clearCalls();
  // The return value is the number of lights switched off, so the second call further down, with
  // nothing left on, gives 0.
  EXPECT_EQ(camera->disableLights(), 2);
  EXPECT_EQ(lightEnables(), (Enables{{0, 0}, {1, 0}}));
  EXPECT_FALSE(deviceLightOn(0));
  EXPECT_EQ(camera->disableLights(), 0);

  // Registered lights keep their index and are only switched on again.
  d3d8test::clearCalls();
  // Enabling the second light alone shows that the index belongs to the light. Were indices dealt
  // out by order of enabling, it would get 0 here.
  enable(second);
  EXPECT_TRUE(lightsSet().empty());
  EXPECT_EQ(lightEnables(), (Enables{{1, 1}}));

  // A change sends the light again at its own index, once.
  second.setColour(0, kwCColour(10, 20, 30, 255));
  d3d8test::clearCalls();
  // The light is still on from the enable above, so a change goes out without the light being
  // switched off first.
  enable(second);
  EXPECT_EQ(lightsSet(), (std::vector<uint64_t>{1}));
  EXPECT_EQ(second.flags & kwLightChanged, 0u);
  EXPECT_FLOAT_EQ(deviceLight(1).Diffuse.r, 10.0f / 256.0f);
  // Registered and enabled lights are counted apart: the first light is off but keeps its place in
  // the registered list, while only the second is switched on.
  EXPECT_EQ(camera->testing().registeredLights.getCount(), 2);
  EXPECT_EQ(camera->testing().enabledIndices.getCount(), 1);
  EXPECT_EQ(camera->disableLights(), 1);
}

TEST_F(CameraLights, NinthLightAndChangesToTheEightAreIgnored) {
  kwCLight lights[9];
  for (int i = 0; i < 8; ++i) enable(lights[i]);
  d3d8test::clearCalls();

  enable(lights[8]);
  // Light 3 is registered and on, yet its change is held back too: with eight lights on,
  // enableLight sends nothing, whether the light is new or known.
  lights[3].setMultiplier(4);
  enable(lights[3]);
  EXPECT_EQ(d3d8test::callCount("SetLight"), 0);
  EXPECT_EQ(d3d8test::callCount("LightEnable"), 0);
  // A new light starts with the changed bit set, and being ignored must not clear it, or its data
  // would count as sent.
  EXPECT_NE(lights[8].flags & kwLightChanged, 0u);
  EXPECT_NE(lights[3].flags & kwLightChanged, 0u) << "stays marked, so it goes out once there is room";
  // Eight, not nine: the ignored light never entered the enabled list.
  EXPECT_EQ(camera->disableLights(), 8);
}

// A light that is off, of a type Direct3D refuses, or missing switches
// nothing on: a stale light at that index would otherwise shine.
TEST_F(CameraLights, LightsThatCannotShineAreIgnored) {
  kwCLight off;
  off.setState(0);
  kwCLight unknown;
  // 7 is none of the types the camera can translate into a Direct3D one.
  unknown.setType(7);
  camera->enableLight(&off, kwCVector3d(), kwCVector3d(0, 0, 1));
  camera->enableLight(&unknown, kwCVector3d(), kwCVector3d(0, 0, 1));
  camera->enableLight(nullptr, kwCVector3d(), kwCVector3d(0, 0, 1));
  EXPECT_EQ(d3d8test::callCount("SetLight"), 0);
  EXPECT_EQ(d3d8test::callCount("LightEnable"), 0);
  EXPECT_EQ(camera->testing().registeredLights.getCount(), 0);
  // The refused light was not sent, so it must not be marked as sent.
  EXPECT_NE(unknown.flags & kwLightChanged, 0u);

  kwCLight good;
  enable(good);
  EXPECT_EQ(lightsSet(), (std::vector<uint64_t>{0})) << "the ignored lights took no index";
}

// Each frame gives the current camera its window again: lights go off and
// the indices start from 0, so every light is sent anew.
TEST_F(CameraLights, EveryFrameStartsWithTheLightsOff) {
  // beginFrame acts on the current camera, so without this selection the lights would stay as they
  // are.
  ASSERT_TRUE(context->selectCamera(camera));
  kwCLight light;
  enable(light);
  // Fatal, because the check for "off" after beginFrame proves nothing unless the light was on
  // before it.
  ASSERT_TRUE(deviceLightOn(0));
  d3d8test::clearCalls();

  context->beginFrame();
  EXPECT_FALSE(deviceLightOn(0));
  EXPECT_EQ(camera->testing().enabledIndices.getCount(), 0);
  EXPECT_EQ(camera->testing().registeredLights.getCount(), 0);

  kwCLight other;
  // Enabling the new light first moves the old one from index 0 to 1. The old light is sent again
  // although its changed bit was cleared in the first round, because it is no longer registered.
  enable(other);
  enable(light);
  EXPECT_EQ(lightsSet(), (std::vector<uint64_t>{0, 1}));
  context->endFrame();
}

// Two cameras, each on its own half of the screen: selecting one switches
// the other's lights off and sends its own window's viewport.
TEST_F(CameraLights, SelectingAnotherCameraSwitchesTheLightsOffAndDrawsIntoItsWindow) {
  kwCDeviceWindow* left = context->createWindow(kwCName("left"));
  kwCDeviceWindow* right = context->createWindow(kwCName("right"));
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  // The halves meet at kWindowWidth / 2, so the viewport's X alone tells which window is being
  // drawn into.
  left->setPosition(0, 0, false);
  left->setSize(kWindowWidth / 2, kWindowHeight, false);
  right->setPosition(kWindowWidth / 2, 0, false);
  right->setSize(kWindowWidth / 2, kWindowHeight, false);
  auto* other = static_cast<kwCD3D8Camera*>(context->createCamera(kwCName("other")));
  ASSERT_NE(other, nullptr);
  camera->setWindow(left);
  other->setWindow(right);
  // Asks the device rather than the camera, so a viewport that was computed but not sent would be
  // noticed.
  auto viewportX = [this] {
    D3DVIEWPORT8 viewport = {};
    device()->GetViewport(&viewport);
    return viewport.X;
  };

  ASSERT_TRUE(context->selectCamera(camera));
  kwCLight light;
  enable(light);
  ASSERT_TRUE(deviceLightOn(0));
  EXPECT_EQ(viewportX(), 0u);

  // The 3 does not survive the selection: the mask is expected to read back as 255 once this
  // camera is current.
  other->setPlaneMask(3);
  ASSERT_TRUE(context->selectCamera(other));
  EXPECT_EQ(context->currentCamera, other);
  EXPECT_FALSE(deviceLightOn(0)) << "the first camera's light stayed on";
  // Index -1 stands for the current window, which follows the selected camera.
  EXPECT_EQ(context->getWindow(-1), right);
  EXPECT_EQ(viewportX(), static_cast<DWORD>(kWindowWidth / 2));
  EXPECT_EQ(other->getPlaneMask(), 255u);

  // Going back checks that the viewport is sent again for a camera that had been current before.
  ASSERT_TRUE(context->selectCamera(camera));
  EXPECT_EQ(context->currentCamera, camera);
  EXPECT_EQ(context->getWindow(-1), left);
  EXPECT_EQ(viewportX(), 0u);
}

// ---- clip planes ---------------------------------------------------------------------------------

TEST_F(CameraLights, ClipPlanesReachTheDeviceButOnlyTheFirstClips) {
  // Plane 1 is set while plane 0 is still off, so the enable mask can be seen to stay 0. The
  // camera reports the plane as enabled even so: its own record and the device's mask differ here.
  camera->setClipPlane(1, kwCVector3d(0, 2, 0), kwCVector3d(0, 1, 0));
  EXPECT_TRUE(camera->isClipPlaneEnabled(1));
  EXPECT_EQ(renderState(D3DRS_CLIPPLANEENABLE), 0u) << "plane 1 is never switched on";

  camera->setClipPlane(0, kwCVector3d(0, 0, 5), kwCVector3d(0, 0, 1));
  float plane[4] = {};
  ASSERT_EQ(device()->GetClipPlane(0, plane), D3D_OK);
  // The plane is the normal followed by minus the dot product of point and normal: (0, 0, 5) and
  // (0, 0, 1) give -5. Plane 1 below gets -2 in the same way.
  EXPECT_EQ(std::vector<float>(plane, plane + 4), (std::vector<float>{0, 0, 1, -5}));
  ASSERT_EQ(device()->GetClipPlane(1, plane), D3D_OK);
  EXPECT_EQ(std::vector<float>(plane, plane + 4), (std::vector<float>{0, 1, 0, -2}));
  // With both planes set, a mask with one bit for each would be 3; 1 means that plane 0 alone
  // clips.
  EXPECT_EQ(renderState(D3DRS_CLIPPLANEENABLE), 1u);
  EXPECT_TRUE(camera->isClipPlaneEnabled(0));

  camera->disableClipPlane(1);
  EXPECT_EQ(renderState(D3DRS_CLIPPLANEENABLE), 1u);
  camera->disableClipPlane(0);
  // The repeat writes 0 once more. With the two sets and the other two disables, that makes five
  // writes: 0, 1, 1, 0, 0.
  camera->disableClipPlane(0);
  EXPECT_FALSE(camera->isClipPlaneEnabled(0));
  // Set on the device every time, past the render-state cache.
  EXPECT_EQ(d3d8test::renderStateSets(D3DRS_CLIPPLANEENABLE), (std::vector<DWORD>{0, 1, 1, 0, 0}));
}

TEST_F(CameraLights, ClipPlaneIndicesBeyondTheTwoAreIgnored) {
  // -1 and 2 lie just outside the valid indices 0 and 1.
  for (int32_t index : {-1, 2, 6}) {
    camera->setClipPlane(index, kwCVector3d(0, 0, 5), kwCVector3d(0, 0, 1));
    camera->disableClipPlane(index);
    EXPECT_FALSE(camera->isClipPlaneEnabled(index)) << index;
  }
  EXPECT_EQ(d3d8test::callCount("SetClipPlane"), 0);
  EXPECT_EQ(d3d8test::callCount("SetRenderState"), 0);
  // An index out of range must not spill over into a valid plane.
  EXPECT_FALSE(camera->isClipPlaneEnabled(0));
}

// ---- what the lights do to pixels ----------------------------------------------------------------

// A triangle facing the camera at depth 10, drawn straight through the
// device with the camera's transforms, in the light the camera set up.
class CameraLightsOnScreen : public CameraLights {
 protected:
  // Returns the colour at the middle of the back buffer with the alpha byte masked off. The
  // camera's transforms are applied first; the other states that matter are set here, so the
  // result depends on the enabled lights.
  D3DCOLOR drawLitTriangle() {
    camera->applyWorldMatrix();
    IDirect3DDevice8* d3d = device();
    d3d->BeginScene();
    // Black background: if the triangle were missing, the middle would read 0 and a lit
    // expectation would fail.
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Without ambient light, and with vertex colours ignored, the brightness comes from the
    // enabled lights and the material. Culling is off, so the corners' winding doesn't matter.
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_LIGHTING, TRUE},   {D3DRS_ZENABLE, FALSE},          {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_AMBIENT, 0},       {D3DRS_COLORVERTEX, FALSE},      {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE}, {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, FALSE},
    };
    for (const auto& state : states) d3d->SetRenderState(state.first, state.second);
    d3d->SetTexture(0, nullptr);
    // The stage passes the lit diffuse colour through unchanged.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DMATERIAL8 material = {};
    // Full white reflects the light's colour as it is; the ambient and emissive parts stay zero.
    material.Diffuse = {1, 1, 1, 1};
    d3d->SetMaterial(&material);

    Vertex3d corners[3];
    // At depth 10 the triangle spans y from -20 to 20 at x 0, so it covers the middle of the view.
    const float positions[3][2] = {{-20, -20}, {0, 20}, {20, -20}};
    for (int i = 0; i < 3; ++i) {
      corners[i].x = positions[i][0], corners[i].y = positions[i][1], corners[i].z = 10;
      // The normal points back at the eye, so a light shining along +z meets it head on and gives
      // full strength.
      corners[i].nx = 0, corners[i].ny = 0, corners[i].nz = -1;
    }
    // The format has to match Vertex3d's layout, since the device steps through the corners by
    // that struct's size.
    d3d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corners, sizeof(Vertex3d));
    d3d->EndScene();
    const d3d8test::Image image = d3d8test::readBackBuffer(d3d);
    return image.at(image.width / 2, image.height / 2) & 0xFFFFFF;
  }

  // Allows a difference of 2 in each channel, as rounding in the lighting may vary.
  static void expectColour(D3DCOLOR actual, int red, int green, int blue) {
    EXPECT_LE(std::abs(int((actual >> 16) & 0xFF) - red), 2) << std::hex << actual;
    EXPECT_LE(std::abs(int((actual >> 8) & 0xFF) - green), 2) << std::hex << actual;
    EXPECT_LE(std::abs(int(actual & 0xFF) - blue), 2) << std::hex << actual;
  }
};

TEST_F(CameraLightsOnScreen, DirectionalAndPointLightsShadeTheTriangle) {
  kwCLight sun;
  sun.setType(kwLightDirectional);
  sun.setColour(0, kwCColour(255, 128, 0, 255));
  camera->enableLight(&sun, kwCVector3d(0, 0, 0), kwCVector3d(0, 0, 1));
  // 255 / 256 of full scale is 254 and 128 / 256 is 127.5, hence 254 and 128.
  expectColour(drawLitTriangle(), 254, 128, 0);

  camera->disableLights();
  // Black proves that the light is really off and that nothing else lights the triangle.
  expectColour(drawLitTriangle(), 0, 0, 0);

  // A distant point light behind the eye without a range: no attenuation,
  // and its rays meet the triangle almost head on.
  kwCLight lamp;
  lamp.setColour(0, kwCColour(0, 64, 255, 255));
  // The lamp is 1010 away in depth and the corners lie at most about 28 off its axis, so the
  // cosine stays above 0.999 and costs less than one colour step.
  camera->enableLight(&lamp, kwCVector3d(0, 0, -1000), kwCVector3d(0, 0, 1));
  expectColour(drawLitTriangle(), 0, 64, 254);
  camera->disableLights();
}

}  // namespace
