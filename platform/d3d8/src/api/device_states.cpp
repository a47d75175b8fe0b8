// Fixed-function state of the device: render and texture-stage states with their documented
// defaults, transforms, viewport, material, lights, clip planes, textures and palettes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "device.h"
#include "default_states.h"

namespace d3d8impl {

namespace {

D3DMATRIX identityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// The render states Direct3D 8 names; any other number is refused.
bool isRenderState(DWORD state) {
  // The table is filled once, on the first call, and the pointer stays valid because the array is
  // static. Later calls cost one lookup.
  static const bool* table = [] {
    static bool known[kRenderStateCount] = {};
    const DWORD named[] = {7,   8,   9,   10,  14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,
                           29,  30,  34,  35,  36,  37,  38,  40,  47,  48,  52,  53,  54,  55,  56,  57,
                           58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139, 140, 141,
                           142, 143, 145, 146, 147, 148, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160,
                           161, 162, 163, 164, 165, 166, 167, 168, 170, 171, 172, 173};
    for (DWORD state : named) known[state] = true;
    return known;
  }();
  // The bound is tested first, so a number past the end of the table is refused without being used
  // as an index.
  return state < kRenderStateCount && table[state];
}

// Type 12 lies inside the numeric range but is refused. Callers must test the stage separately,
// since this looks at the type alone.
bool isStageState(DWORD type) { return type >= D3DTSS_COLOROP && type <= D3DTSS_RESULTARG && type != 12; }

// A number that passes is used directly as an index into transforms_, so the bound kTransformCount
// must stay the size that resetStateToDefaults gives that table.
bool isTransformState(DWORD state) {
  return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
         (state >= 256 && state < kTransformCount);
}

// Row by column product a * b. The result is built in its own matrix, so an argument may be the
// very slot the caller overwrites afterwards, as MultiplyTransform does.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

std::string matrixText(const D3DMATRIX& m) {
  std::ostringstream text;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) text << (i || j ? " " : "") << m.m[i][j];
  return text.str();
}

std::string colourText(const D3DCOLORVALUE& c) {
  std::ostringstream text;
  text << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
  return text.str();
}

}  // namespace

// ---- Defaults -------------------------------------------------------------------------------
// The values a device has after creation and after every Reset.
void DeviceImpl::resetStateToDefaults() {
  // These defaults depend on the presentation parameters and the caps, so both must hold their new
  // values before this method runs.
  swr::writeDefaultRenderStates(renderStates_.data(), presentParameters_.EnableAutoDepthStencil != FALSE,
                                caps().MaxPointSize);
  for (DWORD stage = 0; stage < kTextureStages; ++stage)
    swr::writeDefaultStageStates(stageStates_[stage].data(), stage);

  // Every slot gets the identity, including numbers that isTransformState refuses, so the table
  // can be indexed by state number without an offset.
  transforms_.assign(kTransformCount, identityMatrix());
  material_ = D3DMATERIAL8{};
  lights_.clear();
  for (auto& plane : clipPlanes_) plane = {0.0f, 0.0f, 0.0f, 0.0f};
  clipStatus_ = D3DCLIPSTATUS8{};
  palettes_.clear();
  // This value marks that no palette has been chosen. It cannot clash with a real choice, because
  // SetCurrentTexturePalette takes nothing above 0xFFFF.
  currentPalette_ = 0xFFFFFFFF;
  vertexShader_ = 0;
  // This must come before the two binding calls below: it also clears the render target and the
  // depth surface, and would undo them if it ran later.
  unbindEverything();
  setRenderTargetBinding(backBuffer());
  setDepthBinding(autoDepth());
  // The viewport covers the whole back buffer, which was just bound as render target, with the
  // full depth range. For a 640 by 480 back buffer that is 0, 0, 640, 480, 0, 1.
  viewport_ = {0, 0, presentParameters_.BackBufferWidth, presentParameters_.BackBufferHeight, 0.0f, 1.0f};
  // Both decoded parts are marked, since the states that feed either of them have been replaced.
  statesChanged(swr::kPixelDecode | swr::kVertexDecode);
}

