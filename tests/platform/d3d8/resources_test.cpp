// Textures, surfaces and buffers: creation rules, locks and their bounds, and the copies.
#include <cstring>
#include <vector>

#include "d3d8_fixture.h"

namespace {

// Drives a Direct3D 8 device through its resource calls and checks the returned codes, the out
// pointers and the bytes that end up in textures, surfaces and buffers. The fixture gives each
// test a windowed device, and its helper makes the textures. Contents are written through a lock
// and read back through the d3d8test helpers, mostly after the unlock. Some tests first switch a
// d3d8test setting (pitch padding, poison fill, injected failures, lock range check), which has to
// happen before the calls it should affect. Misuse that still returns D3D_OK is looked up
// afterwards with hasViolation.
class D3D8Resources : public D3D8Test {
 protected:
  void SetUp() override {
    D3D8Test::SetUp();
    createWindowedDevice();
  }

  // Uses EXPECT because ASSERT can only return from a void function. If creation fails, the
  // failure is logged and t, which may still be null, is returned; callers use it without a check.
  // The caller owns the reference and must Release it.
  IDirect3DTexture8* texture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, levels, usage, format, pool, &t), D3D_OK);
    return t;
  }
};

TEST_F(D3D8Resources, CreateTextureFollowsPoolUsageFormatAndSizeRules) {
  // Refused rows mostly sit next to an accepted one that differs in a single property, so a
  // failure points at the rule. A 2x2 DXT1 texture is smaller than one 4x4 block, and an 8x8
  // texture has four levels (8, 4, 2, 1), so asking for five fails.
  struct Case {
    UINT width, height, levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  } cases[] = {
      {8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
      {8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {8, 8, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},  // not reported by the checks
      {8, 8, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {10, 6, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3D_OK},  // non-power-of-two, one level
      {4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3D_OK},
      {2, 2, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {4096, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},  // above MaxTextureWidth
      {8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},      // more levels than 8x8 has
  };
  for (const Case& c : cases) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &t), c.expected)
        << c.width << "x" << c.height << " format " << c.format << " pool " << c.pool << " usage " << c.usage;
    // Releases whatever came back even if success was not expected, so that a wrong result in one
    // row does not leak into the next.
    if (t) t->Release();
    if (c.expected != D3D_OK) {
      EXPECT_EQ(t, nullptr);
    }
  }
}

TEST_F(D3D8Resources, ZeroLevelsGiveTheFullChainAndNonPowerOfTwoCanBeRefused) {
  // Zero levels asks for the chain down to 1x1. The longer side decides its length: 64, 32, 16, 8,
  // 4, 2, 1 makes seven. The height reaches 1 at level 4 and stays there, so level 6 is 1x1 and
  // not 1x0.
  IDirect3DTexture8* t = texture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_EQ(t->GetLevelCount(), 7u);
  D3DSURFACE_DESC last{};
  ASSERT_EQ(t->GetLevelDesc(6, &last), D3D_OK);
  EXPECT_EQ(last.Width, 1u);
  EXPECT_EQ(last.Height, 1u);
  // Starts as a non-null dummy, so the null check below proves that the failing call cleared the
  // out pointer. It is never dereferenced.
  IDirect3DSurface8* none = reinterpret_cast<IDirect3DSurface8*>(1);
  EXPECT_EQ(t->GetSurfaceLevel(7, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
  t->Release();

  // The creation table accepts a 10x6 texture with the same arguments; only this switch makes the
  // call fail here.
  d3d8test::setNonPowerOfTwoTexturesAllowed(false);
  IDirect3DTexture8* odd = nullptr;
  EXPECT_EQ(device->CreateTexture(10, 6, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &odd), D3DERR_INVALIDCALL);
}

TEST_F(D3D8Resources, TextureLockingFollowsThePool) {
  struct Case {
    DWORD usage;
    D3DPOOL pool;
    bool lockable;
  } cases[] = {{0, D3DPOOL_DEFAULT, false},
               {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, false},
               {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, true},
               {0, D3DPOOL_MANAGED, true},
               {0, D3DPOOL_SYSTEMMEM, true}};
  for (const Case& c : cases) {
    IDirect3DTexture8* t = texture(8, 8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool);
    // The casts give the list elements one common type, without which the loop's initializer list
    // could not be deduced. No flag may change the answer: the pool and usage alone decide whether
    // the lock works.
    for (DWORD flags : {0ul, static_cast<unsigned long>(D3DLOCK_READONLY), static_cast<unsigned long>(D3DLOCK_NOSYSLOCK)}) {
      D3DLOCKED_RECT locked{};
      HRESULT result = t->LockRect(0, &locked, nullptr, static_cast<DWORD>(flags));
      EXPECT_EQ(result, c.lockable ? D3D_OK : D3DERR_INVALIDCALL) << "pool " << c.pool << " usage " << c.usage;
      if (result == D3D_OK) {
        // 8 pixels of 4 bytes, with no padding.
        EXPECT_EQ(locked.Pitch, 32);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
      }
    }
    t->Release();
  }
}

TEST_F(D3D8Resources, LockRectPointsAtTheRectangleAndRefusesMisuse) {
  IDirect3DTexture8* t = texture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  // whole keeps its pBits after the unlock, but only as an address to compare with. The comparison
  // below relies on the texture's memory staying in place between locks.
  D3DLOCKED_RECT whole{}, part{};
  ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
  EXPECT_EQ(t->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // locked already
  ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  EXPECT_EQ(t->UnlockRect(0), D3D_OK);  // not locked: accepted

  RECT inner{2, 2, 4, 4};
  ASSERT_EQ(t->LockRect(0, &part, &inner, 0), D3D_OK);
  // A partial lock points at the rectangle's top left pixel: two rows of 32 bytes plus two pixels
  // of 4 bytes, 72 bytes into the level. The pitch remains that of the whole level.
  EXPECT_EQ(static_cast<uint8_t*>(part.pBits), static_cast<uint8_t*>(whole.pBits) + 2 * 32 + 2 * 4);
  t->UnlockRect(0);
  // The right edge is exclusive, so 8 would still fit and 9 is one column too many. The lock after
  // it names level 1 of a texture that has only level 0.
  RECT outside{4, 4, 9, 8};
  EXPECT_EQ(t->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->LockRect(1, &part, nullptr, 0), D3DERR_INVALIDCALL);
  t->Release();

  IDirect3DTexture8* dxt = texture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
  ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, 0), D3D_OK);
  EXPECT_EQ(whole.Pitch, 16);  // two 8-byte blocks per row of blocks
  dxt->UnlockRect(0);
  // Compressed data can only be addressed in whole 4x4 blocks, and a left edge of 1 falls inside
  // one.
  RECT unaligned{1, 0, 4, 4};
  EXPECT_EQ(dxt->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
  dxt->Release();
}

TEST_F(D3D8Resources, PaddedPitchIsReportedAndHonouredByReadBack) {
  // Set before the surface is created so that its rows get the 12 extra bytes: 3 pixels of 2 bytes
  // plus 12 make a pitch of 18.
  d3d8test::setPitchPadding(12);
  IDirect3DSurface8* surface = nullptr;
  ASSERT_EQ(device->CreateImageSurface(3, 2, D3DFMT_R5G6B5, &surface), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 3 * 2 + 12);
  // The step to the second row is made in bytes, before the cast to 16-bit pixels. Code that took
  // the rows as packed would look for this pixel 6 bytes in instead of 18 and miss it.
  auto* second = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + locked.Pitch);
  second[2] = 0xF800;  // pure red at (2, 1)
  surface->UnlockRect();
  d3d8test::Image image = d3d8test::readSurface(surface);
  // The full 5-bit red widens to 0xFF, and since the format has no alpha the pixel reads as
  // opaque. The untouched pixel must read as opaque black.
  EXPECT_EQ(image.at(2, 1), 0xFFFF0000u);
  EXPECT_EQ(image.at(0, 0), 0xFF000000u);
  surface->Release();
}

TEST_F(D3D8Resources, SurfacesLockAsTheirKindAllows) {
  IDirect3DSurface8* target = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &target), D3D_OK);
  IDirect3DSurface8* lockableTarget = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &lockableTarget), D3D_OK);
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

  D3DLOCKED_RECT locked{};
  EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(lockableTarget->LockRect(&locked, nullptr, 0), D3D_OK);
  lockableTarget->UnlockRect();
  EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // D16 cannot be locked
  EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);  // lockable back buffer
  back->UnlockRect();
  // The getters for the depth and back buffers add a reference, just as the create calls do, so
  // all four need a Release.
  for (IDirect3DSurface8* s : {target, lockableTarget, depth, back}) s->Release();
}

