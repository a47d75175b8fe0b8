// The device holder: the Direct3D object and device, adapters, presentation and clearing.
#ifndef KW_D3D8_DEVICE_H
#define KW_D3D8_DEVICE_H

#include <windows.h>

#include <cstdint>

#include "kwAdapterInfo.h"
#include "kwDeviceGlobals.h"

// The device holder: creates the Direct3D object and the device, enumerates
// adapters, presents and clears. The Direct3D objects themselves live in
// deviceGlobals, where every class of the driver reads them.
class kwCD3D8Device {
 public:
  // Creates the Direct3D object and queries the desktop mode of the adapter
  // in deviceGlobals.adapterIndex. A failure leaves direct3D null.
  kwCD3D8Device();
  // Releases the depth surface, back buffer, device and Direct3D object.
  virtual ~kwCD3D8Device();
  // Creates the Direct3D object when there is none (the constructor's first
  // try failed) and queries the desktop mode; answers whether one exists.
  bool createDirect3D();
  kwCD3D8Device(const kwCD3D8Device&) = delete;
  kwCD3D8Device& operator=(const kwCD3D8Device&) = delete;

  // Creates the device on deviceGlobals.adapterIndex for the window given,
  // windowed when the flag is 1, full screen otherwise.
  bool createDevice(HWND window, int32_t windowed);
  // Fills one adapter record: description, 16/32-bit support, the usable
  // 4:3 display modes, multisampling and mip-map capability.
  bool enumerateAdapter(AdapterInfo* record, uint32_t adapter);
  // Presents the back buffer; always answers true. With skipIfEven set,
  // nothing is presented while the presentation parity is clear.
  bool present(uint32_t unused, bool skipIfEven);
  // Clears depth, or target and depth, to the colour given; answers the
  // result of Clear (D3DERR_INVALIDCALL without a device).
  HRESULT clear(D3DCOLOR colour, uint32_t unused1, uint32_t unused2, bool depthOnly);

  // Size of the adapter's desktop display mode at the last createDevice.
  int32_t desktopWidth = 0;
  int32_t desktopHeight = 0;
};

// One settings record per adapter, handed to the engine by selectAdapter.
// The records live as long as the library; each description is a copy the
// driver owns.
extern AdapterInfo adapters[DeviceGlobals::kMaxAdapters];

// Puts a record back to its defaults before an enumeration: the mode list
// is emptied and the old description copy is freed.
void resetAdapterRecord(AdapterInfo& record);

#endif
