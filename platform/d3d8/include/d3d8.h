// Direct3D 8: the Direct3D object, the device and the resource interfaces, with the
// interface identifiers, the result codes and the C-style call macros.
// Laid out as the platform's own header.
// clang-format off
#pragma once

#include "objbase.h"
#include "d3d8types.h"
#include "d3d8caps.h"

// Passed to Direct3DCreate8, so that the runtime can turn away a caller built against headers it
// does not match.
#define D3D_SDK_VERSION 220

// ---- Interface identifiers ---------------------------------------------------------------
DEFINE_GUID(IID_IDirect3D8, 0x1dd9e8da, 0x1c77, 0x4d40, 0xb0, 0xcf, 0x98, 0xfe, 0xfd, 0xff, 0x95, 0x12);
// QueryInterface matches on all 128 bits of an identifier, so one changed digit still compiles but
// makes the request for that interface fail at run time.
DEFINE_GUID(IID_IDirect3DDevice8, 0x7385e5df, 0x8fe8, 0x41d5, 0x86, 0xb6, 0xd7, 0xb4, 0x85, 0x47, 0xb6, 0xcf);
DEFINE_GUID(IID_IDirect3DResource8, 0x1b36bb7b, 0x9b7, 0x410a, 0xb4, 0x45, 0x7d, 0x14, 0x30, 0xd7, 0xb3, 0x3f);
DEFINE_GUID(IID_IDirect3DBaseTexture8, 0xb4211cfa, 0x51b9, 0x4a9f, 0xab, 0x78, 0xdb, 0x99, 0xb2, 0xbb, 0x67, 0x8e);
DEFINE_GUID(IID_IDirect3DTexture8, 0xe4cdd575, 0x2866, 0x4f01, 0xb1, 0x2e, 0x7e, 0xec, 0xe1, 0xec, 0x93, 0x58);
DEFINE_GUID(IID_IDirect3DCubeTexture8, 0x3ee5b968, 0x2aca, 0x4c34, 0x8b, 0xb5, 0x7e, 0x0c, 0x3d, 0x19, 0xb7, 0x50);
DEFINE_GUID(IID_IDirect3DVolumeTexture8, 0x4b8aaafa, 0x140f, 0x42ba, 0x91, 0x31, 0x59, 0x7e, 0xaf, 0xaa, 0x2e, 0xad);
DEFINE_GUID(IID_IDirect3DVertexBuffer8, 0x8aeeeac7, 0x05f9, 0x44d4, 0xb5, 0x91, 0x00, 0x0b, 0x0d, 0xf1, 0xcb, 0x95);
DEFINE_GUID(IID_IDirect3DIndexBuffer8, 0x0e689c9a, 0x053d, 0x44a0, 0x9d, 0x92, 0xdb, 0x0e, 0x3d, 0x75, 0x0f, 0x86);
DEFINE_GUID(IID_IDirect3DSurface8, 0xb96eebca, 0xb326, 0x4ea5, 0x88, 0x2f, 0x2f, 0xf5, 0xba, 0xe0, 0x21, 0xdd);
DEFINE_GUID(IID_IDirect3DVolume8, 0xbd7349f5, 0x14f1, 0x42e4, 0x9c, 0x79, 0x97, 0x23, 0x80, 0xdb, 0x40, 0xc0);
DEFINE_GUID(IID_IDirect3DSwapChain8, 0x928c088b, 0x76b9, 0x4c6b, 0xa5, 0x36, 0xa5, 0x90, 0x85, 0x38, 0x76, 0xcd);

#ifdef __cplusplus
// Declared ahead because the interfaces refer to each other in both directions: IDirect3D8 creates
// an IDirect3DDevice8, whose GetDirect3D hands back an IDirect3D8. Pointers to incomplete types
// are enough for those signatures.
interface IDirect3D8;
interface IDirect3DDevice8;
interface IDirect3DResource8;
interface IDirect3DBaseTexture8;
interface IDirect3DTexture8;
interface IDirect3DVolumeTexture8;
interface IDirect3DCubeTexture8;
interface IDirect3DVertexBuffer8;
interface IDirect3DIndexBuffer8;
interface IDirect3DSurface8;
interface IDirect3DVolume8;
interface IDirect3DSwapChain8;
#endif

// C linkage keeps the name of the entry point undecorated by C++, so that C and C++ callers link
// to the same symbol.
WIN32_BEGIN_EXTERN_C
// Creates the Direct3D object; null unless SDKVersion is D3D_SDK_VERSION.
IDirect3D8* WINAPI Direct3DCreate8(UINT SDKVersion);
WIN32_END_EXTERN_C

// ---- IDirect3D8 ----------------------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3D8, IUnknown) {
  // The three IUnknown methods are repeated as overrides, so they keep the first three slots of
  // the virtual table and add none. The order of the methods after them is the binary contract:
  // moving or inserting one makes built callers reach the wrong function.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  // Plugs in a software rasterizer. It has to be registered before a device of the software type
  // can be created.
  STDMETHOD(RegisterSoftwareDevice)(THIS_ void* pInitializeFunction) PURE;
  // Bounds the Adapter argument of the other methods: with two adapters the valid ordinals are 0
  // and 1.
  STDMETHOD_(UINT, GetAdapterCount)(THIS) PURE;
  // Fills in driver and device details, which are meant for telling apart hardware and driver
  // releases. What a device can do is better read from GetDeviceCaps.
  STDMETHOD(GetAdapterIdentifier)(THIS_ UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER8* pIdentifier) PURE;
  // Gives the exclusive upper bound for Mode in EnumAdapterModes. A count of 40 means modes 0 to
  // 39 can be asked for, and it has to be read for each adapter separately.
  STDMETHOD_(UINT, GetAdapterModeCount)(THIS_ UINT Adapter) PURE;
  STDMETHOD(EnumAdapterModes)(THIS_ UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) PURE;
  // Reports the mode the desktop is in now, unlike EnumAdapterModes, which lists what could be
  // set. A windowed program normally takes its back buffer format from here.
  STDMETHOD(GetAdapterDisplayMode)(THIS_ UINT Adapter, D3DDISPLAYMODE* pMode) PURE;
  // Asks whether a display format and back buffer format work together on this kind of device.
  // Windowed matters because a pair accepted in full screen can be refused in a window.
  STDMETHOD(CheckDeviceType)(THIS_ UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat, D3DFORMAT BackBufferFormat, BOOL Windowed) PURE;
  // Tests one format for one use, given as Usage and resource type, under a given display format.
  // A format that works as a plain texture may still fail as a render target, so each use needs
  // its own query.
  STDMETHOD(CheckDeviceFormat)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) PURE;
  // Multisampling depends on the surface format and on windowed mode too. The back buffer and the
  // depth buffer should both be asked about, since they must use the same sample type when drawn
  // to together.
  STDMETHOD(CheckDeviceMultiSampleType)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType) PURE;
  // CheckDeviceFormat accepts the two formats one at a time; this call tells whether the
  // depth-stencil format can be used together with that render target format.
  STDMETHOD(CheckDepthStencilMatch)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) PURE;
  // Reads the capabilities without a device, so that a caller can choose the behaviour flags for
  // CreateDevice first, for example whether hardware vertex processing is available.
  STDMETHOD(GetDeviceCaps)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) PURE;
  STDMETHOD_(HMONITOR, GetAdapterMonitor)(THIS_ UINT Adapter) PURE;
  // The presentation parameters are read and written: back buffer sizes left at 0 in windowed mode
  // are filled in from the window. On success the caller owns one reference to the returned device
  // and must Release it.
  STDMETHOD(CreateDevice)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DDevice8** ppReturnedDeviceInterface) PURE;
};
#endif
// Stands outside the C++ guard, so C code also gets the two pointer names; there the struct stays
// incomplete. Both names mean the same type.
typedef struct IDirect3D8* LPDIRECT3D8, *PDIRECT3D8;
// These macros expand to a plain member call. The pointer argument is parenthesized, so an
// expression such as *pp works, and it appears once in the expansion, so its side effects happen
// once.
#define IDirect3D8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3D8_AddRef(p) (p)->AddRef()
#define IDirect3D8_Release(p) (p)->Release()
#define IDirect3D8_RegisterSoftwareDevice(p, pInitializeFunction) (p)->RegisterSoftwareDevice(pInitializeFunction)
#define IDirect3D8_GetAdapterCount(p) (p)->GetAdapterCount()
#define IDirect3D8_GetAdapterIdentifier(p, Adapter, Flags, pIdentifier) (p)->GetAdapterIdentifier(Adapter, Flags, pIdentifier)
#define IDirect3D8_GetAdapterModeCount(p, Adapter) (p)->GetAdapterModeCount(Adapter)
#define IDirect3D8_EnumAdapterModes(p, Adapter, Mode, pMode) (p)->EnumAdapterModes(Adapter, Mode, pMode)
#define IDirect3D8_GetAdapterDisplayMode(p, Adapter, pMode) (p)->GetAdapterDisplayMode(Adapter, pMode)
#define IDirect3D8_CheckDeviceType(p, Adapter, CheckType, DisplayFormat, BackBufferFormat, Windowed) (p)->CheckDeviceType(Adapter, CheckType, DisplayFormat, BackBufferFormat, Windowed)
#define IDirect3D8_CheckDeviceFormat(p, Adapter, DeviceType, AdapterFormat, Usage, RType, CheckFormat) (p)->CheckDeviceFormat(Adapter, DeviceType, AdapterFormat, Usage, RType, CheckFormat)
#define IDirect3D8_CheckDeviceMultiSampleType(p, Adapter, DeviceType, SurfaceFormat, Windowed, MultiSampleType) (p)->CheckDeviceMultiSampleType(Adapter, DeviceType, SurfaceFormat, Windowed, MultiSampleType)
#define IDirect3D8_CheckDepthStencilMatch(p, Adapter, DeviceType, AdapterFormat, RenderTargetFormat, DepthStencilFormat) (p)->CheckDepthStencilMatch(Adapter, DeviceType, AdapterFormat, RenderTargetFormat, DepthStencilFormat)
#define IDirect3D8_GetDeviceCaps(p, Adapter, DeviceType, pCaps) (p)->GetDeviceCaps(Adapter, DeviceType, pCaps)
#define IDirect3D8_GetAdapterMonitor(p, Adapter) (p)->GetAdapterMonitor(Adapter)
#define IDirect3D8_CreateDevice(p, Adapter, DeviceType, hFocusWindow, BehaviorFlags, pPresentationParameters, ppReturnedDeviceInterface) (p)->CreateDevice(Adapter, DeviceType, hFocusWindow, BehaviorFlags, pPresentationParameters, ppReturnedDeviceInterface)

