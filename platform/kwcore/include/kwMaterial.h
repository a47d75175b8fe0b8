/*
 * Keeps a material's colours, modes and textures on the engine's side and records in one bit mask
 * which groups have changed since the device material last took them. Setters write a value and
 * mark its bit; select brings the device material up to date, reading values through the getters
 * and the mask through getStateChanges. The mask starts full, so the defaults reach the device
 * material as well. Two process-wide values, for opacity and fog, are shared by all materials and
 * lie outside the mask.
 */
#ifndef KW_MATERIAL_H
#define KW_MATERIAL_H

#include <cstdint>

#include "kwColour.h"

class kwCDeviceMaterial;
class kwCTexture;

// The fixed int32_t base keeps each mode four bytes wide and lets it hold any 32-bit value,
// including ones without an enumerator.
enum kwGeometryMode : int32_t {
  kwGeometryPoints = 0,
  kwGeometryWireframeUnculled = 1,
  kwGeometryWireframeCulled = 2,
  kwGeometrySolidCulled = 3,
};

enum kwShadingMode : int32_t {
  kwShadingConstant = 0,
  kwShadingFlatLit = 1,
  kwShadingGouraudLit = 2,
  kwShadingGouraudUnlit = 3,
  kwShadingGouraudLit2 = 4,
};

enum kwTexturingMode : int32_t {
  kwTexturingNone = 0,
  kwTexturing1 = 1,
  kwTexturing2 = 2,
  kwTexturingAdditive = 3,
};

// Second-texture effects 1-5; 0 is none.
enum kwTexturingMode2 : int32_t {
  // Effects 1-5 have no enumerators, so they are passed by cast, as in
  // static_cast<kwTexturingMode2>(3). The fixed base type makes that well defined; a switch over
  // this enum needs numeric cases or a default.
  kwTexturing2None = 0,
};

enum kwMaskingMode : int32_t {
  kwMaskingNone = 0,
  // The value 1 has no name here, so the numbers are not consecutive and must not be used as a
  // count or a dense table index.
  kwMaskingNoMipFilter = 2,
};

enum kwAlphaMode : int32_t {
  kwAlpha0 = 0,
  kwAlpha1 = 1,
  kwAlpha2 = 2,
  kwAlpha3 = 3,
};

enum kwClampMode : int32_t {
  kwClampWrap = 0,
  kwClampClamp = 1,
};

enum kwEnvMapMode : int32_t {
  kwEnvMapNone = 0,
  kwEnvMapReflection = 1,
};

enum kwFoggingMode : int32_t {
  kwFoggingNone = 0,
  kwFoggingFogged = 1,
};

enum kwCullingMode : int32_t {
  kwCullNone = 0,
  kwCullCounterClockwise = 1,
  kwCullClockwise = 2,
};

// Change bits of kwCMaterial::getStateChanges, one per state group.
enum kwMaterialChange : uint32_t {
  // Groups start at bit 1; no group uses 0x1.
  kwChangeOpacity = 0x2,
  kwChangeAmbient = 0x4,
  kwChangeDiffuse = 0x8,
  kwChangeSpecular = 0x10,
  kwChangeHighlight = 0x20,
  kwChangeMaskColour = 0x40,
  kwChangeCulling = 0x80,
  kwChangeGeometry = 0x100,
  kwChangeTexturing = 0x200,  // texturing and second texturing mode
  kwChangeShading = 0x400,
  kwChangeMasking = 0x800,
  kwChangeAlpha = 0x1000,
  kwChangeClamp = 0x2000,
  kwChangeEnvMap = 0x4000,
  kwChangeFogging = 0x8000,
  kwChangeTexture = 0x10000,
  kwChangeTexture2 = 0x20000,
  kwChangeFrameRate = 0x40000,
  kwChangeSelfIllumination = 0x80000,
  // Bits 1 to 19, the union of the groups above: 0x100000 - 0x2 = 0xFFFFE. A new group at 0x100000
  // must be added here too, giving 0x1FFFFE, or new materials would not report it at first.
  kwChangeAll = 0xFFFFEu,
};

// The engine's material: surface colours, modes and textures. Each setter
// marks its state group changed; the device material copies the changed
// groups in update. A new material reports every group changed.
class kwCMaterial {
 public:
  // withDeviceMaterial: the material owns a device material made through the
  // active render context (destroyed with the material) and can be selected.
  explicit kwCMaterial(bool withDeviceMaterial = true);
  ~kwCMaterial();
  // Copying is barred because two materials holding the same deviceMaterial pointer would both
  // destroy it.
  kwCMaterial(const kwCMaterial&) = delete;
  kwCMaterial& operator=(const kwCMaterial&) = delete;

