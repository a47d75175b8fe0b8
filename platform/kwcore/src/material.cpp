/*
 * Holds a material's colours, modes and textures and passes them to a device material when it is
 * selected. Each setter of an object's own value stores it and marks a change bit; select lets the
 * device material update itself from this object, clears the bits and selects it on the active
 * context. The device material is created and destroyed through whichever context is active at
 * that moment.
 */
#include "kwMaterial.h"

#include "kwDeviceMaterial.h"
#include "kwRenderContext.h"
#include "kwRenderDevice.h"

int32_t kwCMaterial::fog_override = 0;
float kwCMaterial::opacityOverride = 1.0f;

kwCMaterial::kwCMaterial(bool withDeviceMaterial) {
  if (!withDeviceMaterial) return;
  // Without an active context no device material is created, and select then returns early.
  if (kwCRenderContext* context = kwCRenderDevice::getActiveContext())
    deviceMaterial = context->createMaterial(kwCName("material"));
}

kwCMaterial::~kwCMaterial() {
  if (!deviceMaterial) return;
  if (kwCRenderContext* context = kwCRenderDevice::getActiveContext()) context->destroyMaterial(deviceMaterial);
}

void kwCMaterial::select() {
  kwCRenderContext* context = kwCRenderDevice::getActiveContext();
  if (!context || !deviceMaterial) return;
  // The update gets this object with its change bits still set, so they may be cleared only
  // afterwards. The early return above leaves them pending for a later select.
  deviceMaterial->update(this);
  stateChanges = 0;
  context->selectMaterial(deviceMaterial);
}

float kwCMaterial::getOpacityOverride() { return opacityOverride; }
// The value is shared by all materials, and changing it marks no change bit in any of them.
void kwCMaterial::setOpacityOverride(float value) { opacityOverride = value; }

// Like the setters below, marks the change without comparing, so setting the same value again
// still sets the bit.
void kwCMaterial::setOpacity(float value) {
  opacity = value;
  stateChanges |= kwChangeOpacity;
}
void kwCMaterial::setTexGen(float value) {
  texGen = value;
  // Shares its bit with setTexture, so the bit alone does not tell which of the two changed.
  stateChanges |= kwChangeTexture;
}
void kwCMaterial::setAmbientColour(const kwCColour& c) {
  ambient = c;
  stateChanges |= kwChangeAmbient;
}
void kwCMaterial::setDiffuseColour(const kwCColour& c) {
  diffuse = c;
  stateChanges |= kwChangeDiffuse;
}
void kwCMaterial::setSpecularColour(const kwCColour& c) {
  specular = c;
  stateChanges |= kwChangeSpecular;
}
void kwCMaterial::setSelfIlluminationColour(const kwCColour& c) {
  selfIllumination = c;
  stateChanges |= kwChangeSelfIllumination;
}
void kwCMaterial::setMaskColour(const kwCColour& c) {
  maskColour = c;
  stateChanges |= kwChangeMaskColour;
}
void kwCMaterial::setHighlight(float value) {
  highlight = value;
  stateChanges |= kwChangeHighlight;
}
void kwCMaterial::setFrameRate(float value) {
  frameRate = value;
  stateChanges |= kwChangeFrameRate;
}
void kwCMaterial::setGeometryMode(kwGeometryMode mode) {
  geometryMode = mode;
  stateChanges |= kwChangeGeometry;
}
void kwCMaterial::setShadingMode(kwShadingMode mode) {
  shadingMode = mode;
  stateChanges |= kwChangeShading;
}
void kwCMaterial::setTexturingMode(kwTexturingMode mode) {
  texturingMode = mode;
  stateChanges |= kwChangeTexturing;
}
void kwCMaterial::setTexturingMode2(kwTexturingMode2 mode) {
  texturingMode2 = mode;
  // Both texturing modes share this one bit.
  stateChanges |= kwChangeTexturing;
}
void kwCMaterial::setMaskingMode(kwMaskingMode mode) {
  maskingMode = mode;
  stateChanges |= kwChangeMasking;
}
void kwCMaterial::setAlphaMode(kwAlphaMode mode) {
  alphaMode = mode;
  stateChanges |= kwChangeAlpha;
}
void kwCMaterial::setClampMode(kwClampMode mode) {
  clampMode = mode;
  stateChanges |= kwChangeClamp;
}
void kwCMaterial::setEnvMapMode(kwEnvMapMode mode) {
  envMapMode = mode;
  stateChanges |= kwChangeEnvMap;
}
void kwCMaterial::setFoggingMode(kwFoggingMode mode) {
  foggingMode = mode;
  stateChanges |= kwChangeFogging;
}
void kwCMaterial::setCullingMode(kwCullingMode mode) {
  cullingMode = mode;
  stateChanges |= kwChangeCulling;
}
void kwCMaterial::setTexture(kwCTexture* value) {
  texture = value;
  stateChanges |= kwChangeTexture;
}
void kwCMaterial::setTexture2(kwCTexture* value) {
  texture2 = value;
  stateChanges |= kwChangeTexture2;
}
