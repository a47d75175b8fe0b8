// Creation of textures, surfaces and buffers, and the copies between them.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "device.h"
#include "direct3d.h"
#include "formats.h"

namespace d3d8impl {

namespace {

// Zero is refused explicitly, because 0 & (0 - 1) is also 0 and would otherwise pass. For 12 the
// test gives 12 & 11 = 8, so it is refused; for 16 it gives 16 & 15 = 0.
bool isPowerOfTwo(UINT value) { return value && !(value & (value - 1)); }

// Pools and sample types as the numbers callers pass (see enumBits).
bool validPool(DWORD pool) { return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM; }

// Textures may also live in the scratch pool: system memory that is never rendered to.
bool validTexturePool(DWORD pool) { return validPool(pool) || pool == D3DPOOL_SCRATCH; }

// Pool and usage of a vertex or index buffer: a dynamic buffer cannot be managed.
bool validBufferPlacement(DWORD usage, DWORD pool) {
  const DWORD bufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS |
                             D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES | D3DUSAGE_DYNAMIC;
  // A usage bit outside the mask refuses the whole request. Both vertex and index buffers go
  // through here, while textures have their own usage rules in CreateTexture.
  return validPool(pool) && !(usage & ~bufferUsages) && !((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED);
}

// A sample count the device offers for surfaces; any other answers D3DERR_NOTAVAILABLE.
bool multiSampleOffered(DWORD type) {
  // Two samples are offered only when the runtime reports support. Callers test the other
  // arguments first, so a call that is wrong in both ways answers D3DERR_INVALIDCALL.
  return type == D3DMULTISAMPLE_NONE || (type == D3DMULTISAMPLE_2_SAMPLES && runtime().multiSampleSupported);
}

// Direct3D 8 refuses a texture or a render-target or depth surface of D3DFMT_UNKNOWN before
// it touches the out pointer.
HRESULT refuseUnknownFormat(const char* method, std::initializer_list<uint64_t> args) {
  // The caller's out pointer keeps its old value on this path, whereas the creation methods set it
  // to null before their other failures. The call must therefore come before that clearing.
  logCall(method, args, D3DERR_INVALIDCALL, "format unknown");
  return D3DERR_INVALIDCALL;
}

std::string rectText(const RECT& r) {
  std::ostringstream text;
  text << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  return text.str();
}

// One rectangle of a CopyRects call: inside both surfaces, not stretched, block-aligned for DXT.
bool copyFits(const SurfaceImpl& source, const RECT& rect, const SurfaceImpl& destination, const POINT& point) {
  // Empty and inverted rectangles are refused along with negative origins. Once this line passes,
  // right and bottom are above zero, so the casts to UINT below cannot turn a negative number into
  // a huge one.
  if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom) return false;
  if (static_cast<UINT>(rect.right) > source.width() || static_cast<UINT>(rect.bottom) > source.height()) return false;
  LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (point.x < 0 || point.y < 0) return false;
  // The sum is made in 64 bits, because point.x comes from the caller and may be close to the
  // largest LONG; a 32-bit sum could overflow and appear to fit.
  if (static_cast<uint64_t>(point.x) + width > destination.width() ||
      static_cast<uint64_t>(point.y) + height > destination.height())
    return false;
  if (isCompressedFormat(source.pixels().format)) {
    auto aligned = [](LONG v) { return v % 4 == 0; };
    // A size that is not a multiple of 4 is allowed only when the rectangle reaches both the right
    // and the bottom edge. On a 2x2 mip level {0,0,2,2} passes, since its single block is all
    // there is; on an 8x8 surface the same rectangle would cut a block and is refused.
    bool endsAtEdge =
        static_cast<UINT>(rect.right) == source.width() && static_cast<UINT>(rect.bottom) == source.height();
    // Both origins must lie on block corners, even at the edge, because copyRect divides them by 4
    // and would silently drop a remainder.
    if (!aligned(rect.left) || !aligned(rect.top) || !aligned(point.x) || !aligned(point.y)) return false;
    if (!endsAtEdge && (!aligned(width) || !aligned(height))) return false;
  }
  return true;
}

}  // namespace

// Copies without checking anything: both stores must have the same format, since only the source's
// is consulted, and the rectangle must already lie inside both. CopyRects ensures this through
// copyFits, UpdateTexture through matching level sizes and levelArea. The rows are moved with
// memcpy, so the two stores must not overlap.
void copyRect(const PixelStore& source, const RECT& rect, PixelStore& destination, const POINT& point) {
  D3DFORMAT format = source.format;
  if (isCompressedFormat(format)) {
    UINT block = bytesPerBlock(format);
    // Rounded up so that a partial block at the edge is copied whole: a width of 2 gives (2 + 3) /
    // 4 = 1 column, a width of 16 gives 4.
    UINT columns = (static_cast<UINT>(rect.right - rect.left) + 3) / 4;
    UINT rows = (static_cast<UINT>(rect.bottom - rect.top) + 3) / 4;
    // For compressed formats a row is a row of blocks, so y positions are divided by 4 before
    // calling row(). A DXT1 rectangle 16 texels wide and 8 high is copied as 2 rows of 4 * 8 = 32
    // bytes.
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(destination.row(point.y / 4 + y) + (point.x / 4) * block,
                  source.row(rect.top / 4 + y) + (rect.left / 4) * block, columns * block);
    return;
  }
  // Whole pixel pairs for YUY2 and UYVY, never past the end of the destination's row.
  UINT from = rowOffset(format, static_cast<UINT>(rect.left));
  UINT to = rowOffset(format, static_cast<UINT>(point.x));
  // The length is the end offset minus the start offset rather than width times pixel size, which
  // lets formats that store pixels in pairs round outwards. With 4-byte pixels, left 2 and right 5
  // give 20 - 8 = 12 bytes. The subtractions are unsigned, so right must not be before left, nor
  // point.x beyond the destination's width.
  UINT bytes =
      std::min(tightPitch(format, static_cast<UINT>(rect.right)) - from, tightPitch(format, destination.width) - to);
  for (LONG y = 0; y < rect.bottom - rect.top; ++y)
    std::memcpy(destination.row(point.y + y) + to, source.row(rect.top + y) + from, bytes);
}

// Maps an area of the top level to the texels of a lower level that it touches. Left and top round
// down, right and bottom round up: {3,5,10,11} at level 1 becomes {1,2,5,6}. For a DXT format that
// grows to {0,0,8,8} before being cut to the level's size.
RECT levelArea(const RECT& topLevelArea, UINT levelIndex, const PixelStore& level) {
  auto down = [levelIndex](LONG v) { return v >> levelIndex; };
  // Adding 2^levelIndex - 1 before the shift rounds up, so a texel covered only in part is still
  // included: at level 2, 9 becomes (9 + 3) >> 2 = 3.
  auto up = [levelIndex](LONG v) { return (v + (LONG{1} << levelIndex) - 1) >> levelIndex; };
  RECT r{down(topLevelArea.left), down(topLevelArea.top), up(topLevelArea.right), up(topLevelArea.bottom)};
  if (isCompressedFormat(level.format)) {
    // Clearing the low two bits moves the corner back to a block boundary, and the far edges move
    // outwards in the same way, as copyRect can only move whole blocks.
    r.left &= ~LONG{3};
    r.top &= ~LONG{3};
    r.right = (r.right + 3) & ~LONG{3};
    r.bottom = (r.bottom + 3) & ~LONG{3};
  }
  // The clamp to the level comes last, so it can undo both the block rounding and the one-texel
  // minimum. A 2x2 DXT level ends at 2 rather than 4, which copyRect rounds back up to one block.
  // The result can also be empty, which callers must test for.
  r.right = std::min<LONG>(std::max(r.right, r.left + 1), static_cast<LONG>(level.width));
  r.bottom = std::min<LONG>(std::max(r.bottom, r.top + 1), static_cast<LONG>(level.height));
  return r;
}

// ---- Textures -------------------------------------------------------------------------------
HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT givenFormat,
                                  D3DPOOL givenPool, IDirect3DTexture8** texture) {
  // The lock is held until the method returns, so the checks, the creation and the log entry of
  // one call are not interleaved with another call that takes the same lock.
  const CallGuard guard(callLock_);
  // The arguments are compared as plain numbers and turned back into enum types only once they are
  // known to be listed values.
  const DWORD format = enumBits(givenFormat), pool = enumBits(givenPool);
  std::initializer_list<uint64_t> args = {
      width, height, levels, usage, static_cast<uint64_t>(format), static_cast<uint64_t>(pool)};
  if (format == D3DFMT_UNKNOWN) return refuseUnknownFormat("CreateTexture", args);
  if (texture) *texture = nullptr;
  // Runs ahead of the argument checks, so a result other than S_OK is returned even for arguments
  // that would be refused. By then the out pointer is already null.
  HRESULT result = injectedFailure("CreateTexture", args);
  if (result != S_OK) return result;
  const D3DCAPS8& c = caps();
  const DWORD textureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC;
  UINT fullChain = TextureImpl::fullChainLength(width, height);
  bool nonPowerOfTwo = !isPowerOfTwo(width) || !isPowerOfTwo(height);
  // Two cases of a device with the POW2 cap: without NONPOW2CONDITIONAL every other size is
  // refused, with it such a size is accepted for a single level only. A device without POW2 is
  // held to neither rule.
  bool powerOfTwoOnly = (c.TextureCaps & D3DPTEXTURECAPS_POW2) && !(c.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
  bool conditional = (c.TextureCaps & D3DPTEXTURECAPS_POW2) && (c.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);

  // Scratch textures are never sampled by the device: any format the runtime can lay out, of any
  // size, whatever the device supports.
  bool scratch = pool == D3DPOOL_SCRATCH;
  // The null test on the out pointer has to be in this chain, since the creation step at its end
  // writes through it. Zero sizes are also refused here, before the chain length is used.
  if (!texture || width == 0 || height == 0 || !validTexturePool(pool) || (usage & ~textureUsages)) {
    result = D3DERR_INVALIDCALL;
  } else if (scratch ? !isSizedFormat(format) : runtime().textureFormats.count(format) == 0) {
    result = D3DERR_INVALIDCALL;  // exactly the formats CheckDeviceFormat reports
  } else if ((usage & D3DUSAGE_RENDERTARGET) &&
             (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) || !isRenderTargetFormat(format))) {
    result = D3DERR_INVALIDCALL;  // a render target is a default-pool texture that cannot be locked
  } else if ((usage & D3DUSAGE_DYNAMIC) && (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SCRATCH)) {
    result = D3DERR_INVALIDCALL;  // dynamic textures cannot be managed, nor scratch
  } else if (levels > fullChain || (!scratch && (width > c.MaxTextureWidth || height > c.MaxTextureHeight))) {
    // A level count of 0 passes this test and later means the full chain. Scratch textures escape
    // the device's size limits but not the limit on the number of levels.
    result = D3DERR_INVALIDCALL;
  } else if (!scratch && nonPowerOfTwo &&
             (powerOfTwoOnly || (conditional && levels != 1) ||
              (c.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY && width != height))) {
    // Under the conditional cap a level count of 0 is refused as well, because it asks for a full
    // chain: 100x60 needs levels to be exactly 1.
    result = D3DERR_INVALIDCALL;
  } else if (isCompressedFormat(format) && (width % 4 != 0 || height % 4 != 0)) {
    result = D3DERR_INVALIDCALL;  // the top level of a DXT texture is whole 4x4 blocks
  } else {
    // The level count is resolved here, so the size loop below and the texture itself see the real
    // number and never 0.
    TextureSpec spec{width,
                     height,
                     levels == 0 ? fullChain : levels,
                     usage,
                     static_cast<D3DFORMAT>(format),
                     static_cast<D3DPOOL>(pool)};  // both known now
    uint64_t bytes = 0;
    // Each level halves both sides but stays at least 1 texel: 8x2 is followed by 4x1, 2x1 and
    // 1x1. Without the max, the shorter side would reach 0 while the longer one still had levels
    // left.
    for (UINT i = 0; i < spec.levels; ++i) {
      uint64_t level = surfaceBytes(spec.format, std::max(1u, width >> i), std::max(1u, height >> i));
      // The sum sticks at UINT64_MAX instead of wrapping, since a wrapped total would look small
      // to checkMemory.
      bytes = level > UINT64_MAX - bytes ? UINT64_MAX : bytes + level;
    }
    result = checkMemory(bytes, spec.pool);
    // The pointer is assigned only after the constructor has finished, so a failed creation leaves
    // *texture null as set above.
    if (result == D3D_OK) result = createWithoutThrowing([&] { *texture = new TextureImpl(this, spec); });
  }
  logCall("CreateTexture", args, result);
  return result;
}

