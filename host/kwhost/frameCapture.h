#ifndef KW_HOST_FRAME_CAPTURE_H
#define KW_HOST_FRAME_CAPTURE_H

#include <cstdint>
#include <vector>

class kwCRenderContext;
struct IDirect3DDevice8;

// A frame as the harness keeps it.
struct CapturedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB row by row, top row first; alpha always 0xFF
};

// The device the driver draws with, reached through a resource the driver
// object holds (the render context has no operation that hands it out).
// Null before initialise. The caller does not release it.
IDirect3DDevice8* driverDevice(kwCRenderContext& context);

// The picture the device's back buffer holds now, read through Direct3D 8
// itself (the driver makes the back buffer lockable). Taken after the
// frame's drawing and before endFrame, it is the picture endFrame presents:
// what the driver adds there, the cursor and queued text, the demo does
// not use, and after a discarding Present the back buffer holds nothing
// defined. Empty when the device or its back buffer cannot be read or has
// a pixel format this does not know.
CapturedFrame captureBackBuffer(kwCRenderContext& context);

#endif
