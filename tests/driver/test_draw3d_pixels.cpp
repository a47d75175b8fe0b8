// 3D drawing judged by the pixels it leaves: lit textured meshes, sprites
// and particles through a camera, and a mesh drawn again after the device
// was lost.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "test_draw3d_fixture.h"

namespace {

constexpr uint32_t kLeftTexel = 0xFFFF8040u;
constexpr uint32_t kRightTexel = 0xFF40C0FFu;

// An 8 x 8 texture whose left half and right half differ, so that a sample
// tells which side of the face it came from.
std::vector<uint32_t> halvesTexels() {
  std::vector<uint32_t> texels(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) texels[size_t(y * 8 + x)] = x < 4 ? kLeftTexel : kRightTexel;
  return texels;
}

kwCVector3d normalised(const kwCVector3d& v) { return v * (1.0f / std::sqrt(v.dot(v))); }

class Draw3dPixelTest : public Draw3dTest {
 protected:
  // A point on a face of the cube made by makeCube, by the face's texture
  // coordinates.
  static kwCVector3d facePoint(const kwCVector3d& normal, float half, float u, float v) {
    const kwCVector3d up(0, 1, 0);
    const kwCVector3d right = normal.cross(up);
    return normal * half + right * ((2 * u - 1) * half) + up * ((1 - 2 * v) * half);
  }

  void expectPixelNear(const d3d8test::Image& image, const kwCVector3d& local, const float expected[3], int tolerance) {
    float px = 0, py = 0;
    projectToPixel(local, px, py);
    const D3DCOLOR pixel = image.at(int(px), int(py));
    const int got[3] = {channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)};
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], expected[c], tolerance) << "channel " << c << " at " << px << ", " << py;
  }

  // The cube turned 45 degrees about y, 5 units in front of the camera.
  void drawTurnedCube(kwCMaterial* material, kwCMesh* cube) {
    camera->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 5)) * rotationY(45.0f));
    material->select();
    context->renderMesh(cube);
  }

  D3DCOLOR background() const { return backBuffer().at(1, 1); }
};

TEST_F(Draw3dPixelTest, LitTexturedCubeMatchesTheLightingFormula) {
  kwCTexture* texture = makeTexture(8, 8, halvesTexels());
  kwCMaterial* material = makeMaterial(texture);
  material->setDiffuseColour(kwCColour(200, 200, 200, 255));
  kwCMesh* cube = makeCube(1.0f);

  beginFrame();
  camera->setAmbientColour(kwCColour(64, 64, 64, 255));
  // The camera's light operations hand Direct3D a light like this one.
  const kwCVector3d towards = normalised(kwCVector3d(0.3f, -0.5f, 1.0f));
  D3DLIGHT8 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Direction = {towards.x, towards.y, towards.z};
  ASSERT_EQ(device()->SetLight(0, &light), D3D_OK);
  ASSERT_EQ(device()->LightEnable(0, TRUE), D3D_OK);
  drawTurnedCube(material, cube);
  const d3d8test::Image image = backBuffer();

  // Material ambient and diffuse are the engine's diffuse colour / 256; the
  // device's ambient light is the camera's ambient colour / 255.
  const float materialColour = 200.0f / 256.0f;
  const float ambient = 64.0f / 255.0f;
  const kwCMatrix4d turn = rotationY(45.0f);
  const kwCVector3d visibleFaces[2] = {{0, 0, -1}, {1, 0, 0}};
  for (const kwCVector3d& face : visibleFaces) {
    const float lambert = std::max(0.0f, turn.rotate(face).dot(-towards));
    const float lit = std::min(1.0f, materialColour * ambient + materialColour * lambert);
    for (const float u : {0.25f, 0.75f}) {
      SCOPED_TRACE("face (" + std::to_string(face.x) + ", " + std::to_string(face.z) + ") u " + std::to_string(u));
      const uint32_t texel = u < 0.5f ? kLeftTexel : kRightTexel;
      const float expected[3] = {channel(texel, 16) * lit, channel(texel, 8) * lit, channel(texel, 0) * lit};
      expectPixelNear(image, facePoint(face, 1.0f, u, 0.5f), expected, 4);
    }
  }
  // The face turned away and the space beside the cube stay background.
  float px = 0, py = 0;
  projectToPixel(kwCVector3d(3.0f, 0, 0), px, py);
  EXPECT_EQ(image.at(int(px), int(py)), image.at(1, 1)) << "beyond the cube's silhouette";
  context->endFrame();
  EXPECT_TRUE(violations().empty());
}

