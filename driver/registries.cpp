// Device-object registries: creating, finding, selecting and destroying
// windows, cameras, textures, fonts, materials, meshes, vertex buffers and
// images.
//
// The engine keeps plain pointers to the objects. An object is destroyed
// only while a registry holds it, so a second destroy of one pointer, or a
// pointer the driver never made, answers false and frees nothing.
#include <cstring>
#include <new>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Image.h"
#include "kwD3D8Material.h"
#include "kwD3D8Mesh.h"
#include "kwD3D8SheetFont.h"
#include "kwD3D8Texture.h"
#include "kwD3D8TrueTypeFont.h"
#include "kwD3D8VertexBuffer.h"
#include "kwD3D8Video.h"
#include "kwD3D8Window.h"
#include "kwDeviceGlobals.h"
#include "kwEngineStatics.h"

namespace {

// The identifiers first, so that a different name costs one integer
// comparison; equal identifiers can still belong to different texts.
bool sameName(const kwCName& a, const kwCName& b) {
  return a.getId() == b.getId() && std::strcmp(a.getString(), b.getString()) == 0;
}

template <typename T>
T* findByName(const kwCArray<T*>& registry, const kwCName& name) {
  for (T* object : registry)
    if (sameName(object->getName(), name)) return object;
  return nullptr;
}

// The registered object behind an interface pointer, or null. The pointer
// is compared, never dereferenced, so a stale or foreign one is harmless.
template <typename T, typename Interface>
T* registeredAs(const kwCArray<T*>& registry, const Interface* object) {
  if (!object) return nullptr;
  for (T* candidate : registry)
    if (static_cast<const Interface*>(candidate) == object) return candidate;
  return nullptr;
}

// Constructs an object and appends it; null, with nothing registered, when
// either the allocation or the append fails.
template <typename T, typename... Extras>
T* createRegistered(kwCArray<T*>& registry, kwCD3D8Context* context, const kwCName& name, Extras... extras) {
  T* object = new (std::nothrow) T(context, name, extras...);
  if (!object) return nullptr;
  if (!registry.append(object)) {
    delete object;
    return nullptr;
  }
  return object;
}

template <typename T>
T* atIndex(const kwCArray<T*>& registry, int32_t index) {
  return (index >= 0 && index < registry.getCount()) ? registry[index] : nullptr;
}

// With a current object, a negative index answers it.
template <typename T>
T* atIndexOrCurrent(const kwCArray<T*>& registry, int32_t index, T* current) {
  return index < 0 ? current : atIndex(registry, index);
}

template <typename T>
void removeAndDelete(kwCArray<T*>& registry, T* object) {
  registry.remove(object);
  delete object;
}

kwCD3D8TrueTypeFont* asTrueTypeFont(kwCDeviceFont* font) { return dynamic_cast<kwCD3D8TrueTypeFont*>(font); }
kwCD3D8SheetFont* asSheetFont(kwCDeviceFont* font) { return dynamic_cast<kwCD3D8SheetFont*>(font); }

const kwCName& fontName(kwCDeviceFont* font) {
  if (kwCD3D8TrueTypeFont* trueType = asTrueTypeFont(font)) return trueType->getName();
  return asSheetFont(font)->getName();
}

// Every registered font is one of the two classes, and is destroyed as the
// class it was made as, whatever kwCScene::useTrueType says now.
void deleteFont(kwCDeviceFont* font) {
  if (kwCD3D8TrueTypeFont* trueType = asTrueTypeFont(font))
    delete trueType;
  else
    delete asSheetFont(font);
}

}  // namespace

// --- windows

int32_t kwCD3D8Context::getWindowCount() { return windows.getCount(); }

kwCDeviceWindow* kwCD3D8Context::createWindow(const kwCName& name) { return createRegistered(windows, this, name); }

bool kwCD3D8Context::destroyWindow(kwCDeviceWindow* window) {
  kwCD3D8Window* registered = registeredAs(windows, window);
  // The frame, the display-mode change and selectWindow rely on the default
  // window: it lives as long as the driver object.
  if (!registered || registered == defaultWindow) return false;
  discardWindow(registered);
  return true;
}

void kwCD3D8Context::discardWindow(kwCD3D8Window* window) {
  if (window == currentWindow) currentWindow = nullptr;
  if (window == defaultWindow) defaultWindow = nullptr;
  // No camera may keep drawing into a freed window.
  for (kwCD3D8Camera* camera : cameras)
    if (camera->getWindow() == window) camera->unbindWindow();
  removeAndDelete(windows, window);
}

bool kwCD3D8Context::selectWindow(kwCDeviceWindow* window) {
  kwCD3D8Window* chosen = window ? registeredAs(windows, window) : defaultWindow;
  if (window && !chosen) return false;
  if (!chosen) return true;  // no default window could be made

  currentWindow = chosen;
  chosen->apply();
  scaleX = 1.0f;
  scaleY = 1.0f;
  // A virtual screen without a usable size leaves 2D drawing unscaled.
  if (fixedResolution) {
    if (virtualWidth > 0) scaleX = static_cast<float>(chosen->getWidth()) / static_cast<float>(virtualWidth);
    if (virtualHeight > 0) scaleY = static_cast<float>(chosen->getHeight()) / static_cast<float>(virtualHeight);
  }
  return true;
}

