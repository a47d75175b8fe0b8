// The API under a hostile caller: claimed sizes far beyond the data, strides above the cap,
// objects of another kind, pointers to no object at all and enum values outside their type.
// Each is refused with D3DERR_INVALIDCALL (or the check's documented answer) and never reads
// or allocates by what was claimed, in the sanitizer build as in the release one.
#include <cstring>
#include <vector>

#include "d3d8_fixture.h"

namespace {

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr D3DCOLOR kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

// Values of no enumerator: all bits set, and the first value past the enums' 31-bit range.
constexpr DWORD kBadEnums[] = {0xFFFFFFFFu, 0x80000000u};

class D3D8HostileCalls : public D3D8Test {
 protected:
  void SetUp() override {
    D3D8Test::SetUp();
    createWindowedDevice();
    device->SetVertexShader(kScreenFvf);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    clearTarget();
    device->BeginScene();
  }

  void TearDown() override {
    device->EndScene();
    D3D8Test::TearDown();
  }

  void clearTarget() { device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0); }
  D3DCOLOR pixel(int x, int y) { return d3d8test::readBackBuffer(device).at(x, y); }

  // A triangle over the upper left half of the 64x48 back buffer: (0,0), (64,0), (0,48).
  static ScreenVertex corner(int which, D3DCOLOR colour) {
    const float xs[3] = {0, 64, 0}, ys[3] = {0, 0, 48};
    return {xs[which], ys[which], 0.5f, 1, colour};
  }

  IDirect3DVertexBuffer8* vertexBuffer(const std::vector<ScreenVertex>& vertices) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT bytes = static_cast<UINT>(vertices.size() * sizeof(ScreenVertex));
    EXPECT_EQ(device->CreateVertexBuffer(bytes, 0, kScreenFvf, D3DPOOL_MANAGED, &buffer), D3D_OK);
    BYTE* data = nullptr;
    if (buffer && buffer->Lock(0, 0, &data, 0) == D3D_OK) {
      std::memcpy(data, vertices.data(), bytes);
      buffer->Unlock();
    }
    return buffer;
  }

  IDirect3DIndexBuffer8* indexBuffer(const std::vector<uint16_t>& indices) {
    IDirect3DIndexBuffer8* buffer = nullptr;
    UINT bytes = static_cast<UINT>(indices.size() * sizeof(uint16_t));
    EXPECT_EQ(device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer), D3D_OK);
    BYTE* data = nullptr;
    if (buffer && buffer->Lock(0, 0, &data, 0) == D3D_OK) {
      std::memcpy(data, indices.data(), bytes);
      buffer->Unlock();
    }
    return buffer;
  }

  UINT maxVertexIndex() {
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    return caps.MaxVertexIndex;
  }
};

// ---- Claimed sizes --------------------------------------------------------------------------
// NumVertices says how many vertices the indices may reach, not how many are read: a claim
// above what any index can address is refused, and a large claim costs nothing beyond the
// vertices the indices use.
TEST_F(D3D8HostileCalls, IndexedUserPointerDrawRefusesAVertexCountBeyondTheIndexLimit) {
  const ScreenVertex triangle[3] = {corner(0, kGreen), corner(1, kGreen), corner(2, kGreen)};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 0};
  const UINT limit = maxVertexIndex() + 1;
  struct Case {
    UINT vertexCount;
    HRESULT expected;
  } cases[] = {{limit + 1, D3DERR_INVALIDCALL},
               {0xFFFFFFFFu, D3DERR_INVALIDCALL},
               {limit, D3D_OK},
               {6, D3D_OK},  // twice what the array holds: only the three indexed are read
               {3, D3D_OK}};
  for (const Case& c : cases) {
    clearTarget();
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, c.vertexCount, 2, indices, D3DFMT_INDEX16, triangle,
                                             sizeof(ScreenVertex)),
              c.expected)
        << c.vertexCount;
    EXPECT_EQ(pixel(8, 8), c.expected == D3D_OK ? kGreen : kBlack) << c.vertexCount;
  }
}