// ---- IDirect3DDevice8 ----------------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DDevice8, IUnknown) {
  // The same three leading slots as in IDirect3D8. The device is reference counted, and getters
  // below that return an interface through a double pointer add a reference that the caller must
  // Release.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  // Tells a lost device from one that can be recovered: D3DERR_DEVICELOST means wait and ask
  // again, D3DERR_DEVICENOTRESET means Reset may be tried now, and D3D_OK means drawing can go on.
  STDMETHOD(TestCooperativeLevel)(THIS) PURE;
  // An estimate in bytes, rounded to whole megabytes, so it suits coarse choices such as a texture
  // size and not exact bookkeeping of allocations.
  STDMETHOD_(UINT, GetAvailableTextureMem)(THIS) PURE;
  // Evicts managed resources from video memory. Their system memory copies remain, so they are
  // uploaded again when next used; passing 0 discards all of them.
  STDMETHOD(ResourceManagerDiscardBytes)(THIS_ DWORD Bytes) PURE;
  // Returns the object that created the device with a reference added. Forgetting to Release it
  // keeps the Direct3D object alive after the device is gone.
  STDMETHOD(GetDirect3D)(THIS_ IDirect3D8** ppD3D8) PURE;
  STDMETHOD(GetDeviceCaps)(THIS_ D3DCAPS8* pCaps) PURE;
  STDMETHOD(GetDisplayMode)(THIS_ D3DDISPLAYMODE* pMode) PURE;
  // Gives back the adapter, device type, window and behaviour flags that were passed to
  // CreateDevice, so later code need not store them separately.
  STDMETHOD(GetCreationParameters)(THIS_ D3DDEVICE_CREATION_PARAMETERS* pParameters) PURE;
  // The hot spot is counted in pixels from the top-left corner of the bitmap. The bitmap must be
  // in A8R8G8B8 with power-of-two sides, such as 32 x 32.
  STDMETHOD(SetCursorProperties)(THIS_ UINT XHotSpot, UINT YHotSpot, IDirect3DSurface8* pCursorBitmap) PURE;
  STDMETHOD_(void, SetCursorPosition)(THIS_ int X, int Y, DWORD Flags) PURE;
  // Returns the previous visibility and not a result code, so a return of FALSE is no sign of
  // failure: it means that the cursor was hidden before.
  STDMETHOD_(BOOL, ShowCursor)(THIS_ BOOL bShow) PURE;
  // Adds a further set of back buffers for another window of a windowed program. Textures and
  // other resources stay shared through the one device.
  STDMETHOD(CreateAdditionalSwapChain)(THIS_ D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain8** pSwapChain) PURE;
  // Default-pool resources, additional swap chains, explicit render targets and state blocks must
  // be released first, or the call fails. Managed resources survive. After success the render
  // states are back at their defaults, so the caller has to set its states, textures and shaders
  // again.
  STDMETHOD(Reset)(THIS_ D3DPRESENT_PARAMETERS* pPresentationParameters) PURE;
  // The rectangles and the dirty region must be null unless the swap chain uses a copy swap
  // effect. A null window override presents to the window chosen at creation. This is also where a
  // lost device usually shows first, as D3DERR_DEVICELOST.
  STDMETHOD(Present)(THIS_ CONST RECT* pSourceRect, CONST RECT* pDestRect, HWND hDestWindowOverride, CONST RGNDATA* pDirtyRegion) PURE;
  // Adds a reference to the surface. It must be released before Reset, because a back buffer still
  // held makes the reset fail.
  STDMETHOD(GetBackBuffer)(THIS_ UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) PURE;
  STDMETHOD(GetRasterStatus)(THIS_ D3DRASTER_STATUS* pRasterStatus) PURE;
  // Returns nothing, so a caller cannot learn from it whether the display took the ramp. The
  // change applies to the whole screen and not to one window's contents.
  STDMETHOD_(void, SetGammaRamp)(THIS_ DWORD Flags, CONST D3DGAMMARAMP* pRamp) PURE;
  STDMETHOD_(void, GetGammaRamp)(THIS_ D3DGAMMARAMP* pRamp) PURE;
  // Levels 0 asks for the full chain down to 1 x 1: a 256 x 256 texture gets 9 levels. Pool
  // decides what happens on a device loss: managed textures are restored by the runtime,
  // default-pool ones must be released and created again.
  STDMETHOD(CreateTexture)(THIS_ UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) PURE;
  // The chain runs until all three sides reach 1, halving each side but never below 1. A 64 x 16 x
  // 4 volume therefore has 7 levels, set by its longest side.
  STDMETHOD(CreateVolumeTexture)(THIS_ UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture8** ppVolumeTexture) PURE;
  // One edge length serves for width and height of all six faces. An edge of 128 with the full
  // chain has 8 levels, which makes 48 surfaces.
  STDMETHOD(CreateCubeTexture)(THIS_ UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture8** ppCubeTexture) PURE;
  // Length is in bytes, not vertices: 100 vertices of 32 bytes need 3200. FVF describes the vertex
  // for the fixed pipeline and may be 0 when a shader declaration describes it instead.
  STDMETHOD(CreateVertexBuffer)(THIS_ UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer8** ppVertexBuffer) PURE;
  // Length is in bytes here too: 300 indices take 600 bytes in the 16-bit index format and 1200 in
  // the 32-bit one.
  STDMETHOD(CreateIndexBuffer)(THIS_ UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer8** ppIndexBuffer) PURE;
  // Lockable has to be asked for at creation, since LockRect fails on a target made without it.
  // Locking render targets costs speed on some hardware.
  STDMETHOD(CreateRenderTarget)(THIS_ UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, BOOL Lockable, IDirect3DSurface8** ppSurface) PURE;
  // The surface must be at least as large as the render target it will be used with and have the
  // same multisample type.
  STDMETHOD(CreateDepthStencilSurface)(THIS_ UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, IDirect3DSurface8** ppSurface) PURE;
  // Makes a plain surface in system memory. It can be locked and used with CopyRects, but not
  // drawn from as a texture.
  STDMETHOD(CreateImageSurface)(THIS_ UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) PURE;
  // Copies without scaling or format conversion, so both surfaces need the same format. With a
  // null point array each rectangle lands at its source position: one starting at (8, 4) is
  // written at (8, 4). Null source rectangles with a count of 0 copy the whole surface.
  STDMETHOD(CopyRects)(THIS_ IDirect3DSurface8* pSourceSurface, CONST RECT* pSourceRectsArray, UINT cRects, IDirect3DSurface8* pDestinationSurface, CONST POINT* pDestPointsArray) PURE;
  // Moves the changed regions from a system memory texture to a default-pool texture of the same
  // type and format. The dirty regions recorded on the source decide what is copied, so a change
  // made without marking it is not carried over.
  STDMETHOD(UpdateTexture)(THIS_ IDirect3DBaseTexture8* pSourceTexture, IDirect3DBaseTexture8* pDestinationTexture) PURE;
  // Reads back what is on screen, converted to A8R8G8B8. In windowed mode that is the whole
  // desktop, so the destination needs the size of the screen and not of the window. It is slow and
  // suits screenshots, not per-frame work.
  STDMETHOD(GetFrontBuffer)(THIS_ IDirect3DSurface8* pDestSurface) PURE;
  // Sets both surfaces at once. A null render target keeps the current colour buffer, while a null
  // depth-stencil removes the current one, so code that changes just the colour target must pass
  // the old depth surface again. Setting a new target also resets the viewport to its full size.
  STDMETHOD(SetRenderTarget)(THIS_ IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) PURE;
  // Code that draws to a texture for a while saves the current target here, restores it with
  // SetRenderTarget and then releases the reference it was given.
  STDMETHOD(GetRenderTarget)(THIS_ IDirect3DSurface8** ppRenderTarget) PURE;
  STDMETHOD(GetDepthStencilSurface)(THIS_ IDirect3DSurface8** ppZStencilSurface) PURE;
  // Draw calls belong between this and EndScene. The two must be paired and cannot be nested, so a
  // path that returns early after a successful BeginScene still has to call EndScene.
  STDMETHOD(BeginScene)(THIS) PURE;
  STDMETHOD(EndScene)(THIS) PURE;
  // Count 0 with null rectangles clears the whole viewport, not necessarily the whole target.
  // Flags select which of colour, depth and stencil are written; asking for a buffer that is not
  // attached makes the call fail. Z lies between 0.0 and 1.0, where 1.0 is the far end.
  STDMETHOD(Clear)(THIS_ DWORD Count, CONST D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) PURE;
  // The matrix stays in force until it is replaced, so it carries over to later draws and frames.
  // Direct3D treats points as row vectors, and translation sits in the fourth row.
  STDMETHOD(SetTransform)(THIS_ D3DTRANSFORMSTATETYPE State, CONST D3DMATRIX* pMatrix) PURE;
  STDMETHOD(GetTransform)(THIS_ D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) PURE;
  // Puts pMatrix in front of the current matrix. With row vectors the new transform is therefore
  // applied to a point first and the one already set after it.
  STDMETHOD(MultiplyTransform)(THIS_ D3DTRANSFORMSTATETYPE State, CONST D3DMATRIX* pMatrix) PURE;
  // The rectangle must lie inside the current render target. Since SetRenderTarget resets the
  // viewport, a custom one has to be set after the target and not before.
  STDMETHOD(SetViewport)(THIS_ CONST D3DVIEWPORT8* pViewport) PURE;
  STDMETHOD(GetViewport)(THIS_ D3DVIEWPORT8* pViewport) PURE;
  // Affects the fixed pipeline with lighting turned on. Without lighting, vertex colours are used
  // directly and the material has no effect.
  STDMETHOD(SetMaterial)(THIS_ CONST D3DMATERIAL8* pMaterial) PURE;
  STDMETHOD(GetMaterial)(THIS_ D3DMATERIAL8* pMaterial) PURE;
  // Stores the properties without switching the light on; LightEnable does that. Indices need not
  // be consecutive, but the number of lights on at once is limited by the device capabilities.
  STDMETHOD(SetLight)(THIS_ DWORD Index, CONST D3DLIGHT8* pLight) PURE;
  STDMETHOD(GetLight)(THIS_ DWORD Index, D3DLIGHT8* pLight) PURE;
  // Enabling an index that never had SetLight called creates a default directional light there, so
  // a forgotten SetLight shows as unexpected white light and not as an error.
  STDMETHOD(LightEnable)(THIS_ DWORD Index, BOOL Enable) PURE;
  STDMETHOD(GetLightEnable)(THIS_ DWORD Index, BOOL* pEnable) PURE;
  // Four floats a, b, c, d keep the points where ax + by + cz + dw is at least 0. For 0, 1, 0, -2
  // a point at height 5 gives 3 and stays, while one at height 1 gives -1 and is cut. The plane
  // works once its bit is set in the clip plane render state.
  STDMETHOD(SetClipPlane)(THIS_ DWORD Index, CONST float* pPlane) PURE;
  STDMETHOD(GetClipPlane)(THIS_ DWORD Index, float* pPlane) PURE;
  // Every value travels as a DWORD. States that hold a float, such as fog start, need the bits of
  // the float and not its converted value: 1.0f is passed as 0x3F800000, while a cast would pass
  // 1.
  STDMETHOD(SetRenderState)(THIS_ D3DRENDERSTATETYPE State, DWORD Value) PURE;
  // Cannot be relied on with a pure device, which does not keep state for reading back. Code that
  // must restore states there has to remember them itself.
  STDMETHOD(GetRenderState)(THIS_ D3DRENDERSTATETYPE State, DWORD* pValue) PURE;
  // From here to EndStateBlock, state-setting calls are recorded and not applied. Leaving the
  // recording open by mistake makes later state changes appear to do nothing.
  STDMETHOD(BeginStateBlock)(THIS) PURE;
  // Ends the recording and writes the token that names the block. The token is a number and not an
  // interface, so it is freed with DeleteStateBlock and not with Release.
  STDMETHOD(EndStateBlock)(THIS_ DWORD* pToken) PURE;
  // Sets at once the states held in the block and leaves others alone. A block recorded from three
  // calls changes just those three.
  STDMETHOD(ApplyStateBlock)(THIS_ DWORD Token) PURE;
  // Refreshes the values in an existing block from the current device state. The set of states it
  // covers stays as it was when the block was made.
  STDMETHOD(CaptureStateBlock)(THIS_ DWORD Token) PURE;
  STDMETHOD(DeleteStateBlock)(THIS_ DWORD Token) PURE;
  // Captures current values immediately, without the recording that BeginStateBlock starts. Type
  // chooses between all states, the vertex states and the pixel states.
  STDMETHOD(CreateStateBlock)(THIS_ D3DSTATEBLOCKTYPE Type, DWORD* pToken) PURE;
  STDMETHOD(SetClipStatus)(THIS_ CONST D3DCLIPSTATUS8* pClipStatus) PURE;
  STDMETHOD(GetClipStatus)(THIS_ D3DCLIPSTATUS8* pClipStatus) PURE;
  // The result is a base texture with a reference added; GetType tells which kind it is before it
  // is cast to a derived interface.
  STDMETHOD(GetTexture)(THIS_ DWORD Stage, IDirect3DBaseTexture8** ppTexture) PURE;
  // The device holds a reference while the texture is bound, so a texture released by its owner
  // lives on until the stage is changed. Passing null empties the stage, which is worth doing
  // before shutdown or Reset.
  STDMETHOD(SetTexture)(THIS_ DWORD Stage, IDirect3DBaseTexture8* pTexture) PURE;
  STDMETHOD(GetTextureStageState)(THIS_ DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) PURE;
  // In this interface, filtering and addressing modes are set per stage here, next to the colour
  // and alpha operations. They belong to the stage and not to the texture, so a newly bound
  // texture inherits what the previous one used.
  STDMETHOD(SetTextureStageState)(THIS_ DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) PURE;
  // Tests the present combination of stage states and textures, so these have to be set first. It
  // can fail with one of the texture and operation errors below, and on success reports how many
  // passes the hardware needs.
  STDMETHOD(ValidateDevice)(THIS_ DWORD* pNumPasses) PURE;
  STDMETHOD(GetInfo)(THIS_ DWORD DevInfoID, void* pDevInfoStruct, DWORD DevInfoStructSize) PURE;
  // Reads 256 entries from pEntries, whatever the caller's array was declared as, so a shorter
  // array is read past its end.
  STDMETHOD(SetPaletteEntries)(THIS_ UINT PaletteNumber, CONST PALETTEENTRY* pEntries) PURE;
  STDMETHOD(GetPaletteEntries)(THIS_ UINT PaletteNumber, PALETTEENTRY* pEntries) PURE;
  // The chosen palette applies to all paletted textures of the device, not to one stage, so
  // drawing with two palettes means switching between the draws.
  STDMETHOD(SetCurrentTexturePalette)(THIS_ UINT PaletteNumber) PURE;
  STDMETHOD(GetCurrentTexturePalette)(THIS_ UINT* PaletteNumber) PURE;
  // PrimitiveCount counts shapes and not vertices. Ten triangles read 30 vertices as a list but 12
  // as a strip, since each further triangle in a strip adds one.
  STDMETHOD(DrawPrimitive)(THIS_ D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) PURE;
  // minIndex and NumVertices state the range of vertices the indices reach, relative to the base
  // given to SetIndices. With base 100, minIndex 4 and NumVertices 10, vertices 104 to 113 may be
  // used. startIndex is the place in the index buffer where reading starts.
  STDMETHOD(DrawIndexedPrimitive)(THIS_ D3DPRIMITIVETYPE PrimitiveType, UINT minIndex, UINT NumVertices, UINT startIndex, UINT primCount) PURE;
  // Draws from caller memory, which may be reused as soon as the call returns. It leaves stream 0
  // without a vertex buffer, so SetStreamSource is needed again before the next DrawPrimitive.
  STDMETHOD(DrawPrimitiveUP)(THIS_ D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, CONST void* pVertexStreamZeroData, UINT VertexStreamZeroStride) PURE;
  // Takes indices from caller memory as well, with their width given by IndexDataFormat.
  // Afterwards both stream 0 and the index buffer setting are cleared and must be set again for
  // buffer-based drawing.
  STDMETHOD(DrawIndexedPrimitiveUP)(THIS_ D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices, UINT PrimitiveCount, CONST void* pIndexData, D3DFORMAT IndexDataFormat, CONST void* pVertexStreamZeroData, UINT VertexStreamZeroStride) PURE;
  // Runs the vertex stage in software and stores the results from DestIndex on in pDestBuffer, so
  // that the same transformed vertices can be drawn several times without repeating the work.
  STDMETHOD(ProcessVertices)(THIS_ UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer8* pDestBuffer, DWORD Flags) PURE;
  // A null pFunction gives a handle for the fixed pipeline with a custom vertex declaration. The
  // handle is a number, freed with DeleteVertexShader, and has no reference count.
  STDMETHOD(CreateVertexShader)(THIS_ CONST DWORD* pDeclaration, CONST DWORD* pFunction, DWORD* pHandle, DWORD Usage) PURE;
  // Accepts either a handle from CreateVertexShader or a flexible vertex format code. The same
  // call therefore selects a shader or returns to the fixed pipeline, and it must match the layout
  // of the vertices in the bound streams.
  STDMETHOD(SetVertexShader)(THIS_ DWORD Handle) PURE;
  STDMETHOD(GetVertexShader)(THIS_ DWORD* pHandle) PURE;
  STDMETHOD(DeleteVertexShader)(THIS_ DWORD Handle) PURE;
  // ConstantCount is in registers of four floats, so 16 bytes each. A 4 x 4 matrix takes four
  // registers or 64 bytes, and written at Register 8 it fills 8 to 11.
  STDMETHOD(SetVertexShaderConstant)(THIS_ DWORD Register, CONST void* pConstantData, DWORD ConstantCount) PURE;
  STDMETHOD(GetVertexShaderConstant)(THIS_ DWORD Register, void* pConstantData, DWORD ConstantCount) PURE;
  // The size is passed in and out: with a null pData the call reports the bytes needed, and a
  // second call with a buffer of that size fetches the declaration.
  STDMETHOD(GetVertexShaderDeclaration)(THIS_ DWORD Handle, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(GetVertexShaderFunction)(THIS_ DWORD Handle, void* pData, DWORD* pSizeOfData) PURE;
  // Stride is the distance in bytes from one vertex to the next and should agree with the vertex
  // format: a position of three floats and a 4-byte colour make 16. A wrong stride does not need
  // to fail; it shows as scrambled geometry.
  STDMETHOD(SetStreamSource)(THIS_ UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) PURE;
  STDMETHOD(GetStreamSource)(THIS_ UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) PURE;
  // BaseVertexIndex is added to each index read from the buffer, so index 5 with a base of 100
  // fetches vertex 105. This lets several meshes share one vertex buffer without rewriting their
  // indices.
  STDMETHOD(SetIndices)(THIS_ IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) PURE;
  STDMETHOD(GetIndices)(THIS_ IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) PURE;
  STDMETHOD(CreatePixelShader)(THIS_ CONST DWORD* pFunction, DWORD* pHandle) PURE;
  // Handle 0 turns the pixel shader off and gives control back to the texture stage operations.
  // While a shader is set, those colour and alpha operations are ignored.
  STDMETHOD(SetPixelShader)(THIS_ DWORD Handle) PURE;
  STDMETHOD(GetPixelShader)(THIS_ DWORD* pHandle) PURE;
  STDMETHOD(DeletePixelShader)(THIS_ DWORD Handle) PURE;
  // Counts registers of four floats, as the vertex version does. Pixel shaders of this generation
  // clamp constants to the range -1 to 1, so larger values need scaling beforehand.
  STDMETHOD(SetPixelShaderConstant)(THIS_ DWORD Register, CONST void* pConstantData, DWORD ConstantCount) PURE;
  STDMETHOD(GetPixelShaderConstant)(THIS_ DWORD Register, void* pConstantData, DWORD ConstantCount) PURE;
  STDMETHOD(GetPixelShaderFunction)(THIS_ DWORD Handle, void* pData, DWORD* pSizeOfData) PURE;
  // A Handle other than 0 lets the device keep the prepared patch, and later calls with that
  // handle may pass a null patch description. Handle 0 keeps nothing and suits patches that
  // change. pNumSegs points to four floats, one for each edge.
  STDMETHOD(DrawRectPatch)(THIS_ UINT Handle, CONST float* pNumSegs, CONST D3DRECTPATCH_INFO* pRectPatchInfo) PURE;
  // Caches by Handle in the same way, but pNumSegs holds three floats because the patch has three
  // edges.
  STDMETHOD(DrawTriPatch)(THIS_ UINT Handle, CONST float* pNumSegs, CONST D3DTRIPATCH_INFO* pTriPatchInfo) PURE;
  // Frees what was cached under a handle by either of the two patch calls. A patch kept under a
  // handle takes up memory until then.
  STDMETHOD(DeletePatch)(THIS_ UINT Handle) PURE;
};
#endif
// The pointer names follow the same pattern for each interface and need no C++, whereas the
// interface declarations themselves sit inside the C++ guard.
typedef struct IDirect3DDevice8* LPDIRECT3DDEVICE8, *PDIRECT3DDEVICE8;
// Arguments are passed on in the order of the method itself, so adding or reordering a parameter
// means changing both the method and its macro.
#define IDirect3DDevice8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DDevice8_AddRef(p) (p)->AddRef()
#define IDirect3DDevice8_Release(p) (p)->Release()
#define IDirect3DDevice8_TestCooperativeLevel(p) (p)->TestCooperativeLevel()
#define IDirect3DDevice8_GetAvailableTextureMem(p) (p)->GetAvailableTextureMem()
#define IDirect3DDevice8_ResourceManagerDiscardBytes(p, Bytes) (p)->ResourceManagerDiscardBytes(Bytes)
#define IDirect3DDevice8_GetDirect3D(p, ppD3D8) (p)->GetDirect3D(ppD3D8)
#define IDirect3DDevice8_GetDeviceCaps(p, pCaps) (p)->GetDeviceCaps(pCaps)
#define IDirect3DDevice8_GetDisplayMode(p, pMode) (p)->GetDisplayMode(pMode)
#define IDirect3DDevice8_GetCreationParameters(p, pParameters) (p)->GetCreationParameters(pParameters)
#define IDirect3DDevice8_SetCursorProperties(p, XHotSpot, YHotSpot, pCursorBitmap) (p)->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap)
#define IDirect3DDevice8_SetCursorPosition(p, X, Y, Flags) (p)->SetCursorPosition(X, Y, Flags)
#define IDirect3DDevice8_ShowCursor(p, bShow) (p)->ShowCursor(bShow)
#define IDirect3DDevice8_CreateAdditionalSwapChain(p, pPresentationParameters, pSwapChain) (p)->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain)
#define IDirect3DDevice8_Reset(p, pPresentationParameters) (p)->Reset(pPresentationParameters)
#define IDirect3DDevice8_Present(p, pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion) (p)->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion)
#define IDirect3DDevice8_GetBackBuffer(p, BackBuffer, Type, ppBackBuffer) (p)->GetBackBuffer(BackBuffer, Type, ppBackBuffer)
#define IDirect3DDevice8_GetRasterStatus(p, pRasterStatus) (p)->GetRasterStatus(pRasterStatus)
#define IDirect3DDevice8_SetGammaRamp(p, Flags, pRamp) (p)->SetGammaRamp(Flags, pRamp)
#define IDirect3DDevice8_GetGammaRamp(p, pRamp) (p)->GetGammaRamp(pRamp)
#define IDirect3DDevice8_CreateTexture(p, Width, Height, Levels, Usage, Format, Pool, ppTexture) (p)->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture)
#define IDirect3DDevice8_CreateVolumeTexture(p, Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture) (p)->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture)
#define IDirect3DDevice8_CreateCubeTexture(p, EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture) (p)->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture)
#define IDirect3DDevice8_CreateVertexBuffer(p, Length, Usage, FVF, Pool, ppVertexBuffer) (p)->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer)
#define IDirect3DDevice8_CreateIndexBuffer(p, Length, Usage, Format, Pool, ppIndexBuffer) (p)->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer)
#define IDirect3DDevice8_CreateRenderTarget(p, Width, Height, Format, MultiSample, Lockable, ppSurface) (p)->CreateRenderTarget(Width, Height, Format, MultiSample, Lockable, ppSurface)
#define IDirect3DDevice8_CreateDepthStencilSurface(p, Width, Height, Format, MultiSample, ppSurface) (p)->CreateDepthStencilSurface(Width, Height, Format, MultiSample, ppSurface)
#define IDirect3DDevice8_CreateImageSurface(p, Width, Height, Format, ppSurface) (p)->CreateImageSurface(Width, Height, Format, ppSurface)
#define IDirect3DDevice8_CopyRects(p, pSourceSurface, pSourceRectsArray, cRects, pDestinationSurface, pDestPointsArray) (p)->CopyRects(pSourceSurface, pSourceRectsArray, cRects, pDestinationSurface, pDestPointsArray)
#define IDirect3DDevice8_UpdateTexture(p, pSourceTexture, pDestinationTexture) (p)->UpdateTexture(pSourceTexture, pDestinationTexture)
#define IDirect3DDevice8_GetFrontBuffer(p, pDestSurface) (p)->GetFrontBuffer(pDestSurface)
#define IDirect3DDevice8_SetRenderTarget(p, pRenderTarget, pNewZStencil) (p)->SetRenderTarget(pRenderTarget, pNewZStencil)
#define IDirect3DDevice8_GetRenderTarget(p, ppRenderTarget) (p)->GetRenderTarget(ppRenderTarget)
#define IDirect3DDevice8_GetDepthStencilSurface(p, ppZStencilSurface) (p)->GetDepthStencilSurface(ppZStencilSurface)
#define IDirect3DDevice8_BeginScene(p) (p)->BeginScene()
#define IDirect3DDevice8_EndScene(p) (p)->EndScene()
#define IDirect3DDevice8_Clear(p, Count, pRects, Flags, Color, Z, Stencil) (p)->Clear(Count, pRects, Flags, Color, Z, Stencil)
#define IDirect3DDevice8_SetTransform(p, State, pMatrix) (p)->SetTransform(State, pMatrix)
#define IDirect3DDevice8_GetTransform(p, State, pMatrix) (p)->GetTransform(State, pMatrix)
#define IDirect3DDevice8_MultiplyTransform(p, State, pMatrix) (p)->MultiplyTransform(State, pMatrix)
#define IDirect3DDevice8_SetViewport(p, pViewport) (p)->SetViewport(pViewport)
#define IDirect3DDevice8_GetViewport(p, pViewport) (p)->GetViewport(pViewport)
#define IDirect3DDevice8_SetMaterial(p, pMaterial) (p)->SetMaterial(pMaterial)
#define IDirect3DDevice8_GetMaterial(p, pMaterial) (p)->GetMaterial(pMaterial)
#define IDirect3DDevice8_SetLight(p, Index, pLight) (p)->SetLight(Index, pLight)
#define IDirect3DDevice8_GetLight(p, Index, pLight) (p)->GetLight(Index, pLight)
#define IDirect3DDevice8_LightEnable(p, Index, Enable) (p)->LightEnable(Index, Enable)
#define IDirect3DDevice8_GetLightEnable(p, Index, pEnable) (p)->GetLightEnable(Index, pEnable)
#define IDirect3DDevice8_SetClipPlane(p, Index, pPlane) (p)->SetClipPlane(Index, pPlane)
#define IDirect3DDevice8_GetClipPlane(p, Index, pPlane) (p)->GetClipPlane(Index, pPlane)
#define IDirect3DDevice8_SetRenderState(p, State, Value) (p)->SetRenderState(State, Value)
#define IDirect3DDevice8_GetRenderState(p, State, pValue) (p)->GetRenderState(State, pValue)
#define IDirect3DDevice8_BeginStateBlock(p) (p)->BeginStateBlock()
#define IDirect3DDevice8_EndStateBlock(p, pToken) (p)->EndStateBlock(pToken)
#define IDirect3DDevice8_ApplyStateBlock(p, Token) (p)->ApplyStateBlock(Token)
#define IDirect3DDevice8_CaptureStateBlock(p, Token) (p)->CaptureStateBlock(Token)
#define IDirect3DDevice8_DeleteStateBlock(p, Token) (p)->DeleteStateBlock(Token)
#define IDirect3DDevice8_CreateStateBlock(p, Type, pToken) (p)->CreateStateBlock(Type, pToken)
#define IDirect3DDevice8_SetClipStatus(p, pClipStatus) (p)->SetClipStatus(pClipStatus)
#define IDirect3DDevice8_GetClipStatus(p, pClipStatus) (p)->GetClipStatus(pClipStatus)
#define IDirect3DDevice8_GetTexture(p, Stage, ppTexture) (p)->GetTexture(Stage, ppTexture)
#define IDirect3DDevice8_SetTexture(p, Stage, pTexture) (p)->SetTexture(Stage, pTexture)
#define IDirect3DDevice8_GetTextureStageState(p, Stage, Type, pValue) (p)->GetTextureStageState(Stage, Type, pValue)
#define IDirect3DDevice8_SetTextureStageState(p, Stage, Type, Value) (p)->SetTextureStageState(Stage, Type, Value)
#define IDirect3DDevice8_ValidateDevice(p, pNumPasses) (p)->ValidateDevice(pNumPasses)
#define IDirect3DDevice8_GetInfo(p, DevInfoID, pDevInfoStruct, DevInfoStructSize) (p)->GetInfo(DevInfoID, pDevInfoStruct, DevInfoStructSize)
#define IDirect3DDevice8_SetPaletteEntries(p, PaletteNumber, pEntries) (p)->SetPaletteEntries(PaletteNumber, pEntries)
#define IDirect3DDevice8_GetPaletteEntries(p, PaletteNumber, pEntries) (p)->GetPaletteEntries(PaletteNumber, pEntries)
#define IDirect3DDevice8_SetCurrentTexturePalette(p, PaletteNumber) (p)->SetCurrentTexturePalette(PaletteNumber)
#define IDirect3DDevice8_GetCurrentTexturePalette(p, PaletteNumber) (p)->GetCurrentTexturePalette(PaletteNumber)
#define IDirect3DDevice8_DrawPrimitive(p, PrimitiveType, StartVertex, PrimitiveCount) (p)->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount)
#define IDirect3DDevice8_DrawIndexedPrimitive(p, PrimitiveType, minIndex, NumVertices, startIndex, primCount) (p)->DrawIndexedPrimitive(PrimitiveType, minIndex, NumVertices, startIndex, primCount)
#define IDirect3DDevice8_DrawPrimitiveUP(p, PrimitiveType, PrimitiveCount, pVertexStreamZeroData, VertexStreamZeroStride) (p)->DrawPrimitiveUP(PrimitiveType, PrimitiveCount, pVertexStreamZeroData, VertexStreamZeroStride)
#define IDirect3DDevice8_DrawIndexedPrimitiveUP(p, PrimitiveType, MinVertexIndex, NumVertexIndices, PrimitiveCount, pIndexData, IndexDataFormat, pVertexStreamZeroData, VertexStreamZeroStride) (p)->DrawIndexedPrimitiveUP(PrimitiveType, MinVertexIndex, NumVertexIndices, PrimitiveCount, pIndexData, IndexDataFormat, pVertexStreamZeroData, VertexStreamZeroStride)
#define IDirect3DDevice8_ProcessVertices(p, SrcStartIndex, DestIndex, VertexCount, pDestBuffer, Flags) (p)->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, Flags)
#define IDirect3DDevice8_CreateVertexShader(p, pDeclaration, pFunction, pHandle, Usage) (p)->CreateVertexShader(pDeclaration, pFunction, pHandle, Usage)
#define IDirect3DDevice8_SetVertexShader(p, Handle) (p)->SetVertexShader(Handle)
#define IDirect3DDevice8_GetVertexShader(p, pHandle) (p)->GetVertexShader(pHandle)
#define IDirect3DDevice8_DeleteVertexShader(p, Handle) (p)->DeleteVertexShader(Handle)
#define IDirect3DDevice8_SetVertexShaderConstant(p, Register, pConstantData, ConstantCount) (p)->SetVertexShaderConstant(Register, pConstantData, ConstantCount)
#define IDirect3DDevice8_GetVertexShaderConstant(p, Register, pConstantData, ConstantCount) (p)->GetVertexShaderConstant(Register, pConstantData, ConstantCount)
#define IDirect3DDevice8_GetVertexShaderDeclaration(p, Handle, pData, pSizeOfData) (p)->GetVertexShaderDeclaration(Handle, pData, pSizeOfData)
#define IDirect3DDevice8_GetVertexShaderFunction(p, Handle, pData, pSizeOfData) (p)->GetVertexShaderFunction(Handle, pData, pSizeOfData)
#define IDirect3DDevice8_SetStreamSource(p, StreamNumber, pStreamData, Stride) (p)->SetStreamSource(StreamNumber, pStreamData, Stride)
#define IDirect3DDevice8_GetStreamSource(p, StreamNumber, ppStreamData, pStride) (p)->GetStreamSource(StreamNumber, ppStreamData, pStride)
#define IDirect3DDevice8_SetIndices(p, pIndexData, BaseVertexIndex) (p)->SetIndices(pIndexData, BaseVertexIndex)
#define IDirect3DDevice8_GetIndices(p, ppIndexData, pBaseVertexIndex) (p)->GetIndices(ppIndexData, pBaseVertexIndex)
#define IDirect3DDevice8_CreatePixelShader(p, pFunction, pHandle) (p)->CreatePixelShader(pFunction, pHandle)
#define IDirect3DDevice8_SetPixelShader(p, Handle) (p)->SetPixelShader(Handle)
#define IDirect3DDevice8_GetPixelShader(p, pHandle) (p)->GetPixelShader(pHandle)
#define IDirect3DDevice8_DeletePixelShader(p, Handle) (p)->DeletePixelShader(Handle)
#define IDirect3DDevice8_SetPixelShaderConstant(p, Register, pConstantData, ConstantCount) (p)->SetPixelShaderConstant(Register, pConstantData, ConstantCount)
#define IDirect3DDevice8_GetPixelShaderConstant(p, Register, pConstantData, ConstantCount) (p)->GetPixelShaderConstant(Register, pConstantData, ConstantCount)
#define IDirect3DDevice8_GetPixelShaderFunction(p, Handle, pData, pSizeOfData) (p)->GetPixelShaderFunction(Handle, pData, pSizeOfData)
#define IDirect3DDevice8_DrawRectPatch(p, Handle, pNumSegs, pRectPatchInfo) (p)->DrawRectPatch(Handle, pNumSegs, pRectPatchInfo)
#define IDirect3DDevice8_DrawTriPatch(p, Handle, pNumSegs, pTriPatchInfo) (p)->DrawTriPatch(Handle, pNumSegs, pTriPatchInfo)
#define IDirect3DDevice8_DeletePatch(p, Handle) (p)->DeletePatch(Handle)

