// Initialisation, the default states, gamma, the display-mode change and
// shutdown.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kwAdapterInfo.h"
#include "kwD3D8Window.h"
#include "test_display_fixture.h"

namespace {

class DisplayTest : public DriverDeviceTest {
 protected:
  // Selects adapter 0 and the mode of that size in its list.
  AdapterInfo* chooseMode(int width, int height, int depth) {
    AdapterInfo* record = context->selectAdapter(0);
    if (!record) return nullptr;
    for (int32_t i = 0; i < record->modes.getCount(); ++i) {
      if (record->modes[i].width == width && record->modes[i].height == height) {
        record->selectedMode = static_cast<uint16_t>(i);
        record->displayDepth = static_cast<uint16_t>(depth);
        return record;
      }
    }
    ADD_FAILURE() << "no mode " << width << " x " << height;
    return nullptr;
  }

  static std::string modeLine(int index, int width, int height) {
    return "res no." + std::to_string(index) + " , x=" + std::to_string(width) + " , y=" + std::to_string(height) +
           "\n";
  }
};

TEST_F(DisplayTest, InitialiseMakesTheDeviceTheBuffersAndTheDefaults) {
  context->setClearMode(3);
  initialiseWindowed();
  EXPECT_NE(context->ringBuffer, nullptr);
  EXPECT_NE(context->cursorTexture, nullptr);
  EXPECT_EQ(context->getClearMode(), 0);
  EXPECT_EQ(context->lineMode, 2);
  EXPECT_FALSE(context->fixedResolution);
  // The desktop size until the first frame measures the window.
  const D3DDISPLAYMODE desktop = d3d8test::defaultAdapter().desktopMode;
  EXPECT_EQ(context->getWidth(), static_cast<int32_t>(desktop.Width));
  EXPECT_EQ(context->getHeight(), static_cast<int32_t>(desktop.Height));
  ASSERT_NE(context->defaultWindow, nullptr);
  EXPECT_EQ(context->defaultWindow->getWidth(), static_cast<int32_t>(desktop.Width));
  // The default states reached the device.
  EXPECT_EQ(renderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
  EXPECT_EQ(renderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(renderState(D3DRS_DIFFUSEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_MATERIAL));
  EXPECT_EQ(renderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESS));
  EXPECT_EQ(stageState(0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
}

TEST_F(DisplayTest, InitialiseKeepsTheVirtualSizeOnlyWhenFixed) {
  ASSERT_TRUE(context->initialise(window, 0, 0, 0, true, 640, 480, true));
  EXPECT_TRUE(context->fixedResolution);
  EXPECT_EQ(context->virtualWidth, 640);
  EXPECT_EQ(context->virtualHeight, 480);
  ASSERT_TRUE(context->initialise(window, 0, 0, 0, false, 320, 240, true));
  EXPECT_FALSE(context->fixedResolution);
  EXPECT_EQ(context->virtualWidth, 640);
}

TEST_F(DisplayTest, ASecondInitialiseKeepsTheDeviceAndMakesTheBuffersAgain) {
  initialiseWindowed();
  IDirect3DDevice8* first = device();
  const size_t alive = d3d8test::liveObjects().size();
  EXPECT_TRUE(context->initialise(window, 0, 0, 0, false, 0, 0, true));
  EXPECT_EQ(device(), first);
  EXPECT_NE(context->ringBuffer, nullptr);
  EXPECT_EQ(d3d8test::liveObjects().size(), alive);
}

// A Direct3D object that could not be created is tried again by the next
// initialise, with or without a shutdown in between, and also when the
// driver object itself was made without one.
TEST_F(DisplayTest, WithoutDirect3DInitialiseFailsAndCanBeTriedAgain) {
  enum class Between { shutdown, nothing, newDriverObject };
  const std::pair<Between, const char*> cases[] = {{Between::shutdown, "shutdown between"},
                                                   {Between::nothing, "nothing between"},
                                                   {Between::newDriverObject, "driver object made without Direct3D"}};
  for (const auto& [between, name] : cases) {
    SCOPED_TRACE(name);
    context->shutdown();
    d3d8test::failDirect3DCreate(true);
    if (between == Between::newDriverObject) {
      kwDriverEntry(false);
      context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
      ASSERT_NE(context, nullptr);
    }
    EXPECT_FALSE(context->initialise(window, 0, 0, 0, false, 0, 0, true));
    EXPECT_EQ(device(), nullptr);
    if (between == Between::shutdown) context->shutdown();
    d3d8test::failDirect3DCreate(false);
    EXPECT_TRUE(context->initialise(window, 0, 0, 0, false, 0, 0, true));
    EXPECT_NE(device(), nullptr);
  }
}

TEST_F(DisplayTest, FullScreenModeChangesBetweenModesOfTheList) {
  initialiseFullScreen();
  EXPECT_EQ(d3d8test::presentParameters(device()).BackBufferWidth, 640u);

  AdapterInfo* record = chooseMode(800, 600, 32);
  ASSERT_NE(record, nullptr);
  const int modeIndex = record->selectedMode;
  record->vsync = 0;
  w32test::clearDebugOutput();
  d3d8test::clearCalls();
  EXPECT_FALSE(context->applyDisplayMode());  // false in every case

  const D3DPRESENT_PARAMETERS parameters = d3d8test::presentParameters(device());
  EXPECT_EQ(parameters.BackBufferWidth, 800u);
  EXPECT_EQ(parameters.BackBufferHeight, 600u);
  EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(parameters.FullScreen_PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
  EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_FLIP);
  EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(context->getWidth(), 800);
  EXPECT_EQ(context->getHeight(), 600);
  EXPECT_EQ(deviceGlobals.viewport.Width, 800u);
  EXPECT_NE(w32test::debugOutput().find(modeLine(modeIndex, 800, 600)), std::string::npos);
  EXPECT_EQ(d3d8test::callCount("Reset"), 1);
  EXPECT_EQ(d3d8test::callCount("Present"), 4);  // four blank frames
  // Making the cursor images again asks for the new back buffer's format.
  EXPECT_EQ(context->backBufferFormat, kwPixelFormatX8R8G8B8);
  EXPECT_NE(context->ringBuffer, nullptr);
  EXPECT_NE(context->cursorTexture, nullptr);
  EXPECT_EQ(context->getPixelFormat(), kwPixelFormatX8R8G8B8);

  // To a 16-bit mode, then the same mode again: no second Reset.
  record = chooseMode(1024, 768, 16);
  ASSERT_NE(record, nullptr);
  context->applyDisplayMode();
  EXPECT_EQ(d3d8test::presentParameters(device()).BackBufferFormat, deviceGlobals.sixteenBitFormat);
  EXPECT_EQ(context->getWidth(), 1024);
  d3d8test::clearCalls();
  context->applyDisplayMode();
  EXPECT_EQ(d3d8test::callCount("Reset"), 0);
  EXPECT_EQ(d3d8test::callCount("Present"), 0);
}

TEST_F(DisplayTest, AntialiasingUsesTwoSamplesWithADiscardingSwap) {
  initialiseFullScreen();
  AdapterInfo* record = chooseMode(800, 600, 32);
  ASSERT_NE(record, nullptr);
  record->canMultisample = 1;
  record->antialias = 1;
  context->applyDisplayMode();
  const D3DPRESENT_PARAMETERS parameters = d3d8test::presentParameters(device());
  EXPECT_EQ(parameters.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
  EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
}

TEST_F(DisplayTest, AFailedResetGoesBackToThePreviousMode) {
  initialiseFullScreen();
  ASSERT_NE(chooseMode(800, 600, 32), nullptr);
  d3d8test::failResets(1);
  w32test::clearDebugOutput();
  context->applyDisplayMode();
  EXPECT_EQ(d3d8test::presentParameters(device()).BackBufferWidth, 640u);
  EXPECT_EQ(context->getWidth(), 640);
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  EXPECT_FALSE(w32test::debugOutput().empty());
}

// A stream left bound, or a buffer of the pool the recovery releases, must
// not keep the Reset of a mode change failing.
TEST_F(DisplayTest, ModeChangeResetsWithBuffersThatWereBound) {
  initialiseFullScreen();
  device()->SetStreamSource(0, context->ringBuffer, sizeof(ScreenVertex));
  device()->SetIndices(context->quadIndexBuffer, 0);
  ASSERT_NE(chooseMode(800, 600, 16), nullptr);
  context->applyDisplayMode();
  EXPECT_EQ(d3d8test::presentParameters(device()).BackBufferWidth, 800u);
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
}

TEST_F(DisplayTest, ModeChangeSendsTheHeldFogAgain) {
  initialiseFullScreen();
  FogParameters fog = {1, kwCColour(255, 255, 255, 255), 0.5f, 0, 5.0f, 50.0f};
  context->setFogParameters(&fog);
  ASSERT_NE(chooseMode(800, 600, 32), nullptr);
  context->applyDisplayMode();
  EXPECT_EQ(renderState(D3DRS_FOGCOLOR), 0xFFFFFFFFu);
  EXPECT_EQ(renderState(D3DRS_FOGEND), 0x42480000u);  // 50.0f
}

TEST_F(DisplayTest, WindowedModeChangeMakesTheBuffersAgainWithoutReset) {
  initialiseWindowed();
  IDirect3DVertexBuffer8* ring = context->ringBuffer;
  context->insideFrame = true;
  device()->BeginScene();
  d3d8test::clearCalls();
  EXPECT_FALSE(context->applyDisplayMode());
  EXPECT_EQ(d3d8test::callCount("Reset"), 0);
  EXPECT_EQ(d3d8test::callCount("EndScene"), 1);
  EXPECT_EQ(d3d8test::callCount("BeginScene"), 1);
  EXPECT_TRUE(d3d8test::inScene(device()));
  EXPECT_NE(context->ringBuffer, nullptr);
  EXPECT_NE(context->ringBuffer, ring);
  EXPECT_EQ(context->currentFont, nullptr);
  device()->EndScene();
  context->insideFrame = false;
}

// The engine makes again the fonts, textures, materials and images it
// needs after a mode change; windows, cameras and meshes stay.
TEST_F(DisplayTest, ModeChangeDestroysFontsTexturesMaterialsAndImages) {
  initialiseWindowed();
  ASSERT_NE(context->createFont("small"), nullptr);
  ASSERT_NE(context->createTexture("stone", true), nullptr);
  kwCDeviceMaterial* material = context->createMaterial("wood");
  ASSERT_NE(material, nullptr);
  ASSERT_NE(context->createImage("banner"), nullptr);
  ASSERT_NE(context->createCamera("eye"), nullptr);
  context->destroyMaterial(material);  // waits on the free list
  const int32_t windows = context->getWindowCount();

  context->applyDisplayMode();
  EXPECT_EQ(context->getFontCount(), 0);
  EXPECT_EQ(context->getTextureCount(), 0);
  EXPECT_EQ(context->getMaterialCount(), 0);
  // Only the built-in cursor images, made again for the new device, remain.
  EXPECT_EQ(context->findImage(kwCName("banner")), nullptr);
  EXPECT_EQ(context->getImageCount(), 3);
  EXPECT_EQ(context->freeMaterials.getCount(), 0);
  EXPECT_EQ(context->defaultMaterial, nullptr);
  EXPECT_EQ(context->getCameraCount(), 1);
  EXPECT_EQ(context->getWindowCount(), windows);
}

TEST_F(DisplayTest, ShutdownDestroysTheImagesStillRegistered) {
  initialiseWindowed();
  ASSERT_NE(context->createImage("banner"), nullptr);
  context->shutdown();
  EXPECT_EQ(context->getImageCount(), 0);
  EXPECT_EQ(context->cursorImage, nullptr);
}

TEST_F(DisplayTest, ModeChangeWithoutADeviceAnswersFalse) {
  EXPECT_FALSE(context->applyDisplayMode());
  context->shutdown();
  EXPECT_FALSE(context->applyDisplayMode());
  EXPECT_TRUE(d3d8test::calls("Reset").empty());
}

TEST_F(DisplayTest, GammaIsAppliedAndRestored) {
  context->applyGamma();  // no device yet
  EXPECT_FALSE(context->isGammaApplied());

  initialiseFullScreen();
  context->setGamma(2.0f);
  D3DGAMMARAMP saved = deviceGlobals.savedGammaRamp;
  context->applyGamma();
  EXPECT_TRUE(context->isGammaApplied());
  d3d8test::clearCalls();
  context->applyGamma();  // already in force
  EXPECT_EQ(d3d8test::callCount("SetGammaRamp"), 0);

  context->restoreGamma();
  EXPECT_FALSE(context->isGammaApplied());
  D3DGAMMARAMP ramp = {};
  device()->GetGammaRamp(&ramp);
  EXPECT_EQ(ramp.red[200], saved.red[200]);
}

TEST_F(DisplayTest, WindowedRestoreGammaLeavesTheDevicesRamp) {
  initialiseWindowed();
  context->setGamma(2.0f);
  context->applyGamma();
  d3d8test::clearCalls();
  context->restoreGamma();
  EXPECT_FALSE(context->isGammaApplied());
  EXPECT_EQ(d3d8test::callCount("SetGammaRamp"), 0);

  context->applyGamma();
  context->shutdown();
  context->restoreGamma();  // no device left: the flag clears all the same
  EXPECT_FALSE(context->isGammaApplied());
}

TEST_F(DisplayTest, ShutdownReleasesEverythingAndCanBeRepeated) {
  initialiseWindowed();
  int32_t index = 0;
  ASSERT_NE(context->acquirePooledVertexBuffer(10, false, &index), nullptr);
  context->shutdown();
  EXPECT_EQ(context->deviceHolder, nullptr);
  EXPECT_EQ(context->cursorTexture, nullptr);
  EXPECT_EQ(context->vertexBufferPool.getCount(), 0);
  EXPECT_TRUE(d3d8test::liveObjects().empty()) << describeLiveObjects();
  context->shutdown();
  // A later initialise makes a new holder and Direct3D object.
  EXPECT_TRUE(context->initialise(window, 0, 0, 0, false, 0, 0, true));
}

// The engine may shut down between beginFrame and endFrame: the next
// device must not inherit the open frame.
TEST_F(DisplayTest, ShutdownInsideAFrameLeavesNoSceneForTheNextDevice) {
  initialiseWindowed();
  context->beginFrame();
  context->shutdown();
  EXPECT_FALSE(context->insideFrame);

  initialiseWindowed();
  d3d8test::clearViolations();
  context->applyDisplayMode();
  EXPECT_FALSE(d3d8test::inScene(device()));
  context->beginFrame();
  EXPECT_TRUE(d3d8test::inScene(device()));
  context->endFrame();
  EXPECT_FALSE(d3d8test::inScene(device()));
  const std::vector<std::string> found = violations();
  EXPECT_TRUE(found.empty()) << found.front();
}

// Textured 2D sends its states once; whatever resets the device's states or
// brings a new device must make the next textured 2D send them again, or text
// and sprites are drawn unblended and depth-tested.
TEST_F(DisplayTest, TexturedTwoDimensionalDrawingAfterAModeChangeOrANewDeviceSendsItsStatesAgain) {
  struct Case {
    const char* name;
    bool fullScreen;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"windowed mode change", false, [this] { context->applyDisplayMode(); }},
      {"full-screen mode change", true,
       [this] {
         chooseMode(800, 600, 16);
         context->applyDisplayMode();
       }},
      {"shutdown and a new device", false,
       [this] {
         context->shutdown();
         initialiseWindowed();
         context->beginFrame();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fullScreen)
      initialiseFullScreen();
    else
      initialiseWindowed();
    context->beginFrame();
    context->setDrawMode(2);
    c.change();
    context->setDrawMode(2);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(renderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    context->endFrame();
    context->shutdown();
  }
}

// A new device filters by point until told otherwise: the linear filtering
// that initialise and every frame ask for must reach it, whatever the device
// before it had.
TEST_F(DisplayTest, ANewDeviceGetsLinearFiltering) {
  initialiseWindowed();
  context->shutdown();
  initialiseWindowed();
  EXPECT_EQ(stageState(0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  context->beginFrame();
  EXPECT_EQ(stageState(0, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(stageState(1, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  context->endFrame();
}

// A device that cannot be made changes nothing: neither the windows the
// device would present into and take the focus of, nor the windowed flag.
TEST_F(DisplayTest, AFailedInitialiseLeavesTheWindowsAndTheWindowedFlag) {
  initialiseWindowed();
  context->shutdown();
  const HWND deviceWindow = deviceGlobals.deviceWindow;
  const HWND focusWindow = deviceGlobals.focusWindow;
  ASSERT_TRUE(deviceGlobals.windowed);
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
  d3d8test::injectFailure({"CreateDevice", D3DERR_NOTAVAILABLE, 0, 1000});

  EXPECT_FALSE(context->initialise(other, 0, 0, 0, false, 0, 0, false));
  EXPECT_EQ(deviceGlobals.deviceWindow, deviceWindow);
  EXPECT_EQ(deviceGlobals.focusWindow, focusWindow);
  EXPECT_FALSE(context->isFullscreen());
  EXPECT_EQ(context->window, window);

  d3d8test::clearFailures();
  DestroyWindow(other);
}

TEST_F(DisplayTest, SetWindowHandleChangesTheWindowOfPresentation) {
  initialiseWindowed();
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
  context->setWindowHandle(other);
  EXPECT_EQ(deviceGlobals.deviceWindow, other);
  EXPECT_EQ(context->window, window);
  DestroyWindow(other);
}

}  // namespace