// ---- Bindings -------------------------------------------------------------------------------
// Binding keeps an object alive without changing the count the application sees.
void DeviceImpl::unbindEverything() {
  for (auto& texture : textures_) {
    // The slot is emptied before the object is let go. Dropping the binding may end the object's
    // life, and the slot must not still point at it then.
    TextureImpl* old = texture;
    texture = nullptr;
    if (old) old->unbind();
  }
  for (auto& stream : streams_) {
    VertexBufferImpl* old = stream.buffer;
    // The whole binding record is reset, not just the buffer pointer, so nothing set with the old
    // buffer carries over to the next one.
    stream = StreamBinding{};
    if (old) old->unbind();
  }
  IndexBufferImpl* oldIndices = indices_;
  indices_ = nullptr;
  baseVertexIndex_ = 0;
  if (oldIndices) oldIndices->unbind();
  // The setters release the old surfaces themselves. Null is a valid argument and leaves the
  // device with no target, a condition SetViewport checks for.
  setRenderTargetBinding(nullptr);
  setDepthBinding(nullptr);
}

void DeviceImpl::setRenderTargetBinding(SurfaceImpl* target) {
  // The new surface is bound before the old one is let go. If both are the same surface with a
  // single binding, the count goes 1, 2, 1; the other order would pass through 0 and could lose
  // the surface while it is still wanted.
  if (target) target->bind();
  SurfaceImpl* old = renderTarget_;
  renderTarget_ = target;
  if (old) old->unbind();
}

void DeviceImpl::setDepthBinding(SurfaceImpl* depth) {
  // Same order as for the render target, for the same reason: rebinding the current depth surface
  // must not drop its last binding.
  if (depth) depth->bind();
  SurfaceImpl* old = depthStencil_;
  depthStencil_ = depth;
  if (old) old->unbind();
}

// ---- Transforms -----------------------------------------------------------------------------
// Stores a transform; the projection also feeds the pixel part (table fog).
void DeviceImpl::transformChanged(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
  // The index is not checked here. Callers pass only states that isTransformState has accepted.
  transforms_[state] = matrix;
  // Setting the view matrix marks only the vertex part, while setting the projection marks both.
  statesChanged(state == D3DTS_PROJECTION ? swr::kPixelDecode | swr::kVertexDecode : swr::kVertexDecode);
}

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE givenState, const D3DMATRIX* matrix) {
  const CallGuard guard(callLock_);
  const DWORD state = enumBits(givenState);
  // An injected failure returns before the arguments are checked, so the stored transform stays as
  // it was. The other setters that call injectedFailure keep the same order.
  HRESULT result = injectedFailure("SetTransform", {static_cast<uint64_t>(state)});
  if (result != S_OK) return result;
  // A null matrix or an unknown state leaves the stored transform unchanged, but the call is still
  // logged with its failing result.
  if (!matrix || !isTransformState(state))
    result = D3DERR_INVALIDCALL;
  else
    transformChanged(static_cast<D3DTRANSFORMSTATETYPE>(state), *matrix);
  // Formatting sixteen floats is costly for a call made this often, so the text is built only when
  // it will be logged.
  if (callLogging())
    logCall("SetTransform", {static_cast<uint64_t>(state)}, result, matrix ? matrixText(*matrix) : "null");
  return result;
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE givenState, D3DMATRIX* matrix) {
  const CallGuard guard(callLock_);
  const DWORD state = enumBits(givenState);
  // On failure the caller's matrix is not written.
  if (!matrix || !isTransformState(state)) return D3DERR_INVALIDCALL;
  *matrix = transforms_[state];
  return D3D_OK;
}

// The given matrix is applied first: the result is matrix * current.
HRESULT DeviceImpl::MultiplyTransform(D3DTRANSFORMSTATETYPE givenState, const D3DMATRIX* matrix) {
  const CallGuard guard(callLock_);
  const DWORD state = enumBits(givenState);
  // The product is complete before transformChanged overwrites the slot it was read from. With row
  // vectors, if the current matrix scales by 2 and the given one moves x by 3, then _11 is 2 and
  // _41 is 3 * 2 = 6, so x = 1 becomes 2 + 6 = 8: moved first, then scaled.
  HRESULT result = D3D_OK;
  if (!matrix || !isTransformState(state))
    result = D3DERR_INVALIDCALL;
  else
    transformChanged(static_cast<D3DTRANSFORMSTATETYPE>(state), multiply(*matrix, transforms_[state]));
  if (callLogging())
    logCall("MultiplyTransform", {static_cast<uint64_t>(state)}, result, matrix ? matrixText(*matrix) : "null");
  return result;
}

