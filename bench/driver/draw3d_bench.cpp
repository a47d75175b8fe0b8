// The driver's own cost of drawing a mesh: renderMesh with every state
// cached against the same binds and draw sent straight to the device. The
// mesh is small and far away, so the device's rasterising takes little of
// either.
#include <benchmark/benchmark.h>
#include <d3d8.h>
#include <windows.h>

#include <chrono>
#include <memory>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Mesh.h"
#include "kwDeviceGlobals.h"
#include "kwDriverEntry.h"
#include "kwMaterial.h"
#include "kwMesh.h"
#include "kwRenderDevice.h"

namespace {

constexpr int kDrawsPerBatch = 256;

// A driver initialised on a 640 x 480 window, inside a frame, with a
// camera, a lit material and a cube whose buffers exist.
class MeshDrawing {
 public:
  MeshDrawing() {
    window = CreateWindowExA(0, "STATIC", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                             nullptr);
    context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
    context->initialise(window, 0, 0, 0, false, 0, 0, true);
    kwCRenderDevice::setActiveContext(context);
    camera = static_cast<kwCD3D8Camera*>(context->createCamera(kwCName("camera")));
    context->selectCamera(camera);
    material = std::make_unique<kwCMaterial>();
    material->setCullingMode(kwCullNone);
    cube = makeCube();
    context->beginFrame();
    camera->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 60)));
    material->select();
    context->renderMesh(cube.get());  // makes the buffers and applies the states
  }
  ~MeshDrawing() {
    context->endFrame();
    cube.reset();
    material.reset();
    context->destroyCamera(camera);
    kwCRenderDevice::setActiveContext(nullptr);
    kwDriverEntry(false);
    DestroyWindow(window);
  }

  void driverDraw() { context->renderMesh(cube.get()); }

  // The calls renderMesh makes once its states are in place.
  void directDraw() {
    IDirect3DDevice8* device = deviceGlobals.device;
    auto* mesh = static_cast<kwCD3D8Mesh*>(cube->getDeviceMesh());
    device->SetVertexShader(kVertex3dFvf);
    device->SetStreamSource(0, mesh->testing().vertexBuffer, sizeof(Vertex3d));
    device->SetIndices(mesh->testing().indexBuffer, 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, mesh->vertexCount, 0, mesh->faceCount);
  }

  // The engine's usual pattern: the material selected again for the draw;
  // its application then finds every state already cached.
  void reselectedDraw() {
    material->select();
    context->renderMesh(cube.get());
  }

 private:
  static std::unique_ptr<kwCMesh> makeCube() {
    auto mesh = std::make_unique<kwCMesh>(kwCName("cube"));
    kwCDeviceMesh* device = mesh->getDeviceMesh();
    for (int i = 0; i < 8; ++i) {
      Vertex3d v;
      v.x = (i & 1) ? 0.5f : -0.5f, v.y = (i & 2) ? 0.5f : -0.5f, v.z = (i & 4) ? 0.5f : -0.5f;
      device->addVertex(v, false);
    }
    const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                              {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (const auto& f : faces) device->addFace(f[0], f[1], f[2]);
    return mesh;
  }

  HWND window = nullptr;
  kwCD3D8Context* context = nullptr;
  kwCD3D8Camera* camera = nullptr;
  std::unique_ptr<kwCMaterial> material;
  std::unique_ptr<kwCMesh> cube;
};

template <typename Draw>
double nanosecondsPerDraw(Draw draw) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kDrawsPerBatch; ++i) draw();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / kDrawsPerBatch;
}

// Both paths are timed in alternating batches, so the ratio is not skewed
// by the machine's state drifting between two separate runs.
void BM_RenderMeshAgainstDirectDraw(benchmark::State& state) {
  MeshDrawing drawing;
  double driver = 0, reselected = 0, direct = 0;
  for (auto _ : state) {
    driver += nanosecondsPerDraw([&] { drawing.driverDraw(); });
    reselected += nanosecondsPerDraw([&] { drawing.reselectedDraw(); });
    direct += nanosecondsPerDraw([&] { drawing.directDraw(); });
  }
  const double batches = double(state.iterations());
  state.counters["renderMesh_ns"] = driver / batches;
  state.counters["reselected_ns"] = reselected / batches;
  state.counters["direct_ns"] = direct / batches;
  state.counters["ratio"] = driver / direct;
  state.counters["reselected_ratio"] = reselected / direct;
}
BENCHMARK(BM_RenderMeshAgainstDirectDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
