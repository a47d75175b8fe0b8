// Adapter selection and queries.
#include "kwD3D8Context.h"

// NOT BUILT YET:
AdapterInfo* kwCD3D8Context::selectAdapter(int32_t) { return nullptr; }

// NOT BUILT YET:
int kwCD3D8Context::getAdapterCount() { return 0; }

// NOT BUILT YET:
const char* kwCD3D8Context::getAdapterName(int32_t) { return nullptr; }

// NOT BUILT YET:
const char* kwCD3D8Context::getDescription(int32_t) { return nullptr; }

// NOT BUILT YET:
bool kwCD3D8Context::isAdapterFlagA(int32_t) { return false; }

// NOT BUILT YET:
bool kwCD3D8Context::isAdapterFlagB(int32_t) { return false; }

// NOT BUILT YET:
bool kwCD3D8Context::isAdapterFlagC(int32_t) { return false; }