// ---- Viewport and material ------------------------------------------------------------------
HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT8* viewport) {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("SetViewport", {ptrArg(viewport)});
  if (result != S_OK) return result;
  std::string detail = "null";
  // Without a render target there is no size to measure the viewport against, so the call is
  // refused just like a null pointer.
  if (!viewport || !renderTarget_) {
    result = D3DERR_INVALIDCALL;
  } else {
    // The text is built even when call logging is off, because the violation message below needs
    // it too.
    std::ostringstream text;
    text << viewport->X << "," << viewport->Y << "," << viewport->Width << "," << viewport->Height << ","
         << viewport->MinZ << "," << viewport->MaxZ;
    detail = text.str();
    // The sums are taken in 64 bits so they cannot wrap. X = 0xFFFFFFFF with Width = 2 gives
    // 4294967297 and is refused; in 32 bits it would give 1 and pass. On a target 640 wide, X =
    // 600 with Width = 40 ends exactly at 640 and is accepted.
    uint64_t right = uint64_t{viewport->X} + viewport->Width;
    uint64_t bottom = uint64_t{viewport->Y} + viewport->Height;
    bool inside = viewport->Width > 0 && viewport->Height > 0 && right <= renderTarget_->width() &&
                  bottom <= renderTarget_->height();
    // Any finite depth range is taken, MinZ above MaxZ and outside 0..1 included, as Direct3D 8
    // does; depth values are clamped to 0..1 where they are tested and written.
    bool depthRange = std::isfinite(viewport->MinZ) && std::isfinite(viewport->MaxZ);
    // A refused viewport leaves the previous one in force.
    if (!inside || !depthRange) {
      // The viewport must lie within the render target; an empty one is refused as well.
      violation("SetViewport outside the render target: " + detail);
      result = D3DERR_INVALIDCALL;
    } else {
      viewport_ = *viewport;
    }
  }
  logCall("SetViewport", {ptrArg(viewport)}, result, detail);
  return result;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT8* viewport) {
  const CallGuard guard(callLock_);
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  logCall("GetViewport", {}, D3D_OK);
  return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL8* material) {
  const CallGuard guard(callLock_);
  HRESULT result = material ? D3D_OK : D3DERR_INVALIDCALL;
  std::string detail = "null";
  if (material) {
    material_ = *material;
    // Only the vertex part is marked. There is no comparison with the old material, so setting an
    // equal one marks it as well.
    statesChanged(swr::kVertexDecode);
  }
  if (material && callLogging()) {
    detail = "diffuse " + colourText(material->Diffuse) + " ambient " + colourText(material->Ambient) + " specular " +
             colourText(material->Specular) + " emissive " + colourText(material->Emissive) + " power " +
             std::to_string(material->Power);
  }
  logCall("SetMaterial", {ptrArg(material)}, result, detail);
  return result;
}