TEST_F(D3D8Resources, UnlockableBackBufferRefusesLocks) {
  // The device from SetUp has to go before another is made with different parameters. Clearing the
  // pointer keeps it from dangling if creation fails and the ASSERT leaves the test.
  device->Release();
  device = nullptr;
  D3DPRESENT_PARAMETERS p = windowedParameters();
  // Without flags the lockable back buffer flag is absent, so even a plain lock must be refused.
  p.Flags = 0;
  ASSERT_EQ(createDevice(p), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
  back->Release();
}

// ---- Buffers -------------------------------------------------------------------------------------
TEST_F(D3D8Resources, BufferLocksAreRangeChecked) {
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);  // size 0: the whole buffer
  // Writing all 64 bytes shows that size 0 really gave the whole buffer; the read-back further
  // down expects this pattern.
  std::memset(data, 0xAB, 64);
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);  // locked already
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);  // an extra Unlock is accepted

  BYTE* past = reinterpret_cast<BYTE*>(1);
  // 60 + 8 = 68 runs past the 64 bytes, while 56 + 8 below ends exactly at the end and is allowed.
  EXPECT_EQ(vb->Lock(60, 8, &past, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(past, nullptr);
  EXPECT_TRUE(hasViolation("Lock beyond the buffer"));
  ASSERT_EQ(vb->Lock(56, 8, &data, 0), D3D_OK);
  vb->Unlock();
  EXPECT_EQ(d3d8test::bufferBytes(vb), std::vector<uint8_t>(64, 0xAB));  // write-only still reads back

  D3DVERTEXBUFFER_DESC desc{};
  ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 64u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  vb->Release();
}

TEST_F(D3D8Resources, DiscardKeepsStaticContentsAndPoisonsDynamicOnes) {
  d3d8test::setPoisonFill(true);
  IDirect3DVertexBuffer8* staticBuffer = nullptr;
  IDirect3DVertexBuffer8* dynamicBuffer = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(32, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &staticBuffer), D3D_OK);
  ASSERT_EQ(device->CreateVertexBuffer(32, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &dynamicBuffer),
            D3D_OK);
  // Both buffers go through the same steps: fill all 32 bytes, then discard with a lock of only
  // the first 16 and write nothing. What remains afterwards is purely the effect of the discard.
  for (IDirect3DVertexBuffer8* vb : {staticBuffer, dynamicBuffer}) {
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memset(data, 0x11, 32);
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 16, &data, D3DLOCK_DISCARD), D3D_OK);
    vb->Unlock();
  }
  EXPECT_EQ(d3d8test::bufferBytes(staticBuffer), std::vector<uint8_t>(32, 0x11));
  // The discard on the static buffer succeeded and kept its bytes, but it is still recorded as a
  // violation.
  EXPECT_TRUE(hasViolation("not dynamic"));
  // All 32 bytes are poisoned although only 16 were locked: a discard drops the whole buffer, not
  // just the range.
  EXPECT_EQ(d3d8test::bufferBytes(dynamicBuffer), std::vector<uint8_t>(32, d3d8test::kPoisonByte));

  BYTE* data = nullptr;
  ASSERT_EQ(dynamicBuffer->Lock(0, 0, &data, 0), D3D_OK);
  std::memset(data, 0x22, 32);
  dynamicBuffer->Unlock();
  // NOOVERWRITE promises to leave data in use alone, so the lock must neither discard nor poison:
  // the 0x22 bytes survive on both sides of offset 16.
  ASSERT_EQ(dynamicBuffer->Lock(16, 16, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
  dynamicBuffer->Unlock();
  EXPECT_EQ(d3d8test::bufferBytes(dynamicBuffer), std::vector<uint8_t>(32, 0x22));
  staticBuffer->Release();
  dynamicBuffer->Release();
}

TEST_F(D3D8Resources, WritesPastABufferAreReportedAtUnlock) {
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  BYTE* data = nullptr;
  // Locks the full 12 bytes, so valid indices are 0 to 11. The stray write cannot be noticed as it
  // happens, only when Unlock looks at the guard, hence the check after it.
  ASSERT_EQ(ib->Lock(0, 12, &data, 0), D3D_OK);
  data[12] = 0;  // one byte too far: inside the guard, so memory-safe
  ib->Unlock();
  EXPECT_TRUE(hasViolation("written outside its memory"));
  ib->Release();
}

TEST_F(D3D8Resources, BufferCreationRules) {
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vb), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &vb), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateVertexBuffer(20, 0, 0x152, D3DPOOL_MANAGED, &vb), D3DERR_INVALIDCALL);  // < one vertex
  EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib), D3DERR_INVALIDCALL);
  // With these arguments the next creation passes and the one after it fails. The refused calls
  // above came before the injection and do not count towards it.
  d3d8test::injectFailure({"CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 1, 1});
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  vb->Release();
  EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3DERR_OUTOFVIDEOMEMORY);
  // vb still held the address of the released buffer, so null here means that the failing call
  // cleared it.
  EXPECT_EQ(vb, nullptr);
  // Given no counts, the failure hits the very next Lock. The index buffer's creation in between
  // is unaffected because the name does not match.
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL});
  ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  BYTE* data = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  ib->Release();
}

