// Textures, surfaces and buffers: creation rules, locks and their bounds, and the copies.
#include <cstring>
#include <vector>

#include "d3d8_fixture.h"

namespace {

class D3D8Resources : public D3D8Test {
 protected:
  // The base SetUp has to come first, since the device is created on top of what it prepares. Each
  // test in this suite therefore starts with a windowed device in `device`; a test that wants
  // other creation parameters has to release that one first, as UnlockableBackBufferRefusesLocks
  // does.
  void SetUp() override {
    D3D8Test::SetUp();
    createWindowedDevice();
  }

  // Creates a texture that is expected to succeed and hands its one reference to the caller, who
  // must Release it. The function returns a value, so it can only use EXPECT: on a failure it
  // still returns, normally with null, and the test carries on into its next use of the pointer.
  // Creations that may be refused call CreateTexture directly.
  IDirect3DTexture8* texture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, levels, usage, format, pool, &t), D3D_OK);
    return t;
  }
};

// Each row changes one thing against an accepted neighbour, so a failure points at a single rule:
// DYNAMIC passes in the default pool and fails in the managed one, DXT1 passes at 4x4 and fails at
// 2x2. The 8x8 texture has four levels (8, 4, 2, 1), which is why five are refused.
TEST_F(D3D8Resources, CreateTextureFollowsPoolUsageFormatAndSizeRules) {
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
      {8, 8, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
      {8, 8, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},  // not reported by the checks
      {8, 8, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {10, 6, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3D_OK},  // non-power-of-two, one level
      {4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3D_OK},
      {2, 2, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {4096, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},  // above MaxTextureWidth
      {8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},  // more levels than 8x8 has
  };
  for (const Case& c : cases) {
    // Starts as null in each round, so that a texture left over from the row before cannot be
    // released twice or mistaken for this row's result.
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &t), c.expected)
        << c.width << "x" << c.height << " format " << c.format << " pool " << c.pool << " usage " << c.usage;
    // Release does not clear `t`, but the null check below runs only for rows that expect a
    // refusal. If such a row wrongly succeeds, the texture is still released here and the check
    // then reports it.
    if (t) t->Release();
    if (c.expected != D3D_OK) {
      EXPECT_EQ(t, nullptr);
    }
  }
}

// D3DFMT_UNKNOWN is refused before the out pointer is touched; other refusals clear it.
TEST_F(D3D8Resources, CreatingWithAnUnknownFormatLeavesTheOutPointer) {
  // A made-up address that serves only as a recognisable value. It must never be dereferenced or
  // released; the test merely compares it to see whether a call wrote to the out pointer.
  IDirect3DSurface8* const marker = reinterpret_cast<IDirect3DSurface8*>(0x1234);
  IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(0x1234);
  EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, reinterpret_cast<IDirect3DTexture8*>(0x1234));
  // The same variable goes through the next three calls without being set again, so each check
  // also depends on the earlier calls having left it alone.
  IDirect3DSurface8* surface = marker;
  EXPECT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, TRUE, &surface),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(surface, marker);
  EXPECT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, &surface),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(surface, marker);
  // CreateImageSurface is the exception among these calls: for the same unknown format it does
  // clear the pointer. `surface` still holds the marker at this point, so the null can only come
  // from this call.
  EXPECT_EQ(device->CreateImageSurface(16, 16, D3DFMT_UNKNOWN, &surface), D3DERR_INVALIDCALL);
  EXPECT_EQ(surface, nullptr);
  // The marker is set again for the contrasting case: the format is known and only the zero width
  // is wrong, and this refusal does clear the pointer.
  texture = reinterpret_cast<IDirect3DTexture8*>(0x1234);
  EXPECT_EQ(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
}

// The scratch pool holds lockable textures that are never render targets or dynamic.
TEST_F(D3D8Resources, ScratchTexturesAreSystemMemoryThatLocks) {
  // This texture stays alive to the end, because it is also the source that UpdateTexture refuses
  // further down.
  IDirect3DTexture8* scratch = texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH);
  ASSERT_NE(scratch, nullptr);
  D3DSURFACE_DESC desc{};
  scratch->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Pool, D3DPOOL_SCRATCH);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(scratch->LockRect(0, &locked, nullptr, 0), D3D_OK);
  scratch->UnlockRect(0);
  // Read after `scratch` exists, so the comparison covers `big` alone. At 1024 x 1024 x 4 bytes
  // `big` takes 4 MB, a large amount to miss if it were counted as video memory.
  UINT before = device->GetAvailableTextureMem();
  IDirect3DTexture8* big = texture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH);
  EXPECT_EQ(device->GetAvailableTextureMem(), before);  // not video memory
  big->Release();
  // Shared by both refused creations and never released, since neither is expected to produce a
  // texture.
  IDirect3DTexture8* refused = nullptr;
  EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &refused),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &refused),
            D3DERR_INVALIDCALL);
  // Size, format and destination pool would all suit UpdateTexture, which leaves the scratch pool
  // of the source as the reason for the refusal.
  IDirect3DTexture8* target = texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  EXPECT_EQ(device->UpdateTexture(scratch, target), D3DERR_INVALIDCALL);  // sources are system memory
  target->Release();
  scratch->Release();
}

// Scratch textures are made whatever the device supports: formats it cannot sample (YUY2 and
// UYVY pitched by pixel pairs, R8G8B8, P8), sizes past its caps and mip chains of
// non-power-of-two sizes. DXT sizes are still whole blocks.
TEST_F(D3D8Resources, ScratchTexturesTakeAnyFormatAndSizeTheRuntimeKnows) {
  // `levelCount` and `pitch` are the expected level count and the pitch of level 0. Refused rows
  // carry zeros there, which the loop never reads.
  struct Case {
    // Zero levels asks for the whole chain: 10x10 gives 10, 5, 2, 1, so four levels. Pitches of
    // the paired formats round the width up to whole pairs of 4 bytes: width 3 takes two pairs and
    // 8 bytes, width 5 takes three pairs and 12 bytes.
    UINT width, height, levels;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
    UINT levelCount;
    INT pitch;
  } cases[] = {
      {1, 1, 1, D3DFMT_YUY2, D3DPOOL_SCRATCH, D3D_OK, 1, 4},
      {3, 2, 1, D3DFMT_YUY2, D3DPOOL_SCRATCH, D3D_OK, 1, 8},
      {5, 7, 1, D3DFMT_UYVY, D3DPOOL_SCRATCH, D3D_OK, 1, 12},
      {4, 4, 0, D3DFMT_UYVY, D3DPOOL_SCRATCH, D3D_OK, 3, 8},
      {3, 2, 1, D3DFMT_YUY2, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL, 0, 0},  // the device offers no YUY2
      {10, 10, 0, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH, D3D_OK, 4, 40},
      {10, 10, 2, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH, D3D_OK, 2, 40},
      {10, 10, 2, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0, 0},  // conditional non-power-of-two
      {4096, 8, 1, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH, D3D_OK, 1, 4096 * 4},  // past MaxTextureWidth
      {8, 8, 1, D3DFMT_R8G8B8, D3DPOOL_SCRATCH, D3D_OK, 1, 24},
      {8, 8, 1, D3DFMT_P8, D3DPOOL_SCRATCH, D3D_OK, 1, 8},
      {5, 5, 1, D3DFMT_DXT1, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL, 0, 0},
  };
  for (const Case& c : cases) {
    // The ASSERTs in this loop end the whole test at the first bad row, so the trace is what tells
    // which row it was.
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " levels " << c.levels << " format " << c.format
                                    << " pool " << c.pool);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, c.format, c.pool, &t), c.expected);
    // Refused rows end here: there is no texture to measure or release.
    if (!t) continue;
    EXPECT_EQ(t->GetLevelCount(), c.levelCount);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, c.pitch);
    t->UnlockRect(0);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    // The level size is pitch times rows, so the 5x7 UYVY texture has 12 * 7 = 84 bytes. That
    // holds because every accepted row has an uncompressed format; a DXT level would have one
    // pitch per row of blocks instead.
    EXPECT_EQ(desc.Size, static_cast<UINT>(c.pitch) * c.height);
    t->Release();
  }
}

