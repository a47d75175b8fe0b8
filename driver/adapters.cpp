// The adapter records and the render context's adapter operations.
#include "kwD3D8Context.h"
#include "kwD3D8Device.h"

AdapterInfo adapters[DeviceGlobals::kMaxAdapters];

namespace {

// Frees the description copies when the library is unloaded; defined after
// the table, so it runs before the table's destructors free the mode lists.
struct DescriptionReleaser {
  ~DescriptionReleaser() {
    for (AdapterInfo& record : adapters) {
      delete[] record.description;
      record.description = nullptr;
    }
  }
} descriptionReleaser;

const char kDriverDescription[] = "super duper\nfunky dunky\ndirectx8\nmega card\n\n";

bool isAdapterIndex(int32_t index) { return index >= 0 && index < DeviceGlobals::kMaxAdapters; }

}  // namespace

void resetAdapterRecord(AdapterInfo& record) {
  record.engineFlag1 = 1;
  record.supports32Bit = 0;
  record.vsync = 1;
  record.engineFlag4 = 1;
  record.engineFlag5 = 1;
  record.canMipMap = 0;
  record.useMipMaps = 0;
  record.canMultisample = 0;
  record.enumerated = 0;
  record.windowedAtEnumeration = 0;
  record.antialias = 0;
  for (uint8_t& flag : record.engineFlags12to14) flag = 1;
  delete[] record.description;
  record.description = nullptr;
  record.engineWord = 0;
  record.engineNumber = 4.0f;
  record.displayDepth = 16;
  record.textureDepth = 32;
  record.selectedMode = 0;
  record.modes.clear();
}

void kwCD3D8Context::enumerateAdapters() {
  // A driver object made again starts from fresh records, not from the
  // previous object's lists and description copies.
  for (AdapterInfo& record : adapters) resetAdapterRecord(record);
  if (!deviceHolder) return;
  const int count = getAdapterCount();
  for (int index = 0; index < count; ++index) {
    adapters[index].modes.append({640, 480, 16});
    deviceHolder->enumerateAdapter(&adapters[index], static_cast<uint32_t>(index));
  }
}

AdapterInfo* kwCD3D8Context::selectAdapter(int32_t index) {
  if (!isAdapterIndex(index)) return nullptr;
  selectedAdapter = index;
  deviceGlobals.adapterIndex = index;
  deviceGlobals.sixteenBitFormat = deviceGlobals.adapterSixteenBitFormats[index];
  return &adapters[index];
}

int kwCD3D8Context::getAdapterCount() {
  IDirect3D8* direct3D = deviceGlobals.direct3D;
  if (!direct3D) return 0;
  const UINT count = direct3D->GetAdapterCount();
  return count < static_cast<UINT>(DeviceGlobals::kMaxAdapters) ? static_cast<int>(count) : DeviceGlobals::kMaxAdapters;
}

const char* kwCD3D8Context::getAdapterName(int32_t index) {
  return isAdapterIndex(index) ? adapters[index].description : nullptr;
}

const char* kwCD3D8Context::getDescription(int32_t) { return kDriverDescription; }

bool kwCD3D8Context::isAdapterFlagA(int32_t) { return false; }

bool kwCD3D8Context::isAdapterFlagB(int32_t) { return true; }

bool kwCD3D8Context::isAdapterFlagC(int32_t) { return false; }
