// Texture creation with corrected parameters, and mip-map generation.
#include <algorithm>

#include "d3dx8.h"
#include "pixel_format.h"

namespace d3dx {
namespace {

constexpr UINT kDefaultEdge = 256;

bool isPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Rounds up and leaves exact powers alone: 200 gives 256, and 256 stays. The bound at 0x80000000
// ends the loop for larger values, where another shift would turn p into 0 and never finish.
UINT nextPowerOfTwo(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// The longer side decides: 256 x 64 halves eight times to reach 1, so it has nine levels.
UINT fullChainLength(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT edge = std::max(width, height); edge > 1; edge >>= 1) ++levels;
  return levels;
}

// Sizes as documented: 0 becomes 1; D3DX_DEFAULT on both sides 256, on one side the other's.
void defaultSizes(UINT* width, UINT* height) {
  bool widthDefault = *width == D3DX_DEFAULT, heightDefault = *height == D3DX_DEFAULT;
  if (widthDefault && heightDefault) {
    *width = *height = kDefaultEdge;
  } else if (widthDefault) {
    *width = *height;
  } else if (heightDefault) {
    *height = *width;
  }
  // Zero is replaced after the defaults are resolved, so a default width beside a height of 0
  // copies the 0 and both sides become 1.
  if (*width == 0) *width = 1;
  if (*height == 0) *height = 1;
}

// The order matters: powers of two first, then the square, then the device's limits. The levels
// argument is the requested count, so where powers of two are required, the conditional cap spares
// other sizes only if exactly one level was asked for; 0 or D3DX_DEFAULT means a full chain and
// rounds up.
void fitSizesToCaps(const D3DCAPS8& caps, UINT levels, UINT* width, UINT* height) {
  bool pow2Required = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  bool conditionalAllowed = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
  if (pow2Required && !(conditionalAllowed && levels == 1)) {
    *width = nextPowerOfTwo(*width);
    *height = nextPowerOfTwo(*height);
  }
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) *width = *height = std::max(*width, *height);
  if (caps.MaxTextureWidth) *width = std::min<UINT>(*width, caps.MaxTextureWidth);
  if (caps.MaxTextureHeight) *height = std::min<UINT>(*height, caps.MaxTextureHeight);
}

// Formats to try, in order, when the device refuses the one asked for: keep the channels and
// their precision (wider rather than narrower), and only then add channels.
const D3DFORMAT* fallbackFormats(D3DFORMAT format) {
  // Each list ends with D3DFMT_UNKNOWN, which stops the loop in supportedFormat; the tables are
  // static because a pointer to one is returned.
  static const D3DFORMAT kOpaqueWide[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                          D3DFMT_UNKNOWN};
  static const D3DFORMAT kOpaqueNarrow[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                            D3DFMT_UNKNOWN};
  static const D3DFORMAT kAlphaWide[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_UNKNOWN};
  static const D3DFORMAT kAlphaNarrow[] = {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_UNKNOWN};
  static const D3DFORMAT kPunchThrough[] = {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN};
  static const D3DFORMAT kLuminance[] = {D3DFMT_L8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_UNKNOWN};
  static const D3DFORMAT kLuminanceAlpha[] = {D3DFMT_A8L8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_UNKNOWN};
  static const D3DFORMAT kAlphaOnly[] = {D3DFMT_A8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_UNKNOWN};
  switch (format) {
    case D3DFMT_A8:
      return kAlphaOnly;
    case D3DFMT_L8:
      return kLuminance;
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
      return kLuminanceAlpha;
    case D3DFMT_DXT1:
      return kPunchThrough;
    default:
      break;
  }
  FormatInfo info = describeFormat(format);
  bool hasAlpha = info.alpha.bits != 0 || info.layout == PixelLayout::Block || info.layout == PixelLayout::Palette;
  // At most two bytes per texel and 4 alpha bits count as narrow: A4R4G4B4 starts with a 16-bit
  // replacement, while a 16-bit format with 8 alpha bits goes to the wide list and keeps its
  // precision.
  bool narrow = info.layout == PixelLayout::Masked && info.bytesPerPixel <= 2 && info.alpha.bits <= 4;
  if (hasAlpha) return narrow ? kAlphaNarrow : kAlphaWide;
  return narrow ? kOpaqueNarrow : kOpaqueWide;
}

// The device's answer for a texture format, on the adapter and display format it runs on.
HRESULT checkFormat(IDirect3DDevice8* device, DWORD usage, D3DFORMAT format) {
  IDirect3D8* d3d = nullptr;
  D3DDEVICE_CREATION_PARAMETERS creation{};
  D3DDISPLAYMODE mode{};
  if (FAILED(device->GetCreationParameters(&creation)) || FAILED(device->GetDisplayMode(&mode)))
    return D3D_OK;  // nothing to ask; let CreateTexture decide
  if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return D3D_OK;
  HRESULT hr = d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format, usage,
                                      D3DRTYPE_TEXTURE, format);
  // GetDirect3D added a reference, which is given back here whatever the answer was.
  d3d->Release();
  return hr;
}

