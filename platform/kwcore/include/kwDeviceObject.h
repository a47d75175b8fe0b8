#ifndef KW_DEVICE_OBJECT_H
#define KW_DEVICE_OBJECT_H

#include "kwName.h"

class kwCRenderContext;

// The engine part every device object embeds right after its own virtual
// table: the render context that made the object and the object's name.
class kwCDeviceObject {
 public:
  kwCDeviceObject(kwCRenderContext* context, const kwCName& name) : context(context), name(name) {}

  const kwCName& getName() const { return name; }
  kwCRenderContext* getContext() const { return context; }

 protected:
  kwCRenderContext* context;
  kwCName name;
};

#endif
