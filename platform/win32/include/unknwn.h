// IUnknown: reference counting and interface queries shared by every COM object.
// Laid out as the platform's own header.
// clang-format off
#pragma once

#include "objbase.h"

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

#ifdef __cplusplus
DECLARE_INTERFACE(IUnknown) {
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;

 protected:
  ~IUnknown() = default;  // objects go away through Release only
};
typedef IUnknown* LPUNKNOWN;
#endif
// clang-format on