// Tries the requested format before its fallbacks. If none is accepted the request comes back
// unchanged, so this reports no failure and the device's own CreateTexture has the last word.
D3DFORMAT supportedFormat(IDirect3DDevice8* device, DWORD usage, D3DFORMAT format) {
  if (SUCCEEDED(checkFormat(device, usage, format))) return format;
  for (const D3DFORMAT* f = fallbackFormats(format); *f != D3DFMT_UNKNOWN; ++f)
    if (SUCCEEDED(checkFormat(device, usage, *f))) return *f;
  return format;
}

// Without the mip-map cap there is one level. Zero and D3DX_DEFAULT ask for the full chain, and
// larger requests are cut to it: 12 levels for 256 x 256 become 9.
UINT levelCount(const D3DCAPS8& caps, UINT requested, UINT width, UINT height) {
  if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)) return 1;
  UINT full = fullChainLength(width, height);
  if (requested == 0 || requested == D3DX_DEFAULT) return full;
  return std::min(requested, full);
}

// The top three values are returned as they are, because adding 3 would overflow; 5 becomes 8 and
// 8 stays.
UINT roundUpToBlock(UINT v) { return v > 0xFFFFFFFCu ? v : (v + 3) & ~3u; }

// One level of a texture as a surface, released at the end of the scope.
class LevelSurface {
 public:
  LevelSurface(IDirect3DTexture8* texture, UINT level) {
    // GetSurfaceLevel adds a reference that the destructor releases; copying is deleted so that it
    // is released once.
    result_ = texture->GetSurfaceLevel(level, &surface_);
    // A success without a surface is turned into an error, so a successful result() means get() is
    // not null.
    if (SUCCEEDED(result_) && !surface_) result_ = D3DERR_INVALIDCALL;
  }
  ~LevelSurface() {
    if (surface_) surface_->Release();
  }
  LevelSurface(const LevelSurface&) = delete;
  LevelSurface& operator=(const LevelSurface&) = delete;

  HRESULT result() const { return result_; }
  IDirect3DSurface8* get() const { return surface_; }

 private:
  IDirect3DSurface8* surface_ = nullptr;
  HRESULT result_;
};

// A default filter becomes a box filter, with dithering added when either side of the source level
// is not a power of two; an explicit filter passes through.
DWORD mipFilterFor(DWORD filter, const D3DSURFACE_DESC& top) {
  if (filter != D3DX_DEFAULT) return filter;
  bool powerOfTwo = isPowerOfTwo(top.Width) && isPowerOfTwo(top.Height);
  return powerOfTwo ? D3DX_FILTER_BOX : D3DX_FILTER_BOX | D3DX_FILTER_DITHER;
}

}  // namespace
}  // namespace d3dx

