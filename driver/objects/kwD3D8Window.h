// The engine's view window: a rectangle of the back buffer, set as the device viewport.
#ifndef KW_D3D8_WINDOW_H
#define KW_D3D8_WINDOW_H

#include <cstdint>

#include "kwDeviceObject.h"
#include "kwDeviceWindow.h"

class kwCD3D8Context;

// A window of the render driver: a rectangle of the back buffer into which
// a view is drawn, set on the device as its viewport. Positions and sizes
// are pixels, or units of a 640 x 480 frame scaled to the screen.
class kwCD3D8Window final : public kwCDeviceWindow {
 public:
  // Placed at (0, 0) with the size of the context's screen.
  kwCD3D8Window(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8Window() = default;
  kwCD3D8Window(const kwCD3D8Window&) = delete;
  kwCD3D8Window& operator=(const kwCD3D8Window&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  // Negative and off-screen positions are kept as given.
  void setPosition(int32_t x, int32_t y, bool relative) override;
  // A negative size becomes 0.
  void setSize(int32_t width, int32_t height, bool relative) override;
  int32_t getX() override;
  int32_t getY() override;
  int32_t getWidth() override;
  int32_t getHeight() override;
  // Sets the window, clamped to the back buffer, as the device's viewport.
  void apply() override;

  // Units of the 640 x 480 frame in pixels of a screen `screenSize` wide
  // (horizontal) or high (vertical), rounded halves to even.
  static int32_t horizontalPixels(int32_t screenWidth, int32_t value);
  static int32_t verticalPixels(int32_t screenHeight, int32_t value);

 private:
  kwCDeviceObject deviceObject;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

#endif
