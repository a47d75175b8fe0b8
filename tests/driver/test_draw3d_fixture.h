// Shared set-up of the 3D drawing tests: an initialised windowed device, the
// driver as the engine's active context, a camera looking down +z from the
// origin, and builders for the engine objects the draws take (textures,
// materials, meshes).
#pragma once

#include <d3d8.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kwD3D8Camera.h"
#include "kwD3D8Image.h"
#include "kwD3D8Material.h"
#include "kwD3D8Mesh.h"
#include "kwD3D8Texture.h"
#include "kwDeviceMesh.h"
#include "kwMaterial.h"
#include "kwMesh.h"
#include "kwRenderDevice.h"
#include "kwTexture.h"
#include "test_display_fixture.h"

// The renderer of a device made while this lives draws on a pool of four
// threads, whatever the machine: small draws are then set up after the call
// returns, from copies of what they read.
class RendererThreadPool {
 public:
  RendererThreadPool() {
    const char* old = std::getenv(kVariable);
    hadValue = old != nullptr;
    if (old) saved = old;
    setenv(kVariable, "4", 1);
  }
  ~RendererThreadPool() {
    if (hadValue)
      setenv(kVariable, saved.c_str(), 1);
    else
      unsetenv(kVariable);
  }
  RendererThreadPool(const RendererThreadPool&) = delete;
  RendererThreadPool& operator=(const RendererThreadPool&) = delete;

 private:
  static constexpr const char* kVariable = "KW_SWR_THREADS";
  bool hadValue = false;
  std::string saved;
};

class Draw3dTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    kwCRenderDevice::setActiveContext(context);
    camera = static_cast<kwCD3D8Camera*>(context->createCamera(kwCName("camera")));
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(context->selectCamera(camera));
    d3d8test::clearCalls();
  }

  void TearDown() override {
    // The engine destroys its objects before the driver goes.
    meshes.clear();
    materials.clear();
    textures.clear();
    kwCRenderDevice::setActiveContext(nullptr);
    DriverDeviceTest::TearDown();
  }

  // A frame as the engine starts it: the camera gets its window again, and
  // the view and the lights are set anew.
  void beginFrame() {
    context->beginFrame();
    camera->setViewMatrix(kwCMatrix4d::identity());
  }

  kwCTexture* makeTexture(int width, int height, const std::vector<uint32_t>& argb) {
    auto* image = static_cast<kwCD3D8Image*>(context->createImage(kwCName("texels")));
    image->setSize(0, 0);
    image->setPixelFormat(kwPixelFormatA8R8G8B8, nullptr);
    image->setSize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image->setColour(x, y, kwCColour::fromValue(argb[size_t(y * width + x)]));
    textures.push_back(std::make_unique<kwCTexture>(false, kwCName("texture"), false));
    textures.back()->load(image, false);
    context->destroyImage(image);
    return textures.back().get();
  }

  kwCTexture* makeSolidTexture(uint32_t argb) { return makeTexture(4, 4, std::vector<uint32_t>(16, argb)); }

  // A lit, opaque material with no specular highlight.
  kwCMaterial* makeMaterial(kwCTexture* texture, kwGeometryMode geometry = kwGeometrySolidCulled) {
    materials.push_back(std::make_unique<kwCMaterial>());
    kwCMaterial* material = materials.back().get();
    material->setGeometryMode(geometry);
    material->setCullingMode(kwCullClockwise);
    material->setSpecularColour(kwCColour(0, 0, 0, 255));
    if (texture) {
      material->setTexturingMode(kwTexturing1);
      material->setTexture(texture);
    }
    return material;
  }

  // An axis-aligned cube of the given half edge around the origin, four
  // vertices a face so that each face keeps its own normal; every face maps
  // the whole texture.
  kwCMesh* makeCube(float half) {
    meshes.push_back(std::make_unique<kwCMesh>(kwCName("cube")));
    kwCDeviceMesh* mesh = meshes.back()->getDeviceMesh();
    const kwCVector3d normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const kwCVector3d& n : normals) {
      // Two axes across the face, chosen so the corners run counter-clockwise
      // seen from outside.
      const kwCVector3d up = std::fabs(n.y) > 0.5f ? kwCVector3d(0, 0, 1) : kwCVector3d(0, 1, 0);
      const kwCVector3d right = n.cross(up);
      const kwCVector3d centre = n * half;
      const kwCVector3d corners[4] = {centre - right * half - up * half, centre + right * half - up * half,
                                      centre + right * half + up * half, centre - right * half + up * half};
      const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
      int first = -1;
      for (int i = 0; i < 4; ++i) {
        Vertex3d v;
        v.x = corners[i].x, v.y = corners[i].y, v.z = corners[i].z;
        v.u = uv[i][0], v.v = uv[i][1];
        const int index = mesh->addVertex(v, false);
        if (i == 0) first = index;
      }
      mesh->addFace(first, first + 1, first + 2);
      mesh->addFace(first, first + 2, first + 3);
    }
    return meshes.back().get();
  }

  static kwCMatrix4d rotationY(float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    kwCMatrix4d m;
    m.at(0, 0) = std::cos(r), m.at(0, 2) = std::sin(r);
    m.at(2, 0) = -std::sin(r), m.at(2, 2) = std::cos(r);
    return m;
  }

  // Where the camera puts a world point on the window (pixel column, row),
  // computed from the camera's matrices.
  void projectToPixel(const kwCVector3d& world, float& px, float& py) const {
    const kwCVector3d view = camera->testing().viewMatrix.transform(camera->testing().worldMatrix.transform(world));
    const kwCVector4d clip = camera->testing().projectionMatrix.transform4(view);
    px = (clip.x / clip.w + 1.0f) * 0.5f * kWindowWidth;
    py = (1.0f - clip.y / clip.w) * 0.5f * kWindowHeight;
  }

  d3d8test::Image backBuffer() const { return d3d8test::readBackBuffer(device()); }

  static int channel(D3DCOLOR colour, int shift) { return int((colour >> shift) & 0xFF); }

  kwCD3D8Camera* camera = nullptr;
  std::vector<std::unique_ptr<kwCMesh>> meshes;
  std::vector<std::unique_ptr<kwCMaterial>> materials;
  std::vector<std::unique_ptr<kwCTexture>> textures;
};