// The vertices a draw processes are those from its smallest to its largest index, wherever they
// lie in the claimed range: the ones outside are never read (here they are garbage).
TEST_F(D3D8HostileCalls, IndexedDrawsTakeTheirVerticesFromTheIndicesActuallyUsed) {
  const ScreenVertex garbage = {1e30f, -1e30f, 7.0f, 0, kRed};
  std::vector<ScreenVertex> vertices = {garbage,           garbage,           corner(0, kGreen),
                                        corner(1, kGreen), corner(2, kGreen), garbage};
  const uint16_t indices[3] = {2, 3, 4};
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, 1, indices, D3DFMT_INDEX16, vertices.data(),
                                           sizeof(ScreenVertex)),
            D3D_OK);
  EXPECT_EQ(pixel(8, 8), kGreen);
  EXPECT_EQ(pixel(60, 44), kBlack);

  // The same from buffers, with a base vertex index moving the indices into the stream.
  clearTarget();
  IDirect3DVertexBuffer8* stream = vertexBuffer(vertices);
  const std::vector<uint16_t> shifted = {0, 0, 1, 2, 3, 3};  // base 1: vertices 2, 3, 4 of the stream
  IDirect3DIndexBuffer8* index = indexBuffer(shifted);
  device->SetStreamSource(0, stream, sizeof(ScreenVertex));
  device->SetIndices(index, 1);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 2, 1), D3D_OK);
  EXPECT_EQ(pixel(8, 8), kGreen);
  EXPECT_EQ(pixel(60, 44), kBlack);
  device->SetStreamSource(0, nullptr, 0);
  device->SetIndices(nullptr, 0);
  stream->Release();
  index->Release();
}

// ---- Strides --------------------------------------------------------------------------------
// A user-pointer draw takes at most MaxStreamStride bytes a vertex, as SetStreamSource does.
TEST_F(D3D8HostileCalls, UserPointerDrawsRefuseStridesAboveTheCap) {
  D3DCAPS8 caps{};
  device->GetDeviceCaps(&caps);
  const UINT cap = caps.MaxStreamStride;
  std::vector<uint8_t> vertices(3 * size_t{cap});
  for (int i = 0; i < 3; ++i) {
    ScreenVertex v = corner(i, kGreen);
    std::memcpy(vertices.data() + i * size_t{cap}, &v, sizeof v);
  }
  const uint16_t indices[3] = {0, 1, 2};
  for (UINT stride : {cap + 1, 0x100000u}) {
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices.data(), stride), D3DERR_INVALIDCALL) << stride;
    EXPECT_EQ(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices.data(), stride),
        D3DERR_INVALIDCALL)
        << stride;
  }
  EXPECT_EQ(pixel(8, 8), kBlack);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices.data(), cap), D3D_OK);
  EXPECT_EQ(pixel(8, 8), kGreen);
  clearTarget();
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices.data(), cap),
            D3D_OK);
  EXPECT_EQ(pixel(8, 8), kGreen);
}

