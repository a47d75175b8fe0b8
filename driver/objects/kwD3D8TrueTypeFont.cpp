#include "kwD3D8TrueTypeFont.h"

#include "kwD3D8Context.h"

kwCD3D8TrueTypeFont::kwCD3D8TrueTypeFont(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name) {}

bool kwCD3D8TrueTypeFont::create(const char*, int32_t, int32_t, bool) { return false; }

void kwCD3D8TrueTypeFont::setColour(bool, kwCColour) {}

void kwCD3D8TrueTypeFont::setShadow(bool, kwCColour) {}

void kwCD3D8TrueTypeFont::setExtraColour(bool, kwCColour) {}

void kwCD3D8TrueTypeFont::drawTextW(int32_t, int32_t, const void*, bool, bool) {}

void kwCD3D8TrueTypeFont::drawText(int32_t, int32_t, const char*, bool, bool) {}

void kwCD3D8TrueTypeFont::getTextSizeW(const uint16_t*, int32_t*, int32_t*) {}

void kwCD3D8TrueTypeFont::getTextSize(const char*, int32_t*, int32_t*) {}

void kwCD3D8TrueTypeFont::getCharSizeW(uint16_t, int32_t*, int32_t*) {}

void kwCD3D8TrueTypeFont::getCharSize(char, int32_t*, int32_t*) {}

void kwCD3D8TrueTypeFont::select() {}

void kwCD3D8TrueTypeFont::setTranslation(bool) {}
