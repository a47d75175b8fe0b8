// The program entry of an MFC program; linked into the program itself (as the framework's
// static part is), so that the shared library carries no main of its own.
#include "afxwin.h"

int main() { return AfxWinMain(); }