// ---- IDirect3DSwapChain8 -------------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DSwapChain8, IUnknown) {
  // Derives directly from IUnknown, so a swap chain has no private data and no way to ask for its
  // device; the caller has to keep that link.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  // Takes the same arguments as the Present of the device, but shows the back buffers of this
  // chain. Presenting the device does not present an additional chain, so each needs its own call.
  STDMETHOD(Present)(THIS_ CONST RECT* pSourceRect, CONST RECT* pDestRect, HWND hDestWindowOverride, CONST RGNDATA* pDirtyRegion) PURE;
  // Fetches a back buffer of this chain with a reference added. Passing it to SetRenderTarget is
  // how drawing is directed to the chain's window.
  STDMETHOD(GetBackBuffer)(THIS_ UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) PURE;
};
#endif
typedef struct IDirect3DSwapChain8* LPDIRECT3DSWAPCHAIN8, *PDIRECT3DSWAPCHAIN8;
#define IDirect3DSwapChain8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DSwapChain8_AddRef(p) (p)->AddRef()
#define IDirect3DSwapChain8_Release(p) (p)->Release()
#define IDirect3DSwapChain8_Present(p, pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion) (p)->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion)
#define IDirect3DSwapChain8_GetBackBuffer(p, BackBuffer, Type, ppBackBuffer) (p)->GetBackBuffer(BackBuffer, Type, ppBackBuffer)

