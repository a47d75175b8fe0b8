#include "kwD3D8Image.h"

#include "kwD3D8Context.h"

kwCD3D8Image::kwCD3D8Image(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name) {}

void kwCD3D8Image::setSize(int32_t, int32_t) {}

void kwCD3D8Image::fill(const kwCColour&) {}

int32_t kwCD3D8Image::getWidth() { return 0; }

int32_t kwCD3D8Image::getHeight() { return 0; }

uint8_t* kwCD3D8Image::getPixels() { return nullptr; }

void kwCD3D8Image::setPixelFormat(kwImagePixelFormat, kwCPalette*) {}

kwImagePixelFormat kwCD3D8Image::getPixelFormat() { return kwPixelFormatNone; }

kwCColour kwCD3D8Image::getColour(int32_t, int32_t) { return kwCColour(); }

void kwCD3D8Image::setIndex(int32_t, int32_t, int32_t) {}

void kwCD3D8Image::setColour(int32_t, int32_t, const kwCColour&) {}

void kwCD3D8Image::setColourKey(bool, const kwCColour&) {}

void kwCD3D8Image::setOrigin(int32_t, int32_t) {}

kwCPalette* kwCD3D8Image::getPalette() { return nullptr; }

bool kwCD3D8Image::hasAlpha() { return false; }

bool kwCD3D8Image::reservedA() { return false; }

bool kwCD3D8Image::load(const char*, kwImagePixelFormat, bool) { return false; }

bool kwCD3D8Image::loadMemory(const uint8_t*, int32_t, kwImagePixelFormat) { return false; }

bool kwCD3D8Image::save(const char*) { return false; }

void kwCD3D8Image::draw(int32_t, int32_t) {}

void kwCD3D8Image::drawPart(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void kwCD3D8Image::captureScreen(int32_t, int32_t) {}

void kwCD3D8Image::reservedB(int32_t, int32_t) {}

void kwCD3D8Image::halve(kwCImage*) {}

void kwCD3D8Image::copyFrom(kwCImage*) {}

void kwCD3D8Image::copyRows(kwCImage*, int32_t, int32_t) {}

void kwCD3D8Image::setNoScale(bool) {}
