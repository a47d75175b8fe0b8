#ifndef KW_GEOM_H
#define KW_GEOM_H

// Umbrella header of the engine geometry library.
#include "kwBox.h"
#include "kwMatrix4d.h"
#include "kwPlane.h"
#include "kwVector.h"

#endif
