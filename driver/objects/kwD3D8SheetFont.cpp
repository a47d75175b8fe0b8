#include "kwD3D8SheetFont.h"

#include "kwD3D8Context.h"

kwCD3D8SheetFont::kwCD3D8SheetFont(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name) {}

bool kwCD3D8SheetFont::create(const char*, int32_t, int32_t, bool) { return false; }

void kwCD3D8SheetFont::setColour(bool, kwCColour) {}

void kwCD3D8SheetFont::setShadow(bool, kwCColour) {}

void kwCD3D8SheetFont::setExtraColour(bool, kwCColour) {}

void kwCD3D8SheetFont::drawTextW(int32_t, int32_t, const void*, bool, bool) {}

void kwCD3D8SheetFont::drawText(int32_t, int32_t, const char*, bool, bool) {}

void kwCD3D8SheetFont::getTextSizeW(const uint16_t*, int32_t*, int32_t*) {}

void kwCD3D8SheetFont::getTextSize(const char*, int32_t*, int32_t*) {}

void kwCD3D8SheetFont::getCharSizeW(uint16_t, int32_t*, int32_t*) {}

void kwCD3D8SheetFont::getCharSize(char, int32_t*, int32_t*) {}

void kwCD3D8SheetFont::select() {}

void kwCD3D8SheetFont::setTranslation(bool) {}