HRESULT DeviceImpl::GetMaterial(D3DMATERIAL8* material) {
  const CallGuard guard(callLock_);
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

// ---- Lights and clip planes -----------------------------------------------------------------
HRESULT DeviceImpl::SetLight(DWORD index, const D3DLIGHT8* light) {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("SetLight", {index});
  if (result != S_OK) return result;
  std::string detail = "null";
  // The type is read as a plain number so that values outside the enumeration can be compared and
  // logged. A null light gives 0, but the null test below already refuses it.
  const DWORD type = light ? enumBits(light->Type) : 0;
  if (!light || type < D3DLIGHT_POINT || type > D3DLIGHT_DIRECTIONAL) {
    result = D3DERR_INVALIDCALL;
    if (light) detail = "type " + std::to_string(type);
  } else {
    // The slot is created on first use. Only the light description is written, so replacing the
    // description of an enabled light leaves it enabled.
    lights_[index].light = *light;
    statesChanged(swr::kVertexDecode);
    if (callLogging())
      detail = "type " + std::to_string(light->Type) + " diffuse " + colourText(light->Diffuse) + " range " +
               std::to_string(light->Range);
  }
  logCall("SetLight", {index}, result, detail);
  return result;
}

HRESULT DeviceImpl::GetLight(DWORD index, D3DLIGHT8* light) {
  const CallGuard guard(callLock_);
  // The lookup uses find, so asking about an unknown index does not create a light. A default
  // light made by LightEnable is found like one that was set.
  auto found = lights_.find(index);
  if (!light || found == lights_.end()) return D3DERR_INVALIDCALL;
  *light = found->second.light;
  return D3D_OK;
}

HRESULT DeviceImpl::LightEnable(DWORD index, BOOL enable) {
  const CallGuard guard(callLock_);
  HRESULT result = D3D_OK;
  auto found = lights_.find(index);
  // This runs for a disabling call too: LightEnable(5, FALSE) on an unused index creates light 5,
  // switched off, and GetLight(5) succeeds from then on.
  if (found == lights_.end()) {
    // Enabling a light never set creates the default white directional light along +z.
    LightSlot slot;
    // All fields are cleared first, so whatever is not assigned below, such as the ambient and
    // specular colours, stays zero.
    slot.light = D3DLIGHT8{};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    slot.light.Direction = {0.0f, 0.0f, 1.0f};
    // The iterator now refers to the stored slot. Setting the flag on the local copy instead would
    // have no effect on the device.
    found = lights_.emplace(index, slot).first;
  }
  // Any number of lights may be enabled; drawing uses the first MaxActiveLights of them.
  found->second.enabled = enable != FALSE;
  statesChanged(swr::kVertexDecode);
  logCall("LightEnable", {index, static_cast<uint64_t>(enable)}, result);
  return result;
}

HRESULT DeviceImpl::GetLightEnable(DWORD index, BOOL* enable) {
  const CallGuard guard(callLock_);
  auto found = lights_.find(index);
  // An index that was neither set nor enabled before has no slot and is refused, rather than
  // reported as disabled.
  if (!enable || found == lights_.end()) return D3DERR_INVALIDCALL;
  *enable = found->second.enabled ? 128 : 0;  // Direct3D 8 answers 128 for an enabled light
  return D3D_OK;
}

HRESULT DeviceImpl::SetClipPlane(DWORD index, const float* plane) {
  const CallGuard guard(callLock_);
  HRESULT result = D3D_OK;
  // Both limits are needed: the caps value is what the device reports, and kMaxClipPlaneSlots
  // keeps the index inside the array even if the caps promise more.
  if (!plane || index >= caps().MaxUserClipPlanes || index >= kMaxClipPlaneSlots)
    result = D3DERR_INVALIDCALL;
  else {
    // The caller must supply four floats. They are stored as given, without normalising.
    for (int i = 0; i < 4; ++i) clipPlanes_[index][i] = plane[i];
    statesChanged(swr::kVertexDecode);
  }
  std::string detail;
  if (callLogging())
    detail = plane ? std::to_string(plane[0]) + "," + std::to_string(plane[1]) + "," + std::to_string(plane[2]) + "," +
                         std::to_string(plane[3])
                   : std::string("null");
  logCall("SetClipPlane", {index}, result, detail);
  return result;
}

HRESULT DeviceImpl::GetClipPlane(DWORD index, float* plane) {
  const CallGuard guard(callLock_);
  if (!plane || index >= caps().MaxUserClipPlanes || index >= kMaxClipPlaneSlots) return D3DERR_INVALIDCALL;
  for (int i = 0; i < 4; ++i) plane[i] = clipPlanes_[index][i];
  return D3D_OK;
}

HRESULT DeviceImpl::SetClipStatus(const D3DCLIPSTATUS8* status) {
  const CallGuard guard(callLock_);
  if (!status) return D3DERR_INVALIDCALL;
  // The status is only kept for GetClipStatus to return, and no decoded part is marked.
  clipStatus_ = *status;
  return D3D_OK;
}

HRESULT DeviceImpl::GetClipStatus(D3DCLIPSTATUS8* status) {
  const CallGuard guard(callLock_);
  if (!status) return D3DERR_INVALIDCALL;
  *status = clipStatus_;
  return D3D_OK;
}

// ---- Render and texture-stage states --------------------------------------------------------
HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE givenState, DWORD value) {
  const CallGuard guard(callLock_);
  const DWORD state = enumBits(givenState);
  // The value is passed along with the state.
  HRESULT result = injectedFailure("SetRenderState", {static_cast<uint64_t>(state), value});
  if (result != S_OK) return result;
  if (!isRenderState(state)) {
    result = D3DERR_INVALIDCALL;
  } else if (renderStates_[state] != value) {
    // An equal value skips this branch, so a repeated setting costs no new decoding but still
    // returns D3D_OK and is logged. The stored state and the pipeline's copy must be written
    // together, or drawing and GetRenderState would disagree.
    renderStates_[state] = value;
    pipeline_.renderState[state] = value;  // whether or not the renderer's decode counts it
    // Only the parts that depend on this particular state are marked, unlike stage states, which
    // mark both.
    statesChanged(swr::decodePartsOf(static_cast<D3DRENDERSTATETYPE>(state)));
  }
  logCall("SetRenderState", {static_cast<uint64_t>(state), value}, result);
  return result;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE givenState, DWORD* value) {
  const CallGuard guard(callLock_);
  const DWORD state = enumBits(givenState);
  // Refuses the same numbers as SetRenderState, so a state that can be set can also be read back.
  if (!value || !isRenderState(state)) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE givenType, DWORD value) {
  const CallGuard guard(callLock_);
  const DWORD type = enumBits(givenType);
  // The list is a named local, so its backing array lives to the end of the method and can serve
  // both the failure check and the log call.
  std::initializer_list<uint64_t> args = {stage, static_cast<uint64_t>(type), value};
  HRESULT result = injectedFailure("SetTextureStageState", args);
  if (result != S_OK) return result;
  // Stages above 7 are refused here, never wrapped.
  if (stage >= kTextureStages || !isStageState(type))
    result = D3DERR_INVALIDCALL;
  else if (stageStates_[stage][type] != value) {
    // As with render states, this is reached only when the value differs, so redundant calls cause
    // no decoding work.
    stageStates_[stage][type] = value;
    statesChanged(swr::kPixelDecode | swr::kVertexDecode);
  }
  logCall("SetTextureStageState", args, result);
  return result;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE givenType, DWORD* value) {
  const CallGuard guard(callLock_);
  const DWORD type = enumBits(givenType);
  if (!value || stage >= kTextureStages || !isStageState(type)) return D3DERR_INVALIDCALL;
  *value = stageStates_[stage][type];
  return D3D_OK;
}