// Volume and cube textures are not offered (no VOLUMEMAP or CUBEMAP caps).
HRESULT DeviceImpl::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DVolumeTexture8** texture) {
  const CallGuard guard(callLock_);
  if (texture) *texture = nullptr;
  // No argument is examined and no failure injection is consulted: each call is logged and
  // answered alike, with the out pointer cleared if there is one.
  logCall("CreateVolumeTexture",
          {width, height, depth, levels, usage, static_cast<uint64_t>(format), static_cast<uint64_t>(pool)},
          D3DERR_INVALIDCALL);
  return D3DERR_INVALIDCALL;
}

// Behaves like CreateVolumeTexture: clears the out pointer, logs the arguments and refuses.
HRESULT DeviceImpl::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture8** texture) {
  const CallGuard guard(callLock_);
  if (texture) *texture = nullptr;
  logCall("CreateCubeTexture", {edgeLength, levels, usage, static_cast<uint64_t>(format), static_cast<uint64_t>(pool)},
          D3DERR_INVALIDCALL);
  return D3DERR_INVALIDCALL;
}

// ---- Buffers --------------------------------------------------------------------------------
HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL givenPool,
                                       IDirect3DVertexBuffer8** buffer) {
  const CallGuard guard(callLock_);
  const DWORD pool = enumBits(givenPool);
  std::initializer_list<uint64_t> args = {length, usage, fvf, static_cast<uint64_t>(pool)};
  if (buffer) *buffer = nullptr;
  HRESULT result = injectedFailure("CreateVertexBuffer", args);
  if (result != S_OK) return result;
  // An FVF of 0 means the vertex layout is not stated, so only a length of 0 is refused. With a
  // non-zero FVF a computed size of 0 is refused, and the buffer must hold at least one vertex:
  // for position and diffuse colour (16 bytes) a length of 12 fails and 20 passes, as no exact
  // multiple is required.
  UINT vertexSize = fvf ? fvfVertexSize(fvf) : 0;
  if (!buffer || length == 0 || !validBufferPlacement(usage, pool) ||
      (fvf && (vertexSize == 0 || length < vertexSize))) {
    result = D3DERR_INVALIDCALL;
  } else {
    const auto knownPool = static_cast<D3DPOOL>(pool);
    // The length is widened before the guard bytes are added, because a length near the 32-bit
    // limit would otherwise wrap to a small request.
    result = checkMemory(uint64_t{length} + 2 * BufferStore::kGuardBytes, knownPool);
    if (result == D3D_OK)
      result = createWithoutThrowing([&] { *buffer = new VertexBufferImpl(this, length, usage, fvf, knownPool); });
  }
  logCall("CreateVertexBuffer", args, result);
  return result;
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT givenFormat, D3DPOOL givenPool,
                                      IDirect3DIndexBuffer8** buffer) {
  const CallGuard guard(callLock_);
  const DWORD format = enumBits(givenFormat), pool = enumBits(givenPool);
  std::initializer_list<uint64_t> args = {length, usage, static_cast<uint64_t>(format), static_cast<uint64_t>(pool)};
  if (buffer) *buffer = nullptr;
  HRESULT result = injectedFailure("CreateIndexBuffer", args);
  if (result != S_OK) return result;
  // Any format other than D3DFMT_INDEX32 gets size 2 here, which does no harm because the next
  // test refuses formats that are not index formats. The minimum of one index also covers a length
  // of 0.
  UINT indexSize = format == D3DFMT_INDEX32 ? 4 : 2;
  if (!buffer || !validBufferPlacement(usage, pool) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
      length < indexSize) {
    result = D3DERR_INVALIDCALL;
  } else {
    const auto knownFormat = static_cast<D3DFORMAT>(format);
    const auto knownPool = static_cast<D3DPOOL>(pool);
    result = checkMemory(uint64_t{length} + 2 * BufferStore::kGuardBytes, knownPool);
    if (result == D3D_OK)
      result =
          createWithoutThrowing([&] { *buffer = new IndexBufferImpl(this, length, usage, knownFormat, knownPool); });
  }
  logCall("CreateIndexBuffer", args, result);
  return result;
}