// ---- IDirect3DResource8 --------------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DResource8, IUnknown) {
  // Base of the textures and of the vertex and index buffers. Its slots come first in their
  // virtual tables, so a derived pointer can be used as a resource pointer without conversion.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  // Adds a reference to the device, so a caller that asks often and forgets Release keeps the
  // device from being destroyed.
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  // Stores a copy of the bytes under the GUID, and a second call with the same GUID replaces the
  // first. With D3DSPD_IUNKNOWN the data is an interface pointer instead: SizeOfData must be the
  // size of a pointer, and the resource holds a reference until the entry is freed.
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  // pSizeOfData is the buffer size going in and the stored size coming out. If the buffer is too
  // small the call fails with D3DERR_MOREDATA, and an unknown GUID gives D3DERR_NOTFOUND.
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  // Returns the old priority and not a result code. It matters for managed resources, where those
  // of lower priority are evicted from video memory first.
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  // A hint that a managed resource will be needed soon, so that its upload happens now and not in
  // the middle of the first draw that uses it.
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  // Makes it possible to cast down from a base pointer, such as one returned by GetTexture, to the
  // interface for a flat, cube or volume texture.
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
};
#endif
typedef struct IDirect3DResource8* LPDIRECT3DRESOURCE8, *PDIRECT3DRESOURCE8;
#define IDirect3DResource8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DResource8_AddRef(p) (p)->AddRef()
#define IDirect3DResource8_Release(p) (p)->Release()
#define IDirect3DResource8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DResource8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DResource8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DResource8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DResource8_SetPriority(p, PriorityNew) (p)->SetPriority(PriorityNew)
#define IDirect3DResource8_GetPriority(p) (p)->GetPriority()
#define IDirect3DResource8_PreLoad(p) (p)->PreLoad()
#define IDirect3DResource8_GetType(p) (p)->GetType()

