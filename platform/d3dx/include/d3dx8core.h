// D3DX 8.1 core functions.
#pragma once

#include "d3d8.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the name of a result code (for example "D3DERR_INVALIDCALL") into `pBuffer`, cut to
// BufferLen - 1 characters and always terminated; codes it does not know read "Unknown error".
// A BufferLen of 0 writes nothing. D3DERR_INVALIDCALL when pBuffer is null.
HRESULT WINAPI D3DXGetErrorStringA(HRESULT hr, LPSTR pBuffer, UINT BufferLen);
#define D3DXGetErrorString D3DXGetErrorStringA

#ifdef __cplusplus
}
#endif