// ---- Surfaces -------------------------------------------------------------------------------
HRESULT DeviceImpl::CreateRenderTarget(UINT width, UINT height, D3DFORMAT givenFormat,
                                       D3DMULTISAMPLE_TYPE givenMultiSample, BOOL lockable,
                                       IDirect3DSurface8** surface) {
  const CallGuard guard(callLock_);
  const DWORD format = enumBits(givenFormat), multiSample = enumBits(givenMultiSample);
  // The cast of lockable is required: BOOL is a signed int, and a braced list does not allow its
  // implicit conversion to uint64_t.
  std::initializer_list<uint64_t> args = {width, height, static_cast<uint64_t>(format),
                                          static_cast<uint64_t>(multiSample), static_cast<uint64_t>(lockable)};
  if (format == D3DFMT_UNKNOWN) return refuseUnknownFormat("CreateRenderTarget", args);
  if (surface) *surface = nullptr;
  HRESULT result = injectedFailure("CreateRenderTarget", args);
  if (result != S_OK) return result;
  if (!surface || width == 0 || height == 0 || !isRenderTargetFormat(format)) {
    result = D3DERR_INVALIDCALL;
  } else if (!multiSampleOffered(multiSample)) {
    result = D3DERR_NOTAVAILABLE;
  } else {
    // Render targets always go to the default pool, as the method takes no pool argument. Any
    // non-zero lockable value counts as true.
    SurfaceSpec spec{SurfaceRole::RenderTarget,
                     static_cast<D3DFORMAT>(format),
                     width,
                     height,
                     D3DPOOL_DEFAULT,
                     D3DUSAGE_RENDERTARGET,
                     lockable != FALSE,
                     static_cast<D3DMULTISAMPLE_TYPE>(multiSample)};
    result = checkMemory(surfaceBytes(spec.format, width, height), D3DPOOL_DEFAULT);
    if (result == D3D_OK) result = createWithoutThrowing([&] { *surface = new SurfaceImpl(this, spec); });
  }
  logCall("CreateRenderTarget", args, result);
  return result;
}

