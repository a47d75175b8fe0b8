// IDirect3D8: the adapters, their display modes, the format checks, the capabilities and
// device creation.
#pragma once

#include <mutex>

#include "d3d8.h"
#include "runtime_state.h"

namespace d3d8impl {

class Direct3D8Impl final : public IDirect3D8, public LiveEntry {
 public:
  Direct3D8Impl();

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // IDirect3D8
  STDMETHOD(RegisterSoftwareDevice)(void* initializeFunction) override;
  STDMETHOD_(UINT, GetAdapterCount)() override;
  STDMETHOD(GetAdapterIdentifier)(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
  STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter) override;
  STDMETHOD(EnumAdapterModes)(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
  STDMETHOD(GetAdapterDisplayMode)(UINT adapter, D3DDISPLAYMODE* displayMode) override;
  STDMETHOD(CheckDeviceType)(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                             BOOL windowed) override;
  STDMETHOD(CheckDeviceFormat)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                               D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  STDMETHOD(CheckDeviceMultiSampleType)(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                        D3DMULTISAMPLE_TYPE multiSampleType) override;
  STDMETHOD(CheckDepthStencilMatch)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  STDMETHOD(GetDeviceCaps)(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT adapter) override;
  STDMETHOD(CreateDevice)(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                          D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override;

  // Each device holds one reference; the object outlives its last device. Devices on separate
  // threads share the object, so its counts are kept under a lock.
  void acquireFromDevice();
  void deviceGone();

  d3d8test::LiveObject describe() const override;
  IUnknown* asUnknown() override { return this; }

 private:
  ~Direct3D8Impl() override;
  // With the counts' lock held: whether neither the application nor a device holds the object.
  bool unused() const { return references_ == 0 && deviceHolders_ == 0; }

  mutable std::mutex countsLock_;
  ULONG references_ = 1;
  ULONG deviceHolders_ = 0;
};

// Format rules shared with the device, for formats as callers pass them (see enumBits).
bool isDisplayFormat(DWORD format);
bool isBackBufferFormat(DWORD format);
bool isSupportedDepthFormat(DWORD format);
bool isRenderTargetFormat(DWORD format);
// The display format a full-screen back buffer format runs in (A8R8G8B8 on X8R8G8B8, ...).
D3DFORMAT displayFormatFor(D3DFORMAT backBufferFormat);
bool adapterExists(UINT adapter);

}  // namespace d3d8impl
