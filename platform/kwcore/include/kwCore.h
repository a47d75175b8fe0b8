#ifndef KW_CORE_H
#define KW_CORE_H

// Umbrella header of the engine core as the render driver sees it.
#include "kwAdapterInfo.h"
#include "kwAllocator.h"
#include "kwArray.h"
#include "kwColour.h"
#include "kwDeviceCamera.h"
#include "kwDeviceFont.h"
#include "kwDeviceMaterial.h"
#include "kwDeviceMesh.h"
#include "kwDeviceObject.h"
#include "kwDeviceTexture.h"
#include "kwDeviceVertexBuffer.h"
#include "kwDeviceWindow.h"
#include "kwEngineStatics.h"
#include "kwImage.h"
#include "kwImageFile.h"
#include "kwImagePixelFormat.h"
#include "kwLight.h"
#include "kwMaterial.h"
#include "kwMesh.h"
#include "kwName.h"
#include "kwPalette.h"
#include "kwRenderContext.h"
#include "kwRenderDevice.h"
#include "kwRenderRecords.h"
#include "kwTexture.h"
#include "kwVertex3d.h"

#endif
