// The driver's device texture.
#include "kwD3D8Texture.h"
#include "test_display_fixture.h"