HRESULT DeviceImpl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT givenFormat,
                                              D3DMULTISAMPLE_TYPE givenMultiSample, IDirect3DSurface8** surface) {
  const CallGuard guard(callLock_);
  const DWORD format = enumBits(givenFormat), multiSample = enumBits(givenMultiSample);
  std::initializer_list<uint64_t> args = {width, height, static_cast<uint64_t>(format),
                                          static_cast<uint64_t>(multiSample)};
  if (format == D3DFMT_UNKNOWN) return refuseUnknownFormat("CreateDepthStencilSurface", args);
  if (surface) *surface = nullptr;
  HRESULT result = injectedFailure("CreateDepthStencilSurface", args);
  if (result != S_OK) return result;
  if (!surface || width == 0 || height == 0 || !isSupportedDepthFormat(format)) {
    result = D3DERR_INVALIDCALL;
  } else if (!multiSampleOffered(multiSample)) {
    result = D3DERR_NOTAVAILABLE;
  } else {
    // There is no lockable argument here, so the format decides: only D3DFMT_D16_LOCKABLE yields a
    // depth surface marked as lockable.
    SurfaceSpec spec{SurfaceRole::DepthStencil,
                     static_cast<D3DFORMAT>(format),
                     width,
                     height,
                     D3DPOOL_DEFAULT,
                     D3DUSAGE_DEPTHSTENCIL,
                     format == D3DFMT_D16_LOCKABLE,
                     static_cast<D3DMULTISAMPLE_TYPE>(multiSample)};
    result = checkMemory(surfaceBytes(spec.format, width, height), D3DPOOL_DEFAULT);
    if (result == D3D_OK) result = createWithoutThrowing([&] { *surface = new SurfaceImpl(this, spec); });
  }
  logCall("CreateDepthStencilSurface", args, result);
  return result;
}

