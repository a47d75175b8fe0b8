// D3DX 8.1 core functions.
// Laid out as the platform's own header.
// clang-format off
#pragma once

#include "d3d8.h"
#include "windows.h"

// Text drawing formats (as DrawText takes them).
#ifndef DT_TOP
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_RTLREADING 0x00020000
#endif

// A font that draws text into the device's current render target.
// DrawText answers the height of the text (0 on failure). With DT_CALCRECT nothing is drawn and
// the rectangle keeps its top-left corner while right becomes left + the widest line's advance
// and bottom top + the lines' height. Otherwise the text is drawn from the rectangle's top-left
// corner (aligned inside it by DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM), clipped to the
// rectangle unless DT_NOCLIP, and always to the viewport. The glyphs' coverage blends the colour
// over the target: on a target cleared to 0, opaque white leaves (c, c, c, c) for coverage c on
// A8R8G8B8 and grey c on 16-bit formats. DrawTextA reads the ANSI code page. Count -1: the
// string ends at its terminator. DT_RTLREADING is accepted and has no effect. The font holds no
// default-pool resource: OnLostDevice and OnResetDevice have nothing to do. GetLogFont answers
// an empty description.
DECLARE_INTERFACE_(ID3DXFont, IUnknown) {
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(GetLogFont)(THIS_ LOGFONTA* pLogFont) PURE;
  STDMETHOD(Begin)(THIS) PURE;
  STDMETHOD_(INT, DrawTextA)(THIS_ LPCSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) PURE;
  STDMETHOD_(INT, DrawTextW)(THIS_ LPCWSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) PURE;
  STDMETHOD(End)(THIS) PURE;
  STDMETHOD(OnLostDevice)(THIS) PURE;
  STDMETHOD(OnResetDevice)(THIS) PURE;

 protected:
  ~ID3DXFont() = default;
};
typedef ID3DXFont* LPD3DXFONT;

typedef struct _D3DXRTS_DESC {
  UINT Width;
  UINT Height;
  D3DFORMAT Format;
  BOOL DepthStencil;
  D3DFORMAT DepthStencilFormat;
} D3DXRTS_DESC;

// Renders into a surface that need not be a render target. BeginScene makes a lockable render
// target of the surface's size and format current (the surface itself when it is a render
// target; else a target that starts with the surface's contents and is copied back into it by
// EndScene), sets the viewport and begins a device scene; it fails inside an open scene.
// EndScene ends the scene and restores the previous render target, depth surface and viewport.
// Between scenes the object holds no default-pool resource.
DECLARE_INTERFACE_(ID3DXRenderToSurface, IUnknown) {
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObj) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice8** ppDevice) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DXRTS_DESC* pDesc) PURE;
  STDMETHOD(BeginScene)(THIS_ IDirect3DSurface8* pSurface, const D3DVIEWPORT8* pViewport) PURE;
  STDMETHOD(EndScene)(THIS) PURE;
  STDMETHOD(OnLostDevice)(THIS) PURE;
  STDMETHOD(OnResetDevice)(THIS) PURE;

 protected:
  ~ID3DXRenderToSurface() = default;
};
typedef ID3DXRenderToSurface* LPD3DXRENDERTOSURFACE;

#ifdef __cplusplus
extern "C" {
#endif

// Writes the name of a result code (for example "D3DERR_INVALIDCALL") into `pBuffer`, cut to
// BufferLen - 1 characters and always terminated; codes it does not know read "Unknown error".
// A BufferLen of 0 writes nothing. D3DERR_INVALIDCALL when pBuffer is null.
HRESULT WINAPI D3DXGetErrorStringA(HRESULT hr, LPSTR pBuffer, UINT BufferLen);
#define D3DXGetErrorString D3DXGetErrorStringA


// A font over a GDI font; the GDI font stays the caller's and must outlive the D3DX font.
HRESULT WINAPI D3DXCreateFont(IDirect3DDevice8* pDevice, HFONT hFont, LPD3DXFONT* ppFont);
// A font over a GDI font made from the description; the D3DX font owns it.
HRESULT WINAPI D3DXCreateFontIndirect(IDirect3DDevice8* pDevice, const LOGFONTA* pLogFont, LPD3DXFONT* ppFont);
HRESULT WINAPI D3DXCreateRenderToSurface(IDirect3DDevice8* pDevice, UINT Width, UINT Height, D3DFORMAT Format,
                                         BOOL DepthStencil, D3DFORMAT DepthStencilFormat,
                                         LPD3DXRENDERTOSURFACE* ppRenderToSurface);

#ifdef __cplusplus
}
#endif
// clang-format on
