/*
 * Draws an animated demo scene through a render context: textured solids, coloured lines, glowing
 * sprites, a fountain and a ring of sparks. The constructor builds textures, then the materials
 * that point at them, then meshes, and hands out raw pointers into containers the scene owns.
 * drawFrame turns a frame number into seconds and passes that time to its helpers, which compute
 * positions from it instead of carrying motion over from the previous frame. Solids and lines are
 * drawn first with depth writing on, then the additive effects over them. The helpers share the
 * camera's world matrix and one particle array, so their order matters.
 */
#include "demoScene.h"

#include <cmath>

#include "kwDeviceCamera.h"
#include "kwRenderContext.h"
#include "proceduralMeshes.h"
#include "proceduralTextures.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegrees = kPi / 180.0f;
constexpr int kFountainParticles = 150;
constexpr int kSparks = 48;
// Used three times, which must agree: to build the particle sheet, to choose a frame number and to
// describe the batch. A value of 2 gives 2 * 2 = 4 frames, numbered 0 to 3.
constexpr int kParticleGrid = 2;
constexpr int kOrbitSegments = 48;
constexpr int kLanterns = 5;
constexpr int32_t kDepthTestAndWrite = 4;
constexpr int32_t kDepthTestOnly = 1;
constexpr int32_t kFogOn = 1;

const kwCColour kSkyColour(150, 170, 196, 255);
const kwCVector3d kTarget(0.0f, 0.9f, 0.0f);
const kwCVector3d kFountainBase(0.0f, 0.0f, -2.2f);
const kwCVector3d kTorusCentre(2.4f, 1.1f, 0.4f);
const kwCVector3d kSunDirection(0.55f, -1.0f, 0.45f);  // the way the light travels

// Only the four elements of the turning plane are written; the others must already be those of an
// identity matrix when the default constructor returns.
kwCMatrix4d rotationX(float radians) {
  kwCMatrix4d m;
  m.at(1, 1) = std::cos(radians), m.at(1, 2) = -std::sin(radians);
  m.at(2, 1) = std::sin(radians), m.at(2, 2) = std::cos(radians);
  return m;
}

kwCMatrix4d rotationY(float radians) {
  kwCMatrix4d m;
  m.at(0, 0) = std::cos(radians), m.at(0, 2) = std::sin(radians);
  m.at(2, 0) = -std::sin(radians), m.at(2, 2) = std::cos(radians);
  return m;
}

// World to camera for a camera at `eye` looking at `target` (x right, y up,
// z into the screen).
kwCMatrix4d lookAt(const kwCVector3d& eye, const kwCVector3d& target) {
  const kwCVector3d z = (target - eye).normalised();
  // The eye must not stand straight above or below the target, or this cross product is zero and
  // has no direction. With z = (0, 0, 1) it gives x = (1, 0, 0), and the next line gives y = (0,
  // 1, 0), already of unit length.
  const kwCVector3d x = kwCVector3d(0, 1, 0).cross(z).normalised();
  const kwCVector3d y = z.cross(x);
  // The fourth column moves the eye to the origin: eye itself maps to (0, 0, 0), and the target to
  // (0, 0, distance).
  const float rows[16] = {x.x, x.y, x.z, -x.dot(eye),  //
                          y.x, y.y, y.z, -y.dot(eye),  //
                          z.x, z.y, z.z, -z.dot(eye),  //
                          0,   0,   0,   1};
  return kwCMatrix4d(rows);
}

// A fixed pseudo-random value in [0, 1) for particle i and salt s.
float hashed(int i, int s) {
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(s) * 2246822519u;
  h ^= h >> 15;
  h *= 2654435761u;
  h ^= h >> 13;
  // Only 24 bits are kept because a float holds them exactly. The largest result is 16777215 /
  // 16777216, still below 1, whereas a full 32-bit value could round up to 1.
  return float(h & 0xFFFFFFu) / float(0x1000000u);
}

