// D3DX 8.1 texture and surface functions.
#pragma once

#include "d3d8.h"

// Filters of the surface loads and of D3DXFilterTexture. The low bits choose the filter, the
// high bits modify it.
#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (8 << 16)

#ifdef __cplusplus
extern "C" {
#endif

// Corrects texture-creation parameters to what the device can make: sizes (0 -> 1, D3DX_DEFAULT
// -> 256 or the other side), powers of two and squares where the caps demand them, DXT sizes to
// multiples of 4, the mip-level count (0 or D3DX_DEFAULT: the full chain) and, outside
// D3DPOOL_SYSTEMMEM, the format to a supported one. Any pointer may be null.
HRESULT WINAPI D3DXCheckTextureRequirements(LPDIRECT3DDEVICE8 pDevice, UINT* pWidth, UINT* pHeight, UINT* pNumMipLevels,
                                            DWORD Usage, D3DFORMAT* pFormat, D3DPOOL Pool);

// CreateTexture after D3DXCheckTextureRequirements.
HRESULT WINAPI D3DXCreateTexture(LPDIRECT3DDEVICE8 pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                 D3DFORMAT Format, D3DPOOL Pool, LPDIRECT3DTEXTURE8* ppTexture);

// Copies (and converts, rescales, colour-keys) a rectangle of one surface into a rectangle of
// another. Null rectangles mean whole surfaces; palettes serve P8 and A8P8 surfaces (peFlags is
// the alpha). A source texel whose ARGB value equals ColorKey becomes transparent black
// (ColorKey 0: no key). Filter D3DX_DEFAULT = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER.
HRESULT WINAPI D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE8 pDestSurface, CONST PALETTEENTRY* pDestPalette,
                                          CONST RECT* pDestRect, LPDIRECT3DSURFACE8 pSrcSurface,
                                          CONST PALETTEENTRY* pSrcPalette, CONST RECT* pSrcRect, DWORD Filter,
                                          D3DCOLOR ColorKey);

// As D3DXLoadSurfaceFromSurface, from pixels in memory: pSrcMemory is the image's top-left
// texel (or 4x4 block), SrcPitch the bytes per row (of blocks), pSrcRect (required) the part
// to load. Only the bytes of the rows and columns the rectangle covers are read.
HRESULT WINAPI D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE8 pDestSurface, CONST PALETTEENTRY* pDestPalette,
                                         CONST RECT* pDestRect, LPCVOID pSrcMemory, D3DFORMAT SrcFormat, UINT SrcPitch,
                                         CONST PALETTEENTRY* pSrcPalette, CONST RECT* pSrcRect, DWORD Filter,
                                         D3DCOLOR ColorKey);

// Rebuilds the mip levels below SrcLevel (D3DX_DEFAULT: 0), each from the level above it.
// Filter D3DX_DEFAULT = D3DX_FILTER_BOX (with D3DX_FILTER_DITHER when a side is not a power of
// two). Compressed levels are decoded, filtered and encoded again.
HRESULT WINAPI D3DXFilterTexture(LPDIRECT3DBASETEXTURE8 pBaseTexture, CONST PALETTEENTRY* pPalette, UINT SrcLevel,
                                 DWORD Filter);

#ifdef __cplusplus
}
#endif