HRESULT DeviceImpl::ValidateDevice(DWORD* passes) {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("ValidateDevice", {});
  if (result != S_OK) return result;
  if (!passes) {
    result = D3DERR_INVALIDCALL;
  } else {
    // Both answers come from the runtime's settings; the current texture stages are not examined.
    // The pass count is written even when the configured result is a failure.
    result = runtime().validateResult;
    *passes = runtime().validatePasses;
  }
  logCall("ValidateDevice", {}, result);
  return result;
}

// No device statistics are offered: the statistics ids answer S_FALSE, as unsupported ones do;
// the ids below D3DDEVINFOID_VCACHE (the texture-manager ids of earlier versions) answer E_FAIL.
HRESULT DeviceImpl::GetInfo(DWORD id, void* info, DWORD size) {
  const CallGuard guard(callLock_);
  (void)info;
  (void)size;
  // D3DDEVINFOID_VCACHE is 4, so id 3 gives E_FAIL and id 4 gives S_FALSE. The caller's buffer is
  // not written in either case.
  HRESULT result = id < D3DDEVINFOID_VCACHE ? E_FAIL : S_FALSE;
  logCall("GetInfo", {id}, result);
  return result;
}

// ---- State blocks (not offered) -------------------------------------------------------------
HRESULT DeviceImpl::BeginStateBlock() { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::EndStateBlock(DWORD* token) {
  const CallGuard guard(callLock_);
  // The token is set to 0 despite the failure, so the caller's variable has a defined value.
  // CreateStateBlock does the same.
  if (token) *token = 0;
  return D3DERR_INVALIDCALL;
}
HRESULT DeviceImpl::ApplyStateBlock(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::CaptureStateBlock(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::DeleteStateBlock(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::CreateStateBlock(D3DSTATEBLOCKTYPE, DWORD* token) {
  const CallGuard guard(callLock_);
  if (token) *token = 0;
  return D3DERR_INVALIDCALL;
}

// ---- Textures and palettes ------------------------------------------------------------------
HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("SetTexture", {stage, ptrArg(texture)});
  if (result != S_OK) return result;
  // A null result has two meanings: the caller passed null, which clears the stage, or the texture
  // was not recognised as this device's own, which is refused. The test below tells them apart by
  // looking at the original pointer.
  TextureImpl* impl = ownTexture(texture);
  if (stage >= kTextureStages || (texture && !impl)) {
    result = D3DERR_INVALIDCALL;
  } else if (impl != textures_[stage]) {
    // Textures of every pool are accepted, system memory and scratch too, as Direct3D 8 does.
    if (impl) impl->bind();
    // The old texture is let go only after the slot holds the new one, so the slot never points at
    // a texture whose binding is gone.
    TextureImpl* old = textures_[stage];
    textures_[stage] = impl;
    if (old) old->unbind();
  }
  logCall("SetTexture", {stage, ptrArg(texture)}, result);
  return result;
}

HRESULT DeviceImpl::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  const CallGuard guard(callLock_);
  // An empty stage is not an error: the caller gets a null pointer and D3D_OK.
  if (!texture || stage >= kTextureStages) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  // The caller receives a counted reference and must release it, unlike the device's own binding,
  // which the application's count does not show.
  if (textures_[stage]) textures_[stage]->addRef();
  return D3D_OK;
}

// Without D3DPTEXTURECAPS_ALPHAPALETTE a palette has no alpha: every peFlags must be 0xFF.
bool DeviceImpl::paletteFlagsAllowed(const PALETTEENTRY* entries) const {
  // With the capability present the entries are not read. Otherwise all 256 are, so the pointer
  // must be non-null and refer to a full palette.
  if (caps().TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) return true;
  return std::all_of(entries, entries + 256, [](const PALETTEENTRY& entry) { return entry.peFlags == 0xFF; });
}

HRESULT DeviceImpl::SetPaletteEntries(UINT number, const PALETTEENTRY* entries) {
  const CallGuard guard(callLock_);
  HRESULT result = D3D_OK;
  // The order matters: the null test must come before paletteFlagsAllowed, which reads the
  // entries. An accepted palette is created on first use or replaced whole; a refused one creates
  // nothing, as the map is touched only in the branch below.
  if (!entries || number > 0xFFFF || !paletteFlagsAllowed(entries))
    result = D3DERR_INVALIDCALL;
  else
    std::memcpy(palettes_[number].data(), entries, 256 * sizeof(PALETTEENTRY));
  logCall("SetPaletteEntries", {number}, result);
  return result;
}

HRESULT DeviceImpl::GetPaletteEntries(UINT number, PALETTEENTRY* entries) {
  const CallGuard guard(callLock_);
  auto found = palettes_.find(number);
  // A palette that was never set is refused, and the find above does not create it.
  if (!entries || found == palettes_.end()) return D3DERR_INVALIDCALL;
  std::memcpy(entries, found->second.data(), 256 * sizeof(PALETTEENTRY));
  return D3D_OK;
}

HRESULT DeviceImpl::SetCurrentTexturePalette(UINT number) {
  const CallGuard guard(callLock_);
  // Only the range is checked. A number whose entries have not been set yet can be chosen, so code
  // that uses currentPalette_ must allow for a missing palette.
  HRESULT result = number <= 0xFFFF ? D3D_OK : D3DERR_INVALIDCALL;
  if (result == D3D_OK) currentPalette_ = number;
  logCall("SetCurrentTexturePalette", {number}, result);
  return result;
}

HRESULT DeviceImpl::GetCurrentTexturePalette(UINT* number) {
  const CallGuard guard(callLock_);
  // Until a palette has been chosen after creation or a reset there is no number to give, so the
  // call fails instead of returning the marker.
  if (!number || currentPalette_ == 0xFFFFFFFF) return D3DERR_INVALIDCALL;
  *number = currentPalette_;
  return D3D_OK;
}

}  // namespace d3d8impl