kwCDeviceWindow* kwCD3D8Context::findWindow(const kwCName& name) { return findByName(windows, name); }

kwCDeviceWindow* kwCD3D8Context::getWindow(int32_t index) { return atIndexOrCurrent(windows, index, currentWindow); }

int32_t kwCD3D8Context::getWindowWidth() { return currentWindow ? currentWindow->getWidth() : 0; }

int32_t kwCD3D8Context::getWindowHeight() { return currentWindow ? currentWindow->getHeight() : 0; }

// --- cameras

int32_t kwCD3D8Context::getCameraCount() { return cameras.getCount(); }

kwCDeviceCamera* kwCD3D8Context::createCamera(const kwCName& name) { return createRegistered(cameras, this, name); }

bool kwCD3D8Context::destroyCamera(kwCDeviceCamera* camera) {
  kwCD3D8Camera* registered = registeredAs(cameras, camera);
  if (!registered) return false;
  discardCamera(registered);
  return true;
}

void kwCD3D8Context::discardCamera(kwCD3D8Camera* camera) {
  if (camera == currentCamera) currentCamera = nullptr;
  removeAndDelete(cameras, camera);
}

bool kwCD3D8Context::selectCamera(kwCDeviceCamera* camera) {
  if (!camera) return false;
  if (camera == currentCamera) return true;
  kwCD3D8Camera* chosen = registeredAs(cameras, camera);
  if (!chosen) return false;

  if (currentCamera) currentCamera->disableLights();
  chosen->disableLights();
  selectWindow(chosen->getWindow());  // a camera without a window draws into the default one
  currentCamera = chosen;
  chosen->setPlaneMask(255);
  return true;
}

kwCDeviceCamera* kwCD3D8Context::findCamera(const kwCName& name) { return findByName(cameras, name); }

kwCDeviceCamera* kwCD3D8Context::getCamera(int32_t index) { return atIndexOrCurrent(cameras, index, currentCamera); }

// --- textures

int32_t kwCD3D8Context::getTextureCount() { return textures.getCount(); }

kwCDeviceTexture* kwCD3D8Context::createTexture(const kwCName& name, bool mipmappable) {
  return createRegistered(textures, this, name, mipmappable);
}

bool kwCD3D8Context::destroyTexture(kwCDeviceTexture* texture) {
  kwCD3D8Texture* registered = registeredAs(textures, texture);
  if (!registered) return false;
  const bool videos = kwCD3D8VideoPlayer::receivesFramesIn(registered);
  if (registered == currentTexture) currentTexture = nullptr;
  removeAndDelete(textures, registered);
  // The video's engine texture still names the device texture just gone; a
  // texture made later at the same address must never be taken for it.
  if (videos) kwCD3D8VideoPlayer::dropVideoTexture();
  return true;
}

bool kwCD3D8Context::selectTexture(kwCDeviceTexture* texture) {
  if (!texture) {
    if (IDirect3DDevice8* device = activeDevice()) device->SetTexture(0, nullptr);
    currentTexture = nullptr;
    return false;
  }
  kwCD3D8Texture* chosen = registeredAs(textures, texture);
  if (!chosen) return false;
  currentTexture = chosen;
  chosen->select();
  return true;
}

kwCDeviceTexture* kwCD3D8Context::findTexture(const kwCName& name) { return findByName(textures, name); }

kwCDeviceTexture* kwCD3D8Context::getTexture(int32_t index) {
  return atIndexOrCurrent(textures, index, currentTexture);
}

// --- fonts

int32_t kwCD3D8Context::getFontCount() { return fonts.getCount(); }

kwCDeviceFont* kwCD3D8Context::createFont(const kwCName& name) {
  kwCDeviceFont* font = nullptr;
  if (kwCScene::useTrueType)
    font = new (std::nothrow) kwCD3D8TrueTypeFont(this, name);
  else
    font = new (std::nothrow) kwCD3D8SheetFont(this, name);
  if (!font) return nullptr;
  if (!fonts.append(font)) {
    deleteFont(font);
    return nullptr;
  }
  return font;
}

bool kwCD3D8Context::destroyFont(kwCDeviceFont* font) {
  if (!font || !fonts.contains(font)) return false;
  if (font == currentFont) currentFont = nullptr;
  fonts.remove(font);
  deleteFont(font);
  return true;
}

bool kwCD3D8Context::selectFont(kwCDeviceFont* font) {
  if (!font) {
    currentFont = nullptr;
    return true;
  }
  if (font == currentFont) return true;
  if (!fonts.contains(font)) return false;
  currentFont = font;
  font->select();
  return true;
}

kwCDeviceFont* kwCD3D8Context::findFont(const kwCName& name) {
  for (kwCDeviceFont* font : fonts)
    if (sameName(fontName(font), name)) return font;
  return nullptr;
}