// ---- Copies --------------------------------------------------------------------------------------
void fill(IDirect3DTexture8* t, UINT level, uint32_t value) {
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
  D3DSURFACE_DESC desc{};
  t->GetLevelDesc(level, &desc);
  for (UINT y = 0; y < desc.Height; ++y)
    for (UINT x = 0; x < desc.Width; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = value;
  t->UnlockRect(level);
}

TEST_F(D3D8Resources, UpdateTextureCopiesOnlyFromSystemMemoryToDefault) {
  // Size, format and level count are the same in each row, so the pools alone decide the result.
  struct Case {
    D3DPOOL source, destination;
    HRESULT expected;
  } cases[] = {{D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT, D3D_OK},
               {D3DPOOL_MANAGED, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
               {D3DPOOL_SYSTEMMEM, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
               {D3DPOOL_SYSTEMMEM, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
               {D3DPOOL_MANAGED, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
               {D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL}};
  for (const Case& c : cases) {
    IDirect3DTexture8* from = texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, c.source);
    IDirect3DTexture8* to = texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, c.destination);
    EXPECT_EQ(device->UpdateTexture(from, to), c.expected) << c.source << " -> " << c.destination;
    from->Release();
    to->Release();
  }
}

TEST_F(D3D8Resources, UpdateTextureMatchesLevelsByTheDestinationSize) {
  // The full chain is 8x8, 4x4, 2x2, 1x1. Levels 1 and 2 get their own colours because they are
  // the ones that match the destination's 4x4 and 2x2 levels; copying by level number would bring
  // neither colour to the right place.
  IDirect3DTexture8* from = texture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  fill(from, 1, 0xFF00FF00u);
  fill(from, 2, 0xFF0000FFu);
  IDirect3DTexture8* to = texture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_EQ(device->UpdateTexture(from, to), D3D_OK);
  IDirect3DSurface8* level0 = nullptr;
  IDirect3DSurface8* level1 = nullptr;
  to->GetSurfaceLevel(0, &level0);
  to->GetSurfaceLevel(1, &level1);
  EXPECT_EQ(d3d8test::readSurface(level0).at(3, 3), 0xFF00FF00u);
  EXPECT_EQ(d3d8test::readSurface(level1).at(1, 1), 0xFF0000FFu);
  level0->Release();
  level1->Release();

  // Each of the two has one defect: single stops at 8x8, and other has the right size but no alpha
  // channel in its format.
  IDirect3DTexture8* single = texture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  IDirect3DTexture8* other = texture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  EXPECT_EQ(device->UpdateTexture(single, to), D3DERR_INVALIDCALL);  // no 4x4 level in the source
  EXPECT_EQ(device->UpdateTexture(from, other), D3DERR_INVALIDCALL);  // formats differ
  for (IDirect3DTexture8* t : {from, to, single, other}) t->Release();
}

TEST_F(D3D8Resources, CopyRectsNeverClipsOrStretches) {
  IDirect3DSurface8* source = nullptr;
  IDirect3DSurface8* other = nullptr;
  ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_X8R8G8B8, &source), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &other), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
  // Each pixel holds its own index, y * 8 + x, so a copied pixel tells where it came from. Running
  // through the 64 pixels in one go needs a pitch of exactly 32 bytes.
  for (int i = 0; i < 64; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xFF000000u | static_cast<uint32_t>(i);
  source->UnlockRect();
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

  // The rectangle is 4 wide and 2 high, so at (60, 40) it covers x 60 to 63 and y 40 to 41. Its
  // corners come from source pixels (2, 3) and (5, 4), which hold 26 and 37.
  RECT rect{2, 3, 6, 5};
  POINT point{60, 40};
  ASSERT_EQ(device->CopyRects(source, &rect, 1, back, &point), D3D_OK);
  d3d8test::Image image = d3d8test::readSurface(back);
  EXPECT_EQ(image.at(60, 40), 0xFF000000u | (3 * 8 + 2));
  EXPECT_EQ(image.at(63, 41), 0xFF000000u | (4 * 8 + 5));

  // 61 + 4 = 65 goes one column past the right edge that the copy above just reached. The call
  // must fail as a whole instead of copying the three columns that fit.
  POINT tooFar{61, 40};
  EXPECT_EQ(device->CopyRects(source, &rect, 1, back, &tooFar), D3DERR_INVALIDCALL);
  RECT beyondSource{6, 0, 9, 2};
  EXPECT_EQ(device->CopyRects(source, &beyondSource, 1, back, &point), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CopyRects(source, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL);  // formats differ
  EXPECT_EQ(device->CopyRects(source, nullptr, 0, back, nullptr), D3D_OK);                // whole, at (0, 0)
  EXPECT_EQ(d3d8test::readSurface(back).at(7, 7), 0xFF000000u | 63);
  for (IDirect3DSurface8* s : {source, other, back}) s->Release();
}

TEST_F(D3D8Resources, GetFrontBufferWantsADesktopSizedArgbSurface) {
  // The colour must be presented first, since GetFrontBuffer reads what is on screen and not the
  // back buffer.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  IDirect3DSurface8* small = nullptr;
  IDirect3DSurface8* desktop = nullptr;
  IDirect3DSurface8* wrongFormat = nullptr;
  ASSERT_EQ(device->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &small), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(1024, 768, D3DFMT_A8R8G8B8, &desktop), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(1024, 768, D3DFMT_R5G6B5, &wrongFormat), D3D_OK);
  EXPECT_EQ(device->GetFrontBuffer(small), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->GetFrontBuffer(wrongFormat), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->GetFrontBuffer(desktop), D3D_OK);
  d3d8test::Image image = d3d8test::readSurface(desktop);
  EXPECT_EQ(image.at(10, 10), 0xFF336699u);  // the window sits at the desktop's origin headless
  // This point lies on the desktop but outside the window, and reads as opaque black.
  EXPECT_EQ(image.at(100, 100), 0xFF000000u);
  for (IDirect3DSurface8* s : {small, desktop, wrongFormat}) s->Release();
}

}  // namespace

namespace {

TEST_F(D3D8Resources, LockRangeCheckCatchesWritesOutsideThePartLocked) {
  d3d8test::setLockRangeCheck(true);
  IDirect3DVertexBuffer8* vb = nullptr;
  // Room for four vertices of 36 bytes, 144 in all, of which each lock below takes the first two,
  // 72 bytes.
  ASSERT_EQ(device->CreateVertexBuffer(36 * 4, D3DUSAGE_DYNAMIC, 0x152, D3DPOOL_DEFAULT, &vb), D3D_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 36 * 2, &data, D3DLOCK_DISCARD), D3D_OK);
  std::memset(data, 1, 36 * 2);
  vb->Unlock();
  // Has to be checked before the second lock, whose violation would otherwise be found here too.
  // It shows that filling the locked range exactly raises no report.
  EXPECT_FALSE(hasViolation("outside the locked range"));
  ASSERT_EQ(vb->Lock(0, 36 * 2, &data, D3DLOCK_DISCARD), D3D_OK);
  // These 144 bytes stay inside the buffer, so a check for writes beyond its memory would not
  // notice them; only the range check can.
  std::memset(data, 2, 36 * 4);  // the whole buffer, past the two vertices locked
  vb->Unlock();
  EXPECT_TRUE(hasViolation("outside the locked range"));
  vb->Release();
}

}  // namespace
