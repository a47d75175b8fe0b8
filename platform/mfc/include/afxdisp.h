// MFC 4.2 stand-in: OLE control containment. There are no OLE controls here; enabling
// containment is accepted and changes nothing.
#pragma once

#include "afxwin.h"

void AFXAPI AfxEnableControlContainer();
