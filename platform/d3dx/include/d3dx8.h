// D3DX 8.1 utility library: umbrella header, as <d3dx8.h> is in the SDK.
#pragma once

#include "d3d8.h"

// "Use the default value": sizes, mip-level counts and filters take their documented defaults.
#define D3DX_DEFAULT ((UINT)0xFFFFFFFF)

// D3DX's own result codes share the Direct3D facility.
#define D3DXERR_CANNOTMODIFYINDEXBUFFER ((HRESULT)0x88760B54)
#define D3DXERR_INVALIDMESH ((HRESULT)0x88760B55)
#define D3DXERR_CANNOTATTRSORT ((HRESULT)0x88760B56)
#define D3DXERR_SKINNINGNOTSUPPORTED ((HRESULT)0x88760B57)
#define D3DXERR_TOOMANYINFLUENCES ((HRESULT)0x88760B58)
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59)
#define D3DXERR_LOADEDMESHASNODATA ((HRESULT)0x88760B5A)

#include "d3dx8core.h"
#include "d3dx8mesh.h"
#include "d3dx8tex.h"