// Compressed image surfaces, like compressed textures, are whole 4x4 blocks.
TEST_F(D3D8Resources, CompressedImageSurfacesNeedSizesInWholeBlocks) {
  // 12x4 shows that whole blocks are enough and a power of two is not needed. 6x8 breaks the rule
  // in width alone and 4x2 in height alone, so both directions are checked separately.
  struct Case {
    UINT width, height;
    HRESULT expected;
  } cases[] = {{8, 8, D3D_OK},
               {12, 4, D3D_OK},
               {5, 5, D3DERR_INVALIDCALL},
               {6, 8, D3DERR_INVALIDCALL},
               {4, 2, D3DERR_INVALIDCALL},
               {2, 2, D3DERR_INVALIDCALL},
               {1, 1, D3DERR_INVALIDCALL}};
  for (const Case& c : cases) {
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(device->CreateImageSurface(c.width, c.height, D3DFMT_DXT1, &surface), c.expected)
        << c.width << "x" << c.height;
    if (surface) surface->Release();
  }
}

// A failed LockRect of a texture level leaves what the caller's D3DLOCKED_RECT held; one of a
// surface of its own (image surface, render target, back buffer) answers a null pointer and
// pitch 0.
TEST_F(D3D8Resources, AFailedLockRectClearsTheRectangleOnlyForASurfaceOfItsOwn) {
  IDirect3DTexture8* managed = texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DTexture8* video = texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface8* level = nullptr;
  // `level` is the surface of the managed texture's level 0, so the lock taken below through the
  // texture also counts as a lock of this surface.
  ASSERT_EQ(managed->GetSurfaceLevel(0, &level), D3D_OK);
  IDirect3DSurface8 *image = nullptr, *lockedImage = nullptr, *target = nullptr, *back = nullptr;
  ASSERT_EQ(device->CreateImageSurface(128, 128, D3DFMT_A8R8G8B8, &image), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(16, 16, D3DFMT_A8R8G8B8, &lockedImage), D3D_OK);
  ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &target), D3D_OK);
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // Only the locks themselves matter. One structure is overwritten by all three calls and its
  // contents are never used.
  D3DLOCKED_RECT first{};
  ASSERT_EQ(managed->LockRect(0, &first, nullptr, 0), D3D_OK);
  ASSERT_EQ(lockedImage->LockRect(&first, nullptr, 0), D3D_OK);
  ASSERT_EQ(back->LockRect(&first, nullptr, 0), D3D_OK);
  // Only the right edge is outside: 136 is beyond the 128 pixel width, while the bottom at 68 is
  // well within the height. The image surface is 128x128 and not locked, so the rectangle is the
  // sole reason for the refusal.
  const RECT outside{60, 60, 136, 68};
  // Exactly one of `texture` and `surface` is set in each row, and it decides through which
  // interface the lock is tried. `level` counts only for the texture rows. `cleared` tells whether
  // the refused call is to write null and 0 into the caller's structure.
  struct Case {
    const char* what;
    IDirect3DTexture8* texture;  // or a surface
    IDirect3DSurface8* surface;
    UINT level;
    const RECT* rect;
    bool cleared;
  } cases[] = {{"second lock of a locked level", managed, nullptr, 0, nullptr, false},
               {"the same through the level's surface", nullptr, level, 0, nullptr, false},
               {"a level that does not exist", managed, nullptr, 3, nullptr, false},
               {"a default-pool texture that is not dynamic", video, nullptr, 0, nullptr, false},
               {"an image surface locked already", nullptr, lockedImage, 0, nullptr, true},
               {"a rectangle outside an image surface", nullptr, image, 0, &outside, true},
               {"a render target made unlockable", nullptr, target, 0, nullptr, true},
               {"a back buffer locked already", nullptr, back, 0, nullptr, true}};
  for (const Case& c : cases) {
    D3DLOCKED_RECT locked{};
    // Recognisable values that the call would not write itself. Comparing them afterwards
    // separates an untouched structure from a cleared one.
    locked.pBits = reinterpret_cast<void*>(0x1234);
    locked.Pitch = 77;
    HRESULT result =
        c.texture ? c.texture->LockRect(c.level, &locked, c.rect, 0) : c.surface->LockRect(&locked, c.rect, 0);
    EXPECT_EQ(result, D3DERR_INVALIDCALL) << c.what;
    EXPECT_EQ(locked.pBits, c.cleared ? nullptr : reinterpret_cast<void*>(0x1234)) << c.what;
    EXPECT_EQ(locked.Pitch, c.cleared ? 0 : 77) << c.what;
  }
  // Ends the three locks taken before the table. The refused attempts took none, so one unlock for
  // each is enough.
  managed->UnlockRect(0);
  lockedImage->UnlockRect();
  back->UnlockRect();
  // The objects have different interface types, so the list needs the explicit IUnknown element
  // type; Release is all that is called on them.
  for (IUnknown* object : std::vector<IUnknown*>{level, image, lockedImage, target, back, managed, video})
    object->Release();
}

// UnlockRect of a surface of its own that is not locked is refused; of a texture level, accepted.
TEST_F(D3D8Resources, AnExtraUnlockIsRefusedOnlyByASurfaceOfItsOwn) {
  IDirect3DSurface8 *image = nullptr, *target = nullptr, *level = nullptr;
  ASSERT_EQ(device->CreateImageSurface(16, 16, D3DFMT_X8R8G8B8, &image), D3D_OK);
  ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &target), D3D_OK);
  IDirect3DTexture8* t = texture(16, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
  // `image` and `target` are surfaces of their own, while `level` belongs to a texture. All three
  // run through the same sequence and only the answer to a superfluous unlock differs.
  for (IDirect3DSurface8* surface : {image, target, level}) {
    const HRESULT extra = surface == level ? D3D_OK : D3DERR_INVALIDCALL;
    // Tried before any lock was ever taken. The same check after a complete lock and unlock shows
    // that the answer does not depend on the surface's history.
    EXPECT_EQ(surface->UnlockRect(), extra);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    EXPECT_EQ(surface->UnlockRect(), extra);
  }
  // The texture's own UnlockRect tolerates the extra call as well, just as its level surface did.
  EXPECT_EQ(t->UnlockRect(0), D3D_OK);
  for (IUnknown* object : std::vector<IUnknown*>{image, target, level, t}) object->Release();
}

