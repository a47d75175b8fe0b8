// Test-only extension of the Direct3D 8 stand-in: configuration of the adapters and of what the
// checks accept, scripted device loss, injected failures, a log of the calls that reached the
// device, read-back of memory the API keeps private, and live-object tracking.
// Driver and launcher code never include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d8.h"

namespace d3d8test {

// ---- Configuration ------------------------------------------------------------------------
struct AdapterConfig {
  std::string driver;  // Driver[]; copied bounded
  std::string description;  // Description[]; 512 characters or more fill it without terminator
  D3DDISPLAYMODE desktopMode;  // the display mode before any full-screen device
  std::vector<D3DDISPLAYMODE> modes;  // EnumAdapterModes answers these in order
  D3DCAPS8 caps;
};

// One adapter with a 1024 x 768 X8R8G8B8 desktop, the usual 4:3 and wide modes in 16 and 32 bits
// at 60 and 75 Hz, and the caps of a capable DirectX 8 card.
AdapterConfig defaultAdapter();
D3DCAPS8 defaultCaps();
void setAdapters(const std::vector<AdapterConfig>& adapters);
std::vector<AdapterConfig> adapters();

// Formats CheckDeviceFormat accepts for textures and CreateTexture creates. Default: the 16- and
// 32-bit RGB formats, A8, L8, A8L8 and DXT1-5 (not R8G8B8 or P8).
void setTextureFormatSupported(D3DFORMAT format, bool supported);
// Back-buffer formats CheckDeviceType accepts for full screen (default R5G6B5, X1R5G5B5,
// X8R8G8B8, A8R8G8B8 on a display of the same format).
void setBackBufferFormatSupported(D3DFORMAT format, bool supported);
void setMultiSampleSupported(bool supported);  // default: 2 samples accepted
// Which of D3DCREATE_HARDWARE/MIXED/SOFTWARE_VERTEXPROCESSING CreateDevice accepts (default all).
void setAcceptedVertexProcessing(DWORD behaviourMask);
void setNonPowerOfTwoTexturesAllowed(bool allowed);  // default true
void setInitialGammaRamp(const D3DGAMMARAMP& ramp);  // default: identity (i * 257)
void setValidateDeviceAnswer(HRESULT result, DWORD passes);
// Extra bytes at the end of every surface row (0: tight pitch).
void setPitchPadding(int bytes);
// DISCARD locks of dynamic buffers and the back buffer after a discarding Present are filled
// with kPoisonByte when this is on (default off).
constexpr uint8_t kPoisonByte = 0xCD;
void setPoisonFill(bool on);
// With this on, a buffer Lock of part of a buffer keeps a copy of the rest, and Unlock records
// a violation when bytes outside the locked range changed (default off: it costs a copy).
void setLockRangeCheck(bool on);
// Size of the video memory (default 256 MB): GetAvailableTextureMem starts from it, and
// default-pool resources that do not fit in what is left are refused.
void setTextureMemory(UINT bytes);

// ---- Failure injection --------------------------------------------------------------------
void failDirect3DCreate(bool fail);
// The calls of `method` (the interface method's name, e.g. "CreateTexture", "LockRect", "Lock")
// answer `result` without effect: `skip` matching calls pass first, then `count` fail. With
// argIndex >= 0 only calls whose numeric argument at that position equals argValue match
// (e.g. argIndex 0 of SetRenderState is the state, of EnumAdapterModes the adapter).
struct Failure {
  std::string method;
  HRESULT result = D3DERR_INVALIDCALL;
  int skip = 0;
  int count = 1;
  int argIndex = -1;
  uint64_t argValue = 0;
};
void injectFailure(const Failure& failure);
void clearFailures();

// ---- Device loss ---------------------------------------------------------------------------
// The device becomes lost: TestCooperativeLevel and Reset answer D3DERR_DEVICELOST for `calls`
// more calls of either, then TestCooperativeLevel answers D3DERR_DEVICENOTRESET until a Reset
// succeeds. Present answers D3DERR_DEVICELOST throughout.
void loseDevice(IDirect3DDevice8* device, int calls);
// As above, but lost until the Win32 stand-in's clock has advanced by `milliseconds`.
void loseDeviceFor(IDirect3DDevice8* device, uint64_t milliseconds);
// The next `count` Reset calls fail with D3DERR_DEVICELOST (the device stays not reset).
void failResets(int count);

// ---- Call log ------------------------------------------------------------------------------
// Besides the interface methods, "Destroy" records each resource freed (detail: type and tag).
struct CallRecord {
  std::string method;  // e.g. "SetRenderState"
  std::vector<uint64_t> args;  // numeric arguments in order (pointers as addresses)
  std::string detail;  // copies of the structures passed, as text
  HRESULT result = S_OK;
};
// The log is off until a test switches it on (d3d8test::reset switches it off again); it keeps
// the most recent 2^20 calls. Reading it while it is off (calls, callCount, renderStateSets,
// stageStateSets) stops the program with a message: an empty log would pass every "nothing was
// sent" check without testing anything. clearCalls may be called at any time.
void setCallLogEnabled(bool on);
std::vector<CallRecord> calls();
std::vector<CallRecord> calls(const std::string& method);
int callCount(const std::string& method);
void clearCalls();
// Values of the SetRenderState / SetTextureStageState calls that reached a device, in order.
std::vector<DWORD> renderStateSets(D3DRENDERSTATETYPE state);
std::vector<DWORD> stageStateSets(DWORD stage, D3DTEXTURESTAGESTATETYPE type);

// Rules the application broke that Direct3D 8 refuses or leaves undefined (lock past a buffer,
// DISCARD on a static buffer, nested scenes, draws out of range, Reset refused, over-release...).
// Each text is listed once, in the order first broken; the most recent 4096 texts are kept.
std::vector<std::string> violations();
void clearViolations();

// ---- Read-back -----------------------------------------------------------------------------
struct Image {
  int width = 0;
  int height = 0;
  std::vector<D3DCOLOR> pixels;  // 0xAARRGGBB, row by row; formats without alpha read 0xFF
  D3DCOLOR at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Any surface (texture level, image surface, back buffer, render target); empty for depth
// and compressed formats.
Image readSurface(IDirect3DSurface8* surface);
Image readBackBuffer(IDirect3DDevice8* device);
// The image kept at the last successful Present (empty before the first).
Image frontImage(IDirect3DDevice8* device);
// Raw bytes of a surface (rows tight, without pitch padding) and of a buffer, write-only included.
std::vector<uint8_t> surfaceBytes(IDirect3DSurface8* surface);
std::vector<uint8_t> bufferBytes(IDirect3DVertexBuffer8* buffer);
std::vector<uint8_t> bufferBytes(IDirect3DIndexBuffer8* buffer);
// Depth values of the device's depth surface as floats 0..1 (empty without one).
std::vector<float> readDepth(IDirect3DDevice8* device);

struct PresentRecord {
  bool hasSourceRect = false;
  RECT sourceRect{};  // after clipping to the back buffer
  HWND window = nullptr;  // the window presented into
  HRESULT result = S_OK;
};
// The most recent 4096 Present calls, in order.
std::vector<PresentRecord> presents(IDirect3DDevice8* device);
D3DPRESENT_PARAMETERS presentParameters(IDirect3DDevice8* device);
bool inScene(IDirect3DDevice8* device);

// ---- Live objects --------------------------------------------------------------------------
struct LiveObject {
  std::string type;  // "IDirect3D8", "IDirect3DDevice8", "IDirect3DTexture8", ...
  D3DPOOL pool = D3DPOOL_DEFAULT;
  DWORD usage = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  size_t bytes = 0;
  ULONG references = 0;  // the count the application sees
  ULONG bindings = 0;  // bindings keeping it alive beyond that count (for a device: the
                       // resources that hold a reference on it)
  bool implicit = false;  // back buffer or automatic depth surface
  std::string tag;
};
// Every object alive now, implicit surfaces of live devices excluded.
std::vector<LiveObject> liveObjects();
// Alive DEFAULT-pool resources (those that make Reset fail), implicit surfaces with references
// held included.
std::vector<LiveObject> liveDefaultPoolResources();
// Names an object in liveObjects() output (e.g. "ring buffer").
void setTag(IUnknown* object, const std::string& tag);

// ---- Whole state ---------------------------------------------------------------------------
// Restores every configuration default, clears failures, the call log, the violations and the
// scripted loss. Objects still alive stay alive (and listed). Call at the start of each test.
void reset();

}  // namespace d3d8test