// ---- Objects of another kind and pointers to no object --------------------------------------
// Every call taking an object looks the pointer up among the live objects of that kind before it
// reads through it: an object of another kind, a released one, or memory that holds no object
// at all is refused and nothing is drawn or copied.
TEST_F(D3D8HostileCalls, ObjectsOfAnotherKindAndPointersToNoObjectAreRefused) {
  std::vector<ScreenVertex> vertices = {corner(0, kGreen), corner(1, kGreen), corner(2, kGreen)};
  IDirect3DVertexBuffer8* stream = vertexBuffer(vertices);
  IDirect3DIndexBuffer8* index = indexBuffer({0, 1, 2});
  // ProcessVertices transforms untransformed positions into an XYZRHW buffer.
  IDirect3DVertexBuffer8* positions = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(3 * 12, 0, D3DFVF_XYZ, D3DPOOL_SYSTEMMEM, &positions), D3D_OK);
  IDirect3DVertexBuffer8* transformed = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(3 * 16, 0, D3DFVF_XYZRHW, D3DPOOL_SYSTEMMEM, &transformed), D3D_OK);
  auto processInto = [&](IDirect3DVertexBuffer8* destination) {
    device->SetVertexShader(D3DFVF_XYZ);
    device->SetStreamSource(0, positions, 12);
    HRESULT result = device->ProcessVertices(0, 0, 3, destination, 0);
    device->SetStreamSource(0, nullptr, 0);
    device->SetVertexShader(kScreenFvf);
    return result;
  };
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
            D3D_OK);
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(device->CreateImageSurface(64, 48, D3DFMT_X8R8G8B8, &image), D3D_OK);
  IDirect3DVertexBuffer8* released = vertexBuffer(vertices);
  released->Release();
  // Memory that holds no object: zeros, as a fresh allocation or a cleared structure has.
  alignas(16) static unsigned char noObject[512] = {};

  struct Impostor {
    const char* what;
    void* pointer;
  };
  const Impostor impostors[] = {{"index buffer", index},
                                {"vertex buffer", stream},
                                {"texture", texture},
                                {"image surface", image},
                                {"released vertex buffer", released},
                                {"no object", noObject}};
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  for (const Impostor& impostor : impostors) {
    SCOPED_TRACE(impostor.what);
    auto* asVertices = static_cast<IDirect3DVertexBuffer8*>(impostor.pointer);
    auto* asIndices = static_cast<IDirect3DIndexBuffer8*>(impostor.pointer);
    auto* asSurface = static_cast<IDirect3DSurface8*>(impostor.pointer);
    auto* asTexture = static_cast<IDirect3DBaseTexture8*>(impostor.pointer);
    bool isVertexBuffer = impostor.pointer == stream;
    bool isIndexBuffer = impostor.pointer == index;
    bool isSurface = impostor.pointer == image;
    bool isTexture = impostor.pointer == texture;
    if (!isVertexBuffer) {
      EXPECT_EQ(device->SetStreamSource(0, asVertices, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
      EXPECT_EQ(processInto(asVertices), D3DERR_INVALIDCALL);
    }
    if (!isIndexBuffer) {
      EXPECT_EQ(device->SetIndices(asIndices, 0), D3DERR_INVALIDCALL);
    }
    if (!isSurface) {
      EXPECT_EQ(device->SetRenderTarget(asSurface, nullptr), D3DERR_INVALIDCALL);
      EXPECT_EQ(device->SetRenderTarget(back, asSurface), D3DERR_INVALIDCALL);
      EXPECT_EQ(device->CopyRects(asSurface, nullptr, 0, back, nullptr), D3DERR_INVALIDCALL);
      EXPECT_EQ(device->CopyRects(back, nullptr, 0, asSurface, nullptr), D3DERR_INVALIDCALL);
      EXPECT_EQ(device->GetFrontBuffer(asSurface), D3DERR_INVALIDCALL);
      EXPECT_EQ(device->SetCursorProperties(0, 0, asSurface), D3DERR_INVALIDCALL);
    }
    if (!isTexture) {
      EXPECT_EQ(device->SetTexture(0, asTexture), D3DERR_INVALIDCALL);
      EXPECT_EQ(device->UpdateTexture(asTexture, texture), D3DERR_INVALIDCALL);
    }
  }
  // The device drew and copied nothing, and still draws from its real objects.
  EXPECT_EQ(pixel(8, 8), kBlack);
  device->SetStreamSource(0, stream, sizeof(ScreenVertex));
  device->SetIndices(index, 0);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
  EXPECT_EQ(pixel(8, 8), kGreen);
  device->SetStreamSource(0, nullptr, 0);
  device->SetIndices(nullptr, 0);
  EXPECT_EQ(processInto(transformed), D3D_OK);
  back->Release();
  for (IUnknown* object : std::vector<IUnknown*>{stream, index, positions, transformed, texture, image})
    object->Release();
}

// ---- Enum values outside their type ---------------------------------------------------------
// A caller may pass any 32-bit value where an enum is declared. Each is refused by the call's
// usual check (read as a plain number until it is known), never loaded as a value its type
// cannot hold.
TEST_F(D3D8HostileCalls, EnumValuesOfNoEnumeratorAreRefusedByTheDevice) {
  for (DWORD bad : kBadEnums) {
    SCOPED_TRACE(bad);
    const auto format = static_cast<D3DFORMAT>(bad);
    const auto pool = static_cast<D3DPOOL>(bad);
    const auto multiSample = static_cast<D3DMULTISAMPLE_TYPE>(bad);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, format, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, pool, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    IDirect3DVertexBuffer8* vertices = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, kScreenFvf, pool, &vertices), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer8* indices = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, format, D3DPOOL_MANAGED, &indices), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, pool, &indices), D3DERR_INVALIDCALL);
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(device->CreateRenderTarget(8, 8, format, D3DMULTISAMPLE_NONE, FALSE, &surface), D3DERR_INVALIDCALL);
    // A sample count no device offers: refused as one (D3DERR_NOTAVAILABLE).
    EXPECT_NE(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, multiSample, FALSE, &surface), D3D_OK);
    EXPECT_EQ(device->CreateDepthStencilSurface(8, 8, format, D3DMULTISAMPLE_NONE, &surface), D3DERR_INVALIDCALL);
    EXPECT_NE(device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, multiSample, &surface), D3D_OK);
    EXPECT_EQ(device->CreateImageSurface(8, 8, format, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);

    DWORD value = 0;
    D3DMATRIX matrix{};
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(bad), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(bad), &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(bad), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(bad), &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(bad), &matrix), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(bad), &matrix), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->MultiplyTransform(static_cast<D3DTRANSFORMSTATETYPE>(bad), &matrix), D3DERR_INVALIDCALL);
    D3DLIGHT8 light{};
    light.Type = static_cast<D3DLIGHTTYPE>(bad);
    EXPECT_EQ(device->SetLight(0, &light), D3DERR_INVALIDCALL);
    IDirect3DSurface8* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, static_cast<D3DBACKBUFFER_TYPE>(bad), &back), D3DERR_INVALIDCALL);

    const ScreenVertex triangle[3] = {corner(0, kGreen), corner(1, kGreen), corner(2, kGreen)};
    const uint16_t order[3] = {0, 1, 2};
    const auto type = static_cast<D3DPRIMITIVETYPE>(bad);
    EXPECT_EQ(device->DrawPrimitiveUP(type, 1, triangle, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(type, 0, 3, 1, order, D3DFMT_INDEX16, triangle, sizeof(ScreenVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, order, format, triangle, sizeof(ScreenVertex)),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(type, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(type, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(pixel(8, 8), kBlack);
  }
}

// The same for the Direct3D object's checks and for the present parameters of CreateDevice and
// Reset (a structure's enum fields are read as numbers too).
TEST_F(D3D8HostileCalls, EnumValuesOfNoEnumeratorAreRefusedByTheChecksAndPresentParameters) {
  for (DWORD bad : kBadEnums) {
    SCOPED_TRACE(bad);
    const auto format = static_cast<D3DFORMAT>(bad);
    const auto type = static_cast<D3DDEVTYPE>(bad);
    EXPECT_NE(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, format, TRUE), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, format, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceType(0, type, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, format), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, format, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, static_cast<D3DRESOURCETYPE>(bad),
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_NE(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, TRUE, D3DMULTISAMPLE_2_SAMPLES), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                              static_cast<D3DMULTISAMPLE_TYPE>(bad)),
              D3D_OK);
    EXPECT_NE(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, format, D3DFMT_D16), D3D_OK);
    EXPECT_NE(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, format), D3D_OK);
    D3DCAPS8 caps{};
    EXPECT_NE(d3d->GetDeviceCaps(0, type, &caps), D3D_OK);

    auto refusedBoth = [&](void (*spoil)(D3DPRESENT_PARAMETERS&, DWORD)) {
      D3DPRESENT_PARAMETERS p = windowedParameters();
      spoil(p, bad);
      IDirect3DDevice8* other = nullptr;
      EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other),
                D3DERR_INVALIDCALL);
      EXPECT_EQ(other, nullptr);
      p = windowedParameters();
      spoil(p, bad);
      EXPECT_NE(device->Reset(&p), D3D_OK);
      D3DPRESENT_PARAMETERS good = windowedParameters();
      EXPECT_EQ(device->Reset(&good), D3D_OK);
    };
    refusedBoth([](D3DPRESENT_PARAMETERS& p, DWORD v) { p.BackBufferFormat = static_cast<D3DFORMAT>(v); });
    refusedBoth([](D3DPRESENT_PARAMETERS& p, DWORD v) { p.AutoDepthStencilFormat = static_cast<D3DFORMAT>(v); });
    refusedBoth([](D3DPRESENT_PARAMETERS& p, DWORD v) { p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(v); });
    refusedBoth([](D3DPRESENT_PARAMETERS& p, DWORD v) { p.SwapEffect = static_cast<D3DSWAPEFFECT>(v); });
    IDirect3DDevice8* other = nullptr;
    D3DPRESENT_PARAMETERS p = windowedParameters();
    EXPECT_NE(d3d->CreateDevice(0, type, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other), D3D_OK);
    EXPECT_EQ(other, nullptr);
  }
}

}  // namespace