TEST_F(Draw3dPixelTest, MeshDrawnAfterDeviceLossRendersTheSamePixels) {
  for (const int usage : {0, kwCD3D8Mesh::kDynamicUsage}) {
    SCOPED_TRACE("usage " + std::to_string(usage));
    kwCMaterial* material = makeMaterial(makeTexture(8, 8, halvesTexels()));
    kwCMesh* cube = makeCube(1.0f);
    cube->getDeviceMesh()->setUsage(usage);
    std::vector<Vertex3d> vertices;
    auto drawFrame = [&] {
      beginFrame();
      // A dynamic mesh's vertices live in the default pool and go with the
      // device: the engine writes them anew every frame.
      kwCDeviceMesh* mesh = cube->getDeviceMesh();
      if (usage == kwCD3D8Mesh::kDynamicUsage && !vertices.empty()) {
        mesh->commit();
        for (size_t i = 0; i < vertices.size(); ++i) mesh->setVertex(int32_t(i), vertices[i]);
      }
      camera->setAmbientColour(kwCColour(128, 128, 128, 255));
      drawTurnedCube(material, cube);
      context->endFrame();
      return d3d8test::frontImage(device());
    };
    const d3d8test::Image before = drawFrame();
    vertices.resize(size_t(cube->getDeviceMesh()->getVertexCount()));
    for (size_t i = 0; i < vertices.size(); ++i) cube->getDeviceMesh()->getVertex(int32_t(i), vertices[i]);
    d3d8test::clearCalls();
    d3d8test::loseDevice(device(), 2);
    const d3d8test::Image after = drawFrame();
    const auto resets = d3d8test::calls("Reset");
    ASSERT_FALSE(resets.empty());
    EXPECT_EQ(resets.back().result, D3D_OK) << "the device was not recovered";
    ASSERT_EQ(after.width, before.width);
    EXPECT_EQ(after.pixels, before.pixels);
    // The cube is there, not only the background.
    EXPECT_GT(std::count_if(after.pixels.begin(), after.pixels.end(), [&](D3DCOLOR p) { return p != after.pixels[0]; }),
              500);
    EXPECT_TRUE(violations().empty());
  }
}

// With the renderer on a pool of threads, draws are set up after the call
// returns, from copies of what they read: a mesh rewritten between its draws
// must show, in each draw, the vertices written for it.
class ThreadedDraw3dPixelTest : public Draw3dPixelTest {
 protected:
  void SetUp() override {
    RendererThreadPool pool;
    Draw3dPixelTest::SetUp();
  }
};

