// kwdemo: loads the render driver, obtains its render context, makes it the
// engine's active context and reports what the driver says about the
// machine.
//
//   kwdemo [--driver PATH] [--out DIR]
#include <cstdio>
#include <cstring>
#include <string>

#include "driverLoader.h"
#include "kwAdapterInfo.h"
#include "kwRenderContext.h"
#include "kwRenderDevice.h"

namespace {

struct Options {
  std::string driverPath;
  std::string outputFolder;  // where rendered frames will go
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--driver") == 0 && hasValue) {
      options.driverPath = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
      options.outputFolder = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--driver PATH] [--out DIR]\n", argv[0]);
      return false;
    }
  }
  if (options.driverPath.empty()) options.driverPath = DriverLoader::defaultPath();
  return true;
}

// One adapter as the engine sees it: the record selectAdapter hands out,
// with the display modes the driver found usable.
void reportAdapter(kwCRenderContext* context, int index) {
  const char* name = context->getAdapterName(index);
  std::printf("adapter %d: %s\n", index, name ? name : "(no name)");
  const AdapterInfo* record = context->selectAdapter(index);
  if (!record) return;
  std::printf("  enumerated %d, 32-bit %d, mip-maps %d, multisampling %d\n", record->enumerated,
              record->supports32Bit, record->canMipMap, record->canMultisample);
  for (int32_t mode = 0; mode < record->modes.getCount(); ++mode) {
    const DisplayModeEntry& entry = record->modes[mode];
    std::printf("  mode %d: %u x %u x %u\n", mode, unsigned(entry.width), unsigned(entry.height),
                unsigned(entry.bitsPerPixel));
  }
}

void reportAdapters(kwCRenderContext* context) {
  const int adapters = context->getAdapterCount();
  std::printf("adapters: %d\n", adapters);
  for (int i = 0; i < adapters; ++i) reportAdapter(context, i);
  // The engine goes on with the first adapter unless the player chose another.
  if (adapters > 0) context->selectAdapter(0);
  std::printf("largest texture: %d\n", context->getMaxTextureSize());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;

  DriverLoader loader;
  if (!loader.load(options.driverPath)) {
    std::fprintf(stderr, "kwdemo: %s\n", loader.error().c_str());
    return 1;
  }
  kwCRenderContext* context = loader.entry()(true);
  if (!context) {
    std::fprintf(stderr, "kwdemo: the driver made no render context\n");
    return 1;
  }
  kwCRenderDevice::setActiveContext(context);
  reportAdapters(context);
  kwCRenderDevice::setActiveContext(nullptr);
  loader.entry()(false);
  return 0;
}
