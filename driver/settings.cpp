// Render settings and draw modes: the draw-mode switch, colours, clear,
// depth, filtering, clipping and fog settings, gamma, flags and palette
// variants. Every render and texture-stage state set here goes through the
// state caches.
#include <d3d8.h>
#include <d3dx8.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Window.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwPalette.h"

namespace {

// Marks that no palette variant is chosen. It doubles as the lower bound in selectPalette.
constexpr int32_t kNoPalette = -1;
// addPalette copies this many colours from a palette, indices 0 to 7, whatever else the palette
// holds.
constexpr int kPaletteVariantEntries = 8;

// Largest float below 256: a gamma value is clamped to it so that the entry,
// value x 256, stays within a 16-bit ramp word.
constexpr float kGammaValueLimit = 255.99998f;

// Stores a setting the engine gives; the states are sent again only when it
// changed.
template <class T>
void storeSetting(T& setting, const T& value, bool& stateDirty) {
  // An equal value leaves stateDirty as it was rather than clearing it, since an earlier change
  // may still be waiting to be sent.
  if (value == setting) return;
  setting = value;
  stateDirty = true;
}

// Direct3D 8 takes each render state as a 32-bit integer, so float states travel as their bit
// pattern: 1.0f becomes 0x3F800000. The copy avoids reading a float through an integer pointer,
// which the language leaves undefined.
uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Works in 64 bits so that a window's position plus its size cannot overflow before it is clamped.
int64_t clamp64(int64_t value, int64_t low, int64_t high) { return std::min(std::max(value, low), high); }

// Stage 0 draws the texture modulated by the vertex colour, in alpha and in
// colour alike.
void modulateTextureByDiffuse(kwCD3D8Context& context) {
  context.setTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  context.setTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  context.setTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  context.setTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  context.setTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  context.setTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

}  // namespace

// Answers the result unchanged, so a call can be wrapped in it without altering what the caller
// sees. Everything other than D3D_OK is written to the debugger, success codes with another value
// included.
HRESULT kwCD3D8Context::logResult(HRESULT result) {
  if (result != D3D_OK) {
    char text[128] = {};
    D3DXGetErrorStringA(result, text, sizeof text);
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
  }
  return result;
}

// ---- draw modes -------------------------------------------------------------------------

void kwCD3D8Context::setDrawMode(uint32_t mode) {
  // The same mode is skipped only while nothing is dirty. After setColour with a new colour, for
  // example, repeating the flat 2D mode runs enterFlat2d again and so refills the scratch
  // vertices.
  if (static_cast<int32_t>(mode) == drawMode && !stateDirty) return;
  switch (mode) {
    case kDrawMode3d:
      // 3D states are applied lazily by the first 3D draw that finds them dirty.
      stateDirty = true;
      // Returns with stateDirty still set, unlike the 2D modes, which send their states at once
      // and clear it.
      drawMode = static_cast<int32_t>(kDrawMode3d);
      return;
    case kDrawModeFlat2d:
    case kDrawModeFlat2dAlso:
      // Both flat modes use the same states but are remembered as different values, so going from
      // one to the other sends the states again.
      enterFlat2d();
      break;
    case kDrawModeTextured2d:
      enterTextured2d();
      break;
    default:
      break;
  }
  // A mode without a case is recorded too, but sends no states and leaves stateDirty alone.
  drawMode = static_cast<int32_t>(mode);
}

// Sets up untextured, alpha-blended drawing in which the vertex colour alone decides the pixel.
// Lighting, fog and culling are switched off because the vertices are already in screen space.
void kwCD3D8Context::enterFlat2d() {
  setClipping(kClippingOff, kAllPlanes);
  setRenderStateCached(D3DRS_ALPHABLENDENABLE, TRUE);
  setDepthMode(kDepthModeAlways);
  setRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  setRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // SELECTARG1 passes its first argument through, so the second argument of stage 0 has no effect
  // here and keeps its old value.
  setTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  setTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  setTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  setTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  setTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  setTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  setRenderStateCached(D3DRS_COLORVERTEX, TRUE);
  setRenderStateCached(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  setRenderStateCached(D3DRS_FILLMODE, D3DFILL_SOLID);
  setRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  setRenderStateCached(D3DRS_SPECULARENABLE, FALSE);
  setRenderStateCached(D3DRS_NORMALIZENORMALS, FALSE);
  setRenderStateCached(D3DRS_LIGHTING, FALSE);
  setRenderStateCached(D3DRS_FOGENABLE, FALSE);
  setRenderStateCached(D3DRS_FOGTABLEMODE, D3DFOG_NONE);

  // The texture is unbound on the device only; currentTexture keeps its value.
  if (IDirect3DDevice8* device = activeDevice()) logResult(device->SetTexture(0, nullptr));

  // Prepares the shared vertices so that a flat draw need not fill in these fields. An rhw of 1
  // means no perspective. The draw colour is copied here, which is why a colour change has to mark
  // the states dirty.
  for (ScreenVertex& vertex : scratchVertices) {
    vertex.z = 0.0f;
    vertex.rhw = 1.0f;
    vertex.diffuse = drawColour.getValue();
    vertex.u = 0.0f;
    vertex.v = 0.0f;
  }
  selectFont(nullptr);  // flat 2D leaves no current font
  // Cleared last, once everything has been sent; from here a repeated setDrawMode with this mode
  // returns at once.
  stateDirty = false;
}

// Builds on the default states and then overrides what 2D sprites need, so setDefaultStates has to
// come before the other settings. The current material is dropped, and a negative index to
// getMaterial answers null until one is selected again.
void kwCD3D8Context::enterTextured2d() {
  currentMaterial = nullptr;
  setDefaultStates();
  // A scaled virtual screen is drawn with bilinear filtering.
  setFiltering(scaleX == 1.0f ? kFilteringPoint : kFilteringLinear);
  setClipping(kClippingOff, kAllPlanes);
  setRenderStateCached(D3DRS_ALPHABLENDENABLE, TRUE);

  modulateTextureByDiffuse(*this);

  // With a reference of 1 and GREATEREQUAL, a pixel whose alpha is 0 is rejected and writes
  // neither colour nor depth, while an alpha of 1 out of 255 still passes.
  setRenderStateCached(D3DRS_ALPHATESTENABLE, TRUE);
  setRenderStateCached(D3DRS_ALPHAREF, 1);
  setRenderStateCached(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  setRenderStateCached(D3DRS_SPECULARENABLE, FALSE);
  setTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, 0);
  setDepthMode(kDepthModeAlways);

  setRenderStateCached(D3DRS_COLORVERTEX, TRUE);
  setRenderStateCached(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  setRenderStateCached(D3DRS_LIGHTING, FALSE);
  setRenderStateCached(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  setRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  setRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  setRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // setFiltering covers only the magnify and minify filters, so mipmapping is switched off
  // separately; sprites then sample the texture's largest level.
  setTextureStageStateCached(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);

  if (IDirect3DDevice8* device = activeDevice()) logResult(device->SetIndices(quadIndexBuffer, 0));
  stateDirty = false;
}

// ---- colours and stored values ------------------------------------------------------------

kwCColour& kwCD3D8Context::getBackgroundColour() { return backgroundColour; }

// Only stores the colour and marks the states dirty; nothing is sent to the device here.
void kwCD3D8Context::setBackgroundColour(const kwCColour& colour) {
  storeSetting(backgroundColour, colour, stateDirty);
}

// Answers the stored colour itself, not a copy. Writing through the reference does not set
// stateDirty, whereas setColour does.
kwCColour& kwCD3D8Context::getColour() { return drawColour; }

void kwCD3D8Context::setColour(const kwCColour& colour) { storeSetting(drawColour, colour, stateDirty); }

int32_t kwCD3D8Context::getClearMode() { return clearMode; }

void kwCD3D8Context::setClearMode(int32_t mode) { storeSetting(clearMode, mode, stateDirty); }

int32_t kwCD3D8Context::getStoredFlag() { return storedFlag; }

void kwCD3D8Context::setStoredFlag(int32_t value) { storeSetting(storedFlag, value, stateDirty); }

int32_t kwCD3D8Context::getFog() { return fog; }

// Stores the value without touching a fog render state. setFogParameters also comes through here
// with the fog value of its block.
void kwCD3D8Context::setFog(int32_t value) { storeSetting(fog, value, stateDirty); }

int32_t kwCD3D8Context::getStoredMode() { return storedMode; }

void kwCD3D8Context::setStoredMode(int32_t mode) { storeSetting(storedMode, mode, stateDirty); }

// Unlike the setters above, this stores without comparing and does not mark the states dirty.
void kwCD3D8Context::setStoredVector(StoredVector values) { storedVector = values; }

// ---- depth, filtering, clipping -----------------------------------------------------------

int32_t kwCD3D8Context::getDepthMode() { return depthMode; }

// Resolves the invert request to a real mode, records it, then sends the matching row of the
// preset table. The mode is unsigned, so a negative number passed in becomes a large one and falls
// outside the table.
void kwCD3D8Context::setDepthMode(uint32_t mode) {
  struct DepthPreset {
    // Direct3D's comparison codes start at 1, which leaves 0 free as the mark for no change.
    uint32_t zFunc;  // 0: left as it is
    uint32_t zEnable;
    uint32_t zWrite;
  };
  static const DepthPreset kPresets[kDepthPresetCount] = {
      {0, FALSE, FALSE},
      {D3DCMP_LESSEQUAL, TRUE, FALSE},
      {D3DCMP_GREATER, TRUE, FALSE},
      {D3DCMP_ALWAYS, TRUE, TRUE},
      {D3DCMP_LESSEQUAL, TRUE, TRUE},
      {D3DCMP_LESS, TRUE, TRUE},
      {D3DCMP_GREATER, TRUE, TRUE},
      {D3DCMP_GREATEREQUAL, TRUE, TRUE},
  };

  // Must run before depthMode is overwritten, as it reads the mode in force. The pairs map back
  // onto each other: less-or-equal becomes greater, and a second invert restores less-or-equal.
  if (mode == kDepthModeInvert) {
    // Inverts the comparison of the mode in force; other modes stay 8.
    switch (depthMode) {
      // clang-format off
      case kDepthModeTestInWindow: mode = kDepthModeTestGreater; break;
      case kDepthModeTestGreater: mode = kDepthModeTestInWindow; break;
      case kDepthModeLessEqual: mode = kDepthModeGreater; break;
      case kDepthModeGreater: mode = kDepthModeLessEqual; break;
      default: break;
    }
    // clang-format on
  }
  depthMode = static_cast<int32_t>(mode);
  // Modes beyond the table are remembered, but the device keeps its depth states.
  if (mode >= kDepthPresetCount) return;

  const DepthPreset& preset = kPresets[mode];
  if (preset.zFunc != 0) setRenderStateCached(D3DRS_ZFUNC, preset.zFunc);
  setRenderStateCached(D3DRS_ZENABLE, preset.zEnable);
  setRenderStateCached(D3DRS_ZWRITEENABLE, preset.zWrite);
  if (mode == kDepthModeTestInWindow) applyWindowDepthViewport();
}

// The viewport of the current window over the depth range 0..1, clamped to
// the back buffer (the window's own viewport starts at MinZ 0.0001).
void kwCD3D8Context::applyWindowDepthViewport() {
  IDirect3DDevice8* device = activeDevice();
  if (!device || !currentWindow) return;
  const int64_t surfaceWidth = deviceGlobals.viewport.Width;
  const int64_t surfaceHeight = deviceGlobals.viewport.Height;
  // Both edges are clamped, not the size. On a surface 640 wide, a window at x -20 with width 100
  // gives left 0 and right 80, so the viewport is 80 wide; one at x 700 gives 640 for both edges
  // and a width of 0.
  const int64_t x = currentWindow->getX();
  const int64_t y = currentWindow->getY();
  const int64_t left = clamp64(x, 0, surfaceWidth);
  const int64_t top = clamp64(y, 0, surfaceHeight);
  const int64_t right = clamp64(x + currentWindow->getWidth(), 0, surfaceWidth);
  const int64_t bottom = clamp64(y + currentWindow->getHeight(), 0, surfaceHeight);
  D3DVIEWPORT8 viewport = {};
  viewport.X = static_cast<DWORD>(left);
  viewport.Y = static_cast<DWORD>(top);
  // A window with a negative width has its right edge left of its left edge; without the lower
  // limit the difference would turn into a huge unsigned width.
  viewport.Width = static_cast<DWORD>(std::max<int64_t>(right - left, 0));
  viewport.Height = static_cast<DWORD>(std::max<int64_t>(bottom - top, 0));
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  logResult(device->SetViewport(&viewport));
}

int32_t kwCD3D8Context::getFiltering() { return filtering; }

// Any non-zero value means linear. The early return trusts the stored value, so an unchanged
// setting sends nothing.
void kwCD3D8Context::setFiltering(int32_t on) {
  if (on == filtering) return;
  filtering = on;
  const uint32_t filter = on ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  setTextureStageStateCached(0, D3DTSS_MAGFILTER, filter);
  setTextureStageStateCached(0, D3DTSS_MINFILTER, filter);
  setTextureStageStateCached(1, D3DTSS_MAGFILTER, filter);
  setTextureStageStateCached(1, D3DTSS_MINFILTER, filter);
}

int32_t kwCD3D8Context::getClipping() { return clipping; }

// The plane mask goes to the current camera only and is not kept here: without a camera it is
// dropped, and selectCamera gives a newly chosen camera the mask 255.
void kwCD3D8Context::setClipping(int32_t mode, int32_t planeMask) {
  clipping = mode;
  if (currentCamera) currentCamera->setPlaneMask(static_cast<uint32_t>(planeMask));
  setRenderStateCached(D3DRS_CLIPPING, mode != kClippingOff ? TRUE : FALSE);
}

uint32_t kwCD3D8Context::testBounds(const kwCVector3d& min, const kwCVector3d& max) {
  // Without a camera there is no view to test against, so the box counts as outside.
  if (!currentCamera) return kwOutcodeOutside;
  const kwCVector3d corners[2] = {min, max};
  return currentCamera->testBounds(corners);
}

// ---- fog and gamma ------------------------------------------------------------------------

void kwCD3D8Context::setFogParameters(FogParameters* parameters) {
  // On a null block, or a device without table fog, nothing changes: neither the stored fog values
  // nor the held ones.
  if (!parameters) return;
  if (!(deviceGlobals.deviceCaps.RasterCaps & D3DPRASTERCAPS_FOGTABLE)) return;
  const uint32_t colour = parameters->colour.getValue();
  // The stored copy is made opaque, so 0x00204060 becomes 0xFF204060, while the held colour stays
  // as given.
  fogColour = colour | 0xFF000000u;
  setFog(parameters->fog);

  // The values are held so that they can be sent again later. The mark has to be set before
  // resendFogParameters, which does nothing without it.
  heldFog.held = true;
  heldFog.colour = colour;
  heldFog.start = parameters->start;
  heldFog.end = parameters->end;
  heldFog.density = parameters->density;
  resendFogParameters();
  setRenderStateCached(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  // Set even when the same parameters come twice, so the next setDrawMode cannot take its early
  // return.
  stateDirty = true;
}

void kwCD3D8Context::resendFogParameters() {
  if (!heldFog.held) return;
  setRenderStateCached(D3DRS_FOGCOLOR, heldFog.colour);
  setRenderStateCached(D3DRS_FOGSTART, floatBits(heldFog.start));
  setRenderStateCached(D3DRS_FOGEND, floatBits(heldFog.end));
  setRenderStateCached(D3DRS_FOGDENSITY, floatBits(heldFog.density));
}

// Builds a straight ramp by adding the step once per entry. A step of 1 gives 0, 256, 512 and so
// on up to 65280. A step of 2 reaches the limit at entry 128, and from there each entry is 65535.
// A negative step gives all zeros.
void kwCD3D8Context::setGamma(float step) {
  float sum = 0.0f;
  for (int i = 0; i < 256; ++i) {
    float value = sum;
    // The clamp below would let a NaN through, because comparisons with it are false, and
    // converting it to an integer is undefined.
    if (std::isnan(value)) value = 0.0f;
    value = std::min(std::max(value, 0.0f), kGammaValueLimit);
    const WORD entry = static_cast<WORD>(value * 256.0f);
    deviceGlobals.customGammaRamp.red[i] = entry;
    deviceGlobals.customGammaRamp.green[i] = entry;
    deviceGlobals.customGammaRamp.blue[i] = entry;
    sum += step;
  }
  // The ramp stays in deviceGlobals even when there is no device to send it to.
  if (IDirect3DDevice8* device = activeDevice())
    device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &deviceGlobals.customGammaRamp);
}

// ---- flags and reserved operations --------------------------------------------------------

int kwCD3D8Context::testFlags(uint32_t mask) { return (flags & mask) != 0 ? 1 : 0; }

// Bits outside the mask keep their value: flags 0x7 with mask 0x2 leaves 0x5.
void kwCD3D8Context::clearFlags(uint32_t mask) { flags &= ~mask; }

void kwCD3D8Context::setFlags(uint32_t mask) { flags |= mask; }

int kwCD3D8Context::reservedD() { return 0; }

void kwCD3D8Context::reservedE(uint32_t) {}

void kwCD3D8Context::reservedF(uint32_t) {}

// ---- palette variants ---------------------------------------------------------------------

int32_t kwCD3D8Context::getPaletteIndex() { return currentPalette; }

// Out-of-range indices are clamped, not refused. With three variants, 5 selects 2 and -7 selects
// none; with an empty list last is -1, so every index selects none.
void kwCD3D8Context::selectPalette(int32_t index) {
  stateDirty = true;
  // An index below -1 would make textures read before their palette table.
  const int32_t last = palettes.getCount() - 1;
  currentPalette = std::max(std::min(index, last), kNoPalette);
}

// The list owns its variants, so they are deleted before the pointers are dropped. The index is
// reset because it would otherwise point past the emptied list.
void kwCD3D8Context::clearPalettes() {
  for (PaletteVariant* variant : palettes) delete variant;
  palettes.clear();
  currentPalette = kNoPalette;
}

// Copies the colours into a new variant and keeps no pointer to the palette. The current selection
// does not change.
void kwCD3D8Context::addPalette(kwCPalette* palette) {
  if (!palette) return;
  PaletteVariant* variant = new (std::nothrow) PaletteVariant;
  if (!variant) return;
  for (int i = 0; i < kPaletteVariantEntries; ++i) {
    const kwCColour colour = palette->getColour(i);
    variant->entries[i] = {static_cast<uint8_t>(colour.getRed()), static_cast<uint8_t>(colour.getGreen()),
                           static_cast<uint8_t>(colour.getBlue()), static_cast<uint8_t>(colour.getAlpha())};
  }
  // Until the append succeeds nothing else owns the variant, so a failed one is freed here.
  if (!palettes.append(variant)) delete variant;
}

// ---- line mode ----------------------------------------------------------------------------

void kwCD3D8Context::setLineMode(int32_t mode) {
  // Only the additive mode sends states; another mode is just recorded, and the states sent
  // earlier stay in force.
  if (mode == kLineModeAdditive) {
    // Additive, textured lines.
    setRenderStateCached(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    setRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // The destination is kept whole and the source, scaled by its alpha, is added. A source of 200
    // at about half alpha over 60 gives about 160, so overlapping lines grow brighter.
    setRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_ONE);
    setTextureStageStateCached(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    setTextureStageStateCached(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    setRenderStateCached(D3DRS_COLORVERTEX, TRUE);
    modulateTextureByDiffuse(*this);
    setRenderStateCached(D3DRS_ALPHABLENDENABLE, TRUE);
    // Wrapping lets the texture repeat along a line whose coordinates run past 1.
    setTextureStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    setTextureStageStateCached(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    setTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    setTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  lineMode = mode;
}
