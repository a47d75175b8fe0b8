// COM basics: the interface declaration macros, GUIDs and IUnknown.
// Laid out as the platform's own header.
// clang-format off
#pragma once

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"

#ifndef STDMETHOD
#define interface struct
#define STDMETHODCALLTYPE
#define STDMETHODVCALLTYPE
#define STDAPICALLTYPE
#define STDAPI WIN32_EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(type) WIN32_EXTERN_C type STDAPICALLTYPE
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define PURE = 0
#define THIS_
#define THIS void
#define DECLARE_INTERFACE(iface) interface iface
#define DECLARE_INTERFACE_(iface, baseiface) interface iface : public baseiface
#endif

#include "unknwn.h"
// clang-format on