// ---- IDirect3DBaseTexture8 -----------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DBaseTexture8, IDirect3DResource8) {
  // Repeats the inherited methods as overrides in the same order, so that they add no slots; the
  // three new methods follow at the end of the table.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
  // Sets the most detailed level that may be used, returning the previous value. Setting 2 on a
  // 256 x 256 managed texture limits it to 64 x 64 and smaller, which saves video memory. It has
  // no effect on textures that are not managed.
  STDMETHOD_(DWORD, SetLOD)(THIS_ DWORD LODNew) PURE;
  STDMETHOD_(DWORD, GetLOD)(THIS) PURE;
  // The number actually made, which answers what Levels 0 turned into at creation. Valid levels
  // run from 0 to one less than this.
  STDMETHOD_(DWORD, GetLevelCount)(THIS) PURE;
};
#endif
typedef struct IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8, *PDIRECT3DBASETEXTURE8;
#define IDirect3DBaseTexture8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DBaseTexture8_AddRef(p) (p)->AddRef()
#define IDirect3DBaseTexture8_Release(p) (p)->Release()
#define IDirect3DBaseTexture8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DBaseTexture8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DBaseTexture8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DBaseTexture8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DBaseTexture8_SetPriority(p, PriorityNew) (p)->SetPriority(PriorityNew)
#define IDirect3DBaseTexture8_GetPriority(p) (p)->GetPriority()
#define IDirect3DBaseTexture8_PreLoad(p) (p)->PreLoad()
#define IDirect3DBaseTexture8_GetType(p) (p)->GetType()
#define IDirect3DBaseTexture8_SetLOD(p, LODNew) (p)->SetLOD(LODNew)
#define IDirect3DBaseTexture8_GetLOD(p) (p)->GetLOD()
#define IDirect3DBaseTexture8_GetLevelCount(p) (p)->GetLevelCount()

