// The launcher's pictures, drawn in code: the banner, the GameSpy Arcade frame's logo and the
// application icon, at the sizes the dialog template expects.
#pragma once

#include <afxresdata.h>

afxres::Image MakeBanner();  // 520 x 315
afxres::Image MakeArcadeLogo();  // 121 x 52
afxres::Image MakeIcon32();  // 32 x 32
afxres::Image MakeIcon16();  // 16 x 16
