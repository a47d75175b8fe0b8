#ifndef KW_VECTOR_H
#define KW_VECTOR_H

// Plain float vectors of the engine. They are value types with public
// components so that their layout can be shared with device records.

struct kwCVector2d {
  float x = 0.0f;
  float y = 0.0f;

  kwCVector2d() = default;
  kwCVector2d(float x_, float y_) : x(x_), y(y_) {}
};

struct kwCVector3d {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  kwCVector3d() = default;
  kwCVector3d(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  kwCVector3d operator+(const kwCVector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
  kwCVector3d operator-(const kwCVector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  kwCVector3d operator-() const { return {-x, -y, -z}; }
  kwCVector3d operator*(float s) const { return {x * s, y * s, z * s}; }
  bool operator==(const kwCVector3d& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const kwCVector3d& o) const { return !(*this == o); }

  float dot(const kwCVector3d& o) const { return x * o.x + y * o.y + z * o.z; }
  kwCVector3d cross(const kwCVector3d& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float length() const;
  // Unit vector of the same direction; the zero vector stays zero.
  kwCVector3d normalised() const;
};

struct kwCVector4d {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  kwCVector4d() = default;
  kwCVector4d(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  bool operator==(const kwCVector4d& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

#endif
