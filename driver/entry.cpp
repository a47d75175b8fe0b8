// The driver's export: hands out, and destroys, the one driver object.
#include <new>

#include "kwD3D8Context.h"
#include "kwDriverEntry.h"
#include "kwDriverTesting.h"

namespace {

kwCD3D8Context* driverObject = nullptr;
int failingAllocations = 0;

// While the count is above zero, each call uses one up and returns null, just as nothrow new does
// without memory: after 2, the third call allocates.
kwCD3D8Context* allocateDriverObject() {
  if (failingAllocations > 0) {
    --failingAllocations;
    return nullptr;
  }
  return new (std::nothrow) kwCD3D8Context();
}

}  // namespace

extern "C" kwCRenderContext* kwDriverEntry(bool create) {
  if (!create) {
    delete driverObject;
    // Without this, a later create would return the deleted object.
    driverObject = nullptr;
    return nullptr;
  }
  // After a failed allocation the pointer stays null, so the next create tries again.
  if (!driverObject) driverObject = allocateDriverObject();
  return driverObject;
}

namespace kwDriverTesting {

void failContextAllocations(int count) { failingAllocations = count < 0 ? 0 : count; }
kwCD3D8Context* currentDriverObject() { return driverObject; }
// Leaves an existing driver object alone.
void reset() { failingAllocations = 0; }

}  // namespace kwDriverTesting
