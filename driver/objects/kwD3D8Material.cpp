#include "kwD3D8Material.h"

#include "kwD3D8Context.h"

kwCD3D8Material::kwCD3D8Material(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name) {}

void kwCD3D8Material::update(kwCMaterial*) {}

bool kwCD3D8Material::takeChanged() { return false; }

void kwCD3D8Material::select() {}

bool kwCD3D8Material::reservedA() { return false; }

bool kwCD3D8Material::reservedB(uint32_t) { return false; }