TEST_F(D3D8Resources, ZeroLevelsGiveTheFullChainAndNonPowerOfTwoCanBeRefused) {
  // The chain runs until both sides are 1: 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1. That makes seven
  // levels, with the height staying at 1 from level 4 on.
  IDirect3DTexture8* t = texture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_EQ(t->GetLevelCount(), 7u);
  D3DSURFACE_DESC last{};
  ASSERT_EQ(t->GetLevelDesc(6, &last), D3D_OK);
  EXPECT_EQ(last.Width, 1u);
  EXPECT_EQ(last.Height, 1u);
  // Starts with a non-null value, so the null after the refused call proves that GetSurfaceLevel
  // cleared it. Level 7 is one past the last of the seven.
  IDirect3DSurface8* none = reinterpret_cast<IDirect3DSurface8*>(1);
  EXPECT_EQ(t->GetSurfaceLevel(7, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
  t->Release();

  // The same 10x6 request with one level is accepted in
  // CreateTextureFollowsPoolUsageFormatAndSizeRules, so this switch alone accounts for the
  // refusal.
  d3d8test::setNonPowerOfTwoTexturesAllowed(false);
  IDirect3DTexture8* odd = nullptr;
  EXPECT_EQ(device->CreateTexture(10, 6, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &odd), D3DERR_INVALIDCALL);
}

// Default-pool textures lock only when they are dynamic; managed and system-memory ones always do
// in this table. The flags in the inner loop must make no difference to that.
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
    // A braced list in a range-for needs one common element type, hence the casts; the value is
    // turned back into a DWORD at the call.
    for (DWORD flags :
         {0ul, static_cast<unsigned long>(D3DLOCK_READONLY), static_cast<unsigned long>(D3DLOCK_NOSYSLOCK)}) {
      D3DLOCKED_RECT locked{};
      HRESULT result = t->LockRect(0, &locked, nullptr, static_cast<DWORD>(flags));
      EXPECT_EQ(result, c.lockable ? D3D_OK : D3DERR_INVALIDCALL) << "pool " << c.pool << " usage " << c.usage;
      if (result == D3D_OK) {
        // Eight pixels of four bytes with no padding. The unlock after it is needed for the next
        // flag, because a level that is still locked would refuse the lock for another reason.
        EXPECT_EQ(locked.Pitch, 32);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
      }
    }
    t->Release();
  }
}

TEST_F(D3D8Resources, LockRectPointsAtTheRectangleAndRefusesMisuse) {
  IDirect3DTexture8* t = texture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  // `whole` keeps its address after the unlock. The later checks only compare that address and
  // never read through it, and they rely on the level staying at the same place from one lock to
  // the next.
  D3DLOCKED_RECT whole{}, part{};
  ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
  EXPECT_EQ(t->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // locked already
  ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  EXPECT_EQ(t->UnlockRect(0), D3D_OK);  // not locked: accepted

  // Right and bottom are exclusive, so this is a 2x2 area starting at pixel (2, 2). Its first byte
  // lies two rows of 32 bytes and two pixels of 4 bytes into the level, 72 bytes in all.
  RECT inner{2, 2, 4, 4};
  ASSERT_EQ(t->LockRect(0, &part, &inner, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(part.pBits), static_cast<uint8_t*>(whole.pBits) + 2 * 32 + 2 * 4);
  t->UnlockRect(0);
  // Right 9 is one past the width of 8, while the bottom at 8 still fits. The lock after this one
  // fails for a different reason: the texture has only level 0.
  RECT outside{4, 4, 9, 8};
  EXPECT_EQ(t->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->LockRect(1, &part, nullptr, 0), D3DERR_INVALIDCALL);
  t->Release();

  IDirect3DTexture8* dxt = texture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
  ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, 0), D3D_OK);
  EXPECT_EQ(whole.Pitch, 16);  // two 8-byte blocks per row of blocks
  dxt->UnlockRect(0);
  // Pixel (4, 4) is where the second block of the second row of blocks starts. Skipping one row of
  // blocks takes 16 bytes and one block another 8, so the lock points 24 bytes in.
  RECT secondRow{4, 4, 8, 8};
  ASSERT_EQ(dxt->LockRect(0, &part, &secondRow, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(part.pBits), static_cast<uint8_t*>(whole.pBits) + 16 + 8);
  dxt->UnlockRect(0);
  dxt->Release();
}

// Compressed levels in system memory (system, scratch and managed pools) lock any rectangle
// inside them, pointing at the block that holds its top-left corner; in video memory (a dynamic
// default-pool texture) only whole blocks.
TEST_F(D3D8Resources, PartialBlockLocksOfCompressedLevelsAreRefusedOnlyInTheDefaultPool) {
  // The first four rectangles each cut through a block on one side: left, right, top and bottom in
  // turn. The fifth lies wholly inside the block that covers 4 to 8 and touches none of its edges.
  const RECT partial[] = {{2, 0, 4, 4}, {0, 0, 2, 4}, {0, 2, 4, 4}, {0, 0, 4, 2}, {5, 6, 7, 7}};
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
    for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM, D3DPOOL_SCRATCH, D3DPOOL_MANAGED}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " pool " << pool);
      // The default-pool texture has to be dynamic. Without that usage every lock would be
      // refused, and the test could not tell whether the rectangle was the cause.
      IDirect3DTexture8* t = texture(128, 128, 1, pool == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0, format, pool);
      // The whole level is locked once just to learn its base address and pitch, which the partial
      // locks are then measured against.
      D3DLOCKED_RECT whole{}, part{};
      ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
      t->UnlockRect(0);
      for (const RECT& rect : partial) {
        HRESULT result = t->LockRect(0, &part, &rect, 0);
        if (pool == D3DPOOL_DEFAULT) {
          EXPECT_EQ(result, D3DERR_INVALIDCALL) << rect.left << "," << rect.top;
          // Nothing was locked in this case, so there is no address to compare and no unlock to
          // make.
          continue;
        }
        ASSERT_EQ(result, D3D_OK) << rect.left << "," << rect.top;
        // Bytes in one 4x4 block. For {5, 6, 7, 7} both divisions by 4 give 1, so with an unpadded
        // 128 pixel level DXT1 expects 256 + 8 = 264 bytes from the start and DXT5 expects 512 +
        // 16 = 528.
        size_t block = format == D3DFMT_DXT1 ? 8 : 16;
        EXPECT_EQ(static_cast<uint8_t*>(part.pBits),
                  static_cast<uint8_t*>(whole.pBits) + (rect.top / 4) * whole.Pitch + (rect.left / 4) * block);
        t->UnlockRect(0);
      }
      t->Release();
    }
  }
  // The error code is the same for a cut block and for a rectangle beyond the level, so the
  // recorded messages are what shows that the refusals came from the right check.
  EXPECT_TRUE(hasViolation("LockRect of part of a compressed block in the default pool"));
  EXPECT_FALSE(hasViolation("outside the surface"));
}