using namespace d3dx;

HRESULT WINAPI D3DXCheckTextureRequirements(LPDIRECT3DDEVICE8 pDevice, UINT* pWidth, UINT* pHeight, UINT* pNumMipLevels,
                                            DWORD Usage, D3DFORMAT* pFormat, D3DPOOL Pool) {
  if (!pDevice) return D3DERR_INVALIDCALL;
  D3DCAPS8 caps{};
  HRESULT hr = pDevice->GetDeviceCaps(&caps);
  if (FAILED(hr)) return hr;

  UINT width = pWidth ? *pWidth : D3DX_DEFAULT;
  UINT height = pHeight ? *pHeight : D3DX_DEFAULT;
  UINT levels = pNumMipLevels ? *pNumMipLevels : D3DX_DEFAULT;
  D3DFORMAT format = pFormat ? *pFormat : D3DFMT_A8R8G8B8;
  if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;

  // System-memory textures take any format; only textures the device samples must be ones it
  // supports.
  if (Pool != D3DPOOL_SYSTEMMEM) format = supportedFormat(pDevice, Usage, format);
  defaultSizes(&width, &height);
  fitSizesToCaps(caps, levels, &width, &height);
  if (isBlockFormat(format)) {
    width = roundUpToBlock(width);
    height = roundUpToBlock(height);
  }
  // Counted last, since the chain length follows from the final size.
  levels = levelCount(caps, levels, width, height);

  // The caller's values are written only here, after the failing paths, so an error leaves them
  // untouched.
  if (pWidth) *pWidth = width;
  if (pHeight) *pHeight = height;
  if (pNumMipLevels) *pNumMipLevels = levels;
  if (pFormat) *pFormat = format;
  return D3D_OK;
}

HRESULT WINAPI D3DXCreateTexture(LPDIRECT3DDEVICE8 pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                 D3DFORMAT Format, D3DPOOL Pool, LPDIRECT3DTEXTURE8* ppTexture) {
  if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  HRESULT hr = D3DXCheckTextureRequirements(pDevice, &Width, &Height, &MipLevels, Usage, &Format, Pool);
  if (FAILED(hr)) return hr;
  return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture);
}

HRESULT WINAPI D3DXFilterTexture(LPDIRECT3DBASETEXTURE8 pBaseTexture, CONST PALETTEENTRY* pPalette, UINT SrcLevel,
                                 DWORD Filter) {
  if (!pBaseTexture) return D3DERR_INVALIDCALL;
  if (pBaseTexture->GetType() != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
  IDirect3DTexture8* texture = static_cast<IDirect3DTexture8*>(pBaseTexture);

  UINT levels = texture->GetLevelCount();
  if (SrcLevel == D3DX_DEFAULT) SrcLevel = 0;
  if (SrcLevel >= levels) return D3DERR_INVALIDCALL;
  if (SrcLevel + 1 == levels) return D3D_OK;

  D3DSURFACE_DESC top{};
  HRESULT hr = texture->GetLevelDesc(SrcLevel, &top);
  if (FAILED(hr)) return hr;
  DWORD filter = mipFilterFor(Filter, top);

  // Each level comes from the one above it, so every step is a 2:1 box reduction.
  for (UINT level = SrcLevel + 1; level < levels; ++level) {
    // Both surfaces are released at the end of each pass, early returns included.
    LevelSurface above(texture, level - 1);
    LevelSurface below(texture, level);
    if (FAILED(above.result())) return above.result();
    if (FAILED(below.result())) return below.result();
    // Null rectangles select the whole surfaces, and a colour key of 0 turns keying off. After a
    // failure the levels already filled stay as they are.
    hr = D3DXLoadSurfaceFromSurface(below.get(), pPalette, nullptr, above.get(), pPalette, nullptr, filter, 0);
    if (FAILED(hr)) return hr;
  }
  return D3D_OK;
}
