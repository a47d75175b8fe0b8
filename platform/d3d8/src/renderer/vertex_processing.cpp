// Vertex processing by the documented fixed-function formulas. Lighting happens in camera space.
#include "vertex_processing.h"

#include <cmath>
#include <utility>

namespace swr {
namespace {

void multiply(const float a[4][4], const float b[4][4], float out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

void copyMatrix(const D3DMATRIX& m, float out[4][4]) { std::memcpy(out, m.m, sizeof(float) * 16); }

// Inverse transpose of the upper 3x3 (for normals); falls back to the matrix itself if singular.
void normalMatrixOf(const float m[4][4], float out[3][3]) {
  float a = m[0][0], b = m[0][1], c = m[0][2];
  float d = m[1][0], e = m[1][1], f = m[1][2];
  float g = m[2][0], h = m[2][1], i = m[2][2];
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float det = a * A + b * B + c * C;
  if (!(std::fabs(det) > 1e-30f)) {
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) out[r][k] = m[r][k];
    return;
  }
  float inv = 1.0f / det;
  // Cofactor matrix divided by the determinant is the inverse transpose.
  out[0][0] = A * inv;
  out[0][1] = B * inv;
  out[0][2] = C * inv;
  out[1][0] = -(b * i - c * h) * inv;
  out[1][1] = (a * i - c * g) * inv;
  out[1][2] = -(a * h - b * g) * inv;
  out[2][0] = (b * f - c * e) * inv;
  out[2][1] = -(a * f - c * d) * inv;
  out[2][2] = (a * e - b * d) * inv;
}

// The inverse of a 4x4 matrix by Gauss-Jordan elimination with partial pivoting, in double
// precision; false when it is singular.
bool invert(const float m[4][4], double out[4][4]) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      a[r][k] = m[r][k];
      a[r][k + 4] = r == k ? 1.0 : 0.0;
    }
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int r = column + 1; r < 4; ++r)
      if (std::fabs(a[r][column]) > std::fabs(a[pivot][column])) pivot = r;
    if (!(std::fabs(a[pivot][column]) > 1e-30)) return false;
    if (pivot != column)
      for (int k = 0; k < 8; ++k) std::swap(a[pivot][k], a[column][k]);
    double scale = 1.0 / a[column][column];
    for (int k = 0; k < 8; ++k) a[column][k] *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == column || a[r][column] == 0.0) continue;
      double factor = a[r][column];
      for (int k = 0; k < 8; ++k) a[r][k] -= factor * a[column][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) out[r][k] = a[r][k + 4];
  return true;
}

bool isAffine(const float m[4][4]) { return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f; }

// Normals go through the inverse transpose of the world-view matrix. For an affine matrix that is
// the inverse transpose of its upper 3x3; a matrix whose last column is not (0, 0, 0, 1) takes
// the upper 3x3 of its full 4x4 inverse (transposed), as Direct3D does: a projective world
// matrix can leave a normal that no light reaches.
void worldViewNormalMatrix(const float m[4][4], float out[3][3]) {
  double inverse[4][4];
  if (isAffine(m) || !invert(m, inverse)) {
    normalMatrixOf(m, out);
    return;
  }
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out[r][k] = static_cast<float>(inverse[k][r]);
}

inline Vec3 transformPoint(const float m[4][4], const float p[3]) {
  return {p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0],
          p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1],
          p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2]};
}
// A point in camera space: with a world or view matrix whose last column is not (0, 0, 0, 1) the
// product is homogeneous, and lighting, fog and texture generation use it divided by its w.
inline Vec3 cameraPoint(const float m[4][4], const float p[3]) {
  Vec3 v = transformPoint(m, p);
  float w = p[0] * m[0][3] + p[1] * m[1][3] + p[2] * m[2][3] + m[3][3];
  if (w == 1.0f || w == 0.0f || !std::isfinite(w)) return v;
  float inverse = 1.0f / w;
  return {v.x * inverse, v.y * inverse, v.z * inverse};
}
inline Vec3 transformDirection(const float m[4][4], const float d[3]) {
  return {d[0] * m[0][0] + d[1] * m[1][0] + d[2] * m[2][0], d[0] * m[0][1] + d[1] * m[1][1] + d[2] * m[2][1],
          d[0] * m[0][2] + d[1] * m[1][2] + d[2] * m[2][2]};
}
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 normalized(const Vec3& v) {
  float len2 = dot(v, v);
  if (!(len2 > 0.0f)) return {0, 0, 0};
  float inv = 1.0f / std::sqrt(len2);
  return {v.x * inv, v.y * inv, v.z * inv};
}