// ---- IDirect3DTexture8 ---------------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DTexture8, IDirect3DBaseTexture8) {
  // The inherited slots come first again, in the order of IDirect3DBaseTexture8, which is what
  // lets SetTexture accept this interface through a base pointer.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
  STDMETHOD_(DWORD, SetLOD)(THIS_ DWORD LODNew) PURE;
  STDMETHOD_(DWORD, GetLOD)(THIS) PURE;
  STDMETHOD_(DWORD, GetLevelCount)(THIS) PURE;
  // Describes one level, with level 0 the largest. For a 256 x 64 texture, level 3 is reported as
  // 32 x 8.
  STDMETHOD(GetLevelDesc)(THIS_ UINT Level, D3DSURFACE_DESC* pDesc) PURE;
  // The surface is a view of the texture's own level and not a copy: what is drawn or written to
  // it appears in the texture. It comes with a reference that the caller must Release.
  STDMETHOD(GetSurfaceLevel)(THIS_ UINT Level, IDirect3DSurface8** ppSurfaceLevel) PURE;
  // Rows must be stepped by the returned pitch and not by the width. A row of 100 pixels at 16
  // bits holds 200 bytes, but the pitch may be larger, and writing rows back to back would skew
  // the picture. A null pRect locks the whole level.
  STDMETHOD(LockRect)(THIS_ UINT Level, D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) PURE;
  // Ends the access: the pointer from LockRect must not be used afterwards. Each level is locked
  // and unlocked by itself, so Level has to match the earlier call.
  STDMETHOD(UnlockRect)(THIS_ UINT Level) PURE;
  // Marks a region of level 0 as changed, and the smaller levels follow from it. It is needed
  // after writing under a lock that was told not to record changes; null marks the whole texture.
  STDMETHOD(AddDirtyRect)(THIS_ CONST RECT* pDirtyRect) PURE;
};
#endif
typedef struct IDirect3DTexture8* LPDIRECT3DTEXTURE8, *PDIRECT3DTEXTURE8;
#define IDirect3DTexture8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DTexture8_AddRef(p) (p)->AddRef()
#define IDirect3DTexture8_Release(p) (p)->Release()
#define IDirect3DTexture8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DTexture8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DTexture8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DTexture8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DTexture8_SetPriority(p, PriorityNew) (p)->SetPriority(PriorityNew)
#define IDirect3DTexture8_GetPriority(p) (p)->GetPriority()
#define IDirect3DTexture8_PreLoad(p) (p)->PreLoad()
#define IDirect3DTexture8_GetType(p) (p)->GetType()
#define IDirect3DTexture8_SetLOD(p, LODNew) (p)->SetLOD(LODNew)
#define IDirect3DTexture8_GetLOD(p) (p)->GetLOD()
#define IDirect3DTexture8_GetLevelCount(p) (p)->GetLevelCount()
#define IDirect3DTexture8_GetLevelDesc(p, Level, pDesc) (p)->GetLevelDesc(Level, pDesc)
#define IDirect3DTexture8_GetSurfaceLevel(p, Level, ppSurfaceLevel) (p)->GetSurfaceLevel(Level, ppSurfaceLevel)
#define IDirect3DTexture8_LockRect(p, Level, pLockedRect, pRect, Flags) (p)->LockRect(Level, pLockedRect, pRect, Flags)
#define IDirect3DTexture8_UnlockRect(p, Level) (p)->UnlockRect(Level)
#define IDirect3DTexture8_AddDirtyRect(p, pDirtyRect) (p)->AddDirtyRect(pDirtyRect)