kwCDeviceFont* kwCD3D8Context::getFont(int32_t index) { return atIndexOrCurrent(fonts, index, currentFont); }

// --- materials
//
// A destroyed material is not freed: it waits on the free list, keeping its
// name and state, and the next createMaterial hands it back. A material so
// handed back is in neither the registry nor the free list (it is not
// counted or found by name) but is remembered in recycledMaterials, so that
// it can be destroyed again. A material enters the free list once: a second
// destroy of the same pointer answers false, so no two createMaterial calls
// can hand one material to two owners.

int32_t kwCD3D8Context::getMaterialCount() { return materials.getCount(); }

kwCDeviceMaterial* kwCD3D8Context::createMaterial(const kwCName& name) {
  if (!freeMaterials.isEmpty()) {
    const int32_t last = freeMaterials.getCount() - 1;
    kwCD3D8Material* recycled = freeMaterials[last];
    if (!recycledMaterials.append(recycled)) return nullptr;
    freeMaterials.removeAt(last);
    return recycled;
  }
  return createRegistered(materials, this, name);
}

bool kwCD3D8Context::destroyMaterial(kwCDeviceMaterial* material) {
  kwCD3D8Material* owned = registeredAs(materials, material);
  if (!owned) owned = registeredAs(recycledMaterials, material);
  if (!owned) return false;
  if (owned == currentMaterial) currentMaterial = nullptr;
  materials.remove(owned);
  recycledMaterials.remove(owned);
  // Without room on the free list the material cannot wait for reuse.
  if (!freeMaterials.append(owned)) delete owned;
  return true;
}

bool kwCD3D8Context::selectMaterial(kwCDeviceMaterial* material) {
  if (!material) return false;
  kwCD3D8Material* chosen = registeredAs(materials, material);
  if (!chosen) chosen = registeredAs(recycledMaterials, material);
  if (!chosen) return false;
  currentMaterial = chosen;
  chosen->select();
  stateDirty = true;
  chosen->takeChanged();
  return true;
}

kwCDeviceMaterial* kwCD3D8Context::findMaterial(const kwCName& name) { return findByName(materials, name); }

kwCDeviceMaterial* kwCD3D8Context::getMaterial(int32_t index) {
  return atIndexOrCurrent(materials, index, currentMaterial);
}

void kwCD3D8Context::releaseFreeMaterials() {
  // A material enters the free list once, so each entry is freed once.
  for (kwCD3D8Material* material : freeMaterials) {
    if (material == defaultMaterial) defaultMaterial = nullptr;
    delete material;
  }
  freeMaterials.clear();
}

// --- meshes

int32_t kwCD3D8Context::getMeshCount() { return meshes.getCount(); }

kwCDeviceMesh* kwCD3D8Context::createMesh(const kwCName& name) { return createRegistered(meshes, this, name); }

bool kwCD3D8Context::destroyMesh(kwCDeviceMesh* mesh) {
  kwCD3D8Mesh* registered = registeredAs(meshes, mesh);
  if (!registered) return false;
  removeAndDelete(meshes, registered);
  return true;
}

kwCDeviceMesh* kwCD3D8Context::findMesh(const kwCName& name) { return findByName(meshes, name); }

kwCDeviceMesh* kwCD3D8Context::getMesh(int32_t index) { return atIndex(meshes, index); }

// --- vertex buffers

int32_t kwCD3D8Context::getVertexBufferCount() { return vertexBuffers.getCount(); }

kwCDeviceVertexBuffer* kwCD3D8Context::createVertexBuffer(const kwCName& name) {
  return createRegistered(vertexBuffers, this, name);
}

bool kwCD3D8Context::destroyVertexBuffer(kwCDeviceVertexBuffer* buffer) {
  kwCD3D8VertexBuffer* registered = registeredAs(vertexBuffers, buffer);
  if (!registered) return false;
  removeAndDelete(vertexBuffers, registered);
  return true;
}

kwCDeviceVertexBuffer* kwCD3D8Context::findVertexBuffer(const kwCName& name) { return findByName(vertexBuffers, name); }

kwCDeviceVertexBuffer* kwCD3D8Context::getVertexBuffer(int32_t index) { return atIndex(vertexBuffers, index); }

// --- images

int32_t kwCD3D8Context::getImageCount() { return images.getCount(); }

kwCImage* kwCD3D8Context::createImage(const kwCName& name) { return createRegistered(images, this, name); }

bool kwCD3D8Context::destroyImage(kwCImage* image) {
  kwCD3D8Image* registered = registeredAs(images, image);
  if (!registered) return false;
  // The cursor must not keep showing, or later pick, a freed image.
  if (registered == cursorImage) cursorImage = nullptr;
  if (registered == arrowCursorImage) arrowCursorImage = nullptr;
  if (registered == crossCursorImage) crossCursorImage = nullptr;
  if (registered == handCursorImage) handCursorImage = nullptr;
  removeAndDelete(images, registered);
  return true;
}

kwCImage* kwCD3D8Context::findImage(const kwCName& name) { return findByName(images, name); }

kwCImage* kwCD3D8Context::getImage(int32_t index) { return atIndex(images, index); }