TEST_F(D3D8Resources, PaddedPitchIsReportedAndHonouredByReadBack) {
  // Has to be set before the surface is created for its rows to be laid out with the extra bytes.
  d3d8test::setPitchPadding(12);
  IDirect3DSurface8* surface = nullptr;
  ASSERT_EQ(device->CreateImageSurface(3, 2, D3DFMT_R5G6B5, &surface), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 3 * 2 + 12);
  // The pitch is in bytes and need not be a whole number of pixels in general, so the step to the
  // second row is made on a byte pointer and only then turned into 16-bit pixels. Here the row
  // starts at byte 18, where a tight layout would have put it at byte 6.
  auto* second = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + locked.Pitch);
  second[2] = 0xF800;  // pure red at (2, 1)
  surface->UnlockRect();
  // readSurface answers 32-bit ARGB whatever the surface's own format is. A reader that ignored
  // the padding would look for (2, 1) at byte 10 instead of byte 22 and miss the red.
  d3d8test::Image image = d3d8test::readSurface(surface);
  EXPECT_EQ(image.at(2, 1), 0xFFFF0000u);
  // This pixel was never written: a new image surface reads as black, with the alpha that R5G6B5
  // lacks filled in as opaque.
  EXPECT_EQ(image.at(0, 0), 0xFF000000u);
  surface->Release();
}

TEST_F(D3D8Resources, SurfacesLockAsTheirKindAllows) {
  IDirect3DSurface8* target = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &target), D3D_OK);
  IDirect3DSurface8* lockableTarget = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &lockableTarget), D3D_OK);
  IDirect3DSurface8* depth = nullptr;
  // This getter and GetBackBuffer below each add a reference, so both surfaces are released at the
  // end together with the two created here, although the device goes on using them.
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

  D3DLOCKED_RECT locked{};
  // The two render targets differ only in the lockable argument given at creation, FALSE here and
  // TRUE for the next one.
  EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(lockableTarget->LockRect(&locked, nullptr, 0), D3D_OK);
  lockableTarget->UnlockRect();
  EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // D16 cannot be locked
  EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);  // lockable back buffer
  back->UnlockRect();
  for (IDirect3DSurface8* s : {target, lockableTarget, depth, back}) s->Release();
}

TEST_F(D3D8Resources, UnlockableBackBufferRefusesLocks) {
  // The suite's device was already created with the usual parameters, so it goes first. The member
  // is cleared as well, which leaves no stale pointer behind if the creation below fails.
  device->Release();
  device = nullptr;
  D3DPRESENT_PARAMETERS p = windowedParameters();
  // Without D3DPRESENTFLAG_LOCKABLE_BACKBUFFER among the flags the back buffer cannot be locked.
  // SurfacesLockAsTheirKindAllows shows the opposite case.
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
  // Gives every byte a known value, so the read-back at the end can tell that none of the later
  // locks, accepted or refused, changed the contents.
  std::memset(data, 0xAB, 64);
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);  // locked already
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);  // an extra Unlock is accepted

  // Non-null at first, so the null afterwards shows that a refused Lock clears the pointer. It
  // follows that a data pointer must not be used after a Lock that failed.
  BYTE* past = reinterpret_cast<BYTE*>(1);
  // 60 + 8 = 68 runs past the 64 bytes. The accepted lock below ends exactly at 56 + 8 = 64, which
  // marks the limit as inclusive.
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
  // With the fill on, discarded contents become a known byte instead of staying as they were by
  // luck, which makes a caller that relies on them visible.
  d3d8test::setPoisonFill(true);
  IDirect3DVertexBuffer8* staticBuffer = nullptr;
  IDirect3DVertexBuffer8* dynamicBuffer = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(32, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &staticBuffer), D3D_OK);
  ASSERT_EQ(device->CreateVertexBuffer(32, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &dynamicBuffer),
            D3D_OK);
  for (IDirect3DVertexBuffer8* vb : {staticBuffer, dynamicBuffer}) {
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memset(data, 0x11, 32);
    vb->Unlock();
    // Only the first 16 bytes are locked, yet the discard applies to the whole buffer: the checks
    // below expect all 32 bytes of the dynamic buffer to be poison. The static buffer ignores the
    // flag, keeps its 0x11 bytes and has the misuse recorded.
    ASSERT_EQ(vb->Lock(0, 16, &data, D3DLOCK_DISCARD), D3D_OK);
    vb->Unlock();
  }
  EXPECT_EQ(d3d8test::bufferBytes(staticBuffer), std::vector<uint8_t>(32, 0x11));
  EXPECT_TRUE(hasViolation("not dynamic"));
  EXPECT_EQ(d3d8test::bufferBytes(dynamicBuffer), std::vector<uint8_t>(32, d3d8test::kPoisonByte));

  // The dynamic buffer holds poison by now, so it is filled again before the next check.
  // NOOVERWRITE must then leave all 32 bytes alone, including the 16 that are locked.
  BYTE* data = nullptr;
  ASSERT_EQ(dynamicBuffer->Lock(0, 0, &data, 0), D3D_OK);
  std::memset(data, 0x22, 32);
  dynamicBuffer->Unlock();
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
  // The lock covers the whole 12-byte buffer, so the stray write below passes the end of the
  // buffer itself. Writes that stay in the buffer but leave the locked part are a separate check,
  // which setLockRangeCheck turns on.
  ASSERT_EQ(ib->Lock(0, 12, &data, 0), D3D_OK);
  data[12] = 0;  // one byte too far: inside the guard, so memory-safe
  ib->Unlock();
  EXPECT_TRUE(hasViolation("written outside its memory"));
  ib->Release();
}

