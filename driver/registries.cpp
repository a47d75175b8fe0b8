// Device-object registries: creating, finding, selecting and destroying windows, cameras, textures, fonts, materials, meshes, vertex buffers and images.
#include "kwD3D8Context.h"

// NOT BUILT YET:
int32_t kwCD3D8Context::getWindowCount() { return 0; }

// NOT BUILT YET:
kwCDeviceWindow* kwCD3D8Context::createWindow(const kwCName&) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyWindow(kwCDeviceWindow*) { return false; }

// NOT BUILT YET:
bool kwCD3D8Context::selectWindow(kwCDeviceWindow*) { return false; }

// NOT BUILT YET:
kwCDeviceWindow* kwCD3D8Context::findWindow(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCDeviceWindow* kwCD3D8Context::getWindow(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getCameraCount() { return 0; }

// NOT BUILT YET:
kwCDeviceCamera* kwCD3D8Context::createCamera(const kwCName&) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyCamera(kwCDeviceCamera*) { return false; }

// NOT BUILT YET:
bool kwCD3D8Context::selectCamera(kwCDeviceCamera*) { return false; }

// NOT BUILT YET:
kwCDeviceCamera* kwCD3D8Context::findCamera(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCDeviceCamera* kwCD3D8Context::getCamera(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getTextureCount() { return 0; }

// NOT BUILT YET:
kwCDeviceTexture* kwCD3D8Context::createTexture(const kwCName&, bool) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyTexture(kwCDeviceTexture*) { return false; }

// NOT BUILT YET:
bool kwCD3D8Context::selectTexture(kwCDeviceTexture*) { return false; }

// NOT BUILT YET:
kwCDeviceTexture* kwCD3D8Context::findTexture(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCDeviceTexture* kwCD3D8Context::getTexture(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getFontCount() { return 0; }

// NOT BUILT YET:
kwCDeviceFont* kwCD3D8Context::createFont(const kwCName&) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyFont(kwCDeviceFont*) { return false; }

// NOT BUILT YET:
bool kwCD3D8Context::selectFont(kwCDeviceFont*) { return false; }

// NOT BUILT YET:
kwCDeviceFont* kwCD3D8Context::findFont(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCDeviceFont* kwCD3D8Context::getFont(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getMaterialCount() { return 0; }

// NOT BUILT YET:
kwCDeviceMaterial* kwCD3D8Context::createMaterial(const kwCName&) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyMaterial(kwCDeviceMaterial*) { return false; }

// NOT BUILT YET:
bool kwCD3D8Context::selectMaterial(kwCDeviceMaterial*) { return false; }

// NOT BUILT YET:
kwCDeviceMaterial* kwCD3D8Context::findMaterial(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCDeviceMaterial* kwCD3D8Context::getMaterial(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getMeshCount() { return 0; }

// NOT BUILT YET:
kwCDeviceMesh* kwCD3D8Context::createMesh(const kwCName&) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyMesh(kwCDeviceMesh*) { return false; }

// NOT BUILT YET:
kwCDeviceMesh* kwCD3D8Context::findMesh(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCDeviceMesh* kwCD3D8Context::getMesh(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getVertexBufferCount() { return 0; }

// NOT BUILT YET:
kwCDeviceVertexBuffer* kwCD3D8Context::createVertexBuffer(const kwCName&) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyVertexBuffer(kwCDeviceVertexBuffer*) { return false; }

// NOT BUILT YET:
kwCDeviceVertexBuffer* kwCD3D8Context::findVertexBuffer(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCDeviceVertexBuffer* kwCD3D8Context::getVertexBuffer(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getImageCount() { return 0; }

// NOT BUILT YET:
kwCImage* kwCD3D8Context::createImage(const kwCName&) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::destroyImage(kwCImage*) { return false; }

// NOT BUILT YET:
kwCImage* kwCD3D8Context::findImage(const kwCName&) { return nullptr; }

// NOT BUILT YET:
kwCImage* kwCD3D8Context::getImage(int32_t) { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getWindowWidth() { return 0; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getWindowHeight() { return 0; }
