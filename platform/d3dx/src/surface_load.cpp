/*
 * Loads pixels from a surface or from plain memory into a rectangle of a destination surface. Both
 * entry points describe two sides, let checkLoad choose between a byte copy and a conversion, fill
 * a LoadPayload and pass it to storePayload. The payload owns its data, so the source lock need
 * not last until the destination is locked. A surface's pitch is known only from its lock, so it
 * is put into the layout between locking and the first access to the pixels. Failures before the
 * store leave the destination's pixels unchanged.
 */
#include "surface_load.h"

#include <cstring>
#include <new>

#include "d3dx8.h"
#include "pixel_format.h"

namespace d3dx {
namespace {

constexpr size_t kPaletteEntries = 256;

// Two null palettes match, one null does not. Entries are compared byte by byte, so a difference
// in peFlags, which holds alpha, also counts.
bool palettesMatch(const PALETTEENTRY* a, const PALETTEENTRY* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return std::memcmp(a, b, kPaletteEntries * sizeof(PALETTEENTRY)) == 0;
}

uint32_t areaWidth(const RECT& r) { return uint32_t(r.right - r.left); }
uint32_t areaHeight(const RECT& r) { return uint32_t(r.bottom - r.top); }

bool sameSize(const RECT& a, const RECT& b) { return areaWidth(a) == areaWidth(b) && areaHeight(a) == areaHeight(b); }

// A side can be converted when D3DX knows its format and, for palette formats, has a palette.
bool convertible(const SurfaceLayout& layout) {
  FormatInfo info = describeFormat(layout.format);
  if (info.layout == PixelLayout::Unsupported) return false;
  return info.layout != PixelLayout::Palette || layout.palette != nullptr;
}

// A key forces decoding because it may change texels. Palettes must match since equal indices
// could otherwise mean different colours, and block formats need aligned rectangles because a
// stored block cannot be split. Two palette sides that both lack a palette still qualify: no
// colour has to be looked up.
bool copiesRaw(const LoadSide& source, const LoadSide& destination, D3DCOLOR key) {
  return key == 0 && source.layout.format == destination.layout.format &&
         describeFormat(source.layout.format).layout != PixelLayout::Unsupported &&
         sameSize(source.area, destination.area) && palettesMatch(source.layout.palette, destination.layout.palette) &&
         isBlockAligned(source.layout, source.area) && isBlockAligned(destination.layout, destination.area);
}

}  // namespace

SurfaceLock::SurfaceLock(IDirect3DSurface8* surface, const D3DSURFACE_DESC& desc, DWORD flags) : surface_(surface) {
  result_ = surface_->LockRect(&locked_, nullptr, flags);
  if (FAILED(result_)) {
    // Null tells the destructor that there is nothing to unlock. When only the check below fails,
    // the pointer stays set and the surface is still unlocked.
    surface_ = nullptr;
    return;
  }
  // Never trust memory smaller than the surface's own rows.
  if (!locked_.pBits || locked_.Pitch <= 0 || uint64_t(locked_.Pitch) < rowBytes(desc.Format, desc.Width))
    result_ = D3DERR_INVALIDCALL;
}

SurfaceLock::~SurfaceLock() {
  // Runs on early returns too, so callers can leave the scope on an error without unlocking. The
  // object takes no reference; the surface must outlive it.
  if (surface_) surface_->UnlockRect();
}

HRESULT describeSurfaceSide(IDirect3DSurface8* surface, const PALETTEENTRY* palette, const RECT* rect,
                            D3DSURFACE_DESC* desc, LoadSide* side) {
  HRESULT hr = surface->GetDesc(desc);
  if (FAILED(hr)) return hr;
  side->layout.format = desc->Format;
  side->layout.width = desc->Width;
  side->layout.height = desc->Height;
  side->layout.palette = palette;
  side->area = rect ? *rect : RECT{0, 0, LONG(desc->Width), LONG(desc->Height)};
  // Sizes above INT32_MAX do not fit the LONG edges of a RECT, so they are refused along with
  // rectangles outside the surface.
  if (desc->Width > uint32_t(INT32_MAX) || desc->Height > uint32_t(INT32_MAX) ||
      !containsArea(side->layout, side->area))
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT checkLoad(const LoadSide& source, const LoadSide& destination, DWORD filter, D3DCOLOR key, FilterSpec* spec,
                  bool* raw) {
  // Parsed before the raw test, so an unknown filter fails even when the bytes could be copied
  // without filtering.
  if (!parseFilter(filter, FilterKind::Triangle, spec)) return D3DERR_INVALIDCALL;
  *raw = copiesRaw(source, destination, key);
  // Returns before the palette check, which matters only when texels are decoded.
  if (*raw) return D3D_OK;
  if (!convertible(source.layout) || !convertible(destination.layout)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT takePayload(const uint8_t* sourceBits, const LoadSide& source, const LoadSide& destination,
                    const FilterSpec& spec, D3DCOLOR key, bool raw, LoadPayload* payload) {
  // Buffers here grow with the request; a failed allocation becomes an HRESULT instead of an
  // exception leaving the API.
  try {
    payload->raw = raw;
    if (raw) {
      payload->bytes = readRawArea(sourceBits, source.layout, source.area);
      return D3D_OK;
    }
    // Bounds the decoded source picture; resample applies its own limits to the result and the
    // intermediate.
    if (uint64_t(areaWidth(source.area)) * areaHeight(source.area) > kMaxTexels) return E_OUTOFMEMORY;
    Image picture = readArea(sourceBits, source.layout, source.area);
    // Keying must precede filtering: blended texels would no longer equal the key.
    applyColourKey(picture, key);
    // The only cause of false here is a size limit, hence the out-of-memory code.
    if (!resample(picture, areaWidth(destination.area), areaHeight(destination.area), spec, &payload->image))
      return E_OUTOFMEMORY;
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT storePayload(IDirect3DSurface8* surface, const D3DSURFACE_DESC& desc, const LoadSide& destination,
                     const LoadPayload& payload) {
  SurfaceLock lock(surface, desc, 0);
  if (FAILED(lock.result())) return lock.result();
  // A copy, since `destination` is const and its layout still lacks the pitch that this lock
  // supplies.
  SurfaceLayout layout = destination.layout;
  layout.pitch = lock.pitch();
  if (payload.raw) {
    writeRawArea(lock.bits(), layout, destination.area, payload.bytes);
  } else {
    writeArea(lock.bits(), layout, destination.area, payload.image);
  }
  return D3D_OK;
}

}  // namespace d3dx

using namespace d3dx;

HRESULT WINAPI D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE8 pDestSurface, CONST PALETTEENTRY* pDestPalette,
                                          CONST RECT* pDestRect, LPDIRECT3DSURFACE8 pSrcSurface,
                                          CONST PALETTEENTRY* pSrcPalette, CONST RECT* pSrcRect, DWORD Filter,
                                          D3DCOLOR ColorKey) {
  if (!pDestSurface || !pSrcSurface) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC destinationDesc{}, sourceDesc{};
  LoadSide destination, source;
  HRESULT hr = describeSurfaceSide(pDestSurface, pDestPalette, pDestRect, &destinationDesc, &destination);
  if (FAILED(hr)) return hr;
  hr = describeSurfaceSide(pSrcSurface, pSrcPalette, pSrcRect, &sourceDesc, &source);
  if (FAILED(hr)) return hr;
  FilterSpec spec;
  bool raw = false;
  // Runs before either surface is locked, so a refused format, palette or filter costs no lock.
  hr = checkLoad(source, destination, Filter, ColorKey, &spec, &raw);
  if (FAILED(hr)) return hr;

  // The source is released before the destination is locked, so a surface can be loaded from
  // itself.
  LoadPayload payload;
  {
    SurfaceLock lock(pSrcSurface, sourceDesc, D3DLOCK_READONLY);
    if (FAILED(lock.result())) return lock.result();
    // Must be set before takePayload, which reads rows through this layout.
    source.layout.pitch = lock.pitch();
    hr = takePayload(lock.bits(), source, destination, spec, ColorKey, raw, &payload);
    if (FAILED(hr)) return hr;
  }
  return storePayload(pDestSurface, destinationDesc, destination, payload);
}

HRESULT WINAPI D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE8 pDestSurface, CONST PALETTEENTRY* pDestPalette,
                                         CONST RECT* pDestRect, LPCVOID pSrcMemory, D3DFORMAT SrcFormat, UINT SrcPitch,
                                         CONST PALETTEENTRY* pSrcPalette, CONST RECT* pSrcRect, DWORD Filter,
                                         D3DCOLOR ColorKey) {
  // Unlike the surface version, the source rectangle is required, because nothing else tells how
  // large the memory is.
  if (!pDestSurface || !pSrcMemory || !pSrcRect) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC destinationDesc{};
  LoadSide destination;
  HRESULT hr = describeSurfaceSide(pDestSurface, pDestPalette, pDestRect, &destinationDesc, &destination);
  if (FAILED(hr)) return hr;

  // The memory is known only through the rectangle: it spans the rectangle's right and bottom
  // edges, and each row must hold the texels up to the right edge.
  LoadSide source;
  source.area = *pSrcRect;
  source.layout.format = SrcFormat;
  // A rectangle (4, 4)-(12, 20) gives a picture 12 wide and 20 high, not 8 by 16. An edge at or
  // below zero gives size 0 instead of a huge unsigned value.
  source.layout.width = pSrcRect->right > 0 ? uint32_t(pSrcRect->right) : 0;
  source.layout.height = pSrcRect->bottom > 0 ? uint32_t(pSrcRect->bottom) : 0;
  source.layout.pitch = SrcPitch;
  source.layout.palette = pSrcPalette;
  if (!containsArea(source.layout, source.area)) return D3DERR_INVALIDCALL;
  // The format is checked ahead of checkLoad because the pitch test needs its row size. With 4
  // bytes per texel and a right edge of 12, the pitch must be at least 48; for block formats a row
  // means a row of blocks.
  if (describeFormat(SrcFormat).layout == PixelLayout::Unsupported ||
      SrcPitch < rowBytes(SrcFormat, source.layout.width))
    return D3DERR_INVALIDCALL;

  FilterSpec spec;
  bool raw = false;
  hr = checkLoad(source, destination, Filter, ColorKey, &spec, &raw);
  if (FAILED(hr)) return hr;
  LoadPayload payload;
  // Caller memory needs no lock, and its pitch is already in the layout, so the payload is taken
  // directly.
  hr = takePayload(static_cast<const uint8_t*>(pSrcMemory), source, destination, spec, ColorKey, raw, &payload);
  if (FAILED(hr)) return hr;
  return storePayload(pDestSurface, destinationDesc, destination, payload);
}
