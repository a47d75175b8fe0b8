#ifndef KW_DEVICE_WINDOW_H
#define KW_DEVICE_WINDOW_H

#include <cstdint>

// The engine's window interface: a rectangle of the back buffer into which
// a view is drawn. Positions and sizes are pixels, or units of a 640 x 480
// frame when relative is set. No virtual destructor: the render context
// destroys each window as the class it made.
class kwCDeviceWindow {
 public:
  // The slots, aligned by hand.
  // clang-format off
  virtual void setPosition(int32_t x, int32_t y, bool relative) = 0;   // 0
  virtual void setSize(int32_t width, int32_t height, bool relative) = 0;  // 1
  virtual int32_t getX() = 0;                                          // 2
  virtual int32_t getY() = 0;                                          // 3
  virtual int32_t getWidth() = 0;                                      // 4
  virtual int32_t getHeight() = 0;                                     // 5
  virtual void apply() = 0;                                            // 6
  // clang-format on

 protected:
  kwCDeviceWindow() = default;
  ~kwCDeviceWindow() = default;
};

#endif
