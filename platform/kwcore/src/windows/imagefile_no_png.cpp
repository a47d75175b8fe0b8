// Image-file reading for targets without libpng: PNG files are refused like any file of an
// unsupported format; TGA and BMP files read as usual.
#include "imagefile_codecs.h"

namespace kwImageCodec {

bool readPng(const uint8_t*, size_t, Picture&) { return false; }

}  // namespace kwImageCodec