  // Brings the device material up to date and makes it the render context's
  // current material.
  void select();
  // Null for a material built with withDeviceMaterial false, so callers must check before using
  // it.
  kwCDeviceMaterial* getDeviceMaterial() const { return deviceMaterial; }

  // Bits add up until cleared: after a clear, setOpacity and then setTexture leave 0x2 | 0x10000 =
  // 0x10002.
  uint32_t getStateChanges() const { return stateChanges; }
  // Drops every bit at once, so it belongs after all changed groups have been copied. Called
  // earlier, it loses the changes not yet taken.
  void clearStateChanges() { stateChanges = 0; }

  // --- getters
  float getOpacity() const { return opacity; }
  // kwMaterialChange has no bit named for this scale.
  float getTexGen() const { return texGen; }  // texture-coordinate scale, 1 = unscaled
  // The colour getters return references into the material: they show later setter calls and must
  // not outlive it. Copy the colour to keep an old value.
  const kwCColour& getAmbientColour() const { return ambient; }
  const kwCColour& getDiffuseColour() const { return diffuse; }
  const kwCColour& getSpecularColour() const { return specular; }
  const kwCColour& getSelfIlluminationColour() const { return selfIllumination; }
  const kwCColour& getMaskColour() const { return maskColour; }
  float getHighlight() const { return highlight; }
  float getFrameRate() const { return frameRate; }
  kwGeometryMode getGeometryMode() const { return geometryMode; }
  kwShadingMode getShadingMode() const { return shadingMode; }
  kwTexturingMode getTexturingMode() const { return texturingMode; }
  kwTexturingMode2 getTexturingMode2() const { return texturingMode2; }
  kwMaskingMode getMaskingMode() const { return maskingMode; }
  kwAlphaMode getAlphaMode() const { return alphaMode; }
  kwClampMode getClampMode() const { return clampMode; }
  kwEnvMapMode getEnvMapMode() const { return envMapMode; }
  kwFoggingMode getFoggingMode() const { return foggingMode; }
  kwCullingMode getCullingMode() const { return cullingMode; }
  kwCTexture* getTexture() const { return texture; }
  kwCTexture* getTexture2() const { return texture2; }

  // --- setters; each marks its group changed
  void setOpacity(float value);
  void setTexGen(float value);
  void setAmbientColour(const kwCColour& colour);
  void setDiffuseColour(const kwCColour& colour);
  void setSpecularColour(const kwCColour& colour);
  void setSelfIlluminationColour(const kwCColour& colour);
  void setMaskColour(const kwCColour& colour);
  void setHighlight(float value);
  void setFrameRate(float value);
  void setGeometryMode(kwGeometryMode mode);
  void setShadingMode(kwShadingMode mode);
  void setTexturingMode(kwTexturingMode mode);
  void setTexturingMode2(kwTexturingMode2 mode);
  void setMaskingMode(kwMaskingMode mode);
  void setAlphaMode(kwAlphaMode mode);
  void setClampMode(kwClampMode mode);
  void setEnvMapMode(kwEnvMapMode mode);
  void setFoggingMode(kwFoggingMode mode);
  void setCullingMode(kwCullingMode mode);
  void setTexture(kwCTexture* value);
  void setTexture2(kwCTexture* value);

  // Process-wide opacity factor (1 normal; below 0 lets specular through).
  static float getOpacityOverride();
  static void setOpacityOverride(float value);
  // Process-wide fog weight 0-255.
  static int32_t fog_override;

 private:
  kwCDeviceMaterial* deviceMaterial = nullptr;
  // Starts full because a new device material has not yet received the defaults below.
  uint32_t stateChanges = kwChangeAll;
  float opacity = 1.0f;
  float texGen = 1.0f;
  kwCColour ambient{255, 255, 255, 255};
  kwCColour diffuse{255, 255, 255, 255};
  kwCColour specular{0, 0, 0, 255};
  kwCColour selfIllumination{0, 0, 0, 255};
  kwCColour maskColour{0, 0, 0, 255};
  float highlight = 1.0f;
  float frameRate = 0.0f;
  kwGeometryMode geometryMode = kwGeometrySolidCulled;
  kwShadingMode shadingMode = kwShadingGouraudLit;
  kwTexturingMode texturingMode = kwTexturingNone;
  kwTexturingMode2 texturingMode2 = kwTexturing2None;
  kwMaskingMode maskingMode = kwMaskingNone;
  kwAlphaMode alphaMode = kwAlpha0;
  kwClampMode clampMode = kwClampWrap;
  kwEnvMapMode envMapMode = kwEnvMapNone;
  kwFoggingMode foggingMode = kwFoggingNone;
  kwCullingMode cullingMode = kwCullCounterClockwise;
  kwCTexture* texture = nullptr;
  kwCTexture* texture2 = nullptr;

  // Static and not inline, so exactly one source file must define it, as with fog_override.
  static float opacityOverride;
};

#endif