TEST_F(ThreadedDraw3dPixelTest, EachDrawOfARewrittenMeshShowsItsOwnVertices) {
  constexpr int kQuads = 12;
  constexpr float kLeft = -1.5f, kStep = 0.25f, kWidth = 0.15f;
  for (const int usage : {0, kwCD3D8Mesh::kDynamicUsage}) {
    SCOPED_TRACE("usage " + std::to_string(usage));
    kwCMaterial* material = makeMaterial(nullptr);
    material->setShadingMode(kwShadingConstant);
    material->setDiffuseColour(kwCColour(0, 255, 0, 255));
    meshes.push_back(std::make_unique<kwCMesh>(kwCName("quad")));
    kwCDeviceMesh* quad = meshes.back()->getDeviceMesh();
    for (int i = 0; i < 4; ++i) quad->addVertex(Vertex3d(), false);
    quad->addFace(0, 1, 2);
    quad->addFace(0, 2, 3);
    quad->setUsage(usage);

    beginFrame();
    camera->setWorldMatrix(kwCMatrix4d::identity());
    material->select();
    for (int q = 0; q < kQuads; ++q) {
      const float left = kLeft + kStep * float(q);
      const float corners[4][2] = {{left, -0.5f}, {left + kWidth, -0.5f}, {left + kWidth, 0.5f}, {left, 0.5f}};
      for (int i = 0; i < 4; ++i) quad->setPosition(i, kwCVector3d(corners[i][0], corners[i][1], 5.0f));
      context->renderMesh(meshes.back().get());
    }
    context->endFrame();

    const d3d8test::Image frame = d3d8test::frontImage(device());
    auto greenAt = [&](float x) {
      float px = 0, py = 0;
      projectToPixel(kwCVector3d(x, 0.0f, 5.0f), px, py);
      const D3DCOLOR colour = frame.at(int(px), int(py));
      return channel(colour, 8) > 200 && channel(colour, 16) < 50;
    };
    for (int q = 0; q < kQuads; ++q) EXPECT_TRUE(greenAt(kLeft + kStep * float(q) + kWidth / 2)) << "quad " << q;
    EXPECT_FALSE(greenAt(kLeft + kStep * 0.6f));  // between the first two
    EXPECT_TRUE(violations().empty());
  }
}

// Sprites and quad particles face the camera around the point their world
// position projects to; a turned particle is a diamond.
TEST_F(Draw3dPixelTest, SpritesAndParticlesLandWhereTheCameraProjectsThem) {
  kwCMaterial* material = makeMaterial(nullptr);
  material->setShadingMode(kwShadingGouraudUnlit);
  beginFrame();
  const D3DCOLOR empty = background();

  const kwCVector3d spriteCentre(2.0f, 1.0f, 10.0f);
  camera->setWorldMatrix(kwCMatrix4d::translation(spriteCentre));
  material->select();
  kwCVector2d t0(0, 1), t1(1, 1), t2(1, 0), t3(0, 0);
  kwCColour green(0, 255, 0, 255);
  context->renderSprite(-0.5f, -0.5f, 0.5f, 0.5f, &t0, &t1, &t2, &t3, &green);

  Particle particles[2] = {};
  particles[0].position = kwCVector3d(-2.0f, -1.0f, 10.0f);
  particles[0].colour = 0xFF0000FFu;
  particles[0].size = 0.5f;
  particles[1] = particles[0];
  particles[1].position = kwCVector3d(-2.0f, 1.5f, 10.0f);
  particles[1].rotation = 45.0f;
  camera->identityWorldMatrix();
  context->renderParticles(ParticleBatch{2, particles, kwParticleQuads, 0, 1});
  const d3d8test::Image image = backBuffer();

  struct Probe {
    const char* what;
    kwCVector3d world;
    D3DCOLOR expected;
  };
  const Probe probes[] = {
      {"sprite centre", spriteCentre, 0xFF00FF00u},
      {"inside the sprite's corner", spriteCentre + kwCVector3d(0.4f, -0.4f, 0), 0xFF00FF00u},
      {"beside the sprite", spriteCentre + kwCVector3d(0.7f, 0, 0), empty},
      {"particle centre", particles[0].position, 0xFF0000FFu},
      {"inside the particle's corner", particles[0].position + kwCVector3d(0.4f, 0.4f, 0), 0xFF0000FFu},
      {"beside the particle", particles[0].position + kwCVector3d(0.65f, 0, 0), empty},
      {"turned particle's tip", particles[1].position + kwCVector3d(0.6f, 0, 0), 0xFF0000FFu},
      {"outside the turned particle", particles[1].position + kwCVector3d(0.42f, 0.42f, 0), empty},
  };
  camera->identityWorldMatrix();
  for (const Probe& probe : probes) {
    float px = 0, py = 0;
    projectToPixel(probe.world, px, py);
    EXPECT_EQ(image.at(int(px), int(py)) | 0xFF000000u, probe.expected | 0xFF000000u) << probe.what;
  }
  context->endFrame();
  EXPECT_TRUE(violations().empty());
}

}  // namespace