void colorOf(D3DCOLOR c, float out[4]) {
  out[0] = fromByte((c >> 16) & 0xFF);
  out[1] = fromByte((c >> 8) & 0xFF);
  out[2] = fromByte(c & 0xFF);
  out[3] = fromByte(c >> 24);
}
void colorOf(const D3DCOLORVALUE& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// (N.H)^Power where N.H > 0, as Direct3D 8 computes it: a power of 0 gives 1 (full specular),
// a negative one more than 1 (saturated later). Never NaN or infinite: a NaN power gives 0 and
// the result is capped so that a light colour of 0 times it stays 0.
float specularPower(float nDotH, float power) {
  constexpr float kLargest = 1.0e30f;
  if (!(nDotH > 0.0f) || std::isnan(power)) return 0.0f;
  if (nDotH >= 1.0f) return 1.0f;
  float s = std::pow(nDotH, power);
  return s < kLargest ? s : kLargest;
}

float vertexFogFactor(const VertexState& vs, float d) {
  switch (vs.fogMode) {
    case D3DFOG_LINEAR: {
      float range = vs.fogEnd - vs.fogStart;
      if (range == 0.0f) return 0.0f;  // FOGSTART == FOGEND: full fog at every distance
      return saturate((vs.fogEnd - d) / range);
    }
    case D3DFOG_EXP:
      return saturate(std::exp(-vs.fogDensity * d));
    case D3DFOG_EXP2: {
      float e = vs.fogDensity * d;
      return saturate(std::exp(-e * e));
    }
    default:
      return 1.0f;
  }
}

CameraLight cameraLight(const D3DLIGHT8& l, const float view[4][4]) {
  CameraLight c{};
  c.type = l.Type;
  float diffuse[4], specular[4], ambient[4];
  colorOf(l.Diffuse, diffuse);
  colorOf(l.Specular, specular);
  colorOf(l.Ambient, ambient);
  for (int k = 0; k < 3; ++k) {
    c.diffuse[k] = diffuse[k];
    c.specular[k] = specular[k];
    c.ambient[k] = ambient[k];
  }
  float p[3] = {l.Position.x, l.Position.y, l.Position.z};
  float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
  c.position = transformPoint(view, p);
  c.direction = normalized(transformDirection(view, d));
  c.range = std::isnan(l.Range) ? 0.0f : l.Range;
  c.falloff = l.Falloff;
  c.att0 = l.Attenuation0;
  c.att1 = l.Attenuation1;
  c.att2 = l.Attenuation2;
  c.cosHalfTheta = std::cos(l.Theta * 0.5f);
  c.cosHalfPhi = std::cos(l.Phi * 0.5f);
  return c;
}

// The documented spot factor: 1 inside the inner cone, 0 outside the outer one, and between them
// ((rho - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff.
float spotFactor(const CameraLight& l, const Vec3& lightToVertex) {
  float rho = dot(l.direction, lightToVertex);
  if (rho > l.cosHalfTheta) return 1.0f;
  if (rho <= l.cosHalfPhi) return 0.0f;
  float t = (rho - l.cosHalfPhi) / (l.cosHalfTheta - l.cosHalfPhi);
  if (l.falloff == 1.0f) return t;
  if (!(l.falloff > 0.0f)) return 1.0f;
  return std::pow(t, l.falloff);
}

struct LightingResult {
  float diffuse[4];
  float specular[3];
};

void materialColor(DWORD source, const VertexState& vs, const FetchedVertex& in, const D3DCOLORVALUE& own,
                   float out[4]) {
  if (vs.colorVertex) {
    if (source == D3DMCS_COLOR1 && vs.layout.diffuseOffset >= 0) return colorOf(in.diffuse, out);
    if (source == D3DMCS_COLOR2 && vs.layout.specularOffset >= 0) return colorOf(in.specular, out);
  }
  colorOf(own, out);  // a source the vertex lacks falls back to the material
}

void light(const VertexState& vs, const FetchedVertex& in, const Vec3& position, const Vec3& normal,
           LightingResult& out) {
  float md[4], ma[4], ms[4], me[4];
  materialColor(vs.diffuseSource, vs, in, vs.material.Diffuse, md);
  materialColor(vs.ambientSource, vs, in, vs.material.Ambient, ma);
  materialColor(vs.emissiveSource, vs, in, vs.material.Emissive, me);
  bool wantSpecular = vs.specularNeeded;
  if (wantSpecular) materialColor(vs.specularSource, vs, in, vs.material.Specular, ms);

  float diffuse[3], ambient[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) diffuse[k] = 0.0f;
  bool hasNormal = vs.layout.normalOffset >= 0;
  Vec3 toEye = vs.localViewer ? normalized({-position.x, -position.y, -position.z}) : Vec3{0, 0, -1};
  for (int i = 0; i < vs.lightCount; ++i) {
    const CameraLight& l = vs.lights[i];
    Vec3 toLight;
    float attenuation = 1.0f, spot = 1.0f;
    if (l.type == D3DLIGHT_DIRECTIONAL) {
      toLight = {-l.direction.x, -l.direction.y, -l.direction.z};
    } else {
      Vec3 delta{l.position.x - position.x, l.position.y - position.y, l.position.z - position.z};
      float distance = std::sqrt(dot(delta, delta));
      if (distance > l.range) continue;
      float denominator = l.att0 + l.att1 * distance + l.att2 * distance * distance;
      attenuation = denominator > 0.0f ? 1.0f / denominator : 1.0f;
      toLight = distance > 0.0f ? Vec3{delta.x / distance, delta.y / distance, delta.z / distance} : Vec3{0, 0, 0};
      if (l.type == D3DLIGHT_SPOT) spot = spotFactor(l, {-toLight.x, -toLight.y, -toLight.z});
    }
    float scale = attenuation * spot;
    if (!(scale > 0.0f)) continue;
    for (int k = 0; k < 3; ++k) ambient[k] += l.ambient[k] * scale;
    if (!hasNormal) continue;
    float nDotL = dot(normal, toLight);
    if (!(nDotL > 0.0f)) continue;
    for (int k = 0; k < 3; ++k) diffuse[k] += l.diffuse[k] * nDotL * scale;
    if (wantSpecular) {
      Vec3 half = normalized({toLight.x + toEye.x, toLight.y + toEye.y, toLight.z + toEye.z});
      float s = specularPower(dot(normal, half), vs.material.Power) * scale;
      for (int k = 0; k < 3; ++k) specular[k] += l.specular[k] * s;
    }
  }
  for (int k = 0; k < 3; ++k) {
    out.diffuse[k] = saturate(me[k] + ma[k] * (vs.globalAmbient[k] + ambient[k]) + md[k] * diffuse[k]);
    out.specular[k] = wantSpecular ? saturate(ms[k] * specular[k]) : 0.0f;
  }
  out.diffuse[3] = saturate(md[3]);
}

// Texture coordinates of one stage: set selection (a set the vertex lacks reads (0, 0)),
// generation in camera space, then the stage's texture transform.
void texCoords(const VertexState& vs, const TexCoordSource& src, const FetchedVertex& in, const Vec3& position,
               const Vec3& normal, float out[2]) {
  float v[4];
  switch (src.generation) {
    case D3DTSS_TCI_CAMERASPACENORMAL:
      v[0] = normal.x;
      v[1] = normal.y;
      v[2] = normal.z;
      v[3] = 1.0f;
      break;
    case D3DTSS_TCI_CAMERASPACEPOSITION:
      v[0] = position.x;
      v[1] = position.y;
      v[2] = position.z;
      v[3] = 1.0f;
      break;
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: {
      // R = 2 (E.N) N - E, with E the unit vector from the vertex towards the eye. The eye is
      // local whatever LOCALVIEWER says (that state only moves specular highlights).
      Vec3 e = normalized({-position.x, -position.y, -position.z});
      Vec3 n = normalized(normal);
      float en = 2.0f * dot(e, n);
      v[0] = en * n.x - e.x;
      v[1] = en * n.y - e.y;
      v[2] = en * n.z - e.z;
      v[3] = 1.0f;
      break;
    }
    default: {
      v[0] = v[1] = v[2] = v[3] = 0.0f;
      int dimension = 2;
      if (src.set < vs.layout.texSetCount) {
        dimension = vs.layout.texDimension[src.set];
        for (int k = 0; k < 4; ++k) v[k] = in.tex[src.set][k];
      }
      // Missing components: the first is 1 and the rest 0, so a 2D set enters as (u, v, 1, 0).
      if (dimension < 4) v[dimension] = 1.0f;
      break;
    }
  }
  if (src.transformCount == 0) {
    out[0] = v[0];
    out[1] = v[1];
    return;
  }
  const float(*m)[4] = src.matrix.m;
  float t[4];
  for (int j = 0; j < 4; ++j) t[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
  out[0] = t[0];
  out[1] = src.transformCount >= 2 ? t[1] : 0.0f;
  if (src.projected && src.transformCount >= 2) {
    float q = t[src.transformCount - 1];
    if (q != 0.0f && std::isfinite(q)) {
      out[0] /= q;
      out[1] = src.transformCount > 2 ? out[1] / q : out[1];
    }
  }
}

}  // namespace

void buildVertexState(const PipelineState& s, const FvfLayout& layout, int texStageCount, VertexState& vs) {
  const DWORD* rs = s.renderState;
  vs.layout = layout;
  float world[4][4], view[4][4], projection[4][4];
  copyMatrix(s.world, world);
  copyMatrix(s.view, view);
  copyMatrix(s.projection, projection);
  multiply(world, view, vs.worldView);
  multiply(vs.worldView, projection, vs.worldViewProjection);
  worldViewNormalMatrix(vs.worldView, vs.normalMatrix);

  vs.lighting = rs[D3DRS_LIGHTING] != 0 && !layout.pretransformed;
  vs.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
  vs.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
  vs.colorVertex = rs[D3DRS_COLORVERTEX] != 0;
  vs.diffuseSource = rs[D3DRS_DIFFUSEMATERIALSOURCE];
  vs.specularSource = rs[D3DRS_SPECULARMATERIALSOURCE];
  vs.ambientSource = rs[D3DRS_AMBIENTMATERIALSOURCE];
  vs.emissiveSource = rs[D3DRS_EMISSIVEMATERIALSOURCE];
  float ambient[4];
  colorOf(rs[D3DRS_AMBIENT], ambient);
  for (int k = 0; k < 3; ++k) vs.globalAmbient[k] = ambient[k];
  vs.material = s.material;
  vs.lightCount = 0;
  int count = s.lightCount < kMaxActiveLights ? s.lightCount : kMaxActiveLights;
  for (int i = 0; i < count; ++i) {
    DWORD type = s.lights[i].light.Type;
    if (type != D3DLIGHT_POINT && type != D3DLIGHT_SPOT && type != D3DLIGHT_DIRECTIONAL) continue;
    vs.lights[vs.lightCount++] = cameraLight(s.lights[i].light, view);
  }
  // Specular lighting is only worth computing when the pixel stage adds it or a stage reads it.
  vs.specularNeeded = rs[D3DRS_SPECULARENABLE] != 0;
  for (int k = 0; k < kMaxTextureStages && !vs.specularNeeded; ++k) {
    if (s.stageState[k][D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    for (DWORD arg : {s.stageState[k][D3DTSS_COLORARG1], s.stageState[k][D3DTSS_COLORARG2],
                      s.stageState[k][D3DTSS_ALPHAARG1], s.stageState[k][D3DTSS_ALPHAARG2]})
      if ((arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR) vs.specularNeeded = true;
  }

  // Vertex fog only when fog is on and table fog is off (table fog wins).
  vs.vertexFog = rs[D3DRS_FOGENABLE] != 0 && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE &&
                 rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE && !layout.pretransformed;
  vs.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
  vs.fogMode = rs[D3DRS_FOGVERTEXMODE];
  vs.fogStart = dwordAsFloat(rs[D3DRS_FOGSTART]);
  vs.fogEnd = dwordAsFloat(rs[D3DRS_FOGEND]);
  vs.fogDensity = dwordAsFloat(rs[D3DRS_FOGDENSITY]);

  vs.texStageCount = texStageCount;
  vs.needsCameraPosition = vs.lighting || vs.vertexFog;
  for (int k = 0; k < texStageCount; ++k) {
    TexCoordSource& t = vs.tex[k];
    DWORD index = s.stageState[k][D3DTSS_TEXCOORDINDEX];
    t.set = static_cast<int>(index & 0xFFFF);
    t.generation = layout.pretransformed ? 0 : (index & 0xFFFF0000);
    DWORD flags = layout.pretransformed ? 0 : s.stageState[k][D3DTSS_TEXTURETRANSFORMFLAGS];
    t.transformCount = static_cast<int>(flags & 0xFF);
    if (t.transformCount > 4) t.transformCount = 4;
    t.projected = (flags & D3DTTFF_PROJECTED) != 0;
    t.matrix = s.textureTransform[k];
    if (t.generation != 0) vs.needsCameraPosition = true;
  }

  // User clip planes are given in world space; moved to object space they apply to the vertex
  // before any transform (dot(v W, p) = dot(v, W p)).
  vs.userPlaneCount = 0;
  DWORD enabled = layout.pretransformed ? 0 : rs[D3DRS_CLIPPLANEENABLE];
  for (int i = 0; i < kMaxClipPlanes; ++i) {
    if (!(enabled & (1u << i))) continue;
    const float* p = s.clipPlane[i];
    float* o = vs.userPlanes[vs.userPlaneCount++];
    for (int r = 0; r < 4; ++r)
      o[r] = world[r][0] * p[0] + world[r][1] * p[1] + world[r][2] * p[2] + world[r][3] * p[3];
  }
  vs.viewport[0] = static_cast<int>(s.viewport.X);
  vs.viewport[1] = static_cast<int>(s.viewport.Y);
  vs.viewport[2] = static_cast<int>(s.viewport.Width);
  vs.viewport[3] = static_cast<int>(s.viewport.Height);
  vs.minZ = s.viewport.MinZ;
  vs.maxZ = s.viewport.MaxZ;
}

void processVertex(const VertexState& vs, const FetchedVertex& in, ClipVertex& out, float* userDistances) {
  const float* p = in.position;
  const float(*m)[4] = vs.worldViewProjection;
  for (int j = 0; j < 4; ++j) out.pos[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
  for (int i = 0; i < vs.userPlaneCount; ++i) {
    const float* q = vs.userPlanes[i];
    userDistances[i] = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + q[3];
  }

  Vec3 position{0, 0, 0}, normal{0, 0, 0};
  if (vs.needsCameraPosition) position = cameraPoint(vs.worldView, p);
  if (vs.lighting || vs.texStageCount > 0) {
    const float(*n)[3] = vs.normalMatrix;
    const float* v = in.normal;
    normal = {v[0] * n[0][0] + v[1] * n[1][0] + v[2] * n[2][0], v[0] * n[0][1] + v[1] * n[1][1] + v[2] * n[2][1],
              v[0] * n[0][2] + v[1] * n[1][2] + v[2] * n[2][2]};
    if (vs.normalize) normal = normalized(normal);
  }

  float* var = out.var;
  if (vs.lighting) {
    LightingResult lit;
    light(vs, in, position, normal, lit);
    for (int k = 0; k < 4; ++k) var[kVarDiffuse + k] = lit.diffuse[k];
    for (int k = 0; k < 3; ++k) var[kVarSpecular + k] = lit.specular[k];
    var[kVarFog] = 0.0f;  // lit specular has alpha 0
  } else {
    float d[4], s[4];
    colorOf(in.diffuse, d);
    colorOf(in.specular, s);
    for (int k = 0; k < 4; ++k) var[kVarDiffuse + k] = d[k];
    for (int k = 0; k < 3; ++k) var[kVarSpecular + k] = s[k];
    var[kVarFog] = s[3];
  }
  if (vs.vertexFog) {
    float distance = vs.rangeFog ? std::sqrt(dot(position, position)) : std::fabs(position.z);
    var[kVarFog] = vertexFogFactor(vs, distance);
  }
  for (int k = 0; k < vs.texStageCount; ++k) texCoords(vs, vs.tex[k], in, position, normal, var + kVarTex + 2 * k);
}

void pretransformedVertex(const VertexState& vs, const FetchedVertex& in, ScreenVertex& out) {
  out.x = in.position[0];
  out.y = in.position[1];
  out.z = in.position[2];
  float rhw = in.position[3];
  // A reciprocal w that is not a positive finite number cannot weigh attributes: treat it as 1.
  if (!(rhw > 0.0f) || !std::isfinite(rhw)) rhw = 1.0f;
  out.rhw = rhw;
  float var[kMaxVaryings];
  float d[4], s[4];
  colorOf(in.diffuse, d);
  colorOf(in.specular, s);
  for (int k = 0; k < 4; ++k) var[kVarDiffuse + k] = d[k];
  for (int k = 0; k < 3; ++k) var[kVarSpecular + k] = s[k];
  var[kVarFog] = s[3];
  for (int k = 0; k < vs.texStageCount; ++k) {
    int set = vs.tex[k].set;
    bool present = set < vs.layout.texSetCount;
    var[kVarTex + 2 * k] = present ? in.tex[set][0] : 0.0f;
    var[kVarTex + 2 * k + 1] = present && vs.layout.texDimension[set] >= 2 ? in.tex[set][1] : 0.0f;
  }
  int count = kVarTex + 2 * vs.texStageCount;
  for (int k = 0; k < count; ++k) out.varw[k] = var[k] * rhw;
}

}  // namespace swr