HRESULT DeviceImpl::CreateImageSurface(UINT width, UINT height, D3DFORMAT givenFormat, IDirect3DSurface8** surface) {
  const CallGuard guard(callLock_);
  const DWORD format = enumBits(givenFormat);
  std::initializer_list<uint64_t> args = {width, height, static_cast<uint64_t>(format)};
  if (surface) *surface = nullptr;
  HRESULT result = injectedFailure("CreateImageSurface", args);
  if (result != S_OK) return result;
  // Unlike the texture, render-target and depth methods, this one has no early exit for
  // D3DFMT_UNKNOWN, so the out pointer is cleared for that format too.
  if (!surface || width == 0 || height == 0 || !isColourFormat(format)) {
    result = D3DERR_INVALIDCALL;
  } else if (isCompressedFormat(format) && (width % 4 != 0 || height % 4 != 0)) {
    result = D3DERR_INVALIDCALL;  // a DXT surface is whole 4x4 blocks
  } else {
    // Image surfaces are always lockable, single-sampled and in system memory, which is why
    // neither a pool nor a sample count is asked for.
    SurfaceSpec spec{SurfaceRole::Image, static_cast<D3DFORMAT>(format), width, height, D3DPOOL_SYSTEMMEM, 0, true,
                     D3DMULTISAMPLE_NONE};
    result = checkMemory(surfaceBytes(spec.format, width, height), D3DPOOL_SYSTEMMEM);
    if (result == D3D_OK) result = createWithoutThrowing([&] { *surface = new SurfaceImpl(this, spec); });
  }
  logCall("CreateImageSurface", args, result);
  return result;
}

