// Four classic Direct3D 8 workloads, written on the plain Direct3D 8 API so that the same source
// runs on the software device (benchmarks, native program) and on any other Direct3D 8 (the
// program's Windows build):
//  - fill: 10 full-screen quads a frame, bilinear 256x256 A8R8G8B8 texture (wrap, no mip-maps)
//    modulated by the vertex colour in colour and alpha, SRCALPHA/INVSRCALPHA blending, no z,
//    pre-transformed vertices drawn by DrawPrimitiveUP;
//  - lit geometry: 10 spheres of 10,000 triangles (managed vertex buffer, 16-bit index buffer),
//    one directional and one point light, textured, z test and write, CCW culling;
//  - draw calls: 5,000 tiny pre-transformed quads a frame, each after a
//    SetRenderState(TEXTUREFACTOR) and a SetTexture (two 32x32 textures alternating);
//  - game-like frame: 200 small lit textured meshes (SetTransform, SetMaterial and
//    DrawIndexedPrimitive each), 50 blended particles, 300 text glyphs in 10 DrawPrimitiveUP
//    strings.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <memory>

namespace workloads {

enum class Kind { Fill, LitGeometry, DrawCalls, GameFrame };
constexpr Kind kAllKinds[] = {Kind::Fill, Kind::LitGeometry, Kind::DrawCalls, Kind::GameFrame};
constexpr int kKindCount = 4;

// Short name ("fill", "lit", "draws", "game") and back; false for an unknown name.
const char* nameOf(Kind kind);
bool kindNamed(const char* name, Kind* kind);

// One workload on one device: its resources and states are made once, then each frame is drawn
// between BeginScene and EndScene (Clear included, Present not).
class Workload {
 public:
  virtual ~Workload() = default;
  virtual bool create(IDirect3DDevice8* device) = 0;
  virtual void drawFrame(IDirect3DDevice8* device, int frame) = 0;
  // What one frame does, in the unit the workload is counted in.
  virtual double workPerFrame() const = 0;
  virtual const char* workUnit() const = 0;  // "pixels", "triangles", "draws", "frames"
};
std::unique_ptr<Workload> makeWorkload(Kind kind, int width, int height);

// A window of the given client size (hidden where the system makes real windows only when
// shown) and a windowed device on it with a lockable back buffer and a D16 depth surface.
HWND createWindow(int width, int height);
IDirect3DDevice8* createDevice(IDirect3D8* direct3d, HWND window, int width, int height);

// One complete frame: BeginScene, the workload's frame, EndScene, Present.
void renderFrame(IDirect3DDevice8* device, Workload& workload, int frame);
// Waits until every frame presented so far is drawn, by reading the back buffer back.
bool waitForFrames(IDirect3DDevice8* device);

}  // namespace workloads
