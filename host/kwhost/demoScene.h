#ifndef KW_HOST_DEMO_SCENE_H
#define KW_HOST_DEMO_SCENE_H

#include <memory>
#include <vector>

#include "kwLight.h"
#include "kwMaterial.h"
#include "kwMatrix4d.h"
#include "kwMesh.h"
#include "kwRenderRecords.h"
#include "kwTexture.h"

class kwCDeviceCamera;
class kwCRenderContext;

// The demo's world as the game's engine would keep it: textured, lit meshes
// on a fogged ground, a camera with a directional and a point light, glow
// sprites, a particle fountain with sparks, and lines. Everything moves
// with the frame number alone, so frame k always looks the same.
class DemoScene {
 public:
  // Builds the textures, materials, meshes and camera through the context,
  // which must be initialised and the engine's active context.
  explicit DemoScene(kwCRenderContext& context);
  // Gives every device object back through the context's destroy
  // operations, as the engine does before the driver goes.
  ~DemoScene();
  DemoScene(const DemoScene&) = delete;
  DemoScene& operator=(const DemoScene&) = delete;

  // Draws frame k; the caller brackets it with beginFrame and endFrame.
  void drawFrame(int k);

  static constexpr int kFrameMilliseconds = 40;

 private:
  struct Placed {
    kwCMesh* mesh;
    kwCMaterial* material;
    kwCMatrix4d world;
  };

  kwCMaterial& addMaterial();
  kwCTexture* addTexture(std::unique_ptr<kwCTexture> texture);
  void buildTextures();
  void buildMaterials();
  void buildMeshes();

  void setCameraAndFog(float seconds);
  void setLights(float seconds);
  kwCVector3d pointLightPosition(float seconds) const;
  std::vector<Placed> solidObjects(float seconds) const;
  void drawSolids(float seconds);
  void drawLines(float seconds);
  void drawSprites(float seconds);
  void drawFountain(float seconds);
  void drawSparks(float seconds);

  kwCRenderContext& context;
  kwCDeviceCamera* camera = nullptr;

  std::vector<std::unique_ptr<kwCTexture>> textures;
  std::vector<std::unique_ptr<kwCMaterial>> materials;
  std::unique_ptr<kwCMesh> groundMesh, cubeMesh, sphereMesh, torusMesh;

  kwCTexture* checkerTexture = nullptr;
  kwCTexture* tileTexture = nullptr;
  kwCTexture* warmTexture = nullptr;
  kwCTexture* coolTexture = nullptr;
  kwCTexture* particleTexture = nullptr;
  kwCTexture* glowTexture = nullptr;

  kwCMaterial* groundMaterial = nullptr;
  kwCMaterial* cubeMaterial = nullptr;
  kwCMaterial* sphereMaterial = nullptr;
  kwCMaterial* torusMaterial = nullptr;
  kwCMaterial* lineMaterial = nullptr;
  kwCMaterial* glowMaterial = nullptr;
  kwCMaterial* particleMaterial = nullptr;

  kwCLight sunLight;
  kwCLight lampLight;
  std::vector<Particle> particles;
};

#endif
