#ifndef KW_DRIVER_TESTING_H
#define KW_DRIVER_TESTING_H

// Test-only seams of the driver, reachable only by tests that link the
// driver's objects directly (the shared library exports nothing but
// kwDriverEntry).

class kwCD3D8Context;

namespace kwDriverTesting {

// The next `count` allocations of the driver object fail.
void failContextAllocations(int count);
// The driver object kwDriverEntry holds, or null.
kwCD3D8Context* currentDriverObject();
// Clears the pending failures; does not touch the driver object.
void reset();

}  // namespace kwDriverTesting

#endif
