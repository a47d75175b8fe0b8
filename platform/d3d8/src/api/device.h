// IDirect3DDevice8: the software device. It validates every call as Direct3D 8 does, keeps the
// device state, owns the implicit back buffer and depth surface, and hands draws and clears to
// the renderer.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "buffers.h"
#include "d3d8.h"
#include "d3d8_testing.h"
#include "runtime_state.h"
#include "surface.h"
#include "sw_renderer.h"
#include "texture.h"

namespace d3d8impl {

class Direct3D8Impl;

constexpr DWORD kTextureStages = 8;
constexpr DWORD kStageStateCount = 32;
constexpr DWORD kRenderStateCount = 256;
constexpr DWORD kTransformCount = 512;
constexpr DWORD kMaxStreams = 16;
constexpr DWORD kMaxClipPlaneSlots = 32;
// The most one resource outside video memory may take; larger ones answer E_OUTOFMEMORY.
constexpr uint64_t kLargestAllocation = uint64_t{1} << 31;

// Runs `make` (which creates an object with new), answering E_OUTOFMEMORY when memory runs
// out: no exception crosses the API.
template <class Make>
HRESULT createWithoutThrowing(Make make) {
  try {
    make();
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Lost: TestCooperativeLevel answers DEVICELOST; NotReset: DEVICENOTRESET until a Reset succeeds.
enum class Cooperation { Ok, Lost, NotReset };

struct CreationParameters {
  UINT adapter;
  D3DDEVTYPE deviceType;
  HWND focusWindow;
  DWORD behaviour;
};

// Present parameters after Direct3D's substitutions (window size, back-buffer count).
HRESULT resolvePresentParameters(UINT adapter, HWND focusWindow, const D3DPRESENT_PARAMETERS& given,
                                 D3DPRESENT_PARAMETERS* resolved);

class DeviceImpl final : public IDirect3DDevice8, public LiveEntry {
 public:
  DeviceImpl(Direct3D8Impl* direct3d, const CreationParameters& creation,
             const D3DPRESENT_PARAMETERS& resolvedParameters);

  // ---- IUnknown ----
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  // ---- IDirect3DDevice8: caps and device information (device.cpp); cooperative level,
  // cursor, Reset and presentation (device_present.cpp) ----
  STDMETHOD(TestCooperativeLevel)() override;
  STDMETHOD_(UINT, GetAvailableTextureMem)() override;
  STDMETHOD(ResourceManagerDiscardBytes)(DWORD bytes) override;
  STDMETHOD(GetDirect3D)(IDirect3D8** direct3d) override;
  STDMETHOD(GetDeviceCaps)(D3DCAPS8* caps) override;
  STDMETHOD(GetDisplayMode)(D3DDISPLAYMODE* mode) override;
  STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  STDMETHOD(SetCursorProperties)(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8* bitmap) override;
  STDMETHOD_(void, SetCursorPosition)(int x, int y, DWORD flags) override;
  STDMETHOD_(BOOL, ShowCursor)(BOOL show) override;
  STDMETHOD(CreateAdditionalSwapChain)(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain8** swapChain) override;
  STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* parameters) override;
  STDMETHOD(Present)(CONST RECT* sourceRect, CONST RECT* destRect, HWND destWindowOverride,
                     CONST RGNDATA* dirtyRegion) override;
  STDMETHOD(GetBackBuffer)(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBuffer) override;
  STDMETHOD(GetRasterStatus)(D3DRASTER_STATUS* status) override;
  STDMETHOD_(void, SetGammaRamp)(DWORD flags, CONST D3DGAMMARAMP* ramp) override;
  STDMETHOD_(void, GetGammaRamp)(D3DGAMMARAMP* ramp) override;

  // ---- resources (device_resources.cpp) ----
  STDMETHOD(CreateTexture)(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                           IDirect3DTexture8** texture) override;
  STDMETHOD(CreateVolumeTexture)(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool, IDirect3DVolumeTexture8** texture) override;
  STDMETHOD(CreateCubeTexture)(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DCubeTexture8** texture) override;
  STDMETHOD(CreateVertexBuffer)(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                IDirect3DVertexBuffer8** buffer) override;
  STDMETHOD(CreateIndexBuffer)(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DIndexBuffer8** buffer) override;
  STDMETHOD(CreateRenderTarget)(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                BOOL lockable, IDirect3DSurface8** surface) override;
  STDMETHOD(CreateDepthStencilSurface)(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       IDirect3DSurface8** surface) override;
  STDMETHOD(CreateImageSurface)(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
  STDMETHOD(CopyRects)(IDirect3DSurface8* source, CONST RECT* sourceRects, UINT rectCount,
                       IDirect3DSurface8* destination, CONST POINT* destPoints) override;
  STDMETHOD(UpdateTexture)(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) override;
  STDMETHOD(GetFrontBuffer)(IDirect3DSurface8* destination) override;

  // ---- targets and scenes (device_present.cpp) ----
  STDMETHOD(SetRenderTarget)(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
  STDMETHOD(GetRenderTarget)(IDirect3DSurface8** renderTarget) override;
  STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface8** depthStencil) override;
  STDMETHOD(BeginScene)() override;
  STDMETHOD(EndScene)() override;
  STDMETHOD(Clear)(DWORD count, CONST D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;

  // ---- fixed-function state (device_states.cpp) ----
  STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE state, CONST D3DMATRIX* matrix) override;
  STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE state, CONST D3DMATRIX* matrix) override;
  STDMETHOD(SetViewport)(CONST D3DVIEWPORT8* viewport) override;
  STDMETHOD(GetViewport)(D3DVIEWPORT8* viewport) override;
  STDMETHOD(SetMaterial)(CONST D3DMATERIAL8* material) override;
  STDMETHOD(GetMaterial)(D3DMATERIAL8* material) override;
  STDMETHOD(SetLight)(DWORD index, CONST D3DLIGHT8* light) override;
  STDMETHOD(GetLight)(DWORD index, D3DLIGHT8* light) override;
  STDMETHOD(LightEnable)(DWORD index, BOOL enable) override;
  STDMETHOD(GetLightEnable)(DWORD index, BOOL* enable) override;
  STDMETHOD(SetClipPlane)(DWORD index, CONST float* plane) override;
  STDMETHOD(GetClipPlane)(DWORD index, float* plane) override;
  STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE state, DWORD value) override;
  STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE state, DWORD* value) override;
  STDMETHOD(BeginStateBlock)() override;
  STDMETHOD(EndStateBlock)(DWORD* token) override;
  STDMETHOD(ApplyStateBlock)(DWORD token) override;
  STDMETHOD(CaptureStateBlock)(DWORD token) override;
  STDMETHOD(DeleteStateBlock)(DWORD token) override;
  STDMETHOD(CreateStateBlock)(D3DSTATEBLOCKTYPE type, DWORD* token) override;
  STDMETHOD(SetClipStatus)(CONST D3DCLIPSTATUS8* status) override;
  STDMETHOD(GetClipStatus)(D3DCLIPSTATUS8* status) override;
  STDMETHOD(GetTexture)(DWORD stage, IDirect3DBaseTexture8** texture) override;
  STDMETHOD(SetTexture)(DWORD stage, IDirect3DBaseTexture8* texture) override;
  STDMETHOD(GetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  STDMETHOD(SetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  STDMETHOD(ValidateDevice)(DWORD* passes) override;
  STDMETHOD(GetInfo)(DWORD id, void* info, DWORD size) override;
  STDMETHOD(SetPaletteEntries)(UINT number, CONST PALETTEENTRY* entries) override;
  STDMETHOD(GetPaletteEntries)(UINT number, PALETTEENTRY* entries) override;
  STDMETHOD(SetCurrentTexturePalette)(UINT number) override;
  STDMETHOD(GetCurrentTexturePalette)(UINT* number) override;

  // ---- drawing (device_draw.cpp) ----
  STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                  UINT primitiveCount) override;
  STDMETHOD(DrawPrimitiveUP)(D3DPRIMITIVETYPE type, UINT primitiveCount, CONST void* vertices, UINT stride) override;
  STDMETHOD(DrawIndexedPrimitiveUP)(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                    CONST void* indices, D3DFORMAT indexFormat, CONST void* vertices,
                                    UINT stride) override;
  STDMETHOD(ProcessVertices)(UINT sourceStart, UINT destIndex, UINT vertexCount, IDirect3DVertexBuffer8* destination,
                             DWORD flags) override;
  STDMETHOD(CreateVertexShader)(CONST DWORD* declaration, CONST DWORD* function, DWORD* handle, DWORD usage) override;
  STDMETHOD(SetVertexShader)(DWORD handle) override;
  STDMETHOD(GetVertexShader)(DWORD* handle) override;
  STDMETHOD(DeleteVertexShader)(DWORD handle) override;
  STDMETHOD(SetVertexShaderConstant)(DWORD reg, CONST void* data, DWORD count) override;
  STDMETHOD(GetVertexShaderConstant)(DWORD reg, void* data, DWORD count) override;
  STDMETHOD(GetVertexShaderDeclaration)(DWORD handle, void* data, DWORD* size) override;
  STDMETHOD(GetVertexShaderFunction)(DWORD handle, void* data, DWORD* size) override;
  STDMETHOD(SetStreamSource)(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  STDMETHOD(GetStreamSource)(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  STDMETHOD(SetIndices)(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
  STDMETHOD(GetIndices)(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) override;
  STDMETHOD(CreatePixelShader)(CONST DWORD* function, DWORD* handle) override;
  STDMETHOD(SetPixelShader)(DWORD handle) override;
  STDMETHOD(GetPixelShader)(DWORD* handle) override;
  STDMETHOD(DeletePixelShader)(DWORD handle) override;
  STDMETHOD(SetPixelShaderConstant)(DWORD reg, CONST void* data, DWORD count) override;
  STDMETHOD(GetPixelShaderConstant)(DWORD reg, void* data, DWORD count) override;
  STDMETHOD(GetPixelShaderFunction)(DWORD handle, void* data, DWORD* size) override;
  STDMETHOD(DrawRectPatch)(UINT handle, CONST float* segments, CONST D3DRECTPATCH_INFO* info) override;
  STDMETHOD(DrawTriPatch)(UINT handle, CONST float* segments, CONST D3DTRIPATCH_INFO* info) override;
  STDMETHOD(DeletePatch)(UINT handle) override;

  // ---- for resources ----
  // Every live resource holds one reference the application can see on its device.
  void acquireFromResource();
  void resourceGone();
  // Waits until the renderer has written everything; before any CPU access to resource memory.
  void finishRendering();
  int pitchPadding() const;
  // Whether `bytes` more fit in `pool`: a default-pool resource in the video memory left
  // (D3DERR_OUTOFVIDEOMEMORY otherwise), any other in what one allocation may take
  // (E_OUTOFMEMORY otherwise).
  HRESULT checkMemory(uint64_t bytes, D3DPOOL pool) const;
  uint64_t surfaceBytes(D3DFORMAT format, UINT width, UINT height) const;
  const D3DCAPS8& caps() const;
  bool owns(const Resource* resource) const { return resource && resource->device() == this; }
  // The lock the device's objects hold for their methods too.
  const CallLock& callLock() const { return callLock_; }
  // One of this device's objects goes: the objects found lately are forgotten.
  void forgetFound();

  // ---- for the test extension ----
  d3d8test::LiveObject describe() const override;
  IUnknown* asUnknown() override { return this; }
  SurfaceImpl* backBuffer() const { return backBuffers_.empty() ? nullptr : backBuffers_[0].get(); }
  SurfaceImpl* autoDepth() const { return autoDepth_.get(); }
  SurfaceImpl* depthTarget() const { return depthStencil_; }
  const d3d8test::Image& frontImage();
  const std::vector<d3d8test::PresentRecord>& presents() const { return presents_; }
  const D3DPRESENT_PARAMETERS& presentParameters() const { return presentParameters_; }
  bool inScene() const { return inScene_; }
  void scriptLoss(int calls, uint64_t untilMilliseconds, bool timed);

 private:
  struct LightSlot {
    D3DLIGHT8 light;
    bool enabled = false;
  };
  struct StreamBinding {
    VertexBufferImpl* buffer = nullptr;
    UINT stride = 0;
  };
  struct FoundObject {
    const void* object = nullptr;
    ObjectKind kind = ObjectKind::Texture;
  };

  ~DeviceImpl() override;

  // device.cpp
  void shutdown();
  size_t availableVideoMemory() const;
  // The live resources this device made.
  std::vector<Resource*> ownResources() const;
  // This device's live object of a kind behind a caller's pointer, or null: for null, an object
  // of another kind or device, a released one, or memory holding no object. The pointer is
  // looked up before it is cast, and never read; a pointer found live as a kind points at that
  // kind's interface of its implementation.
  TextureImpl* ownTexture(IDirect3DBaseTexture8* texture) {
    if (!texture || !madeLive(texture, ObjectKind::Texture)) return nullptr;
    return static_cast<TextureImpl*>(static_cast<IDirect3DTexture8*>(texture));
  }
  SurfaceImpl* ownSurface(IDirect3DSurface8* surface) {
    return surface && madeLive(surface, ObjectKind::Surface) ? static_cast<SurfaceImpl*>(surface) : nullptr;
  }
  VertexBufferImpl* ownVertexBuffer(IDirect3DVertexBuffer8* buffer) {
    return buffer && madeLive(buffer, ObjectKind::VertexBuffer) ? static_cast<VertexBufferImpl*>(buffer) : nullptr;
  }
  IndexBufferImpl* ownIndexBuffer(IDirect3DIndexBuffer8* buffer) {
    return buffer && madeLive(buffer, ObjectKind::IndexBuffer) ? static_cast<IndexBufferImpl*>(buffer) : nullptr;
  }
  bool madeLive(const void* object, ObjectKind kind) {
    for (const FoundObject& found : recentlyFound_)
      if (found.object == object && found.kind == kind) return true;
    return findLive(object, kind);
  }
  // The slow path of madeLive: the process-wide table, under its lock.
  bool findLive(const void* object, ObjectKind kind);

  // device_present.cpp
  void createImplicitSurfaces();
  void destroyImplicitSurfaces();
  void applyDisplayMode();
  void restoreDesktopMode();
  bool defaultPoolResourcesAlive() const;
  void updateLossScript(bool countsAsCall);
  void keepFrontImage(const RECT& source);
  void keepFrontBuffer(const RECT& source);
  void settleFrontImage();
  void poisonBackBuffer();
  void rotateBackBuffers();
  void frontBufferSize(UINT* width, UINT* height) const;

  // device_states.cpp
  void resetStateToDefaults();
  void unbindEverything();
  void setRenderTargetBinding(SurfaceImpl* target);
  void setDepthBinding(SurfaceImpl* depth);
  void transformChanged(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
  bool paletteFlagsAllowed(const PALETTEENTRY* entries) const;

  // device_draw.cpp
  const swr::PipelineState& pipelineState();
  void copyCountedStates(swr::PipelineState& state) const;
  // Counts a change of the states feeding these parts of the renderer's decode (swr::DecodePart).
  void statesChanged(unsigned parts);
  HRESULT submitDraw(const char* method, const swr::VertexSource& vertices, const swr::IndexSource& indices,
                     const swr::DrawCall& call);
  HRESULT drawPartOfTheSamples(const swr::VertexSource& vertices, const swr::IndexSource& indices,
                               const swr::DrawCall& call, UINT written, UINT samples);
  void noteDrawContext(const char* method);
  void unbindUserPointerStream();

  // Creation parameters (fixed for the device's life)
  Direct3D8Impl* const direct3d_;
  const CreationParameters creation_;
  // Held by every method of a device created with D3DCREATE_MULTITHREADED (null otherwise).
  const CallLock callLock_;

  // Lifetime
  ULONG references_ = 1;
  ULONG resourceHolders_ = 0;
  bool shutDown_ = false;
  // The objects a caller passed that were found live lately: SetTexture and SetStreamSource
  // mostly alternate between a few, and these are looked at without the runtime's lock. Only
  // this device's objects are kept, and all are forgotten whenever one of them goes (declared
  // before the surfaces below, which may go with the device).
  std::array<FoundObject, 4> recentlyFound_{};
  size_t nextFound_ = 0;

  // Presentation
  D3DPRESENT_PARAMETERS presentParameters_;
  std::vector<std::unique_ptr<SurfaceImpl>> backBuffers_;
  std::unique_ptr<SurfaceImpl> autoDepth_;
  // Surfaces taken over from a previous Reset that the application still references wrongly;
  // kept so that its late Release stays memory-safe.
  std::vector<std::unique_ptr<SurfaceImpl>> retiredSurfaces_;
  d3d8test::Image frontImage_;
  // The presented frame when no window shows it: the back buffer's memory itself, taken over at
  // Present (the back buffer gets this one's), and turned into frontImage_ only when asked for.
  PixelStore frontStore_;
  RECT frontSource_{};
  bool frontPending_ = false;
  std::vector<d3d8test::PresentRecord> presents_;
  D3DGAMMARAMP gammaRamp_;
  bool cursorShown_ = false;
  bool cursorImageSet_ = false;
  Cooperation cooperation_ = Cooperation::Ok;
  int lostCallsLeft_ = 0;
  bool lossTimed_ = false;
  uint64_t lostUntilMilliseconds_ = 0;
  bool inScene_ = false;

  // State
  std::array<DWORD, kRenderStateCount> renderStates_{};
  std::array<std::array<DWORD, kStageStateCount>, kTextureStages> stageStates_{};
  std::vector<D3DMATRIX> transforms_;
  D3DVIEWPORT8 viewport_{};
  D3DMATERIAL8 material_{};
  std::map<DWORD, LightSlot> lights_;
  std::array<std::array<float, 4>, kMaxClipPlaneSlots> clipPlanes_{};
  D3DCLIPSTATUS8 clipStatus_{};
  std::array<TextureImpl*, kTextureStages> textures_{};
  std::array<StreamBinding, kMaxStreams> streams_{};
  IndexBufferImpl* indices_ = nullptr;
  UINT baseVertexIndex_ = 0;
  DWORD vertexShader_ = 0;
  std::map<UINT, std::array<PALETTEENTRY, 256>> palettes_;
  UINT currentPalette_ = 0xFFFFFFFF;  // none set
  SurfaceImpl* renderTarget_ = nullptr;
  SurfaceImpl* depthStencil_ = nullptr;

  std::unique_ptr<swr::Renderer> renderer_;
  // Change counts of the states each part of the renderer's decode reads (never 0: 0 tells the
  // renderer that no count is kept), with the viewport and vertex format they last covered.
  uint64_t pixelStateSerial_ = 1, vertexStateSerial_ = 1;
  swr::PipelineState pipeline_{};  // what the renderer reads (pipelineState)
  D3DVIEWPORT8 countedViewport_{};
  DWORD countedVertexShader_ = 0;
};

DeviceImpl* asDevice(IDirect3DDevice8* device);

// Size in bytes of one vertex of a flexible vertex format (0 for an invalid code).
UINT fvfVertexSize(DWORD fvf);

}  // namespace d3d8impl
