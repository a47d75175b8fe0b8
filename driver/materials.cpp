// Material application: the current device material turned into Direct3D
// state before a 3D draw.
//
// The steps below give several states a first value and later a final one
// (the blend factors of opaque materials, the mip filter, the texture
// transform flags, the stage-0 alpha operation of some effects). Each state
// is therefore collected first and sent once, with its final value, through
// the state caches, in the order in which it first appeared. An application
// that changes nothing then sends only the calls that bypass the caches
// (textures, the mip-map bias, the Direct3D material, the ambient light and
// the transforms).
#include <d3d8.h>

#include <cmath>
#include <cstring>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Material.h"
#include "kwD3D8Texture.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwEngineStatics.h"
#include "kwMaterial.h"
#include "kwTexture.h"

kwEffectValidation secondTextureValidation[2] = {kwEffectValidation::untested, kwEffectValidation::untested};

namespace {

constexpr float kReflectionMapScale = 72.0f;  // stage-0 coordinate scale of effect 4
constexpr int kReflectionEffect = 1;
constexpr int kGlossEffect = 2;
constexpr int kAddEffect = 3;
constexpr int kDetailEffect = 4;
constexpr int kScrollEffect = 5;

// Render and texture-stage states collected during one application, each
// held once with its latest value, in the order of first appearance.
class PendingStates {
 public:
  PendingStates() {
    std::memset(renderSlot, kNoSlot, sizeof renderSlot);
    std::memset(stageSlot, kNoSlot, sizeof stageSlot);
  }

  void render(D3DRENDERSTATETYPE state, uint32_t value) {
    const uint32_t number = static_cast<uint32_t>(state);
    if (number >= static_cast<uint32_t>(kwCD3D8Context::kRenderStateCount)) {
      context->setRenderStateCached(state, value);  // beyond the cache: sent as it comes
      return;
    }
    hold(&renderSlot[number], {false, 0, number, value});
  }

  void stage(uint32_t stageIndex, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    const uint32_t number = static_cast<uint32_t>(type);
    if (stageIndex >= static_cast<uint32_t>(kwCD3D8Context::kTextureStageCount) ||
        number >= static_cast<uint32_t>(kwCD3D8Context::kStageStateCount)) {
      context->setTextureStageStateCached(stageIndex, type, value);
      return;
    }
    hold(&stageSlot[stageIndex][number], {true, stageIndex, number, value});
  }

  // Sends everything held through the caches and starts empty again.
  void send() {
    for (int i = 0; i < count; ++i) {
      const Entry& entry = entries[i];
      if (entry.isStage) {
        context->setTextureStageStateCached(entry.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(entry.type),
                                            entry.value);
        stageSlot[entry.stage][entry.type] = kNoSlot;
      } else {
        context->setRenderStateCached(static_cast<D3DRENDERSTATETYPE>(entry.type), entry.value);
        renderSlot[entry.type] = kNoSlot;
      }
    }
    count = 0;
  }

  kwCD3D8Context* context = nullptr;

 private:
  struct Entry {
    bool isStage;
    uint32_t stage;
    uint32_t type;
    uint32_t value;
  };
  static constexpr uint8_t kNoSlot = 0xFF;
  static constexpr int kCapacity = 160;  // well above the states one application sets

  void hold(uint8_t* slot, const Entry& entry) {
    if (*slot != kNoSlot) {
      entries[*slot].value = entry.value;
      return;
    }
    if (count == kCapacity) send();  // never reached in practice; keeps the order sound
    *slot = static_cast<uint8_t>(count);
    entries[count++] = entry;
  }

  Entry entries[kCapacity];
  int count = 0;
  uint8_t renderSlot[kwCD3D8Context::kRenderStateCount];
  uint8_t stageSlot[kwCD3D8Context::kTextureStageCount][kwCD3D8Context::kStageStateCount];
};

// An identity matrix whose first two diagonal elements are the scales given.
D3DMATRIX scaledIdentity(float scaleU, float scaleV) {
  D3DMATRIX matrix = {};
  matrix._11 = scaleU;
  matrix._22 = scaleV;
  matrix._33 = 1.0f;
  matrix._44 = 1.0f;
  return matrix;
}

IDirect3DTexture8* d3dTextureOf(kwCTexture* texture) {
  kwCDeviceTexture* deviceTexture = texture ? texture->getDeviceTexture() : nullptr;
  return deviceTexture ? static_cast<kwCD3D8Texture*>(deviceTexture)->getD3DTexture() : nullptr;
}

// One application of a material: the steps in their order, sharing the
// values read at the start.
class MaterialApplication {
 public:
  MaterialApplication(kwCD3D8Context& context, IDirect3DDevice8& device, kwCD3D8Material& material)
      : context(context), device(device), material(material) {
    pending.context = &context;
    // The fog weight becomes the top byte of the texture factor: clamped so
    // that it cannot spill into the colour bytes.
    const int32_t weight = kwCMaterial::fog_override;
    fogWeight = weight < 0 ? 0u : weight > 255 ? 255u : static_cast<uint32_t>(weight);
    texturing = material.texturingMode;
  }