// ---- Copies ---------------------------------------------------------------------------------
HRESULT DeviceImpl::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                              IDirect3DSurface8* destination, const POINT* destPoints) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {ptrArg(source), ptrArg(sourceRects), rectCount, ptrArg(destination),
                                          ptrArg(destPoints)};
  HRESULT result = injectedFailure("CopyRects", args);
  if (result != S_OK) return result;
  SurfaceImpl* from = ownSurface(source);
  SurfaceImpl* to = ownSurface(destination);
  std::string detail;
  // The null tests come first because the later terms dereference both pointers. Equal formats are
  // needed since copyRect lays out both sides by the source's format, and copying a surface onto
  // itself is refused because memcpy does not allow overlap.
  bool usable = from && to && owns(from) && owns(to) && from != to && !from->locked() && !to->locked() &&
                from->pixels().format == to->pixels().format && !isDepthFormat(from->pixels().format) &&
                to->spec().multiSample == D3DMULTISAMPLE_NONE;  // a multisampled source is resolved
  std::vector<RECT> rects;
  std::vector<POINT> points;
  if (usable) {
    // Without rectangles, or with a count of 0, the whole source is copied. In that case
    // destPoints, if given, is still read for one point, so it must hold at least one entry even
    // when rectCount is 0.
    if (!sourceRects || rectCount == 0) {
      rects.push_back({0, 0, static_cast<LONG>(from->width()), static_cast<LONG>(from->height())});
      points.push_back(destPoints ? destPoints[0] : POINT{0, 0});
    } else {
      for (UINT i = 0; i < rectCount; ++i) {
        rects.push_back(sourceRects[i]);
        // Without points each rectangle lands where it was.
        points.push_back(destPoints ? destPoints[i] : POINT{sourceRects[i].left, sourceRects[i].top});
      }
    }
    // Every rectangle is checked before any is copied, so a refused call changes no pixels. The
    // loop does not stop at the first bad one, which lets the message list them all, in the form
    // "0,0,64,64->16,16".
    for (size_t i = 0; i < rects.size(); ++i) {
      detail +=
          (i ? " " : "") + rectText(rects[i]) + "->" + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
      if (!copyFits(*from, rects[i], *to, points[i])) usable = false;
    }
  }
  if (!usable) {
    // An empty detail means the surfaces themselves were refused, since at least one rectangle is
    // described whenever they are usable.
    violation("CopyRects refused: " + (detail.empty() ? std::string("surfaces unusable") : detail));
    result = D3DERR_INVALIDCALL;
  } else {
    finishRendering();
    // The cast gives null when the destination is not a texture level, and then there is no
    // texture to tell about the copy.
    auto* texture = dynamic_cast<TextureImpl*>(to->container());
    // Copies run in the order given, so where destination areas overlap the later rectangle wins.
    // The texture is told the area in destination coordinates: {8,8,24,16} copied to (0,32) is
    // reported as {0,32,16,40}.
    for (size_t i = 0; i < rects.size(); ++i) {
      copyRect(from->pixels(), rects[i], to->pixels(), points[i]);
      if (texture)
        texture->levelCopiedInto(to, {points[i].x, points[i].y, points[i].x + (rects[i].right - rects[i].left),
                                      points[i].y + (rects[i].bottom - rects[i].top)});
    }
    result = D3D_OK;
  }
  logCall("CopyRects", args, result, detail);
  return result;
}