TEST_F(D3D8Resources, BufferCreationRules) {
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  // In turn: an empty buffer, a dynamic one in the managed pool, one too small for its vertex
  // format, and an index buffer with a format that is not an index format.
  EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vb), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &vb), D3DERR_INVALIDCALL);
  // LockRangeCheckCatchesWritesOutsideThePartLocked counts 36 bytes to a vertex with this same
  // vertex format, so 20 bytes cannot hold even one.
  EXPECT_EQ(device->CreateVertexBuffer(20, 0, 0x152, D3DPOOL_MANAGED, &vb), D3DERR_INVALIDCALL);  // < one vertex
  EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib), D3DERR_INVALIDCALL);
  // Set up this way, the failure spares the next CreateVertexBuffer and hits the one after it, so
  // the same call is seen both to succeed and to fail.
  d3d8test::injectFailure({"CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 1, 1});
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  vb->Release();
  // `vb` still holds the address of the buffer just released, so the null checked afterwards shows
  // that the failed creation cleared it.
  EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(vb, nullptr);
  // Without the two counts the failure hits the first Lock. It is tied to the call's name, so
  // creating the index buffer in between is not affected.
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
  // The size is asked for the level in question, because each level is half the one above it. Rows
  // are then reached through the pitch in bytes, so padding does no harm.
  t->GetLevelDesc(level, &desc);
  for (UINT y = 0; y < desc.Height; ++y)
    for (UINT x = 0; x < desc.Width; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = value;
  t->UnlockRect(level);
}

// Both textures have the same size, format and level count in every row, so the pair of pools
// alone decides. Of the six pairs only system memory to default is accepted.
TEST_F(D3D8Resources, UpdateTextureCopiesOnlyFromSystemMemoryToDefault) {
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
  // The source chain is 8, 4, 2, 1 and the destination has 4 and 2. Source level 1 therefore
  // belongs to destination level 0, and source level 2 to destination level 1; the two colours
  // show that the levels are matched by size and not by index.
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

  // This source has only its 8x8 level, so there is nothing to match the destination's 4x4 top
  // level.
  IDirect3DTexture8* single = texture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  // `from` does have a 4x4 level for this destination, so A8R8G8B8 against X8R8G8B8 is the only
  // mismatch left.
  IDirect3DTexture8* other = texture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  EXPECT_EQ(device->UpdateTexture(single, to), D3DERR_INVALIDCALL);  // no 4x4 level in the source
  EXPECT_EQ(device->UpdateTexture(from, other), D3DERR_INVALIDCALL);  // formats differ
  for (IDirect3DTexture8* t : {from, to, single, other}) t->Release();
}

// Does what fill does, except that UpdateTexture does not learn of it. The dirty-area test uses it
// to change the source behind the copy's back: whatever arrives in the destination afterwards was
// marked by something else.
void fillQuietly(IDirect3DTexture8* t, UINT level, uint32_t value) {
  D3DLOCKED_RECT locked{};
  // D3DLOCK_NO_DIRTY_UPDATE keeps this lock from marking the level. With plain flags the entire
  // texture would be dirty again and every case of the test would copy everything.
  ASSERT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
  D3DSURFACE_DESC desc{};
  t->GetLevelDesc(level, &desc);
  for (UINT y = 0; y < desc.Height; ++y)
    for (UINT x = 0; x < desc.Width; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = value;
  t->UnlockRect(level);
}

// Copies a green image surface onto `rect` of a level of `t` with CopyRects.
void copyGreenInto(IDirect3DTexture8* t, UINT level, RECT rect) {
  // A free function has no access to the fixture's device, so it asks the texture for it.
  // GetDevice adds a reference, which is given back at the end.
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(t->GetDevice(&device), D3D_OK);
  IDirect3DSurface8* green = nullptr;
  // The format has to equal that of the textures passed in, as CopyRects does not convert. The
  // 16x16 size also limits `rect` to 16 pixels a side.
  ASSERT_EQ(device->CreateImageSurface(16, 16, D3DFMT_A8R8G8B8, &green), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(green->LockRect(&locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < 16; ++y)
    for (UINT x = 0; x < 16; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF00FF00u;
  green->UnlockRect();
  IDirect3DSurface8* target = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(level, &target), D3D_OK);
  // The rectangle is taken from the top-left corner of the green surface at the same size, since
  // CopyRects does not stretch. The point alone decides where it lands.
  RECT source{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  POINT at{rect.left, rect.top};
  EXPECT_EQ(device->CopyRects(green, &source, 1, target, &at), D3D_OK);
  target->Release();
  green->Release();
  device->Release();
}

// UpdateTexture copies only what changed since the last one: the area marked by locks of the
// top level, by copies into it and by AddDirtyRect, scaled down for the lower levels.
TEST_F(D3D8Resources, UpdateTextureCopiesOnlyTheDirtyArea) {
  const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
  // `mark` is what happens to the source between two updates; lambdas without captures convert to
  // this plain function pointer. `greenAt` is a pixel that must have been copied and `redAt` one
  // that must not. A coordinate of -1 means that there is no such pixel in the case.
  struct Case {
    const char* what;
    void (*mark)(IDirect3DTexture8*);
    POINT greenAt, redAt;  // in the top level
  } cases[] = {
      {"AddDirtyRect of the left half",
       [](IDirect3DTexture8* t) {
         // Marks columns 0 to 7, so x = 2 is inside and x = 12 outside. On level 1 the area
         // shrinks to columns 0 to 3, and the halved points 1 and 6 fall on the same sides of it.
         RECT left{0, 0, 8, 16};
         EXPECT_EQ(t->AddDirtyRect(&left), D3D_OK);
       },
       {2, 8},
       {12, 8}},
      {"lock of the top rows",
       [](IDirect3DTexture8* t) {
         // Only the locked rectangle is marked, not the entire level: rows 0 to 3 here, which are
         // rows 0 and 1 on level 1.
         RECT top{0, 0, 16, 4};
         D3DLOCKED_RECT locked{};
         ASSERT_EQ(t->LockRect(0, &locked, &top, 0), D3D_OK);
         t->UnlockRect(0);
       },
       {12, 2},
       {12, 12}},
      {"lock of the top level through its surface",
       [](IDirect3DTexture8* t) {
         IDirect3DSurface8* level = nullptr;
         ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
         // A lock through the level's surface has to mark the texture just as a lock through the
         // texture does, again only within the rectangle.
         RECT corner{8, 8, 16, 16};
         D3DLOCKED_RECT locked{};
         ASSERT_EQ(level->LockRect(&locked, &corner, 0), D3D_OK);
         level->UnlockRect();
         level->Release();
       },
       {12, 12},
       {2, 2}},
      {"AddDirtyRect(NULL)",
       [](IDirect3DTexture8* t) { EXPECT_EQ(t->AddDirtyRect(nullptr), D3D_OK); },
       {15, 15},
       {-1, -1}},
      {"nothing marked", [](IDirect3DTexture8*) {}, {-1, -1}, {8, 8}},
      {"a read-only lock",
       [](IDirect3DTexture8* t) {
         D3DLOCKED_RECT locked{};
         // A read-only lock promises no change, so it marks nothing even though it covers the
         // whole level.
         ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
         t->UnlockRect(0);
       },
       {-1, -1},
       {8, 8}},
      {"a lock of level 1 only",
       [](IDirect3DTexture8* t) {
         D3DLOCKED_RECT locked{};
         // Only the top level keeps track of changes. A lock of a lower level marks nothing, so
         // its new contents are not carried over either.
         ASSERT_EQ(t->LockRect(1, &locked, nullptr, 0), D3D_OK);
         t->UnlockRect(1);
       },
       {-1, -1},
       {8, 8}},
      {"CopyRects into the bottom-right quarter",
       [](IDirect3DTexture8* t) {
         // The source is already green everywhere, so the copied colour proves nothing in itself.
         // What counts is that the copy marks its destination rectangle and UpdateTexture then
         // brings that quarter across.
         copyGreenInto(t, 0, {8, 8, 16, 16});
       },
       {12, 12},
       {2, 2}},
      {"CopyRects into level 1 only",
       [](IDirect3DTexture8* t) {
         // Covers the whole 8x8 level 1, and still marks nothing, as with the lock of level 1.
         copyGreenInto(t, 1, {0, 0, 8, 8});
       },
       {-1, -1},
       {8, 8}},
  };
  for (const Case& c : cases) {
    IDirect3DTexture8* from = texture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DTexture8* to = texture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    // Filled without marking, so that the first update can only succeed in copying red because a
    // new texture starts out dirty.
    fillQuietly(from, 0, red);
    fillQuietly(from, 1, red);
    ASSERT_EQ(device->UpdateTexture(from, to), D3D_OK) << c.what;  // a new texture is dirty all over
    // After the first update the source is clean and the destination red. Now the source turns
    // green unseen, so green in the destination marks exactly the area that the second update
    // copied.
    fillQuietly(from, 0, green);
    fillQuietly(from, 1, green);
    c.mark(from);
    ASSERT_EQ(device->UpdateTexture(from, to), D3D_OK) << c.what;
    IDirect3DSurface8* top = nullptr;
    IDirect3DSurface8* below = nullptr;
    to->GetSurfaceLevel(0, &top);
    to->GetSurfaceLevel(1, &below);
    d3d8test::Image image = d3d8test::readSurface(top);
    d3d8test::Image smaller = d3d8test::readSurface(below);
    if (c.greenAt.x >= 0) {
      EXPECT_EQ(image.at(c.greenAt.x, c.greenAt.y), green) << c.what;
      // The halved point checks that the area was scaled down for level 1: (12, 8) becomes (6, 4),
      // and (15, 15) becomes (7, 7), the last pixel of that level.
      EXPECT_EQ(smaller.at(c.greenAt.x / 2, c.greenAt.y / 2), green) << c.what;
    }
    if (c.redAt.x >= 0) {
      EXPECT_EQ(image.at(c.redAt.x, c.redAt.y), red) << c.what;
      EXPECT_EQ(smaller.at(c.redAt.x / 2, c.redAt.y / 2), red) << c.what;
    }
    // Released here because `top` is fetched anew for the last check, which would otherwise lose
    // this reference.
    top->Release();
    below->Release();
    // Copied once, the texture is clean: another UpdateTexture copies nothing.
    fillQuietly(from, 0, 0xFFFFFFFFu);
    ASSERT_EQ(device->UpdateTexture(from, to), D3D_OK);
    to->GetSurfaceLevel(0, &top);
    // Pixel (8, 8) is red or green depending on the case, so the check only rules out the white
    // that was written after the texture became clean.
    EXPECT_NE(d3d8test::readSurface(top).at(8, 8), 0xFFFFFFFFu) << c.what;
    top->Release();
    from->Release();
    to->Release();
  }
}

// A locked level of the source is copied as it stands; a locked destination level refuses the copy.
TEST_F(D3D8Resources, UpdateTextureTakesALockedSourceButNotALockedDestination) {
  IDirect3DTexture8* from = texture(2, 2, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
  // Dynamic, because a default-pool texture could not be locked otherwise, and the last part needs
  // a locked destination.
  IDirect3DTexture8* to = texture(2, 2, 2, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  D3DLOCKED_RECT locked{};
  // Each level is locked on its own, the lower first, to show that neither one stops the copy. The
  // unlock comes only after UpdateTexture has run.
  for (UINT level : {1u, 0u}) {
    ASSERT_EQ(from->LockRect(level, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(device->UpdateTexture(from, to), D3D_OK) << "source level " << level << " locked";
    from->UnlockRect(level);
  }
  // Locking the lower level alone is enough to have the whole copy refused.
  ASSERT_EQ(to->LockRect(1, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(device->UpdateTexture(from, to), D3DERR_INVALIDCALL);
  to->UnlockRect(1);
  from->Release();
  to->Release();
}

TEST_F(D3D8Resources, AddDirtyRectRefusesRectanglesOutsideTheTopLevel) {
  IDirect3DTexture8* t = texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  // In order: right and bottom beyond the 16 pixels, edges the wrong way round, a negative left
  // edge, and a rectangle with no width because left and right are both 4.
  const RECT refused[] = {{8, 8, 40, 40}, {8, 8, 4, 4}, {-1, 0, 4, 4}, {4, 4, 4, 8}};
  for (const RECT& r : refused) EXPECT_EQ(t->AddDirtyRect(&r), D3DERR_INVALIDCALL) << r.left << "," << r.right;
  t->Release();
}

// Private data given with D3DSPD_IUNKNOWN is the interface pointer; the entry holds a reference
// on it until it is replaced, freed or its resource goes, and GetPrivateData adds one.
TEST_F(D3D8Resources, PrivateDataHoldsAnInterfaceReference) {
  // IUnknown has no way to read the count directly. Release returns what remains, so adding one
  // reference and dropping it again answers the current count and leaves it as it was.
  auto countOf = [](IUnknown* object) {
    object->AddRef();
    return object->Release();
  };
  static const GUID key = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  IDirect3DTexture8* holder = texture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DTexture8* held = texture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IUnknown* unknown = held;
  // With this flag the interface pointer is passed as the data argument itself, whereas plain data
  // is passed by its address, as `bytes` is below. The size must be that of a pointer.
  ASSERT_EQ(holder->SetPrivateData(key, unknown, sizeof(IUnknown*), D3DSPD_IUNKNOWN), D3D_OK);
  // One reference is the test's own and one belongs to the entry.
  EXPECT_EQ(countOf(held), 2u);
  // The size is not that of a pointer, so the call is refused, and it must be refused before the
  // existing entry is dropped.
  EXPECT_EQ(holder->SetPrivateData(key, unknown, 3, D3DSPD_IUNKNOWN), D3DERR_INVALIDCALL);
  EXPECT_EQ(countOf(held), 2u);  // the entry stays
  IUnknown* got = nullptr;
  DWORD size = sizeof got;
  ASSERT_EQ(holder->GetPrivateData(key, &got, &size), D3D_OK);
  EXPECT_EQ(size, sizeof(IUnknown*));
  EXPECT_EQ(got, unknown);
  // The test's own reference, the entry's and the one that GetPrivateData added for `got`. The
  // last has to be released by the caller.
  EXPECT_EQ(countOf(held), 3u);
  got->Release();
  ASSERT_EQ(holder->FreePrivateData(key), D3D_OK);
  EXPECT_EQ(countOf(held), 1u);

  ASSERT_EQ(holder->SetPrivateData(key, unknown, sizeof(IUnknown*), D3DSPD_IUNKNOWN), D3D_OK);
  DWORD bytes = 42;
  ASSERT_EQ(holder->SetPrivateData(key, &bytes, sizeof bytes, 0), D3D_OK);  // replaced by plain bytes
  EXPECT_EQ(countOf(held), 1u);
  ASSERT_EQ(holder->SetPrivateData(key, unknown, sizeof(IUnknown*), D3DSPD_IUNKNOWN), D3D_OK);
  // The return value of 0 shows that the holder is really gone. The count of `held` then falls
  // back to 1 without any FreePrivateData call.
  EXPECT_EQ(holder->Release(), 0u);  // the holder goes, and its entry's reference with it
  EXPECT_EQ(countOf(held), 1u);
  held->Release();
}

// A multisampled source is resolved by CopyRects; a multisampled destination is refused, and a
// depth surface must be multisampled as its render target is.
// A sample count the device does not offer is not available for render targets and depth
// surfaces (only two samples are, while multisampling is on).
TEST_F(D3D8Resources, SampleCountsTheDeviceDoesNotOfferAreNotAvailable) {
  auto target = [&](D3DMULTISAMPLE_TYPE samples) {
    // Starts non-null so that a refused creation has to clear it. A surface that was made is
    // released at once, because only the result code matters to the callers.
    IDirect3DSurface8* surface = reinterpret_cast<IDirect3DSurface8*>(1);
    HRESULT result = device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, samples, FALSE, &surface);
    if (result == D3D_OK)
      surface->Release();
    else
      EXPECT_EQ(surface, nullptr);
    return result;
  };
  auto depth = [&](D3DMULTISAMPLE_TYPE samples) {
    IDirect3DSurface8* surface = nullptr;
    HRESULT result = device->CreateDepthStencilSurface(64, 64, D3DFMT_D16, samples, &surface);
    if (surface) surface->Release();
    return result;
  };
  EXPECT_EQ(target(D3DMULTISAMPLE_2_SAMPLES), D3D_OK);
  EXPECT_EQ(target(D3DMULTISAMPLE_15_SAMPLES), D3DERR_NOTAVAILABLE);
  // A number outside the enumeration gets the same answer as a valid count that the device lacks,
  // not an invalid-call error.
  EXPECT_EQ(target(static_cast<D3DMULTISAMPLE_TYPE>(65536)), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(depth(D3DMULTISAMPLE_15_SAMPLES), D3DERR_NOTAVAILABLE);
  // The same two-sample requests are refused once the switch is off. The counts above had to be
  // tested before it.
  d3d8test::setMultiSampleSupported(false);
  EXPECT_EQ(target(D3DMULTISAMPLE_2_SAMPLES), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(depth(D3DMULTISAMPLE_2_SAMPLES), D3DERR_NOTAVAILABLE);
}

TEST_F(D3D8Resources, MultisampledSurfacesInCopiesAndTargets) {
  d3d8test::setMultiSampleSupported(true);
  IDirect3DSurface8* multisampled = nullptr;
  IDirect3DSurface8* plain = nullptr;
  IDirect3DSurface8* multisampledDepth = nullptr;
  IDirect3DSurface8* plainDepth = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(32, 32, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, FALSE, &multisampled),
            D3D_OK);
  ASSERT_EQ(device->CreateRenderTarget(32, 32, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &plain), D3D_OK);
  ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_2_SAMPLES, &multisampledDepth),
            D3D_OK);
  ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &plainDepth), D3D_OK);

  // Colour and depth surface both have two samples here. The mixed pairs further down are refused
  // in either direction.
  ASSERT_EQ(device->SetRenderTarget(multisampled, multisampledDepth), D3D_OK);
  // Clears the multisampled target, as it is the current one. Every sample gets the same colour,
  // so the resolved pixel must equal it exactly.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
  // A null rectangle list with a count of 0 stands for the whole surface, and a null point list
  // places it at the origin.
  EXPECT_EQ(device->CopyRects(multisampled, nullptr, 0, plain, nullptr), D3D_OK);
  EXPECT_EQ(d3d8test::readSurface(plain).at(5, 5), 0xFF336699u);
  EXPECT_EQ(device->CopyRects(plain, nullptr, 0, multisampled, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderTarget(plain, multisampledDepth), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderTarget(multisampled, plainDepth), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderTarget(plain, plainDepth), D3D_OK);

  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* depth = nullptr;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  device->GetDepthStencilSurface(&depth);
  device->SetRenderTarget(back, depth);
  for (IDirect3DSurface8* s : {back, depth, multisampled, plain, multisampledDepth, plainDepth}) s->Release();
}

TEST_F(D3D8Resources, CopyRectsNeverClipsOrStretches) {
  IDirect3DSurface8* source = nullptr;
  IDirect3DSurface8* other = nullptr;
  ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_X8R8G8B8, &source), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &other), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
  // Numbers the pixels so that each one names its own place, y * 8 + x. The single index across
  // rows relies on the 32-byte rows having no padding between them.
  for (int i = 0; i < 64; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xFF000000u | static_cast<uint32_t>(i);
  source->UnlockRect();
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

  // An area of 4x2 pixels starting at (2, 3). Its first pixel is number 26 and lands on (60, 40);
  // its last is source pixel (5, 4), number 37, and lands on (63, 41).
  RECT rect{2, 3, 6, 5};
  POINT point{60, 40};
  ASSERT_EQ(device->CopyRects(source, &rect, 1, back, &point), D3D_OK);
  d3d8test::Image image = d3d8test::readSurface(back);
  EXPECT_EQ(image.at(60, 40), 0xFF000000u | (3 * 8 + 2));
  EXPECT_EQ(image.at(63, 41), 0xFF000000u | (4 * 8 + 5));

  // The accepted copy ends at 60 + 4 = 64, right at the edge of the back buffer. One pixel further
  // it would end at 65, and the call is refused instead of cut short.
  POINT tooFar{61, 40};
  EXPECT_EQ(device->CopyRects(source, &rect, 1, back, &tooFar), D3DERR_INVALIDCALL);
  // The source is checked in the same way: right 9 is beyond its width of 8.
  RECT beyondSource{6, 0, 9, 2};
  EXPECT_EQ(device->CopyRects(source, &beyondSource, 1, back, &point), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CopyRects(source, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL);  // formats differ
  EXPECT_EQ(device->CopyRects(source, nullptr, 0, back, nullptr), D3D_OK);  // whole, at (0, 0)
  EXPECT_EQ(d3d8test::readSurface(back).at(7, 7), 0xFF000000u | 63);
  for (IDirect3DSurface8* s : {source, other, back}) s->Release();
}

TEST_F(D3D8Resources, GetFrontBufferWantsADesktopSizedArgbSurface) {
  // The front buffer shows only what was presented, so the colour has to go through Present before
  // it can be read back.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  IDirect3DSurface8* small = nullptr;
  IDirect3DSurface8* desktop = nullptr;
  IDirect3DSurface8* wrongFormat = nullptr;
  // Stays well below the desktop's 1024x768, and that alone has it refused: the format is right.
  // The third surface has the right size and the wrong format.
  ASSERT_EQ(device->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &small), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(1024, 768, D3DFMT_A8R8G8B8, &desktop), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(1024, 768, D3DFMT_R5G6B5, &wrongFormat), D3D_OK);
  EXPECT_EQ(device->GetFrontBuffer(small), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->GetFrontBuffer(wrongFormat), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->GetFrontBuffer(desktop), D3D_OK);
  d3d8test::Image image = d3d8test::readSurface(desktop);
  EXPECT_EQ(image.at(10, 10), 0xFF336699u);  // the window sits at the desktop's origin headless
  // This pixel is outside the small window, so it shows the black desktop. The copy covers the
  // entire desktop and not just the device's window.
  EXPECT_EQ(image.at(100, 100), 0xFF000000u);
  for (IDirect3DSurface8* s : {small, desktop, wrongFormat}) s->Release();
}

}  // namespace

namespace {

TEST_F(D3D8Resources, LockRangeCheckCatchesWritesOutsideThePartLocked) {
  d3d8test::setLockRangeCheck(true);
  IDirect3DVertexBuffer8* vb = nullptr;
  // Room for four vertices of 36 bytes, of which each lock below covers only the first two.
  ASSERT_EQ(device->CreateVertexBuffer(36 * 4, D3DUSAGE_DYNAMIC, 0x152, D3DPOOL_DEFAULT, &vb), D3D_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 36 * 2, &data, D3DLOCK_DISCARD), D3D_OK);
  std::memset(data, 1, 36 * 2);
  vb->Unlock();
  // The clean round has to be checked first: once the second round has recorded its message, this
  // expectation could no longer hold.
  EXPECT_FALSE(hasViolation("outside the locked range"));
  ASSERT_EQ(vb->Lock(0, 36 * 2, &data, D3DLOCK_DISCARD), D3D_OK);
  // Writes 144 bytes where 72 are locked. They still end within the buffer, so the check for
  // writes past its end has nothing to report and only the range check can notice.
  std::memset(data, 2, 36 * 4);  // the whole buffer, past the two vertices locked
  vb->Unlock();
  EXPECT_TRUE(hasViolation("outside the locked range"));
  vb->Release();
}

}  // namespace

namespace {

// Byte counts that overflow, or that do not fit in the memory left, are refused with an error
// code: video memory for the default pool, one allocation's limit for the others. Nothing
// throws, and nothing wraps.
TEST_F(D3D8Resources, SizesBeyondTheMemoryAreRefused) {
  // The creation calls have different signatures, so each row wraps its own in a lambda with one
  // common shape. The casts to IUnknown** let a single loop check and release whatever interface
  // comes back.
  struct Case {
    const char* what;
    HRESULT (*create)(IDirect3DDevice8*, IUnknown**);
    HRESULT expected;
  } cases[] = {
      {"image surface 2^30 pixels wide",
       [](IDirect3DDevice8* d, IUnknown** out) {
         // 2^30 pixels of 4 bytes are 2^32 bytes, which wraps to 0 in 32-bit arithmetic and would
         // then look like a tiny request.
         return d->CreateImageSurface(1u << 30, 1, D3DFMT_A8R8G8B8, reinterpret_cast<IDirect3DSurface8**>(out));
       },
       E_OUTOFMEMORY},
      {"image surface 65536 square",
       [](IDirect3DDevice8* d, IUnknown** out) {
         // Both sides are moderate, but 65536 * 65536 * 4 is 2^34, which also leaves 0 in 32 bits.
         return d->CreateImageSurface(65536, 65536, D3DFMT_A8R8G8B8, reinterpret_cast<IDirect3DSurface8**>(out));
       },
       E_OUTOFMEMORY},
      {"render target 2^30 pixels wide",
       [](IDirect3DDevice8* d, IUnknown** out) {
         return d->CreateRenderTarget(1u << 30, 1, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE,
                                      reinterpret_cast<IDirect3DSurface8**>(out));
       },
       D3DERR_OUTOFVIDEOMEMORY},
      {"depth surface 2^30 pixels wide",
       [](IDirect3DDevice8* d, IUnknown** out) {
         // Two bytes a pixel make 2^31 bytes. This one does not wrap; it is refused because it
         // exceeds the video memory.
         return d->CreateDepthStencilSurface(1u << 30, 1, D3DFMT_D16, D3DMULTISAMPLE_NONE,
                                             reinterpret_cast<IDirect3DSurface8**>(out));
       },
       D3DERR_OUTOFVIDEOMEMORY},
      {"4 GB managed vertex buffer",
       [](IDirect3DDevice8* d, IUnknown** out) {
         // The largest size that fits the parameter. Adding or rounding up even a little in 32
         // bits would wrap round to a small number.
         return d->CreateVertexBuffer(0xFFFFFFFFu, 0, 0, D3DPOOL_MANAGED,
                                      reinterpret_cast<IDirect3DVertexBuffer8**>(out));
       },
       E_OUTOFMEMORY},
      {"4 GB default vertex buffer",
       [](IDirect3DDevice8* d, IUnknown** out) {
         return d->CreateVertexBuffer(0xFFFFFFF0u, 0, 0, D3DPOOL_DEFAULT,
                                      reinterpret_cast<IDirect3DVertexBuffer8**>(out));
       },
       D3DERR_OUTOFVIDEOMEMORY},
      {"4 GB system-memory index buffer",
       [](IDirect3DDevice8* d, IUnknown** out) {
         return d->CreateIndexBuffer(0xFFFFFFFFu, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM,
                                     reinterpret_cast<IDirect3DIndexBuffer8**>(out));
       },
       E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    IUnknown* object = nullptr;
    EXPECT_EQ(c.create(device, &object), c.expected) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
    // Runs only if a creation wrongly succeeded, so that the failing row does not also leak its
    // object.
    if (object) object->Release();
  }
}

TEST_F(D3D8Resources, DefaultPoolResourcesMustFitInTheVideoMemoryLeft) {
  // Set low so that ordinary texture sizes reach the limit. The total is 4 MB, and what the
  // device's own surfaces occupy comes off it.
  d3d8test::setTextureMemory(4u << 20);
  UINT available = device->GetAvailableTextureMem();
  EXPECT_LT(available, 4u << 20);  // the back buffer and depth surface take their part
  IDirect3DTexture8* fits = nullptr;
  ASSERT_EQ(device->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fits), D3D_OK);  // 1 MB
  IDirect3DTexture8* tooLarge = nullptr;
  // 1024 * 1024 * 4 bytes are the full 4 MB, more than was free even before `fits` took its 1 MB.
  EXPECT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tooLarge),
            D3DERR_OUTOFVIDEOMEMORY);  // 4 MB
  EXPECT_EQ(tooLarge, nullptr);
  IDirect3DTexture8* managed = nullptr;
  // The very same size in the managed pool is accepted, because that pool is not charged against
  // video memory.
  EXPECT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
  managed->Release();
  fits->Release();
}

using D3D8DeviceSizes = D3D8Test;

TEST_F(D3D8DeviceSizes, BackBuffersBeyondTheVideoMemoryRefuseTheDevice) {
  // At 4 bytes a pixel the first size comes close to 2^64 bytes, the second to 40 GB and the third
  // to exactly 2^32. The last needs no overflow at all: 8192 x 4096 is 128 MB, and two such back
  // buffers are asked for.
  struct Case {
    UINT width, height, count;
  } cases[] = {{0x7FFFFFFFu, 0x7FFFFFFFu, 1}, {100000, 100000, 1}, {1u << 30, 1, 1}, {8192, 4096, 2}};
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS p = windowedParameters(c.width, c.height);
    p.BackBufferCount = c.count;
    // The copy swap effect allows only one back buffer, so a chain of two needs FLIP to be refused
    // for its size and not for its parameters.
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    EXPECT_EQ(createDevice(p), D3DERR_OUTOFVIDEOMEMORY) << c.width << "x" << c.height;
    // This suite starts without a device, and a refused creation leaves none behind, so the next
    // row can begin without a release.
    EXPECT_EQ(device, nullptr);
  }
  ASSERT_EQ(createDevice(windowedParameters(4096, 4096)), D3D_OK);  // 64 MB each, back and depth
  // Reset has to apply the same limit as creation, here on a device that already holds 128 MB of
  // its own.
  D3DPRESENT_PARAMETERS huge = windowedParameters(0x7FFFFFFFu, 0x7FFFFFFFu);
  EXPECT_EQ(device->Reset(&huge), D3DERR_OUTOFVIDEOMEMORY);
}

}  // namespace
