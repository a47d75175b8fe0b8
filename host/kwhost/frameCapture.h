#ifndef KW_HOST_FRAME_CAPTURE_H
#define KW_HOST_FRAME_CAPTURE_H

#include <cstdint>
#include <vector>

class kwCRenderContext;
struct IDirect3DDevice8;

// The harness's view of the frames the driver presents, read through the
// Direct3D 8 stand-in's test read-back.
struct CapturedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // row by row, top row first
};

// The device the driver draws with, reached through a resource the driver
// object holds (the render context has no operation that hands it out).
// Null before initialise. The caller does not release it.
IDirect3DDevice8* driverDevice(kwCRenderContext& context);

// The image of the last successful Present; empty before the first.
CapturedFrame capturePresentedFrame(kwCRenderContext& context);

#endif