HRESULT DeviceImpl::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {ptrArg(source), ptrArg(destination)};
  HRESULT result = injectedFailure("UpdateTexture", args);
  if (result != S_OK) return result;
  TextureImpl* from = ownTexture(source);
  TextureImpl* to = ownTexture(destination);
  // A system-memory source, a default-pool destination of the same format, and a source level
  // matching the destination's top level with enough levels below it.
  UINT first = 0;
  bool usable = from && to && owns(from) && owns(to) && from->pool() == D3DPOOL_SYSTEMMEM &&
                to->pool() == D3DPOOL_DEFAULT && from->format() == to->format();
  if (usable) {
    // Finds the source level as large as the destination's top level. With source levels of 256,
    // 128 and 64 and a 64x64 destination, first ends at 2.
    while (first < from->levelCount() && (from->level(first)->width() != to->level(0)->width() ||
                                          from->level(first)->height() != to->level(0)->height()))
      ++first;
    // If nothing matched, first equals the level count and the first test fails. Otherwise the
    // subtraction cannot wrap, and the source must have at least as many levels from there on as
    // the destination has.
    usable = first < from->levelCount() && from->levelCount() - first >= to->levelCount();
  }
  // A locked level of the source is copied as it stands (Direct3D 8 does so); the destination's
  // levels must not be locked.
  if (usable) {
    for (UINT i = 0; i < to->levelCount(); ++i) usable = usable && !to->level(i)->locked();
  }
  if (!usable) {
    violation("UpdateTexture refused: needs a SYSTEMMEM source and a DEFAULT destination of one format and size");
    result = D3DERR_INVALIDCALL;
  } else {
    finishRendering();
    // Called even when no dirty area turns up below, so the destination counts as changed after
    // every accepted call.
    to->contentsChanged();
    RECT dirty{};
    // The dirty area is taken only after all checks, so a refused call leaves it in place for a
    // later one. When there is none, nothing is copied and the call still succeeds.
    if (from->takeDirtyArea(&dirty)) {
      for (UINT i = 0; i < to->levelCount(); ++i) {
        const PixelStore& source = from->level(first + i)->pixels();
        // The dirty area is measured on the source's top level, so the shift is first + i and not
        // i. With first = 2, {0,0,10,10} becomes {0,0,3,3} for destination level 0 and {0,0,2,2}
        // for level 1.
        RECT area = levelArea(dirty, first + i, source);
        // Sizes that are not powers of two can leave nothing to copy: level 1 of a width of 5 is 2
        // texels wide, so a dirty column from 4 to 5 maps to left 2 and right 2. The same origin
        // serves both sides because the levels have equal sizes.
        if (area.left < area.right && area.top < area.bottom)
          copyRect(source, area, to->level(i)->pixels(), POINT{area.left, area.top});
      }
    }
    result = D3D_OK;
  }
  logCall("UpdateTexture", args, result);
  return result;
}

}  // namespace d3d8impl
