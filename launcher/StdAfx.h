// Framework headers every launcher source includes first.
#pragma once

#include <afxwin.h>  // core and standard components
#include <afxdisp.h>  // control containment