// Each channel is masked, not clamped, so 256 would wrap to 0 and callers must stay within 0 to
// 255. For example, argb(255, 110, 200, 255) gives 0xFF6EC8FF.
uint32_t argb(int a, int r, int g, int b) {
  return (uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

Vertex3d lineVertex(const kwCVector3d& p, uint32_t colour) {
  Vertex3d v;
  v.x = p.x, v.y = p.y, v.z = p.z;
  v.colour = colour;
  return v;
}

// For i from 0 to 4, x runs -6, -3, 0, 3, 6, a row centred on the scene; another lantern count
// would need a new starting x.
kwCVector3d lanternPosition(int i) { return kwCVector3d(-6.0f + 3.0f * float(i), 2.6f, 6.5f); }

}  // namespace

DemoScene::DemoScene(kwCRenderContext& renderContext) : context(renderContext) {
  buildTextures();
  buildMaterials();
  buildMeshes();
  context.setBackgroundColour(kSkyColour);
  camera = context.createCamera(kwCName("demo camera"));
  context.selectCamera(camera);
  // Sized once, for both effects: the fountain owns elements 0 to 149 and the sparks 150 to 197.
  particles.resize(kFountainParticles + kSparks);

  sunLight.setType(kwLightDirectional);
  sunLight.setColour(0, kwCColour(255, 236, 210, 255));
  lampLight.setType(kwLightPoint);
  lampLight.setColour(0, kwCColour(110, 190, 255, 255));
  lampLight.setRange(9.0f);
  lampLight.setAttenuation(0.35f);
  lampLight.flags |= kwLightHasRange;  // the lamp reaches 9 units and fades with distance
}

DemoScene::~DemoScene() {
  groundMesh.reset();
  cubeMesh.reset();
  sphereMesh.reset();
  torusMesh.reset();
  // Materials go before textures because they were given raw texture pointers.
  materials.clear();
  textures.clear();
  if (camera) context.destroyCamera(camera);
}

// The reference stays good while more materials are added: the vector may move its unique_ptrs,
// but not the materials they own.
kwCMaterial& DemoScene::addMaterial() {
  materials.push_back(std::make_unique<kwCMaterial>());
  kwCMaterial& material = *materials.back();
  material.setCullingMode(kwCullClockwise);  // the meshes turn their faces counter-clockwise
  material.setFoggingMode(kwFoggingFogged);
  return material;
}

// Takes ownership and returns a plain pointer, valid until the destructor clears the list.
kwCTexture* DemoScene::addTexture(std::unique_ptr<kwCTexture> texture) {
  textures.push_back(std::move(texture));
  return textures.back().get();
}

void DemoScene::buildTextures() {
  using namespace proceduralTextures;
  checkerTexture = addTexture(make(context, "ground", 128, checker(0xFFD8D0B8u, 0xFF6E7A5Eu, 8)));
  tileTexture = addTexture(make(context, "tiles", 64, checker(0xFFF4F4F8u, 0xFF3050A0u, 8)));
  warmTexture = addTexture(make(context, "warm", 64, gradient(0xFFFFD060u, 0xFFB02818u)));
  coolTexture = addTexture(make(context, "cool", 64, gradient(0xFF50E0C8u, 0xFF6020A0u)));
  particleTexture = addTexture(make(context, "sparks", 64, particleSheet(kParticleGrid)));
  glowTexture = addTexture(make(context, "glow", 32, glow()));
}

void DemoScene::buildMaterials() {
  auto textured = [this](kwCTexture* texture) {
    kwCMaterial& material = addMaterial();
    material.setTexturingMode(kwTexturing1);
    material.setTexture(texture);
    return &material;
  };
  groundMaterial = textured(checkerTexture);
  cubeMaterial = textured(warmTexture);
  sphereMaterial = textured(tileTexture);
  torusMaterial = textured(coolTexture);

  lineMaterial = &addMaterial();
  lineMaterial->setShadingMode(kwShadingGouraudUnlit);  // colours straight from the vertices

  // Glows and particles add their light to what lies behind them.
  glowMaterial = textured(glowTexture);
  // Replaces the mode the textured helper has just set; the texture itself stays.
  glowMaterial->setTexturingMode(kwTexturingAdditive);
  glowMaterial->setShadingMode(kwShadingGouraudUnlit);
  glowMaterial->setAlphaMode(kwAlpha3);
  glowMaterial->setCullingMode(kwCullNone);
  glowMaterial->setFoggingMode(kwFoggingNone);

  particleMaterial = textured(particleTexture);
  particleMaterial->setTexturingMode(kwTexturingAdditive);
  particleMaterial->setShadingMode(kwShadingGouraudUnlit);
  particleMaterial->setAlphaMode(kwAlpha3);
  particleMaterial->setCullingMode(kwCullNone);
}

void DemoScene::buildMeshes() {
  groundMesh = proceduralMeshes::ground(30.0f, 24, 15.0f);
  cubeMesh = proceduralMeshes::cube(0.8f);
  sphereMesh = proceduralMeshes::sphere(1.0f, 18, 28);
  torusMesh = proceduralMeshes::torus(0.85f, 0.32f, 36, 16);
}

void DemoScene::drawFrame(int k) {
  // Time comes from the frame number, not a clock, so a given k yields the same positions however
  // fast frames are drawn.
  const float seconds = float(k) * float(kFrameMilliseconds) / 1000.0f;
  context.setDepthMode(kDepthTestAndWrite);
  setCameraAndFog(seconds);
  setLights(seconds);
  drawSolids(seconds);
  drawLines(seconds);
  // Glows, particles and sparks are seen through: they test depth but do not
  // write it, so they never hide one another.
  context.setDepthMode(kDepthTestOnly);
  drawSprites(seconds);
  drawFountain(seconds);
  drawSparks(seconds);
  context.setDepthMode(kDepthTestAndWrite);
}

void DemoScene::setCameraAndFog(float seconds) {
  camera->setViewVolume(kwCBox3d(kwCVector3d(-0.34f, -0.34f, 0.5f), kwCVector3d(0.34f, 0.34f, 80.0f)));
  // The eye swings 20 degrees either side of -102, so it stays on the negative z side, facing the
  // lantern row. At 0 seconds it is at about (-1.62, 3.1, -7.63).
  const float orbit = (-90.0f + 20.0f * std::sin(seconds * 1.3f) - 12.0f) * kDegrees;
  const kwCVector3d eye(7.8f * std::cos(orbit), 3.1f + 0.3f * std::sin(seconds * 2.0f), 7.8f * std::sin(orbit));
  camera->setViewMatrix(lookAt(eye, kTarget));
  camera->setAmbientColour(kwCColour(70, 74, 86, 255));

  FogParameters fog = {};
  fog.fog = kFogOn;
  // Fog and background share one colour, so distant geometry fades into the backdrop without a
  // visible edge.
  fog.colour = kSkyColour;
  fog.density = 1.0f;
  fog.start = 7.0f;
  fog.end = 30.0f;
  context.setBackgroundColour(kSkyColour);
  context.setFogParameters(&fog);
  context.setFog(kFogOn);
}

kwCVector3d DemoScene::pointLightPosition(float seconds) const {
  const float angle = seconds * 2.4f;
  // A circle of radius 1.7, 0.9 above the torus centre. The light, its glow and the plumb line all
  // take their position from here, but drawLines repeats both numbers for the orbit ring, so
  // change them together.
  return kTorusCentre + kwCVector3d(1.7f * std::cos(angle), 0.9f, 1.7f * std::sin(angle));
}

// The camera switches its lights off at every beginFrame; the scene hands
// them over again each frame, as the engine does. The lamp moves, so it is
// marked changed and the camera sends its new position to the device.
void DemoScene::setLights(float seconds) {
  // A directional light needs only a direction and a point light only a position, so the other
  // vector is left at its default in each call.
  camera->enableLight(&sunLight, kwCVector3d(), kSunDirection.normalised());
  lampLight.flags |= kwLightChanged;
  camera->enableLight(&lampLight, pointLightPosition(seconds), kwCVector3d());
}

std::vector<DemoScene::Placed> DemoScene::solidObjects(float seconds) const {
  // With translations in the fourth column, as in lookAt, the right-hand factor acts first: the
  // torus is tilted about x, then that tilted ring is spun about y.
  const kwCMatrix4d spin = rotationY(seconds * 1.6f) * rotationX(0.45f);
  // The mesh pointers are borrowed from the scene. The cube's height runs from 0.8 to 1.05, and
  // fabs makes it rebound at the bottom rather than swing below.
  return {
      {groundMesh.get(), groundMaterial, kwCMatrix4d::identity()},
      {cubeMesh.get(), cubeMaterial,
       kwCMatrix4d::translation(kwCVector3d(-2.5f, 0.8f + 0.25f * std::fabs(std::sin(seconds * 3.0f)), 0.3f)) *
           rotationY(0.6f + seconds * 2.2f)},
      {sphereMesh.get(), sphereMaterial,
       kwCMatrix4d::translation(kwCVector3d(0.0f, 1.0f, 1.3f)) * rotationY(seconds * 0.9f)},
      {torusMesh.get(), torusMaterial, kwCMatrix4d::translation(kTorusCentre) * spin},
  };
}

void DemoScene::drawSolids(float seconds) {
  for (const Placed& object : solidObjects(seconds)) {
    // Set before the material is selected; the other way round, an object would be drawn with the
    // previous one's matrix.
    camera->setWorldMatrix(object.world);
    object.material->select();
    context.renderMesh(object.mesh);
  }
}

void DemoScene::drawLines(float seconds) {
  // The line points are already in world space, so the torus matrix left by drawSolids must be
  // cleared first.
  camera->identityWorldMatrix();
  lineMaterial->select();
  const kwCVector3d lamp = pointLightPosition(seconds);
  const uint32_t orbitColour = argb(255, 110, 200, 255);
  for (int i = 0; i < kOrbitSegments; ++i) {
    // Each segment spans 360 / 48 = 7.5 degrees, and the last one ends at a full turn, closing the
    // ring.
    const float a0 = float(i) * 2.0f * kPi / kOrbitSegments, a1 = float(i + 1) * 2.0f * kPi / kOrbitSegments;
    Vertex3d from = lineVertex(kTorusCentre + kwCVector3d(1.7f * std::cos(a0), 0.9f, 1.7f * std::sin(a0)), orbitColour);
    Vertex3d to = lineVertex(kTorusCentre + kwCVector3d(1.7f * std::cos(a1), 0.9f, 1.7f * std::sin(a1)), orbitColour);
    context.renderLine(&from, &to);
  }
  // The lanterns' posts.
  for (int i = 0; i < kLanterns; ++i) {
    const kwCVector3d top = lanternPosition(i);
    Vertex3d from = lineVertex(top - kwCVector3d(0, 0.3f, 0), argb(255, 70, 60, 50));
    Vertex3d to = lineVertex(kwCVector3d(top.x, 0.0f, top.z), argb(255, 40, 34, 30));
    context.renderLine(&from, &to);
  }
  // A plumb line from the lamp to the ground.
  Vertex3d top = lineVertex(lamp, argb(255, 255, 255, 255));
  Vertex3d foot = lineVertex(kwCVector3d(lamp.x, 0.0f, lamp.z), argb(255, 60, 90, 130));
  context.renderLine(&top, &foot);
}

// The world matrix reaches the device when the material is applied, so the
// material is selected again for every sprite, as for every mesh.
void DemoScene::drawSprites(float seconds) {
  kwCVector2d t0(0, 1), t1(1, 1), t2(1, 0), t3(0, 0);
  // The lamp's glow, and a row of lanterns along the back, each flickering
  // on its own beat.
  kwCColour lampColour(140, 210, 255, 255);
  camera->setWorldMatrix(kwCMatrix4d::translation(pointLightPosition(seconds)));
  glowMaterial->select();
  context.renderSprite(-0.55f, -0.55f, 0.55f, 0.55f, &t0, &t1, &t2, &t3, &lampColour);
  for (int i = 0; i < kLanterns; ++i) {
    // The factor stays between 0.5 and 1, so no channel passes 255; at 0.5 the colour is (127, 85,
    // 40). The lanterns share one rate and differ only in phase.
    const float flicker = 0.75f + 0.25f * std::sin(seconds * 7.0f + float(i) * 1.7f);
    kwCColour lantern(int(255 * flicker), int(170 * flicker), int(80 * flicker), 255);
    camera->setWorldMatrix(kwCMatrix4d::translation(lanternPosition(i)));
    glowMaterial->select();
    context.renderSprite(-0.4f, -0.4f, 0.4f, 0.4f, &t0, &t1, &t2, &t3, &lantern);
  }
}

// A fountain of glowing quads: each particle is thrown up at its own time
// and direction and falls back, fading as it ages.
void DemoScene::drawFountain(float seconds) {
  constexpr float kLife = 1.8f;
  constexpr float kGravity = 4.2f;
  for (int i = 0; i < kFountainParticles; ++i) {
    // Launches are spread evenly over one lifetime, 0.012 seconds apart: at 0 seconds particle 75
    // is already 0.9 seconds old. fmod restarts each particle when it reaches 1.8.
    const float age = std::fmod(seconds + kLife * float(i) / kFountainParticles, kLife);
    const float heading = float(i) * 2.39996f;  // golden angle: an even spread
    const float outward = 0.35f + 0.45f * hashed(i, 1);
    const float upward = 3.3f + 0.9f * hashed(i, 2);
    Particle& p = particles[size_t(i)];
    // The array is reused every frame, so fields not assigned below return to their defaults.
    p = Particle{};
    // The slowest throw, 3.3, is back at the base after 2 * 3.3 / 4.2 = 1.57 seconds, and fmax
    // holds it there until its life ends. A throw near 4.2 is still about 0.76 up at the end, when
    // it has faded out.
    p.position = kFountainBase + kwCVector3d(std::cos(heading) * outward * age,
                                             std::fmax(0.0f, upward * age - 0.5f * kGravity * age * age),
                                             std::sin(heading) * outward * age);
    const float fade = 1.0f - age / kLife;
    p.colour = argb(int(255 * fade), 255, 235, 200);
    p.size = 0.07f + 0.06f * age;
    p.rotation = float(i * 47) + seconds * 140.0f;
    p.frame = i % (kParticleGrid * kParticleGrid);
  }
  // Particle positions are in world space, and drawSprites leaves the last lantern's translation
  // behind.
  camera->identityWorldMatrix();
  particleMaterial->select();
  context.renderParticles(ParticleBatch{kFountainParticles, particles.data(), kwParticleQuads, 0, kParticleGrid});
}

// Sparks streaking round the torus.
void DemoScene::drawSparks(float seconds) {
  // Starts just past the fountain's elements, so filling the sparks leaves those untouched.
  Particle* sparks = particles.data() + kFountainParticles;
  for (int i = 0; i < kSparks; ++i) {
    const float angle = float(i) * 2.0f * kPi / kSparks + seconds * 3.0f;
    const float radius = 1.35f + 0.15f * hashed(i, 3);
    const float height = -0.35f + 0.7f * hashed(i, 4);
    Particle& p = sparks[i];
    p = Particle{};
    p.position = kTorusCentre + kwCVector3d(radius * std::cos(angle), height, radius * std::sin(angle));
    // The unit tangent of the circle, pointing the way the spark travels: at angle 0 it sits on
    // the +x side and heads along +z.
    p.direction = kwCVector3d(-std::sin(angle), 0.0f, std::cos(angle));
    p.size = 0.45f;
    p.colour = argb(255, 255, 225, 140);
  }
  // No world matrix is set here: the positions rely on the identity left by drawFountain, so
  // drawSparks has to run after it.
  particleMaterial->select();
  context.renderParticles(ParticleBatch{kSparks, sparks, kwParticleStreaks, 0, 1});
}
