// Vertex processing: transformation (row vectors: clip = v x WORLD x VIEW x PROJECTION), lighting,
// material colour sources, texture coordinate selection, generation and transformation, and vertex
// fog. Decoded once per state change into a VertexState.
#pragma once
#include "pipeline.h"
#include "vertex_fetch.h"

namespace swr {

struct Vec3 {
  float x, y, z;
};

struct CameraLight {
  DWORD type;
  float diffuse[3], specular[3], ambient[3];
  Vec3 position;  // camera space
  Vec3 direction;  // camera space, normalised: the direction the light travels
  float range;
  float falloff, att0, att1, att2;
  float cosHalfTheta, cosHalfPhi;
};

struct TexCoordSource {
  int set = 0;  // coordinate set of the vertex
  DWORD generation = 0;  // D3DTSS_TCI_* above the set index
  int transformCount = 0;  // D3DTTFF_COUNTn, 0: no transform
  bool projected = false;
  D3DMATRIX matrix;
};

struct VertexState {
  FvfLayout layout;
  float worldView[4][4];
  float worldViewProjection[4][4];
  float normalMatrix[3][3];  // inverse transpose of the world-view 3x3
  bool lighting = false;
  bool normalize = false, localViewer = true, colorVertex = true;
  DWORD diffuseSource = 1, specularSource = 2, ambientSource = 0, emissiveSource = 0;
  float globalAmbient[3] = {0, 0, 0};
  D3DMATERIAL8 material;
  int lightCount = 0;
  CameraLight lights[kMaxActiveLights];
  bool specularNeeded = false;

  bool vertexFog = false;  // fog factor per vertex into the fog varying
  bool rangeFog = false;
  DWORD fogMode = 0;
  float fogStart = 0, fogEnd = 1, fogDensity = 1;

  int texStageCount = 0;  // stages whose coordinates are produced (outputs kVarTex + 2k)
  TexCoordSource tex[kMaxTextureStages];
  bool needsCameraPosition = false;

  int userPlaneCount = 0;
  float userPlanes[kMaxClipPlanes][4];  // object space
  int viewport[4];  // X, Y, Width, Height
  float minZ = 0, maxZ = 1;
};

// Fills `vs` from the pipeline state; `texStages` says for which stages coordinates are needed.
void buildVertexState(const PipelineState& state, const FvfLayout& layout, int texStageCount, VertexState& vs);

// Transforms and lights one untransformed vertex.
void processVertex(const VertexState& vs, const FetchedVertex& in, ClipVertex& out, float* userDistances);

// A pretransformed vertex straight to screen space (no transform, no lighting).
void pretransformedVertex(const VertexState& vs, const FetchedVertex& in, ScreenVertex& out);

}  // namespace swr
