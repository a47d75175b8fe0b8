// D3DX 8.1 mesh helpers (the vertex-format subset).
#pragma once

#include "d3d8.h"

#ifdef __cplusplus
extern "C" {
#endif

// Bytes of one vertex of the flexible vertex format `FVF`.
UINT WINAPI D3DXGetFVFVertexSize(DWORD FVF);

#ifdef __cplusplus
}
#endif
