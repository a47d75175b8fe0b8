// The API under a hostile caller: claimed sizes far beyond the data and strides above the cap.
// Each is refused with D3DERR_INVALIDCALL and never reads or allocates by what was claimed.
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
  } cases[] = {{limit + 1, D3DERR_INVALIDCALL}, {0xFFFFFFFFu, D3DERR_INVALIDCALL}, {limit, D3D_OK},
               {6, D3D_OK},  // twice what the array holds: only the three indexed are read
               {3, D3D_OK}};
  for (const Case& c : cases) {
    clearTarget();
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, c.vertexCount, 2, indices, D3DFMT_INDEX16,
                                             triangle, sizeof(ScreenVertex)),
              c.expected)
        << c.vertexCount;
    EXPECT_EQ(pixel(8, 8), c.expected == D3D_OK ? kGreen : kBlack) << c.vertexCount;
  }
}

// The vertices a draw processes are those from its smallest to its largest index, wherever they
// lie in the claimed range: the ones outside are never read (here they are garbage).
TEST_F(D3D8HostileCalls, IndexedDrawsTakeTheirVerticesFromTheIndicesActuallyUsed) {
  const ScreenVertex garbage = {1e30f, -1e30f, 7.0f, 0, kRed};
  std::vector<ScreenVertex> vertices = {garbage, garbage, corner(0, kGreen), corner(1, kGreen), corner(2, kGreen),
                                        garbage};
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
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices.data(),
                                             stride),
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

}  // namespace
