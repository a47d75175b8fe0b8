#ifndef KW_D3D8_MATERIAL_H
#define KW_D3D8_MATERIAL_H

#include <windows.h>
#include <d3d8.h>

#include <cstdint>

#include "kwArray.h"
#include "kwDeviceMaterial.h"
#include "kwDeviceObject.h"
#include "kwDriverTypes.h"
#include "kwMaterial.h"

class kwCD3D8Context;
class kwCD3D8Mesh;
class kwCTexture;

// One mesh draw waiting for kwCD3D8Context::flushQueuedMeshes, with the
// state to restore before it is drawn. Owned by the list that holds it.
struct QueuedDraw {
  kwCD3D8Mesh* mesh;  // not owned
  StateStackEntry state;
};

// The driver's copy of one engine material: its drawing modes, its two
// textures, the texture-coordinate scale and the Direct3D material colours
// from which kwCD3D8Context::applyMaterialStates sets the device's states.
// The engine keeps it current through update, which copies only the state
// groups the engine material reports as changed.
class kwCD3D8Material final : public kwCDeviceMaterial {
 public:
  kwCD3D8Material(kwCD3D8Context* context, const kwCName& name);
  // Frees the queued-draw list's storage; the records still in it are not
  // freed (no operation of the driver queues any).
  ~kwCD3D8Material() = default;
  kwCD3D8Material(const kwCD3D8Material&) = delete;
  kwCD3D8Material& operator=(const kwCD3D8Material&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  // --- kwCDeviceMaterial, in slot order
  // Copies the state groups whose change bits are set; a mask of 0 changes
  // nothing at all.
  void update(kwCMaterial* material) override;
  // Answers the changed flag and clears it.
  bool takeChanged() override;
  // Nothing to do: the states are applied lazily before the next 3D draw.
  void select() override;
  bool reservedA() override;
  bool reservedB(uint32_t value) override;

  kwCDeviceObject deviceObject;

  // Fields the constructor does not name get neutral values (opaque, every
  // mode 0, unscaled coordinates), so that selecting a material the engine
  // never updated applies defined states.
  float opacity = 1.0f;
  kwGeometryMode geometryMode = kwGeometryPoints;
  kwTexturingMode texturingMode = kwTexturingNone;
  kwTexturingMode2 texturingMode2 = kwTexturing2None;
  kwShadingMode shadingMode = kwShadingConstant;
  kwMaskingMode maskingMode = kwMaskingNone;
  kwAlphaMode alphaMode = kwAlpha0;
  kwClampMode clampMode = kwClampWrap;
  kwEnvMapMode envMapMode = kwEnvMapNone;
  kwFoggingMode foggingMode = kwFoggingNone;
  kwCTexture* texture = nullptr;  // the engine's first texture; not owned
  kwCTexture* texture2 = nullptr;  // the engine's second texture; not owned
  float texCoordScale = 1.0f;
  uint8_t changed = 0;
  D3DMATERIAL8 d3dMaterial = {};
  // A D3DCULL value once the engine gave a culling mode; 0 until then,
  // which the material application sends as D3DCULL_NONE.
  uint32_t cullMode = 0;
  kwCArray<QueuedDraw*> queuedDraws;

 private:
  void copyColours(const kwCMaterial& material, uint32_t mask);
  void copyModes(const kwCMaterial& material, uint32_t mask);
};

// Materials whose queued draws wait for kwCD3D8Context::flushQueuedMeshes.
// Owns none of them.
extern kwCArray<kwCD3D8Material*> queuedMaterials;

// Whether the device can draw a second-texture effect in one pass, as
// ValidateDevice answered. ValidateDevice is expensive, so each effect is
// tested at most once per process and the answer is never reset.
enum class kwEffectValidation : int32_t { untested = 0, valid = 1, invalid = -1 };
extern kwEffectValidation secondTextureValidation[2];  // effects 1 and 2

#endif
