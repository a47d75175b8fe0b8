// The device material: the driver's copy of an engine material's modes, textures and colours.
#include "kwD3D8Material.h"

#include <d3d8.h>

#include "kwD3D8Context.h"
#include "kwEngineCodes.h"

kwCArray<kwCD3D8Material*> queuedMaterials;

namespace {

// Engine colour channels are 0-255 and go into Direct3D colours divided by
// 256, not 255: a full channel gives 0.99609375.
float channel(int value) { return static_cast<float>(value) * kChannelScale; }

void copyRgb(D3DCOLORVALUE& target, const kwCColour& colour) {
  target.r = channel(colour.getRed());
  target.g = channel(colour.getGreen());
  target.b = channel(colour.getBlue());
}

// The engine's culling modes in Direct3D terms; anything else keeps the
// mode the material had.
bool cullModeFor(kwCullingMode mode, uint32_t* cull) {
  switch (mode) {
    // clang-format off
    case kwCullNone: *cull = D3DCULL_NONE; return true;
    case kwCullCounterClockwise: *cull = D3DCULL_CCW; return true;
    case kwCullClockwise: *cull = D3DCULL_CW; return true;
    default: return false;
  }
  // clang-format on
}

}  // namespace

kwCD3D8Material::kwCD3D8Material(kwCD3D8Context* context, const kwCName& name) : deviceObject(context, name) {}

void kwCD3D8Material::update(kwCMaterial* material) {
  if (!material) return;
  const uint32_t mask = material->getStateChanges();
  if (mask == 0) return;
  changed = 1;

  if (mask & kwChangeOpacity) {
    opacity = material->getOpacity();
    d3dMaterial.Diffuse.a = opacity;
    d3dMaterial.Ambient.a = opacity;
  }
  texCoordScale = material->getTexGen();
  copyColours(*material, mask);
  copyModes(*material, mask);

  // Translucent or alpha-blended materials show no highlight: a specular
  // colour copied above is removed again.
  if (alphaMode != kwAlpha0 || opacity != 1.0f) {
    d3dMaterial.Specular.r = 0.0f;
    d3dMaterial.Specular.g = 0.0f;
    d3dMaterial.Specular.b = 0.0f;
  }
}

void kwCD3D8Material::copyColours(const kwCMaterial& material, uint32_t mask) {
  if (mask & kwChangeAmbient) copyRgb(d3dMaterial.Ambient, material.getAmbientColour());
  if (mask & kwChangeDiffuse) copyRgb(d3dMaterial.Diffuse, material.getDiffuseColour());
  if (mask & kwChangeSpecular) {
    // Specular highlights only reach the device while the engine's opacity
    // override is negative.
    if (kwCMaterial::getOpacityOverride() < 0.0f)
      copyRgb(d3dMaterial.Specular, material.getSpecularColour());
    else
      copyRgb(d3dMaterial.Specular, kwCColour(0, 0, 0, 0));
  }
  if (mask & kwChangeHighlight) d3dMaterial.Power = 1.0f / material.getHighlight();
  if (mask & kwChangeSelfIllumination) {
    const kwCColour& emissive = material.getSelfIlluminationColour();
    copyRgb(d3dMaterial.Emissive, emissive);
    d3dMaterial.Emissive.a = channel(emissive.getAlpha());
  }
}

void kwCD3D8Material::copyModes(const kwCMaterial& material, uint32_t mask) {
  if (mask & kwChangeCulling) cullModeFor(material.getCullingMode(), &cullMode);
  if (mask & kwChangeGeometry) geometryMode = material.getGeometryMode();
  if (mask & kwChangeShading) shadingMode = material.getShadingMode();
  if (mask & kwChangeMasking) maskingMode = material.getMaskingMode();
  if (mask & kwChangeAlpha) alphaMode = material.getAlphaMode();
  if (mask & kwChangeEnvMap) envMapMode = material.getEnvMapMode();
  if (mask & kwChangeFogging) foggingMode = material.getFoggingMode();
  if (mask & kwChangeTexture) texture = material.getTexture();
  if (mask & kwChangeTexture2) texture2 = material.getTexture2();
  if (mask & kwChangeTexturing) {
    texturingMode = material.getTexturingMode();
    texturingMode2 = material.getTexturingMode2();
  }
  if (mask & kwChangeClamp) clampMode = material.getClampMode();
}

bool kwCD3D8Material::takeChanged() {
  const bool wasChanged = changed != 0;
  changed = 0;
  return wasChanged;
}

void kwCD3D8Material::select() {}

bool kwCD3D8Material::reservedA() { return false; }

bool kwCD3D8Material::reservedB(uint32_t) { return false; }
