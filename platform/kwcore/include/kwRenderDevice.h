#ifndef KW_RENDER_DEVICE_H
#define KW_RENDER_DEVICE_H

class kwCRenderContext;

// The engine's record of the render context in use: the object that the
// render driver's entry point handed out. Engine objects reach the driver
// through it (for example kwCMaterial::select and kwCTexture::select).
class kwCRenderDevice {
 public:
  static kwCRenderContext* getActiveContext();
  static void setActiveContext(kwCRenderContext* context);
};

#endif