// ---- IDirect3DVolumeTexture8 ---------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DVolumeTexture8, IDirect3DBaseTexture8) {
  // A sibling of the flat texture and not derived from it, although both share the base. The
  // tables differ after GetLevelCount, so casting one to the other would call the wrong methods.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
  STDMETHOD_(DWORD, SetLOD)(THIS_ DWORD LODNew) PURE;
  STDMETHOD_(DWORD, GetLOD)(THIS) PURE;
  STDMETHOD_(DWORD, GetLevelCount)(THIS) PURE;
  STDMETHOD(GetLevelDesc)(THIS_ UINT Level, D3DVOLUME_DESC* pDesc) PURE;
  // Returns a volume and not a surface, so a slice of this texture cannot be passed to calls that
  // want an IDirect3DSurface8, such as SetRenderTarget.
  STDMETHOD(GetVolumeLevel)(THIS_ UINT Level, IDirect3DVolume8** ppVolumeLevel) PURE;
  // Two pitches come back: a texel lies at the base plus z times the slice pitch, y times the row
  // pitch and x times the texel size. With pitches 1024 and 64 and 4-byte texels, (3, 2, 1) is at
  // 1024 + 128 + 12 = 1164.
  STDMETHOD(LockBox)(THIS_ UINT Level, D3DLOCKED_BOX* pLockedVolume, CONST D3DBOX* pBox, DWORD Flags) PURE;
  STDMETHOD(UnlockBox)(THIS_ UINT Level) PURE;
  // The box adds a front and back to the flat rectangle. As with the flat texture, null stands for
  // the whole of level 0.
  STDMETHOD(AddDirtyBox)(THIS_ CONST D3DBOX* pDirtyBox) PURE;
};
#endif
typedef struct IDirect3DVolumeTexture8* LPDIRECT3DVOLUMETEXTURE8, *PDIRECT3DVOLUMETEXTURE8;
#define IDirect3DVolumeTexture8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DVolumeTexture8_AddRef(p) (p)->AddRef()
#define IDirect3DVolumeTexture8_Release(p) (p)->Release()
#define IDirect3DVolumeTexture8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DVolumeTexture8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DVolumeTexture8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DVolumeTexture8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DVolumeTexture8_SetPriority(p, PriorityNew) (p)->SetPriority(PriorityNew)
#define IDirect3DVolumeTexture8_GetPriority(p) (p)->GetPriority()
#define IDirect3DVolumeTexture8_PreLoad(p) (p)->PreLoad()
#define IDirect3DVolumeTexture8_GetType(p) (p)->GetType()
#define IDirect3DVolumeTexture8_SetLOD(p, LODNew) (p)->SetLOD(LODNew)
#define IDirect3DVolumeTexture8_GetLOD(p) (p)->GetLOD()
#define IDirect3DVolumeTexture8_GetLevelCount(p) (p)->GetLevelCount()
#define IDirect3DVolumeTexture8_GetLevelDesc(p, Level, pDesc) (p)->GetLevelDesc(Level, pDesc)
#define IDirect3DVolumeTexture8_GetVolumeLevel(p, Level, ppVolumeLevel) (p)->GetVolumeLevel(Level, ppVolumeLevel)
#define IDirect3DVolumeTexture8_LockBox(p, Level, pLockedVolume, pBox, Flags) (p)->LockBox(Level, pLockedVolume, pBox, Flags)
#define IDirect3DVolumeTexture8_UnlockBox(p, Level) (p)->UnlockBox(Level)
#define IDirect3DVolumeTexture8_AddDirtyBox(p, pDirtyBox) (p)->AddDirtyBox(pDirtyBox)

// ---- IDirect3DCubeTexture8 -----------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DCubeTexture8, IDirect3DBaseTexture8) {
  // Adds a face argument to the methods below that reach pixels; otherwise it follows the flat
  // texture, and the level rules are the same.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
  STDMETHOD_(DWORD, SetLOD)(THIS_ DWORD LODNew) PURE;
  STDMETHOD_(DWORD, GetLOD)(THIS) PURE;
  STDMETHOD_(DWORD, GetLevelCount)(THIS) PURE;
  // Needs no face because the six faces have the same size and format at a given level.
  STDMETHOD(GetLevelDesc)(THIS_ UINT Level, D3DSURFACE_DESC* pDesc) PURE;
  // Gives one level of one face as a surface. Rendering an environment map means taking each of
  // the six in turn as the render target and releasing it afterwards.
  STDMETHOD(GetCubeMapSurface)(THIS_ D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface8** ppCubeMapSurface) PURE;
  // Locks one face at one level. Filling a complete cube map with 8 levels thus takes 48 lock and
  // unlock pairs, each with its own pitch.
  STDMETHOD(LockRect)(THIS_ D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) PURE;
  STDMETHOD(UnlockRect)(THIS_ D3DCUBEMAP_FACES FaceType, UINT Level) PURE;
  // Changes are tracked per face, so an edit to one face must be marked on that face and does not
  // cause the others to be copied.
  STDMETHOD(AddDirtyRect)(THIS_ D3DCUBEMAP_FACES FaceType, CONST RECT* pDirtyRect) PURE;
};
#endif
typedef struct IDirect3DCubeTexture8* LPDIRECT3DCUBETEXTURE8, *PDIRECT3DCUBETEXTURE8;
#define IDirect3DCubeTexture8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DCubeTexture8_AddRef(p) (p)->AddRef()
#define IDirect3DCubeTexture8_Release(p) (p)->Release()
#define IDirect3DCubeTexture8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DCubeTexture8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DCubeTexture8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DCubeTexture8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DCubeTexture8_SetPriority(p, PriorityNew) (p)->SetPriority(PriorityNew)
#define IDirect3DCubeTexture8_GetPriority(p) (p)->GetPriority()
#define IDirect3DCubeTexture8_PreLoad(p) (p)->PreLoad()
#define IDirect3DCubeTexture8_GetType(p) (p)->GetType()
#define IDirect3DCubeTexture8_SetLOD(p, LODNew) (p)->SetLOD(LODNew)
#define IDirect3DCubeTexture8_GetLOD(p) (p)->GetLOD()
#define IDirect3DCubeTexture8_GetLevelCount(p) (p)->GetLevelCount()
#define IDirect3DCubeTexture8_GetLevelDesc(p, Level, pDesc) (p)->GetLevelDesc(Level, pDesc)
#define IDirect3DCubeTexture8_GetCubeMapSurface(p, FaceType, Level, ppCubeMapSurface) (p)->GetCubeMapSurface(FaceType, Level, ppCubeMapSurface)
#define IDirect3DCubeTexture8_LockRect(p, FaceType, Level, pLockedRect, pRect, Flags) (p)->LockRect(FaceType, Level, pLockedRect, pRect, Flags)
#define IDirect3DCubeTexture8_UnlockRect(p, FaceType, Level) (p)->UnlockRect(FaceType, Level)
#define IDirect3DCubeTexture8_AddDirtyRect(p, FaceType, pDirtyRect) (p)->AddDirtyRect(FaceType, pDirtyRect)

// ---- IDirect3DVertexBuffer8 ----------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DVertexBuffer8, IDirect3DResource8) {
  // Derives from the resource interface and not from the texture base, so a buffer has a priority
  // and private data but no levels.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
  // Offset and size are in bytes. To write five 32-byte vertices from vertex 10 on, lock offset
  // 320 and size 160; the pointer returned is already at the offset. Offset 0 with size 0 locks
  // everything. For dynamic buffers, the discard flag gives fresh memory and the no-overwrite flag
  // promises not to touch vertices in use, so neither waits for the hardware.
  STDMETHOD(Lock)(THIS_ UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) PURE;
  // Must come before the buffer is used for drawing, and once for each successful Lock. The
  // pointer from Lock is dead after it.
  STDMETHOD(Unlock)(THIS) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DVERTEXBUFFER_DESC* pDesc) PURE;
};
#endif
typedef struct IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8, *PDIRECT3DVERTEXBUFFER8;
#define IDirect3DVertexBuffer8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DVertexBuffer8_AddRef(p) (p)->AddRef()
#define IDirect3DVertexBuffer8_Release(p) (p)->Release()
#define IDirect3DVertexBuffer8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DVertexBuffer8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DVertexBuffer8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DVertexBuffer8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DVertexBuffer8_SetPriority(p, PriorityNew) (p)->SetPriority(PriorityNew)
#define IDirect3DVertexBuffer8_GetPriority(p) (p)->GetPriority()
#define IDirect3DVertexBuffer8_PreLoad(p) (p)->PreLoad()
#define IDirect3DVertexBuffer8_GetType(p) (p)->GetType()
#define IDirect3DVertexBuffer8_Lock(p, OffsetToLock, SizeToLock, ppbData, Flags) (p)->Lock(OffsetToLock, SizeToLock, ppbData, Flags)
#define IDirect3DVertexBuffer8_Unlock(p) (p)->Unlock()
#define IDirect3DVertexBuffer8_GetDesc(p, pDesc) (p)->GetDesc(pDesc)

