// The renderer's interface as the front end sees it. Without the renderer's library linked
// (D3D8_WITH_RENDERER undefined) the device still validates and records every call.
#pragma once

#include "renderer.h"
