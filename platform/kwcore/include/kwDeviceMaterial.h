#ifndef KW_DEVICE_MATERIAL_H
#define KW_DEVICE_MATERIAL_H

#include <cstdint>

class kwCMaterial;

// The engine's device-material interface: the driver's copy of an engine
// material's state. No virtual destructor.
class kwCDeviceMaterial {
 public:
  // Copies the state groups the engine material reports as changed.
  virtual void update(kwCMaterial* material) = 0;  // 0
  // Answers whether the material changed since last asked, and clears it.
  // The slots, aligned by hand.
  // clang-format off
  virtual bool takeChanged() = 0;                  // 1
  virtual void select() = 0;                       // 2
  virtual bool reservedA() = 0;                    // 3
  virtual bool reservedB(uint32_t value) = 0;      // 4
  // clang-format on

 protected:
  kwCDeviceMaterial() = default;
  ~kwCDeviceMaterial() = default;
};

#endif