// ---- IDirect3DIndexBuffer8 -----------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DIndexBuffer8, IDirect3DResource8) {
  // Has the same slots as the vertex buffer apart from the description type, yet the two are
  // unrelated types, so SetIndices and SetStreamSource cannot be mixed up at compile time.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
  // Byte offsets again, so they depend on the index width: index 30 starts at byte 60 with 16-bit
  // indices and at 120 with 32-bit ones.
  STDMETHOD(Lock)(THIS_ UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) PURE;
  STDMETHOD(Unlock)(THIS) PURE;
  // The Format in the description tells the index width, which code that locks the buffer needs
  // before it can choose between 16-bit and 32-bit pointers.
  STDMETHOD(GetDesc)(THIS_ D3DINDEXBUFFER_DESC* pDesc) PURE;
};
#endif
typedef struct IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8, *PDIRECT3DINDEXBUFFER8;
#define IDirect3DIndexBuffer8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DIndexBuffer8_AddRef(p) (p)->AddRef()
#define IDirect3DIndexBuffer8_Release(p) (p)->Release()
#define IDirect3DIndexBuffer8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DIndexBuffer8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DIndexBuffer8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DIndexBuffer8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DIndexBuffer8_SetPriority(p, PriorityNew) (p)->SetPriority(PriorityNew)
#define IDirect3DIndexBuffer8_GetPriority(p) (p)->GetPriority()
#define IDirect3DIndexBuffer8_PreLoad(p) (p)->PreLoad()
#define IDirect3DIndexBuffer8_GetType(p) (p)->GetType()
#define IDirect3DIndexBuffer8_Lock(p, OffsetToLock, SizeToLock, ppbData, Flags) (p)->Lock(OffsetToLock, SizeToLock, ppbData, Flags)
#define IDirect3DIndexBuffer8_Unlock(p) (p)->Unlock()
#define IDirect3DIndexBuffer8_GetDesc(p, pDesc) (p)->GetDesc(pDesc)

// ---- IDirect3DSurface8 ---------------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DSurface8, IUnknown) {
  // In this version a surface derives from IUnknown and not from IDirect3DResource8, so it cannot
  // be passed as a resource and has no priority or GetType. Its private data methods are declared
  // here separately.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  // For a level of a texture the container is that texture, while a surface created on its own has
  // the device. riid names the interface wanted, and the result carries a reference to Release.
  STDMETHOD(GetContainer)(THIS_ REFIID riid, void** ppContainer) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DSURFACE_DESC* pDesc) PURE;
  // Takes no level because the surface is a single one. The same pitch rule holds as for a
  // texture, and surfaces made without lock support, such as most default-pool ones, are refused.
  STDMETHOD(LockRect)(THIS_ D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) PURE;
  STDMETHOD(UnlockRect)(THIS) PURE;
};
#endif
typedef struct IDirect3DSurface8* LPDIRECT3DSURFACE8, *PDIRECT3DSURFACE8;
#define IDirect3DSurface8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DSurface8_AddRef(p) (p)->AddRef()
#define IDirect3DSurface8_Release(p) (p)->Release()
#define IDirect3DSurface8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DSurface8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DSurface8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DSurface8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DSurface8_GetContainer(p, riid, ppContainer) (p)->GetContainer(riid, ppContainer)
#define IDirect3DSurface8_GetDesc(p, pDesc) (p)->GetDesc(pDesc)
#define IDirect3DSurface8_LockRect(p, pLockedRect, pRect, Flags) (p)->LockRect(pLockedRect, pRect, Flags)
#define IDirect3DSurface8_UnlockRect(p) (p)->UnlockRect()

// ---- IDirect3DVolume8 ----------------------------------------------------------------------
#ifdef __cplusplus
DECLARE_INTERFACE_(IDirect3DVolume8, IUnknown) {
  // The counterpart of the surface for one level of a volume texture; it too stands outside the
  // resource hierarchy.
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD(GetContainer)(THIS_ REFIID riid, void** ppContainer) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DVOLUME_DESC* pDesc) PURE;
  // Like LockBox of the volume texture but for this level alone, so the same level should not be
  // locked through both at once.
  STDMETHOD(LockBox)(THIS_ D3DLOCKED_BOX* pLockedVolume, CONST D3DBOX* pBox, DWORD Flags) PURE;
  STDMETHOD(UnlockBox)(THIS) PURE;
};
#endif
typedef struct IDirect3DVolume8* LPDIRECT3DVOLUME8, *PDIRECT3DVOLUME8;
#define IDirect3DVolume8_QueryInterface(p, riid, ppvObj) (p)->QueryInterface(riid, ppvObj)
#define IDirect3DVolume8_AddRef(p) (p)->AddRef()
#define IDirect3DVolume8_Release(p) (p)->Release()
#define IDirect3DVolume8_GetDevice(p, ppDevice) (p)->GetDevice(ppDevice)
#define IDirect3DVolume8_SetPrivateData(p, refguid, pData, SizeOfData, Flags) (p)->SetPrivateData(refguid, pData, SizeOfData, Flags)
#define IDirect3DVolume8_GetPrivateData(p, refguid, pData, pSizeOfData) (p)->GetPrivateData(refguid, pData, pSizeOfData)
#define IDirect3DVolume8_FreePrivateData(p, refguid) (p)->FreePrivateData(refguid)
#define IDirect3DVolume8_GetContainer(p, riid, ppContainer) (p)->GetContainer(riid, ppContainer)
#define IDirect3DVolume8_GetDesc(p, pDesc) (p)->GetDesc(pDesc)
#define IDirect3DVolume8_LockBox(p, pLockedVolume, pBox, Flags) (p)->LockBox(pLockedVolume, pBox, Flags)
#define IDirect3DVolume8_UnlockBox(p) (p)->UnlockBox()

// ---- Flags -------------------------------------------------------------------------------
// SetPrivateData
#define D3DSPD_IUNKNOWN 0x00000001L

// CreateDevice behaviour flags
#define D3DCREATE_FPU_PRESERVE 0x00000002L
// Makes the runtime guard its calls with a lock, at some cost in speed. Needed when more than one
// thread calls the device.
#define D3DCREATE_MULTITHREADED 0x00000004L
// Goes together with hardware vertex processing, giving 0x40 | 0x10 = 0x50. It lowers the overhead
// of calls, but the device then no longer answers queries for most states.
#define D3DCREATE_PUREDEVICE 0x00000010L
// Exactly one of the software, hardware and mixed flags must be given to CreateDevice. They are
// separate bits, so the compiler does not object to two of them, but the call fails.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L
// Leaves the management of resources in video memory to Direct3D even where the driver could do
// it.
#define D3DCREATE_DISABLE_DRIVER_MANAGEMENT 0x00000100L

// Adapter ordinal and GetAdapterIdentifier flags
#define D3DADAPTER_DEFAULT 0
// Spares GetAdapterIdentifier the check of the driver's certification, which can take a noticeable
// time at start-up.
#define D3DENUM_NO_WHQL_LEVEL 0x00000002L

// Limits
#define D3DMAXNUMVERTICES 0x0000ffffL
// 0xFFFF is 65535. Larger batches have to be split, and the real limit of a device is found in its
// capabilities and may differ.
#define D3DMAXNUMPRIMITIVES 0x0000ffffL
#define D3DCURRENT_DISPLAY_MODE 0x00EFFFFFL

// ---- Result codes ------------------------------------------------------------------------
#define _FACD3D 0x876
// Combines failure bit, facility and code into 0x88760000 + code, which is negative as an HRESULT,
// so FAILED recognizes it. D3DERR_INVALIDCALL with 2156, or 0x86C, becomes 0x8876086C.
#define MAKE_D3DHRESULT(code) MAKE_HRESULT(1, _FACD3D, code)

// Success is plain S_OK, so the usual SUCCEEDED and FAILED tests work for Direct3D results too.
#define D3D_OK S_OK

// This group is about texture stage setups that the hardware cannot run, the sort of failure that
// ValidateDevice reports. The numbers have gaps and are part of the binary interface, so they must
// not be renumbered.
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)

// This and the next code come from lookups such as GetPrivateData: nothing is stored under the
// key, or the buffer given was too small.
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
// The device cannot be used for now, for example after the user switched away from full screen.
// Retrying the draw does not help; poll TestCooperativeLevel until it gives the next code.
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
// The device can be brought back: release the default-pool resources, call Reset and create them
// again.
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
// Its number lies outside the run of its neighbours: 380 is 0x17C, giving 0x8876017C. It differs
// from E_OUTOFMEMORY, which concerns system memory.
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
// The general answer to a bad argument or a call made in the wrong state, such as an unpaired
// EndScene. It points to a mistake in the caller, so repeating the same call gives the same
// result.
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)
// clang-format on