  void run() {
    bindStageZero();
    device.SetTexture(1, nullptr);
    setFillAndCull();
    pending.render(D3DRS_CLIPPING, context.clipping != 0 ? TRUE : FALSE);
    setFirstTexture();
    setSecondTexture();
    setCoordinateScale();
    setAddressing();
    setMaterialAndAmbient();
    if (!skipShadingAndBlending) {
      setShading();
      setBlending();
    }
    setFog();
    pending.render(D3DRS_NORMALIZENORMALS, TRUE);
    if (context.currentCamera) context.currentCamera->applyWorldMatrix();
    const uint32_t lastStage = blendFogColour();
    pending.stage(lastStage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pending.stage(lastStage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pending.send();
  }

 private:
  bool mipMapFiltered() const { return deviceGlobals.mipMapping && material.maskingMode != kwMaskingNoMipFilter; }

  void bindStageZero() {
    if (texturing == kwTexturingNone) {
      device.SetTexture(0, nullptr);
      context.currentTexture = nullptr;
      return;
    }
    if (texturing < kwTexturing1 || texturing > kwTexturingAdditive) return;
    const uint32_t mipFilter = mipMapFiltered() ? D3DTEXF_POINT : D3DTEXF_NONE;
    pending.stage(0, D3DTSS_MIPFILTER, mipFilter);
    pending.stage(1, D3DTSS_MIPFILTER, mipFilter);
    // At the finest map detail stage 0 blends between mip levels. The
    // comparison rounds halves to even and is false for NaN.
    if (kwCMap::current_map && std::nearbyint(4.0f - kwCMap::detail_level) == 0.0f)
      pending.stage(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device.SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, 0);
    device.SetTextureStageState(1, D3DTSS_MIPMAPLODBIAS, 0);
  }

  void setFillAndCull() {
    // A material never given a culling mode holds 0, which is no D3DCULL
    // value: it draws both sides.
    const uint32_t cull = material.cullMode != 0 ? material.cullMode : static_cast<uint32_t>(D3DCULL_NONE);
    switch (material.geometryMode) {
      // clang-format off
      case kwGeometryPoints: setFill(D3DFILL_POINT, D3DCULL_NONE); break;
      case kwGeometryWireframeUnculled: setFill(D3DFILL_WIREFRAME, D3DCULL_NONE); break;
      case kwGeometryWireframeCulled: setFill(D3DFILL_WIREFRAME, cull); break;
      case kwGeometrySolidCulled: setFill(D3DFILL_SOLID, cull); break;
      default: break;
    }
    // clang-format on
  }

  void setFill(uint32_t fill, uint32_t cull) {
    pending.render(D3DRS_FILLMODE, fill);
    pending.render(D3DRS_CULLMODE, cull);
  }

  void setFirstTexture() {
    if (material.texture && texturing != kwTexturingNone) {
      material.texture->select();
      if (material.envMapMode == kwEnvMapReflection) {
        pending.stage(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
        pending.stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        pending.stage(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        pending.stage(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        return;
      }
    }
    pending.stage(0, D3DTSS_TEXCOORDINDEX, 0);
    pending.stage(1, D3DTSS_TEXCOORDINDEX, 0);
    pending.stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    pending.stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }

  void setSecondTexture() {
    lastTextureStage = 0;
    if (fogWeight != 0 || !material.texture || !material.texture2) {
      disableStageOne();
      return;
    }
    for (uint32_t stage = 0; stage < 2; ++stage) {
      pending.stage(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
      pending.stage(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    }
    pending.stage(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    pending.stage(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    for (uint32_t stage = 0; stage < 2; ++stage) {
      pending.stage(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
      pending.stage(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    lastTextureStage = 1;
    // An effect that cannot be drawn leaves stage 1 disabled, so that it
    // does not keep an earlier material's operations without a texture.
    if (!applySecondTextureEffect()) {
      disableStageOne();
      lastTextureStage = 0;
    }
  }

  void disableStageOne() {
    pending.stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pending.stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pending.stage(1, D3DTSS_TEXCOORDINDEX, 0);
    pending.stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }

  // Answers false when the effect sets nothing: an unknown effect, the
  // additive effect under hardware vertex processing, or an effect the
  // device failed to validate earlier.
  bool applySecondTextureEffect() {
    // Taken before any texture is selected below.
    IDirect3DTexture8* second = d3dTextureOf(material.texture2);
    switch (static_cast<int32_t>(material.texturingMode2)) {
      // clang-format off
      case kReflectionEffect: return applyReflection(second);
      case kGlossEffect: return applyGloss(second);
      case kAddEffect: return applyAdd(second);
      case kDetailEffect: applyDetail(second); return true;
      case kScrollEffect: applyScroll(second); return true;
      default: return false;
    }
    // clang-format on
  }

  // Stage 1 samples the second texture by reflection vector; both textures
  // are made current so that each exists on the device.
  void bindReflectedSecondTexture(IDirect3DTexture8* second) {
    const D3DMATRIX identity = scaledIdentity(1.0f, 1.0f);
    device.SetTransform(D3DTS_TEXTURE1, &identity);
    material.texture2->select();
    material.texture->select();
    device.SetTexture(1, second);
    pending.stage(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    pending.stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    pending.stage(1, D3DTSS_MIPFILTER, deviceGlobals.mipMapping ? D3DTEXF_POINT : D3DTEXF_NONE);
    pending.stage(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    pending.stage(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    pending.stage(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    pending.stage(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  }

  bool applyReflection(IDirect3DTexture8* second) {
    kwEffectValidation& validation = secondTextureValidation[0];
    if (validation == kwEffectValidation::invalid) return false;
    bindReflectedSecondTexture(second);
    pending.stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pending.stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pending.stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pending.stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    pending.stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pending.stage(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pending.stage(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    pending.stage(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pending.stage(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE4X);
    pending.stage(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    pending.stage(2, D3DTSS_COLORARG1, D3DTA_CURRENT);
    pending.stage(2, D3DTSS_COLOROP, D3DTOP_MODULATECOLOR_ADDALPHA);
    pending.stage(2, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    pending.stage(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    pending.stage(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pending.stage(3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pending.stage(3, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pending.render(D3DRS_TEXTUREFACTOR, 0x00FFFFFFu);
    pending.render(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    pending.render(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    pending.render(D3DRS_LIGHTING, TRUE);
    pending.render(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
    pending.render(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
    pending.render(D3DRS_ALPHAREF, 0);
    pending.render(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    skipShadingAndBlending = true;
    lastTextureStage = 2;
    // A device that cannot draw the effect in one pass still draws this
    // material with its own shading and blending.
    if (!validate(validation)) skipShadingAndBlending = false;
    return true;
  }

  bool applyGloss(IDirect3DTexture8* second) {
    kwEffectValidation& validation = secondTextureValidation[1];
    if (validation == kwEffectValidation::invalid) return false;
    bindReflectedSecondTexture(second);
    pending.stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    pending.stage(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pending.stage(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    pending.stage(1, D3DTSS_COLOROP, D3DTOP_ADD);
    pending.stage(1, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    pending.stage(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    pending.stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pending.stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    validate(validation);
    return true;
  }

  bool applyAdd(IDirect3DTexture8* second) {
    // Camera-space reflection coordinates need software vertex processing
    // for this effect.
    if (deviceGlobals.hardwareVertexProcessing) return false;
    device.SetTexture(1, second);
    pending.stage(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    pending.stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    pending.stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pending.stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pending.stage(1, D3DTSS_COLOROP, D3DTOP_ADD);
    pending.stage(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    pending.stage(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    return true;
  }

  void applyDetail(IDirect3DTexture8* second) {
    device.SetTexture(1, second);
    if (deviceGlobals.hardwareVertexProcessing) {
      pending.stage(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      pending.stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    } else {
      pending.stage(1, D3DTSS_TEXCOORDINDEX, 1);
      pending.stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    const D3DMATRIX identity = scaledIdentity(1.0f, 1.0f);
    device.SetTransform(D3DTS_TEXTURE1, &identity);
    pending.stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    const float scale = material.texCoordScale * kReflectionMapScale;
    const D3DMATRIX scaled = scaledIdentity(scale, scale);
    device.SetTransform(D3DTS_TEXTURE0, &scaled);
    pending.stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pending.stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pending.stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pending.stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pending.stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pending.stage(1, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA);
    pending.stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    pending.stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pending.stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pending.stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  void applyScroll(IDirect3DTexture8* second) {
    device.SetTexture(1, second);
    pending.stage(1, D3DTSS_TEXCOORDINDEX, 0);
    pending.stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // The second texture drifts with the engine clock (milliseconds): one
    // cycle a second across, a slight wobble along.
    const double across = std::fmod(kwCAnimator::getTime() * 0.001, 1.0);
    const double along = std::fmod(kwCAnimator::getTime() * 0.1, 1.0);
    const double kFullTurn = 2.0 * 3.14159265358979323846;
    const D3DMATRIX scroll = scaledIdentity(static_cast<float>((across + 1.0) / 2.0),
                                            static_cast<float>((std::cos(along * kFullTurn) * 0.002 + 1.0) / 2.0));
    device.SetTransform(D3DTS_TEXTURE1, &scroll);
    pending.stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pending.stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pending.stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pending.stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pending.stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pending.stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pending.stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pending.stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    pending.stage(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    pending.stage(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pending.stage(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    pending.stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pending.stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  // Validates the effect's states once per process; answers whether the
  // device accepted them (true as well when they were accepted earlier).
  bool validate(kwEffectValidation& validation) {
    if (validation != kwEffectValidation::untested) return validation == kwEffectValidation::valid;
    pending.send();  // the device validates the states it holds
    DWORD passes = 0;
    const HRESULT result = device.ValidateDevice(&passes);
    if (SUCCEEDED(result) && passes == 1) {
      validation = kwEffectValidation::valid;
      return true;
    }
    validation = kwEffectValidation::invalid;
    context.logResult(result);
    return false;
  }

  void setCoordinateScale() {
    const float scale = material.texCoordScale;
    if (scale == 1.0f) return;
    pending.stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    const D3DMATRIX scaled = scaledIdentity(scale, scale);
    device.SetTransform(D3DTS_TEXTURE0, &scaled);
  }

  void setAddressing() {
    const uint32_t address = material.clampMode == kwClampWrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    pending.stage(0, D3DTSS_ADDRESSU, address);
    pending.stage(0, D3DTSS_ADDRESSV, address);
  }

  void setMaterialAndAmbient() {
    const D3DCOLORVALUE& diffuse = material.d3dMaterial.Diffuse;
    const float opacityOverride = kwCMaterial::getOpacityOverride();
    D3DMATERIAL8 applied = {};
    if (material.shadingMode == kwShadingConstant) {
      setRgb(applied.Ambient, diffuse.r, diffuse.g, diffuse.b);
      applied.Diffuse.a = opacityOverride;
    } else {
      applied = material.d3dMaterial;
      if (material.maskingMode != kwMaskingNoMipFilter) setRgb(applied.Ambient, diffuse.r, diffuse.g, diffuse.b);
      applied.Diffuse.a = opacityOverride * diffuse.a;
    }
    applied.Ambient.a = 1.0f;
    applyTint(applied);
    device.SetMaterial(&applied);
    device.SetRenderState(D3DRS_AMBIENT, ambientLight());
  }

  // The selected palette variant tints the whole material with its first
  // colour; a variant that does not exist tints black.
  void applyTint(D3DMATERIAL8& applied) const {
    const int32_t variant = context.getPaletteIndex();
    if (variant < 0) return;
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    if (variant < context.palettes.getCount() && context.palettes[variant]) {
      const PaletteVariant::Entry& first = context.palettes[variant]->entries[0];
      red = first.red * kChannelScale;
      green = first.green * kChannelScale;
      blue = first.blue * kChannelScale;
    }
    setRgb(applied.Diffuse, red, green, blue);
    setRgb(applied.Ambient, red, green, blue);
    setRgb(applied.Emissive, red, green, blue);
    applied.Ambient.a = applied.Diffuse.a;
    applied.Emissive.a = applied.Diffuse.a;
  }

  static void setRgb(D3DCOLORVALUE& target, float red, float green, float blue) {
    target.r = red;
    target.g = green;
    target.b = blue;
  }

  uint32_t ambientLight() const {
    if (material.shadingMode == kwShadingConstant || !context.currentCamera) return kOpaqueWhite;
    return context.currentCamera->ambientValue();
  }

  void setShading() {
    pending.stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pending.stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    switch (material.shadingMode) {
      case kwShadingConstant:
        setShade(texturing != kwTexturingNone ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2, D3DSHADE_FLAT, TRUE);
        break;
      // clang-format off
      case kwShadingFlatLit: setShade(D3DTOP_MODULATE, D3DSHADE_FLAT, TRUE); break;
      case kwShadingGouraudLit: setShade(D3DTOP_MODULATE, D3DSHADE_GOURAUD, TRUE); break;
      case kwShadingGouraudUnlit: setShade(D3DTOP_MODULATE, D3DSHADE_GOURAUD, FALSE); break;
      case kwShadingGouraudLit2: setShade(D3DTOP_MODULATE, D3DSHADE_GOURAUD, TRUE); break;
      default: break;
    }
    // clang-format on
  }

  void setShade(uint32_t colourOp, uint32_t shadeMode, uint32_t lighting) {
    pending.stage(0, D3DTSS_COLOROP, colourOp);
    pending.render(D3DRS_SHADEMODE, shadeMode);
    pending.render(D3DRS_LIGHTING, lighting);
  }

  void setBlending() {
    pending.stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pending.stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    pending.render(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pending.render(D3DRS_DESTBLEND, texturing == kwTexturingAdditive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    const bool opaque = material.opacity == 1.0f && kwCMaterial::getOpacityOverride() == 1.0f;
    // An opaque-mode material that is not fully opaque is drawn as alpha
    // mode 1.
    int32_t alphaMode = material.alphaMode;
    if (alphaMode == kwAlpha0 && !opaque) alphaMode = kwAlpha1;
    pending.render(D3DRS_ALPHAREF, 4);
    pending.render(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    const bool vertexColoured = material.shadingMode == kwShadingGouraudUnlit;
    switch (alphaMode) {
      case kwAlpha0:
        pending.render(D3DRS_ALPHATESTENABLE, FALSE);
        pending.render(D3DRS_SRCBLEND, D3DBLEND_ONE);
        pending.render(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        pending.stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        setLightingInputs(TRUE, vertexColoured ? D3DMCS_COLOR1 : D3DMCS_MATERIAL, TRUE, FALSE);
        break;
      case kwAlpha1:
        pending.render(D3DRS_ALPHATESTENABLE, TRUE);
        pending.stage(0, D3DTSS_ALPHAOP, vertexColoured && opaque ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
        setLightingInputs(FALSE, D3DMCS_MATERIAL, FALSE, TRUE);
        break;
      case kwAlpha2:
        pending.render(D3DRS_ALPHATESTENABLE, FALSE);
        pending.stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        setLightingInputs(TRUE, D3DMCS_MATERIAL, FALSE, TRUE);
        break;
      case kwAlpha3:
        pending.render(D3DRS_ALPHATESTENABLE, TRUE);
        pending.stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        pending.stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        setLightingInputs(TRUE, D3DMCS_COLOR1, FALSE, TRUE);
        break;
      default:
        break;
    }
  }

  void setLightingInputs(uint32_t colourVertex, uint32_t diffuseSource, uint32_t specular, uint32_t blend) {
    pending.render(D3DRS_COLORVERTEX, colourVertex);
    pending.render(D3DRS_DIFFUSEMATERIALSOURCE, diffuseSource);
    pending.render(D3DRS_SPECULARENABLE, specular);
    pending.render(D3DRS_ALPHABLENDENABLE, blend);
  }

  void setFog() {
    const bool tableFog = (deviceGlobals.deviceCaps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    const bool fogged = context.getFog() == kFogOn && material.foggingMode == kwFoggingFogged && tableFog;
    pending.render(D3DRS_FOGENABLE, fogged ? TRUE : FALSE);
    pending.render(D3DRS_FOGTABLEMODE, fogged ? D3DFOG_LINEAR : D3DFOG_NONE);
  }

  // With a fog weight the stage after the textures blends the fog colour
  // over the result by that weight. Answers the first stage left unused.
  uint32_t blendFogColour() {
    if (fogWeight == 0) return lastTextureStage + 1;
    pending.render(D3DRS_TEXTUREFACTOR, (context.fogColour & 0x00FFFFFFu) | (fogWeight << 24));
    const uint32_t stage = lastTextureStage + 1;
    pending.stage(stage, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    pending.stage(stage, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    pending.stage(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    pending.stage(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pending.stage(stage, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    return lastTextureStage + 2;
  }

  kwCD3D8Context& context;
  IDirect3DDevice8& device;
  kwCD3D8Material& material;
  PendingStates pending;
  uint32_t fogWeight = 0;
  kwTexturingMode texturing = kwTexturingNone;
  uint32_t lastTextureStage = 0;
  bool skipShadingAndBlending = false;
};

}  // namespace

void kwCD3D8Context::applyMaterialStates() {
  IDirect3DDevice8* device = activeDevice();
  if (!currentMaterial || !device) return;
  MaterialApplication(*this, *device, *currentMaterial).run();
}
