#ifndef KW_MESH_H
#define KW_MESH_H

#include "kwName.h"

class kwCDeviceMesh;

// The engine's mesh: owns the device mesh that the active render context
// made for it (createMesh at construction, destroyMesh at destruction).
class kwCMesh {
 public:
  explicit kwCMesh(const kwCName& name = kwCName("mesh"));
  ~kwCMesh();
  kwCMesh(const kwCMesh&) = delete;
  kwCMesh& operator=(const kwCMesh&) = delete;

  // May be null (no render context, or its creation failed).
  kwCDeviceMesh* getDeviceMesh() const { return deviceMesh; }

 private:
  kwCDeviceMesh* deviceMesh = nullptr;
};

#endif
