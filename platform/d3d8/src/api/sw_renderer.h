// The renderer's interface as the front end sees it.
#pragma once

#include "renderer.h"
